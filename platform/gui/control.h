// TControl and TCustomControl: components over Qt widgets with bounds, alignment, mouse, keys and paint.
#pragma once

#include <base/sets.h>
#include <base/types.h>
#include <platform/core/component.h>
#include <platform/gui/canvas.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QMimeData;
class QWidget;

namespace orv {

/// Mouse button of a press or release.
enum TMouseButton : std::uint8_t {
  mbLeft,   ///< the left (primary) button
  mbRight,  ///< the right (secondary) button
  mbMiddle  ///< the middle button
};
/// Keys and buttons held during an input event.
enum TShiftStateElem : std::uint8_t {
  ssShift,   ///< a Shift key
  ssAlt,     ///< an Alt key
  ssCtrl,    ///< a Ctrl key
  ssLeft,    ///< the left mouse button
  ssRight,   ///< the right mouse button
  ssMiddle,  ///< the middle mouse button
  ssDouble   ///< the press is the second of a double click
};
/// The set of keys and buttons held.
using TShiftState = TSet<TShiftStateElem>;
/// How a control places itself in its parent: not at all, across the top, or filling what is left.
enum TAlign : std::uint8_t {
  alNone,    ///< placed by its bounds
  alTop,     ///< across the top, at its height
  alBottom,  ///< across the bottom, at its height
  alLeft,    ///< down the left side, at its width
  alRight,   ///< down the right side, at its width
  alClient   ///< filling what the other aligned children leave
};
/// Cursor number: 0 the default, negative numbers the standard shapes, positive numbers the
/// cursors registered with RegisterCursor.
using TCursor = std::int16_t;
//! @{
/// The standard cursor shapes.
inline constexpr TCursor crDefault = 0, crArrow = -2, crCross = -3, crIBeam = -4, crSizeAll = -22,
                         crHourGlass = -11, crHandPoint = -21, crDrag = -12, crNo = -18;
//! @}

/// A notification with the sender only.
using TNotifyEvent = std::function<void(TComponent* Sender)>;
/// A mouse button pressed or released at control coordinates (X, Y).
using TMouseEvent = std::function<void(TComponent* Sender, TMouseButton Button, TShiftState Shift,
                                       std::int32_t X, std::int32_t Y)>;
/// The mouse moved to control coordinates (X, Y).
using TMouseMoveEvent =
    std::function<void(TComponent* Sender, TShiftState Shift, std::int32_t X, std::int32_t Y)>;
/// The wheel turned by WheelDelta (120 per notch, positive away from the user) at MousePos;
/// set Handled to stop the default handling.
using TMouseWheelEvent = std::function<void(TComponent* Sender, TShiftState Shift, std::int32_t WheelDelta,
                                            TPoint MousePos, bool& Handled)>;
/// The wheel turned one way at MousePos; set Handled to stop the default handling.
using TMouseWheelUpDownEvent =
    std::function<void(TComponent* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;
/// A key went down or up; Key is the Qt key code (Qt::Key), which a handler may set to 0 to consume it.
using TKeyEvent = std::function<void(TComponent* Sender, std::int32_t& Key, TShiftState Shift)>;
/// How a control starts a drag: only through BeginDrag (dmManual) or on every left press
/// (dmAutomatic, the drag then begins once the mouse has moved the platform's drag distance).
enum TDragMode : std::uint8_t {
  dmManual,    ///< drags start only through BeginDrag
  dmAutomatic  ///< every left press arms a drag
};
/// Where a drag is relative to the control that OnDragOver asks: entering, leaving, moving over it.
enum TDragState : std::uint8_t {
  dsDragEnter,  ///< the drag enters the control
  dsDragLeave,  ///< the drag leaves the control without a drop
  dsDragMove    ///< the drag moves over the control
};
/// A drag starts from Sender.
using TStartDragEvent = std::function<void(TComponent* Sender)>;
/// A drag from Source is at (X, Y) over Sender (Sender's coordinates); set Accept to let it drop
/// there (it arrives false).
using TDragOverEvent = std::function<void(TComponent* Sender, TComponent* Source, std::int32_t X,
                                          std::int32_t Y, TDragState State, bool& Accept)>;
/// A drag from Source was dropped on Sender at (X, Y) (Sender's coordinates).
using TDragDropEvent =
    std::function<void(TComponent* Sender, TComponent* Source, std::int32_t X, std::int32_t Y)>;
/// Sender's drag ended: dropped on Target at (X, Y) (Target's coordinates), or Target null and
/// X = Y = 0 when it was cancelled or refused.
using TEndDragEvent =
    std::function<void(TComponent* Sender, TComponent* Target, std::int32_t X, std::int32_t Y)>;
/// Sender is about to take the size NewWidth × NewHeight; the handler may change it or set Resize
/// false to keep the present size (Resize arrives true).
using TCanResizeEvent =
    std::function<void(TComponent* Sender, std::int32_t& NewWidth, std::int32_t& NewHeight, bool& Resize)>;

/// MIME type of the drags between controls; the data is the source control's Name (UTF-8).
inline constexpr const char* ControlDragMimeType = "application/x-orvgeo-control";

/// An input hook raised an error while handling an event from the window system.
using TInputErrorEvent = std::function<void(TComponent* Sender, const std::exception& E)>;

//! @{
/// Key codes of KeyDown and KeyUp (the values of Qt::Key) that the components act on.
inline constexpr std::int32_t vkEscape = 0x01000000, vkLeft = 0x01000012, vkUp = 0x01000013,
                              vkRight = 0x01000014, vkDown = 0x01000015, vkPageUp = 0x01000016,
                              vkPageDown = 0x01000017, vkPlus = 0x2b, vkMinus = 0x2d, vkEqual = 0x3d;
//! @}

class TControl;
class TPopupMenu;

/// A component shown as a Qt widget: bounds, visibility, parent, alignment, cursor.
///
/// Putting a control into a Qt program:
///  - A QApplication must exist before a control is created (EORVError "A QApplication must
///    exist before controls are created" otherwise), and every control must be destroyed before
///    the QApplication. All calls happen on the thread of the QApplication.
///  - The control owns its widget (Widget()) for its whole life. A host places it in its own
///    widgets like any QWidget: QMainWindow::setCentralWidget(map.Widget()), a layout's
///    addWidget, QWidget::setParent. Qt then counts it among the host's children, yet it stays the
///    control's: never delete the widget yourself, delete the control.
///  - The control may be destroyed before the host's window (the usual order: a window class
///    holding the control as a member destroys its members before its QWidget base). Its widget
///    goes with it and leaves the host's window and layout, which live on without it.
///  - The host's window may also be destroyed first, or drop the widget (setCentralWidget with
///    another widget, whose deferred deletion of the old one the control refuses). The control
///    then takes its widget back out of the host's widgets just before they go: the widget has no
///    parent and is not shown, the control and its child controls keep working (bounds, painting,
///    events from code) and can be placed in another window; the widget goes when the control is
///    destroyed.
///  - Child controls (SetParent with a control) belong to their parent control's widget: they
///    follow it into and out of the host's windows.
class TControl : public TComponent {
 public:
  /// Destroys the widget (taking it out of the host's window or layout that holds it); child
  /// controls keep theirs (detached).
  ~TControl() override;

  /// Left edge in the parent's client area.
  std::int32_t Left() const noexcept;
  /// Top edge in the parent's client area.
  std::int32_t Top() const noexcept;
  /// Width in pixels.
  std::int32_t Width() const noexcept;
  /// Height in pixels.
  std::int32_t Height() const noexcept;
  /// Moves the control.
  void SetLeft(std::int32_t value);
  /// Moves the control.
  void SetTop(std::int32_t value);
  /// Sets the width (negative values count as 0).
  void SetWidth(std::int32_t value);
  /// Sets the height (negative values count as 0).
  void SetHeight(std::int32_t value);
  /// Sets position and size at once.
  virtual void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
  /// The client area (0, 0, Width, Height).
  TRect ClientRect() const noexcept { return {0, 0, Width(), Height()}; }

  /// Whether the control is shown (initially true; a control without parent shows as a window
  /// only after Show).
  bool Visible() const noexcept { return FVisible; }
  /// Shows or hides the control.
  void SetVisible(bool value);
  /// Shows a top-level control as a window (sets Visible).
  void Show() { SetVisible(true); }

  /// The control whose client area holds this one, or null.
  TControl* Parent() const noexcept { return FParent; }
  /// Places the control in parent's client area (null: a top-level control).
  void SetParent(TControl* parent);
  /// Alignment in the parent (initially alNone).
  TAlign Align() const noexcept { return FAlign; }
  /// Sets the alignment and realigns the parent's children.
  void SetAlign(TAlign value);

  /// Cursor shown over the control (initially crDefault).
  TCursor Cursor() const noexcept { return FCursor; }
  /// Sets the cursor; numbers without a registered cursor show the arrow.
  void SetCursor(TCursor value);

  /// Help text shown as the control's tooltip while ShowHint holds.
  const std::string& Hint() const noexcept { return FHint; }
  /// Stores the text and updates the tooltip.
  void SetHint(const std::string& value);
  /// Whether the hint shows: the parent's ShowHint while ParentShowHint holds (false without a
  /// parent), else the control's own (initially false).
  bool ShowHint() const noexcept;
  /// Stores the control's own value and clears ParentShowHint; updates the tooltips of the
  /// control and of the children that follow it.
  void SetShowHint(bool value);
  /// ShowHint follows the parent (initially true).
  bool ParentShowHint() const noexcept { return FParentShowHint; }
  /// Stores; updates the tooltips of the control and of the children that follow it.
  void SetParentShowHint(bool value);

  /// Asked before SetBounds (and the width and height setters) change the size: OnCanResize
  /// may adjust NewWidth and NewHeight or refuse. The default returns true after the event.
  virtual bool CanResize(std::int32_t& NewWidth, std::int32_t& NewHeight);
  /// Fired by CanResize before the size changes.
  TCanResizeEvent OnCanResize;

  /// True while the control sits in a form designer; components draw placeholders then.
  bool Designing() const noexcept { return FDesigning; }
  /// Sets the designer flag (used by the Qt Designer plugin).
  void SetDesigning(bool value) noexcept { FDesigning = value; }

  /// The control's widget: what a host puts into its Qt windows and layouts (see the class
  /// comment). Never null during the control's life; owned by the control whoever its Qt parent
  /// is, so the host must not delete it. Its size is the control's size: a layout that resizes it
  /// resizes the control (Resize and OnResize follow).
  QWidget* Widget() const noexcept;

  /// Fired after the size changed.
  TNotifyEvent OnResize;

  /// True when the caller runs on the thread the control's widget belongs to (the thread of the
  /// QApplication). Qt's widgets may be touched only there.
  bool OnOwnThread() const noexcept;
  /// Raises EORVError "<what>: called from a thread other than the control's (controls may only
  /// be used on the thread of the QApplication)" unless OnOwnThread.
  void CheckThread(const std::string& what) const;

 protected:
  /// Creates the control over widget (the platform passes the widget subclass it needs), which
  /// the control owns from here on, also when this raises: EORVError when no QApplication exists
  /// (the widget is deleted) or widget is null.
  TControl(TComponent* AOwner, QWidget* widget);
  /// Called after the size changed; fires OnResize and realigns the children.
  virtual void Resize();
  /// Places the children with an alignment (top, bottom, left, right, then client).
  void Realign();

 private:
  friend class TControlAccess;
  struct Impl;
  const std::unique_ptr<Impl> d;
  TControl* FParent = nullptr;
  std::vector<TControl*> FChildren;
  TAlign FAlign = alNone;
  TCursor FCursor = crDefault;
  bool FVisible = true;
  bool FDesigning = false;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  // Applies the hint rule to this widget's tooltip and to the children that follow it.
  void UpdateHints();
};

/// A control with its own surface, painted by the virtual Paint, with mouse, wheel and key hooks.
///
/// The surface is an image of the control's size (opaque); Canvas() draws on it and the widget
/// shows it. Paint is called when the widget first needs painting and after a resize. A component
/// that has new content marks it with Invalidate: the picture is then painted once, when it is
/// next shown (the widget's paint event) or read (Surface, PaintIfMarked), however many changes
/// were marked before; Paint (or Repaint) paints at once. The hooks forward Qt's events as
/// (button, shift state, X, Y) and fire the matching events. A right button released over the
/// control pops up PopupMenu, when one is set, at the cursor.
///
/// An exception that a hook raises while handling an event from the window system does not pass
/// into Qt's event loop (which cannot carry it): it goes to OnInputError, or without a handler to
/// Qt's warning log, and the event counts as handled. A control may be destroyed by a handler
/// of its own events: its widget then goes at the next turn of the event loop.
class TCustomControl : public TControl {
 public:
  /// Creates a 0 × 0 control owned by AOwner (null: the caller owns it), with a widget that has
  /// no parent and is not shown. Needs a QApplication (EORVError otherwise); see TControl for
  /// placing the widget in a host's window and for the destruction orders.
  explicit TCustomControl(TComponent* AOwner);
  /// Destroys the surface and the widget.
  ~TCustomControl() override;

  /// The canvas of the control's surface, painted first when a change is marked (PaintIfMarked),
  /// so that what is read or drawn on is the current picture.
  TCanvas& Canvas() {
    PaintIfMarked();
    return *FCanvas;
  }
  /// Draws the control (the default fills the surface with the brush colour).
  virtual void Paint();
  /// Clears the mark of Invalidate and calls Paint at once (so that reading Canvas or Surface in
  /// Paint does not paint again).
  void Repaint() {
    FNeedsPaint = false;
    Paint();
  }
  /// Marks the picture as changed: Paint runs once when the widget is next shown, or when the
  /// surface is read (Surface, PaintIfMarked) before that; marking it again before costs nothing.
  void Invalidate();
  /// True while a change is marked that no Paint has taken up yet.
  bool PaintMarked() const noexcept { return FNeedsPaint; }
  /// Calls Paint when a change is marked (clearing the mark first); nothing otherwise.
  void PaintIfMarked();

  /// The menu that pops up at the cursor when the right button is released over the control
  /// (null: none, initially). The control does not own it; a menu destroyed reads as none.
  TPopupMenu* PopupMenu() const noexcept;
  /// Sets the menu (null: none).
  void SetPopupMenu(TPopupMenu* value);

  /// Fired when the left button is pressed and released on the control.
  TNotifyEvent OnClick;
  /// Fired on a double click.
  TNotifyEvent OnDblClick;
  /// Fired by MouseDown.
  TMouseEvent OnMouseDown;
  /// Fired by MouseMove.
  TMouseMoveEvent OnMouseMove;
  /// Fired by MouseUp.
  TMouseEvent OnMouseUp;
  /// Fired first for a wheel turn.
  TMouseWheelEvent OnMouseWheel;
  /// Fired for a wheel turn towards the user's screen top, when OnMouseWheel did not handle it.
  TMouseWheelUpDownEvent OnMouseWheelUp;
  /// Fired for a wheel turn downwards, when OnMouseWheel did not handle it.
  TMouseWheelUpDownEvent OnMouseWheelDown;
  /// Fired by KeyDown.
  TKeyEvent OnKeyDown;
  /// Fired by KeyUp.
  TKeyEvent OnKeyUp;
  /// Receives the errors that the input hooks raised for events from the window system.
  TInputErrorEvent OnInputError;

  /// A button went down at (X, Y); the default fires OnMouseDown.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  /// The mouse moved to (X, Y); the default fires OnMouseMove.
  virtual void MouseMove(TShiftState Shift, std::int32_t X, std::int32_t Y);
  /// A button went up at (X, Y); the default fires OnMouseUp.
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
  /// The wheel turned; the default fires OnMouseWheel, then OnMouseWheelUp or OnMouseWheelDown
  /// unless handled. Returns whether a handler handled it.
  virtual bool DoMouseWheel(TShiftState Shift, std::int32_t WheelDelta, TPoint MousePos);
  /// A key went down; the default fires OnKeyDown.
  virtual void KeyDown(std::int32_t& Key, TShiftState Shift);
  /// A key went up; the default fires OnKeyUp.
  virtual void KeyUp(std::int32_t& Key, TShiftState Shift);
  /// The left button was clicked; the default fires OnClick.
  virtual void Click();
  /// Double click; the default fires OnDblClick.
  virtual void DblClick();

  /// The surface image (platform layer), painted first when a change is marked (PaintIfMarked),
  /// so that what is read is never stale.
  QImage& Surface() {
    PaintIfMarked();
    return *FSurface;
  }

  // ---- Screen density ------------------------------------------------------------------------
  // Positions of the API (bounds, mouse, Width, Height) are logical pixels. A control that
  // wants to be sharp on a high-density screen sets SurfaceRatio to DevicePixelRatio: its surface
  // then has N(Width · ratio) × N(Height · ratio) pixels, the canvas draws in those pixels and the
  // widget shows the surface over its logical size. At ratio 1 the surface is the control's size
  // and every pixel is shown as it is.

  /// Device pixels per logical pixel of the screen that shows the control (1 for a control not
  /// on a screen yet; 1 under the offscreen platform unless QT_SCALE_FACTOR sets another). Virtual
  /// so that a host or a test can impose a ratio. When the window moves to a screen of another
  /// ratio, the next paint event calls Paint.
  virtual double DevicePixelRatio() const noexcept;
  /// Surface pixels per logical pixel (initially 1).
  double SurfaceRatio() const noexcept { return FSurfaceRatio; }
  /// Stores a ratio of 1..8 (other values and NaN are ignored), resizes the surface and asks for
  /// a paint.
  void SetSurfaceRatio(double value);

  // ---- Drag and drop -----------------------------------------------------------------------------
  // A drag carries the source control in MIME data of type ControlDragMimeType within the
  // process (other programs see the source's Name). Events come in this order: OnStartDrag on the
  // source; OnDragOver on each control passed (dsDragEnter, dsDragMove at each move, dsDragLeave
  // when it leaves without a drop); OnDragDrop on the target when the last OnDragOver accepted;
  // OnEndDrag on the source with the target (null when nothing took the drop). A control without
  // an OnDragOver handler accepts nothing. Drags from elsewhere (no source control) are ignored.

  /// How a drag starts (initially dmManual). In dmAutomatic a left press arms a drag instead of
  /// reaching MouseDown; it starts once the mouse moves the drag distance with the button held.
  TDragMode DragMode() const noexcept { return FDragMode; }
  /// Stores.
  void SetDragMode(TDragMode value) noexcept { FDragMode = value; }
  /// Cursor of the drag when it is a registered cursor with an image (initially crDrag; the
  /// standard shapes leave the platform's drag cursors).
  TCursor DragCursor() const noexcept { return FDragCursor; }
  /// Stores.
  void SetDragCursor(TCursor value) noexcept { FDragCursor = value; }
  /// Starts a drag from this control: at once when Immediate (OnStartDrag, then the platform's
  /// drag loop until the drop or cancel, then OnEndDrag), otherwise once the mouse has moved
  /// Threshold pixels (−1: the platform's drag distance) with the left button held. Nothing
  /// while a drag of this control runs.
  void BeginDrag(bool Immediate, std::int32_t Threshold = -1);
  /// Ends an armed drag that has not started (no event), or, during the drag loop, marks the
  /// drag as cancelled when Drop is false.
  void EndDrag(bool Drop);
  /// True from OnStartDrag to OnEndDrag.
  bool Dragging() const noexcept { return FDragging; }
  /// New MIME data naming this control as drag source (the caller owns it; platform layer).
  QMimeData* CreateDragData() const;

  /// Fired on the source when a drag starts.
  TStartDragEvent OnStartDrag;
  /// Asks the control under a drag whether it takes the drop there.
  TDragOverEvent OnDragOver;
  /// Fired on the target of a drop.
  TDragDropEvent OnDragDrop;
  /// Fired on the source when its drag ended.
  TEndDragEvent OnEndDrag;

  /// Fires OnDragOver; Accept arrives false.
  virtual void DragOver(TComponent* Source, std::int32_t X, std::int32_t Y, TDragState State, bool& Accept);
  /// Fires OnDragDrop.
  virtual void DragDrop(TComponent* Source, std::int32_t X, std::int32_t Y);
  /// Fires OnStartDrag.
  virtual void DoStartDrag();
  /// Fires OnEndDrag.
  virtual void DoEndDrag(TComponent* Target, std::int32_t X, std::int32_t Y);

 protected:
  void Resize() override;
  /// Clears the mark of Invalidate: for a Paint override that is called directly and paints
  /// everything, so that the picture is not painted again when next shown or read (nor while it
  /// paints, through Canvas or Surface).
  void ClearPaintMark() noexcept { FNeedsPaint = false; }
  /// The surface image as it is, without painting a marked change (for Paint itself).
  QImage& SurfaceAsIs() noexcept { return *FSurface; }
  /// The surface's canvas as it is, without painting a marked change (for Paint itself, and for
  /// figures drawn over the picture that a later Paint draws again).
  TCanvas& CanvasAsIs() noexcept { return *FCanvas; }
  /// Runs the platform's drag loop with data (taking it) and returns when the drag ended; true
  /// when the data was dropped. Tests replace it to deliver the drag's events themselves.
  virtual bool ExecDrag(QMimeData* data);

 private:
  friend class TControlAccess;
  std::unique_ptr<QImage> FSurface;
  std::unique_ptr<TCanvas> FCanvas;
  bool FNeedsPaint = true;
  bool FPressedLeft = false;
  double FSurfaceRatio = 1;
  TDragMode FDragMode = dmManual;
  TCursor FDragCursor = crDrag;
  bool FDragging = false;
  bool FDragArmed = false;      // BeginDrag(false) or a press in dmAutomatic waits for the threshold
  bool FDragCancelled = false;  // EndDrag(false) during the drag loop
  std::int32_t FDragThreshold = -1;
  TPoint FDragStart;                            // where the armed drag's press was
  std::weak_ptr<TPopupMenu* const> FPopupMenu;  // expires when the menu is destroyed
  // Resizes the surface to the control's size at FSurfaceRatio, keeping what it held.
  void ResizeSurface();
};

}  // namespace orv

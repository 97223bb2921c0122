// TControl and TCustomControl: components over Qt widgets with bounds, alignment, mouse, keys and paint.
#pragma once

#include <base/types.h>
#include <platform/core/component.h>
#include <platform/gui/canvas.h>
#include <base/sets.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QImage;
class QWidget;

namespace orv {

/// Mouse button of a press or release.
enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
/// Keys and buttons held during an input event.
enum TShiftStateElem : std::uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
/// The set of keys and buttons held.
using TShiftState = TSet<TShiftStateElem>;
/// How a control places itself in its parent: not at all, across the top, or filling what is left.
enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
/// Cursor number: 0 the default, negative numbers the standard shapes, positive numbers the
/// cursors registered with RegisterCursor.
using TCursor = std::int16_t;
/// The standard cursor shapes.
inline constexpr TCursor crDefault = 0, crArrow = -2, crCross = -3, crIBeam = -4, crSizeAll = -22,
                         crHourGlass = -11, crHandPoint = -21, crDrag = -12, crNo = -18;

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
/// An input hook raised an error while handling an event from the window system.
using TInputErrorEvent = std::function<void(TComponent* Sender, const std::exception& E)>;

/// Key codes of KeyDown and KeyUp (the values of Qt::Key) that the components act on.
inline constexpr std::int32_t vkEscape = 0x01000000, vkLeft = 0x01000012, vkUp = 0x01000013,
                              vkRight = 0x01000014, vkDown = 0x01000015, vkPageUp = 0x01000016,
                              vkPageDown = 0x01000017, vkPlus = 0x2b, vkMinus = 0x2d, vkEqual = 0x3d;

class TControl;

/// A component shown as a Qt widget: bounds, visibility, parent, alignment, cursor.
/// A QApplication must exist before a control is created (EORVError otherwise). The widget is
/// destroyed with the control; child controls go with their parent's widget.
class TControl : public TComponent {
 public:
  /// Destroys the widget; child controls keep theirs (detached).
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

  /// True while the control sits in a form designer; components draw placeholders then.
  bool Designing() const noexcept { return FDesigning; }
  /// Sets the designer flag (used by the Qt Designer plugin).
  void SetDesigning(bool value) noexcept { FDesigning = value; }

  /// The widget (platform layer).
  QWidget* Widget() const noexcept;

  /// Fired after the size changed.
  TNotifyEvent OnResize;

 protected:
  /// Creates the control's widget (the platform passes the widget subclass it needs).
  TControl(TComponent* AOwner, QWidget* widget);
  /// Called after the size changed; fires OnResize and realigns the children.
  virtual void Resize();
  /// Places the children with an alignment (top, bottom, left, right, then client).
  void Realign();

 private:
  friend class TControlAccess;
  struct Impl;
  std::unique_ptr<Impl> FImpl;
  TControl* FParent = nullptr;
  std::vector<TControl*> FChildren;
  TAlign FAlign = alNone;
  TCursor FCursor = crDefault;
  bool FVisible = true;
  bool FDesigning = false;
};

/// A control with its own surface, painted by the virtual Paint, with mouse, wheel and key hooks.
///
/// The surface is an image of the control's size (opaque); Canvas() draws on it and the widget
/// shows it. Paint is called when the widget first needs painting and after a resize; a
/// component that wants to show new content calls Paint (or Repaint) itself, synchronously. The
/// hooks forward Qt's events as (button, shift state, X, Y) and fire the matching events.
///
/// An exception that a hook raises while handling an event from the window system does not pass
/// into Qt's event loop (which cannot carry it): it goes to OnInputError, or without a handler to
/// Qt's warning log, and the event counts as handled. A control may be destroyed by a handler
/// of its own events: its widget then goes at the next turn of the event loop.
class TCustomControl : public TControl {
 public:
  /// Creates a 0 × 0 control owned by AOwner.
  explicit TCustomControl(TComponent* AOwner);
  /// Destroys the surface and the widget.
  ~TCustomControl() override;

  /// The canvas of the control's surface.
  TCanvas& Canvas() noexcept { return *FCanvas; }
  /// Draws the control (the default fills the surface with the brush colour).
  virtual void Paint();
  /// Calls Paint at once.
  void Repaint() { Paint(); }
  /// Schedules a Paint through the event loop.
  void Invalidate();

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

  /// The surface image (platform layer).
  QImage& Surface() noexcept { return *FSurface; }

 protected:
  void Resize() override;

 private:
  friend class TControlAccess;
  std::unique_ptr<QImage> FSurface;
  std::unique_ptr<TCanvas> FCanvas;
  bool FNeedsPaint = true;
  bool FPressedLeft = false;
};

}  // namespace orv

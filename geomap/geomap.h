// TGeoMap: the map control — view state, settings of what is drawn, calibration, landmarks, events.
// Also the map module's umbrella header: it brings in landmark files, symbols and the repository.
#pragma once

#include <base/types.h>
#include <geomap/calib/calibration.h>
#include <geomap/core/gridlines.h>
#include <geomap/core/landmarkfile.h>
#include <geomap/core/landmarklist.h>
#include <geomap/core/landmarks.h>
#include <geomap/core/symbolrepository.h>
#include <geomap/core/view.h>
#include <geomap/symbols.h>
#include <platform/gui/canvas.h>
#include <platform/gui/control.h>
#include <platform/gui/graphics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {

class TGeoMap;
class TGeoMapPrivate;

/// One view of the zoom history: the map pixel at the control's top-left corner and the
/// magnification. An entry whose three values are all zero is empty.
struct TgmZoomStackEntry {
  std::int32_t Left = 0;  ///< map-image x at the control's left edge
  std::int32_t Top = 0;   ///< map-image y at the control's top edge
  double MagF = 0;        ///< magnification
  /// Entries are equal when all fields are.
  friend bool operator==(const TgmZoomStackEntry&, const TgmZoomStackEntry&) = default;
};

/// Entries of the zoom history.
inline constexpr int ZoomStackSize = 16;
/// Capacity of the mouse trace.
inline constexpr int MaxMouseTracePoints = 5000;

/// Mouse mode of live georeferencing (ordinal 32, beyond the modes of TMouseActMode): the left
/// button drags the calibration point nearest to the press (within LiveGeorefPickRadius control
/// pixels), the calibration refits and the control repaints with the residuals at every move.
inline constexpr TMouseActMode maLiveGeoref = static_cast<TMouseActMode>(32);
/// True for the mouse modes a map control knows: maNone, the listed members of TMouseActMode and
/// maLiveGeoref. The control treats every other value as maNone.
constexpr bool IsKnownMouseAction(std::int32_t m) noexcept {
  switch (m) {
    case maNone:
    case maPan:
    case maPanHoriz:
    case maPanVert:
    case maRubberBand:
    case maZoomBox:
    case maZoomDrag:
    case maSelectRect:
    case maMouseTrace:
    case maLiveGeoref:
      return true;
    default:
      return false;
  }
}
/// A press picks a calibration point for live georeferencing only within this distance, in
/// control pixels (Euclidean, inclusive).
inline constexpr std::int32_t LiveGeorefPickRadius = 8;
/// Initial ResidualScale: a residual arrow is 10 times as long as the error it shows.
inline constexpr double DefaultResidualScale = 10.0;
/// Colour of the residual arrows, the point markers and the RMSE legend.
inline constexpr TColor ResidualArrowColor = 0xFF00FF;
/// Colour of the marker of the point being dragged.
inline constexpr TColor GeorefDragColor = 0x00FFFF;

/// Composition hooks: Canvas is the canvas of the picture being composed.
using TRenderEvent = std::function<void(TComponent* Sender, TCanvas& Canvas)>;
/// A landmark is about to be drawn at APoint (control coordinates); set Handled to draw it yourself.
using TDrawLandMarkEvent = std::function<void(TComponent* Sender, bool& Handled, TCanvas& Canvas,
                                              TPoint APoint, const TLandMark& LandMarkData)>;
/// A map image file is about to be loaded; the handler may change FileName.
using TMapImgRequestEvent = std::function<void(TComponent* Sender, std::string& FileName)>;
/// A landmark is about to be added or removed; Allowed arrives true, set it false to veto.
using TLandMarkActionEvent = std::function<void(TComponent* Sender, bool& Allowed, TLandMarkAction Action,
                                                const TLandMark& LandMarkData)>;
/// Live georeferencing moved calibration point Index (see TGeoMap::NumCalibPoints) from map-image
/// position (OldX, OldY) to (NewX, NewY).
using TCalibPointMovedEvent = std::function<void(TComponent* Sender, std::int32_t Index, std::int32_t OldX,
                                                 std::int32_t OldY, std::int32_t NewX, std::int32_t NewY)>;
/// A tile of a tiled map could not be decoded (a damaged part of the file): Message names the
/// control, the file, the tile and the reason. Its area is drawn from coarser data.
using TTileErrorEvent = std::function<void(TComponent* Sender, const std::string& Message)>;
/// Lets a host draw onto a generated map before it is used.
using TOnDrawMapDataEvent =
    std::function<void(TComponent* Sender, TCanvas& MapCanvas, double LatLow, double LongLow, double LatHigh,
                       double LongHigh, std::int32_t Wid, std::int32_t Hgt)>;

/// The map control: shows a raster map image, holds its calibration (through the calibration
/// engine), a list of landmarks, the view (magnification and the map pixel at the top-left
/// corner), the mouse state and the settings of everything drawn over the image.
///
/// Every change of what is visible marks the picture; it is composed once, when it is next shown
/// (the widget's paint event) or read (AuxBitmap, the control's surface, CopyToClipboard,
/// printing), however many changes come before: 5,000 AddLandMark calls cost one composition, as
/// they do between SetSuppressPaint(true) and SetSuppressPaint(false). Paint composes at once; it
/// does nothing while SuppressPaint is true (a picture read then stays as it was). The composed
/// picture (AuxBmp) and the scaled-image cache are 32-bit. Messages of errors begin with
/// "Component \"<Name>\": ".
///
/// Context menu: PopupMenu / SetPopupMenu (TCustomControl) hold a TPopupMenu
/// (platform/gui/widgets.h) that pops up at the cursor when the right button is released over
/// the map, after the mouse hooks have seen the release.
///
/// Threads: a control may only be used on the thread of the QApplication (Qt's widgets allow no
/// other). Paint, every change that marks the picture, the readers of the picture and the
/// landmark and calibration edits raise EORVGeoMapError "... called from a thread other than the
/// control's ..." when called from another thread, before they change anything where they can.
class TGeoMap : public TCustomControl {
 public:
  // ---- Creation and copying ---------------------------------------------------------------------

  /// Creates a 500 × 400 control without a map ("GeoMap: empty" on silver) and without
  /// calibration, at magnification 1, with storage for 1000 landmarks, every landmark class
  /// visible and random thinning above 20000 landmarks in view. Raises EORVGeoMapError
  /// "Component \"\": insufficient memory" when the landmark storage cannot be allocated.
  explicit TGeoMap(TComponent* AOwner);
  /// Frees the bitmaps, the calibration and the lists.
  ~TGeoMap() override;

  /// Copies the state of Source (a TGeoMap): pictures, cache settings, landmarks (capacity
  /// ((n − 1) div 1000) × 1000 + 1000), default landmark, colours, texts, flags, view, mouse
  /// state, calibration, zoom history, last positions, the map image, ShowResiduals and
  /// ResidualScale. Not copied: the mouse trace, a live georeferencing drag (Source's goes on;
  /// this control's own ends without restoring the calibration it held, since that calibration
  /// is replaced, and its later moves are ignored until the release), the state of a modal box
  /// query (MouseBox: each control keeps its own, so a query running on either goes on), the
  /// random generator, the event handlers, the name, size, position, alignment and visibility.
  /// Does not repaint. Everything that allocates is copied aside first: when memory runs out,
  /// EORVGeoMapError "Component \"<Name>\": insufficient memory" is raised and the control is
  /// unchanged (so it is for any other error, which passes on with its own type and message). A
  /// Source that is not a TGeoMap raises EORVError "Cannot assign an object of another type to a
  /// TGeoMap" (naming the component when it has a name).
  virtual void Assign(const TComponent& Source);
  /// Dest.Assign(*this) when Dest is a TGeoMap of this control's class (or of TGeoMap itself);
  /// otherwise EORVError "Cannot assign a TGeoMap to an object of another type".
  virtual void AssignTo(TComponent& Dest) const;

  // ---- The picture ------------------------------------------------------------------------------
  // Composition, painting and the screen's density. How positions, the picture's pixels and
  // sizes relate on a high-density screen: see the guide (docs/guide-geomap.md), section "Screen density".

  /// Painting suppressed.
  bool SuppressPaint() const noexcept;
  /// When different: stores; clearing it repaints.
  void SetSuppressPaint(bool value);

  /// Most device pixels per logical pixel that Paint composes for (denser screens get this).
  static constexpr double MaxPictureRatio = 4.0;
  /// The ratio Paint composes at for a device pixel ratio: 1 when it is not finite or below 1,
  /// at most MaxPictureRatio.
  static double PictureRatio(double ratio) noexcept;
  /// Sets the surface ratio to PictureRatio(DevicePixelRatio()), composes the picture anew in
  /// AuxBmp and puts its top-left N(Width × r) × N(Height × r) on the surface, then draws the
  /// inverted figure of a drag in progress (mouse box, zoom box, selection, rubber band) on it
  /// again; nothing while SuppressPaint is true. The surface shares the picture's pixels instead
  /// of copying them (drawing on either afterwards leaves the other as it was, and a copy of the
  /// surface someone keeps never changes): when AuxBmp has the surface's size the next picture is
  /// composed in a second buffer; when it is larger the surface is a read-only window on it.
  /// After a pan by a whole number of picture pixels Paint moves the last picture and composes
  /// only what the move exposes, with exactly the pixels of a whole composition; while AuxBmp is
  /// larger than the picture it moves the picture's place in AuxBmp instead of its pixels, and
  /// brings it back to the top-left corner before anything else reads AuxBmp.
  void Paint() override;
  /// Composes AuxBmp at the surface ratio r (SurfaceRatio): N(Width × r) × N(Height × r) pixels
  /// (AuxBmp grows to hold them and keeps a larger size) of the background and the empty message
  /// (no map or design time) or the map image at the current view, OnBeforeRenderData, the
  /// graticule or UTM grid and calibration points, the landmarks and captions, OnDataRendered,
  /// the highlighted landmark, the live georeferencing overlay, the mouse trace and the frame.
  void ConstructInternalMapImg();
  /// The picture for the screen (read-only), composed first when a change is marked and painting
  /// is not suppressed (see the class comment), in surface pixels: at SurfaceRatio r
  /// its top-left N(Width × r) × N(Height × r) pixels hold it (at r = 1 the control's logical
  /// size). CopyToClipboard and CopyToBMP give logical pictures at any ratio.
  const TBitmap& AuxBitmap() const;
  /// Draws the mouse trace on bmp's canvas in logical control coordinates (the two integers are
  /// not used).
  void DrawMouseTrace(std::int32_t, std::int32_t, TBitmap& bmp);

  /// While a picture is composed (inside OnBeforeRenderData, OnDrawLandmark and OnDataRendered):
  /// its pixels per logical pixel, SurfaceRatio for the screen's picture and 1 for the clipboard,
  /// CopyToBMP and printing. A hook that draws in logical sizes multiplies them by it. 1 outside
  /// a composition.
  double RenderRatio() const noexcept;
  /// While a picture is composed: the map-image pixel at its top-left corner and its pixels per
  /// map-image pixel (Magnification × RenderRatio for the screen; the window's own for CopyToBMP
  /// and printing), so that a hook converts map-image positions to the picture's pixels with
  /// MapImageToControl. Outside a composition: the screen's view at ratio 1 (TopLeft,
  /// Magnification).
  TViewTransform RenderView() const noexcept;

  /// After the map image is in place, before anything is drawn over it. The canvas draws in
  /// pixels of the picture being composed, which may be denser than logical pixels (see
  /// RenderRatio and RenderView).
  TRenderEvent OnBeforeRenderData;
  /// After the landmarks, before the highlighted landmark.
  TRenderEvent OnDataRendered;

  // ---- View: position and magnification ---------------------------------------------------------
  // The map-image pixel at the control's top-left corner, the magnification, the conversions
  // between control and map-image pixels, panning and centring. Where arithmetic on positions would
  // leave the 32-bit range it saturates instead of overflowing.

  /// Map-image pixel at the control's top-left corner.
  TPoint TopLeft() const noexcept;
  /// Stores (no confinement) and repaints.
  void SetTopLeft(TPoint value);
  /// Control pixels per map-image pixel.
  double Magnification() const noexcept;
  /// Stores a magnification of 0.5..2 and repaints; EORVError "Magnification factor too low"
  /// below 0.5 (and for NaN), "Magnification factor too high" above 2.
  void SetMagnification(double value);

  /// Control point → map-image point: (N(x / m) + TopLeft.x, N(y / m) + TopLeft.y), m the
  /// magnification. Saturates at the 32-bit range instead of overflowing (see TViewTransform).
  TPoint ControlToMapImage(TPoint APoint) const noexcept;
  /// Map-image point → control point: (N((x − TopLeft.x) · m), N((y − TopLeft.y) · m)),
  /// saturating at the 32-bit range.
  TPoint MapImageToControl(TPoint APoint) const noexcept;

  /// Panning keeps the view inside the map image.
  bool ConfinePanToMapImage() const noexcept;
  /// Stores; when true confines the view at once (no repaint).
  void SetConfinePanToMapImage(bool value);
  /// Keeps TopLeft inside the map image: with a = MapImgWidth − Width / m and b = MapImgHeight −
  /// Height / m, x above a becomes N(a), y above b becomes N(b), then negative values become 0
  /// (an image smaller than the view sits at the top left). No repaint.
  void PanMapToFillWindow();

  /// Centres map-image pixel APoint: TopLeft = APoint − (N(Width / m / 2), N(Height / m / 2)),
  /// then confined to the image as by PanMapToFillWindow (whatever ConfinePanToMapImage says);
  /// repaints. No event fires.
  void BringMapPixelToCenter(TPoint APoint);
  /// Centres the geographic position (degrees): its map-image pixel (x, y) from CalcPixelCoords,
  /// hw = N(Width / m / 2), hh = N(Height / m / 2); TopLeft = (max(min(x − hw, MapImgWidth − 2·hw),
  /// 0), max(min(y − hh, MapImgHeight − 2·hh), 0)); repaints. Nothing changes when the
  /// calibration cannot place the position. No event fires.
  void BringLocationToCenter(double Latitude, double Longitude);
  /// Puts the geographic position (degrees) under control point ControlPoint (logical pixels) at
  /// the present magnification m: with (x, y) its map-image pixel from CalcPixelCoords, TopLeft
  /// = (x − N(ControlPoint.x / m), y − N(ControlPoint.y / m)) (saturating), so that
  /// ControlToMapImage(ControlPoint) is (x, y) afterwards; not confined to the image (the position
  /// stays under the point); repaints. For keeping a place under the cursor when another map or
  /// magnification takes over. Returns false, changing nothing, when the calibration cannot place
  /// the position or the magnification is not finite and positive. No event fires.
  bool BringLocationToPoint(double Latitude, double Longitude, TPoint ControlPoint);
  /// Fits the whole map image into the control: magnification = min(Width / MapImgWidth,
  /// Height / MapImgHeight) (not limited to 0.5..2), TopLeft (0, 0), repaint. Does nothing unless
  /// the map image and the control both have a positive width and height.
  void ZoomFitPage();

  /// Fires OnZoomPan.
  void DoZoomPanEvent();
  /// After a pan or zoom step.
  TZoomPanEvent OnZoomPan;

  // ---- Zoom history -----------------------------------------------------------------------------

  /// Returns to the view Index (−15..0, 0 the last pushed) of the zoom history (TopLeft and
  /// magnification as stored: no limits, no confinement) and repaints; the history is unchanged
  /// and no event fires. Other indexes, empty entries and entries without a finite positive
  /// magnification are ignored.
  void ZoomHistory(std::int32_t Index);
  /// Empties the zoom history and pushes the current view.
  void ClearZoomHistory();
  /// Pushes the current view onto the zoom history (16 entries, the oldest overwritten after 16
  /// pushes: after 17 pushes index −15 holds the second).
  void ZoomStateOnStack();
  /// Entry StackIx (−15..0) of the zoom history; an empty entry for other indexes.
  TgmZoomStackEntry GetZoomStackEntry(std::int32_t StackIx) const;

  // ---- Mouse and keyboard -----------------------------------------------------------------------
  // What the mouse and the keys do, and the positions they leave. Feedback while the user drags
  // (boxes, lines) is drawn inverted on the control's canvas and erased by drawing it again; see the
  // guide (docs/guide-geomap.md), section "Mouse feedback".

  /// What the left mouse button does.
  TMouseActMode MouseAction() const noexcept;
  /// Stores. Entering or leaving maLiveGeoref repaints, so that its markers and arrows appear or
  /// go at once; leaving it during a drag of a point cancels the drag (the calibration is
  /// restored as on Esc). Other changes do not repaint.
  void SetMouseAction(TMouseActMode value);
  /// True when the mouse action is panning (ordinal 1).
  bool AllowPan() const noexcept;
  /// true: mouse action panning; false: no action, as SetMouseAction (no repaint unless it
  /// leaves maLiveGeoref).
  void SetAllowPan(bool value);
  /// Zoom-box state.
  TZoomState ZoomState() const noexcept;

  /// The wheel zooms about the point under the cursor when no wheel handler marked the turn
  /// handled (initially true).
  bool WheelZoom() const noexcept;
  /// Stores.
  void SetWheelZoom(bool value) noexcept;
  /// The cursor over the control shows the mouse mode (initially true): the arrow for mode 0, the
  /// sizing cross for panning and drag zoom, the crosshair for zoom box, selection, rubber band,
  /// trace and MouseBox. Set false to keep a cursor of your own.
  bool ModeCursor() const noexcept;
  /// Stores; true shows the mode's cursor at once.
  void SetModeCursor(bool value);

  /// A mouse button went down at control position (X, Y): stores the last click position, arms
  /// or aborts a MouseBox, starts a zoom box (mode 7, left press inside the control), a selection
  /// (mode 16, left: OnBeginRubberBand) or a rubber band segment (mode 5: a left click starts or
  /// ends the band, Ctrl + left click continues it with a new segment, a right click ends it),
  /// then fires OnMouseDown.
  void MouseDown(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) override;
  /// The mouse moved to (X, Y): stores the last mouse position and, by mode, drags the view
  /// (modes 1, 2, 3: OnZoomPan after each step), zooms by dragging (mode 9: factor 1 −
  /// (0.05 · (anchor x − X) / Width − (anchor y − Y) / Height) per move about the view's centre,
  /// OnZoomPan; a move while Width or Height is 0 or with a factor that is not finite is
  /// ignored; a magnification beyond 0.5..2 is set to the limit and raised as EORVError
  /// "Magnification factor too high" or "Magnification factor too small" once per drag, later
  /// moves stay at the limit silently), follows the rubber band, zoom box or selection with
  /// inverted feedback, or appends to the mouse trace (mode 17, left held; up to 5000 points).
  /// Fires OnMouseMove with the position as clamped by the feedback.
  void MouseMove(TShiftState Shift, std::int32_t X, std::int32_t Y) override;
  /// A mouse button went up at (X, Y): fires OnMouseUp first, then finishes a MouseBox, reports a
  /// selection (mode 16) with OnSelectRect, applies a zoom box (mode 7), pushes the view on the
  /// history (modes 1, 2, 3, 9) or ends the trace's stroke (mode 17).
  ///
  /// OnSelectRect reports kind 1 with longitude and latitude of the press corner and of the
  /// release corner when all four convert, otherwise kind 0 with the two corners in map-image
  /// pixels. Whether a release outside the calibrated area converts depends on the model: the
  /// fitted models (cmBiquadraticPn, cmConicConformal, cmMillerCylindrical, cmEquiRect, cmUTM,
  /// cmParabolicIp) extrapolate beyond their reference points and report kind 1 with
  /// extrapolated coordinates; kind 0 comes without a usable calibration (cmUndefined, too few
  /// points) and where the model fails (a latitude beyond ±90°, a result that is not finite).
  ///
  /// A zoom box takes the magnification Width / dx or Height / dy of its larger side (dx, dy in
  /// map pixels) and centres the box; its inverted outline is erased and the zoom box is idle
  /// before a magnification beyond 0.5..2 is set to the limit and raised as EORVError ("too
  /// high", "too small"), without repaint or OnZoomPan.
  void MouseUp(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) override;
  /// The wheel turned: the handlers first (OnMouseWheel, then OnMouseWheelUp or
  /// OnMouseWheelDown); when none handled it and WheelZoom is set and a map is loaded, zooms by
  /// 1.25 per notch (120 units; towards the user zooms out) about the map pixel under MousePos,
  /// within 0.5..2, confined when ConfinePanToMapImage, repaints and fires OnZoomPan.
  bool DoMouseWheel(TShiftState Shift, std::int32_t WheelDelta, TPoint MousePos) override;
  /// A key went down: OnKeyDown first; unless it consumed the key (set it to 0): Esc cancels the
  /// mouse action (CancelMouseAction); the arrow keys pan by an eighth of the view, PageUp and
  /// PageDown by a whole view height; + (or =) and − zoom by 1.25 about the centre within 0.5..2.
  /// Panning and zooming confine when ConfinePanToMapImage, repaint and fire OnZoomPan. Keys
  /// acted on are consumed.
  void KeyDown(std::int32_t& Key, TShiftState Shift) override;
  /// Ends what the mouse is doing without its result: a running MouseBox (false), a zoom box, a
  /// selection rectangle (no OnSelectRect), a rubber band (OnEndRubberBand at its start) or a
  /// pan or drag zoom (the view returns to where the drag began; further moves are ignored until
  /// the button is released), a live georeferencing drag (the calibration as it was, bit for
  /// bit). Erases the feedback. True when something was cancelled. Esc calls it.
  bool CancelMouseAction();

  /// Map-image x of the last click.
  std::int32_t LastClickPosX() const noexcept;
  /// Map-image y of the last click.
  std::int32_t LastClickPosY() const noexcept;
  /// Map-image x of the last mouse move.
  std::int32_t LastMousePosX() const noexcept;
  /// Map-image y of the last mouse move.
  std::int32_t LastMousePosY() const noexcept;
  /// Latitude of the last click (0 when the calibration cannot convert it).
  double LastClickLatitude() const;
  /// Longitude of the last click (0 when the calibration cannot convert it).
  double LastClickLongitude() const;

  /// Fires OnSelectRect with the five values.
  void DoSelectRectEvent(std::int32_t Kind, double X1, double Y1, double X2, double Y2);
  /// A rubber band or selection rectangle begins.
  TOnRubberBandActionEvent OnBeginRubberBand;
  /// A rubber band continues with a new segment.
  TOnRubberBandActionEvent OnContinueRubberBand;
  /// A rubber band ends.
  TOnRubberBandActionEvent OnEndRubberBand;
  /// A selection rectangle was released.
  TSelectRectEvent OnSelectRect;

  // ---- Modal box query --------------------------------------------------------------------------

  /// Lets the user drag a box with the mouse and waits for it: the mouse action is 0 while the
  /// query runs; a press of any button but the right one starts the box, which is drawn inverted
  /// as it follows the mouse (clamped to 1..Width × 1..Height), and a release of any button but
  /// the right one finishes it. On success returns true with the corners in control coordinates
  /// ordered so that xLo ≤ xHi and yLo ≤ yHi; otherwise returns false and leaves them untouched.
  /// The query ends with false on a right press or release, MouseBoxAbort, Esc, when the
  /// application exits and when the control is destroyed meanwhile (then nothing of the control
  /// is touched any more). The wait is a nested event loop that sleeps until events arrive. A
  /// second MouseBox while one runs returns false at once. Afterwards the mouse action is
  /// restored (unless the control was destroyed).
  bool MouseBox(std::int32_t& xLo, std::int32_t& yLo, std::int32_t& xHi, std::int32_t& yHi);
  /// Ends a running MouseBox with false (erasing its box); nothing otherwise.
  void MouseBoxAbort() noexcept;
  /// State of the modal box query: idle, armed (waiting for the press), dragging, finished.
  TMouseBoxState MouseBoxState() const noexcept;

  // ---- Mouse trace ------------------------------------------------------------------------------

  /// Colour of new mouse-trace points.
  TColor MouseTraceColor() const noexcept;
  /// Stores.
  void SetMouseTraceColor(TColor value) noexcept;
  /// New mouse-trace segments are drawn inverting.
  bool MouseTraceInvert() const noexcept;
  /// Stores.
  void SetMouseTraceInvert(bool value) noexcept;
  /// Number of mouse-trace points.
  std::int32_t NumMTracePoints() const noexcept;
  /// Trace point idx (1..NumMTracePoints) in geographic form: the latitude and longitude of
  /// its map-image position (taken to the nearest pixel) in y and x, flags and colour kept. When
  /// the calibration cannot convert the position, the point keeps its map-image x and y and its
  /// colour and gets the flag word 0xFFFF; an idx outside 1..NumMTracePoints gives x = y = 0,
  /// colour 0 and the flag word 0xFFFF. A caller tells failures by Flags == 0xFFFF (no stored
  /// point has it: stored flags use bits 0 and 1 only).
  TColoredPoint MouseTrace(std::int32_t idx) const;
  /// Empties the mouse trace and repaints.
  void ClearMouseTrace();

  // ---- Map image --------------------------------------------------------------------------------
  // Loading, the pixel limit, the scaled-image cache, rescaling, saving and renaming.

  /// File name of the map image (empty: no map; "$unknown$": taken from memory).
  const std::string& MapImgFile() const noexcept;
  /// Loads a map image file: fires OnMapImageRequest (which may change the name to read), then
  /// reads ".jpg"/".jpeg" as JPEG and ".bmp" as BMP (extension in any case), with OnDataLoading
  /// as progress. An existing file of another extension raises EORVGeoMapError "Component
  /// \"<Name>\": Cannot load map image \"<file>\": files of the extension \"<ext>\" are not read
  /// (map images are read from .jpg, .jpeg and .bmp files)". A name that does not exist empties
  /// the control (no map). The size is read from the file's header first: more than
  /// MaxMapImagePixels() pixels raise EORVGeoMapError "Component \"<Name>\": Cannot use map
  /// image, maximum of 3000000 pixels exceeded (size of map is <w> x <h>); SetMaxMapImagePixels
  /// raises the limit" before anything is decoded, and so does a size no bitmap can hold (an
  /// edge above 32767). Reader errors
  /// (EInvalidGraphic for a corrupt or truncated file, EInOutError) pass unchanged. After any
  /// error the control is as it was (picture, name, size, TopLeft, cache; no repaint).
  /// MapImgFile then holds the name given (not the substitute). Resets TopLeft and repaints.
  void SetMapImgName(const std::string& value);
  /// Width of the map image.
  std::int32_t MapImgWidth() const noexcept;
  /// Height of the map image.
  std::int32_t MapImgHeight() const noexcept;
  /// The map image at its own resolution. A tiled map (MapIsTiled) has none in memory: its
  /// preview's pixels are not the map's, so EORVGeoMapError "Component \"<Name>\": MapBitmap: the
  /// map \"<file>\" is tiled ..." is raised instead.
  const TBitmap& MapBitmap() const;
  /// Takes a copy of value as map image ("$unknown$"); EORVGeoMapError above MaxMapImagePixels()
  /// pixels (nothing changes then). Resets TopLeft and repaints.
  void SetMapBitmap(const TBitmap& value);
  /// Before a map image file is loaded.
  TMapImgRequestEvent OnMapImageRequest;
  /// Progress of reading and writing map images.
  TProgressEvent OnDataLoading;

  /// The initial pixel limit of map images.
  static constexpr std::int64_t DefaultMaxMapImagePixels = 3000000;
  /// The highest pixel limit a host can set: the pixels of the largest bitmap (32767 × 32767).
  static constexpr std::int64_t MaxMapImagePixelsCeiling = std::int64_t{MaxBitmapEdge} * MaxBitmapEdge;
  /// Largest number of pixels (width × height) of a map image (initially 3,000,000). Loading a
  /// file (checked from its header before decoding), taking a bitmap, rescaling and generating
  /// maps refuse larger images. The JPEG and BMP readers are given the same limit. Each pixel
  /// costs 4 bytes in the map image, and as much again in the scaled-image cache when zoomed
  /// out: a host that raises the limit to 100 megapixels needs about 800 MB for one map.
  std::int64_t MaxMapImagePixels() const noexcept;
  /// Sets the pixel limit for later loads (an image in place stays). Values above
  /// MaxMapImagePixelsCeiling are lowered to it; values below 1 raise EORVGeoMapError. Assign
  /// does not copy the limit.
  void SetMaxMapImagePixels(std::int64_t value);

  /// Scale the map image with smoothing.
  bool AntiAlias() const noexcept;
  /// Stores and repaints.
  void SetAntiAlias(bool value);
  /// Magnifications below this value are drawn from the scaled-image cache.
  double CacheMagLimit() const noexcept;
  /// Clamped to 0..2/3 and stored (NaN ignored); repaints when Magnification < 2/3.
  void SetCacheMagLimit(double value);
  /// Scaled-image cache: its magnification (0: invalid).
  double CacheMag() const noexcept;

  /// Rescales the map image itself by Magnification (new size N(W × m) × N(H × m)), smoothed when
  /// AntiAlias is set; scales every calibration pixel position, refits, resets TopLeft and
  /// repaints. A factor that is not finite or not positive, or a result that is empty, exceeds
  /// MaxMapImagePixels() or an edge of 32767, raises EORVGeoMapError and changes nothing. So does a
  /// tiled map (MapIsTiled), which is not held as a whole: "Component \"<Name>\": ResizeMap: the
  /// map \"<file>\" is tiled ...".
  void ResizeMap(double Magnification);
  /// ResizeMap(LongerEdgeLength / longer edge): the longer edge then measures LongerEdgeLength.
  /// Does nothing when no map is loaded; raises as ResizeMap(double) on a tiled map.
  void ResizeMap(std::int32_t LongerEdgeLength);

  /// Saves the map image as JPEG (default quality) and the calibration as XML: with F =
  /// FileName, the calibration goes to F with the extension ".xml" (data identifier DataID, the
  /// map file written in it as the JPEG's name without a folder, so the pair can move together),
  /// the image to F's folder, F's name and ".jpg". Afterwards MapImgFile names the JPEG written
  /// (with F's folder, so that it can be renamed or read again). Saving "maps/alps.png" writes
  /// maps/alps.xml and maps/alps.jpg. The JPEG is encoded before anything is written; without a
  /// map image (EInvalidGraphic), a FileName without a name part (EORVGeoMapError) or a write
  /// failure (EInOutError) MapImgFile stays unchanged. No repaint. A tiled map (MapIsTiled) is not
  /// held as a whole: EORVGeoMapError "Component \"<Name>\": SaveMap: the map \"<file>\" is tiled
  /// ..." and nothing is written.
  void SaveMap(const std::string& FileName, const std::string& DataID);

  /// Gives the map image file a new name in its folder: Name reduced to the characters of short
  /// file names (ReduceStringToFN83CompliantChars), without folder and extension, followed by
  /// the extension of MapImgFile. True when the file was renamed (MapImgFile then holds the new
  /// name; the same name again gives true and changes nothing). False, with nothing changed,
  /// when no map is loaded, the file MapImgFile does not exist (a map from memory), Name reduces
  /// to nothing (or to dots only), or a file of the new name exists already: an existing file
  /// is never overwritten. The calibration file keeps its name; no repaint.
  bool RenameMapImg(const std::string& Name);

  // ---- Tiled maps -------------------------------------------------------------------------------
  // A raster that LoadGeoRaster opens whose full resolution exceeds MaxMapImagePixels() (or an edge
  // of 32767) is shown as a tiled map; see the guide (docs/guide-geomap.md), section "Tiled maps".
  // Its map-image coordinates are the pixels of the full resolution: MapImgWidth and MapImgHeight
  // are the raster's size and the calibration is in its pixels. The control holds a preview in
  // memory (the finest level that fits the limit, shrunk when none does; MapBitmap refuses to hand
  // it out as the map image), from which the whole map is drawn when zoomed out; closer views are
  // drawn from tiles of the level that suits the magnification (the level's blocks where it is
  // tiled, of at least 256 and at most MapTileSize pixels a side; MapTileSize square otherwise),
  // decoded on two background threads into a cache bounded by TileCacheBytes(). A paint never waits
  // for the disk: a tile not yet decoded is requested, its area drawn from the best coarser data
  // held (a coarser tile, else the preview), and the picture is marked for composition again when
  // tiles arrive (through the Qt event loop of the control's thread). Pictures that are not the
  // screen's (CopyToBMP, CopyToClipboard at a surface ratio other than 1, printing) decode the
  // tiles they need at once and so show the full resolution. Tiles are drawn with the nearest
  // pixel, whatever AntiAlias says.

  /// Largest tile edge in pixels of a tiled map, and the edge of the square tiles of a striped or
  /// untiled level; a tiled level's tiles are its blocks (a multiple of them from 256 pixels on
  /// when they are smaller). Tiles are aligned to each level's grid.
  static constexpr std::int32_t MapTileSize = 512;
  /// The initial bound of the tile cache: 256 MiB.
  static constexpr std::int64_t DefaultTileCacheBytes = std::int64_t{256} * 1024 * 1024;
  /// The smallest bound of the tile cache: the bytes of one full tile (4 bytes per pixel).
  static constexpr std::int64_t MinTileCacheBytes = std::int64_t{MapTileSize} * MapTileSize * 4;
  /// True when the current map is a tiled map (drawn from tiles).
  bool MapIsTiled() const noexcept;
  /// Bound in bytes of the decoded tiles kept (4 bytes per pixel; least recently used go first).
  /// When the picture needs more tiles than the bound holds, those nearest to its centre are
  /// decoded and the rest is drawn from coarser data. Assign copies the bound, not the tiles.
  std::int64_t TileCacheBytes() const noexcept;
  /// Sets the bound (tiles beyond it are dropped at once); a value below MinTileCacheBytes raises
  /// EORVGeoMapError "Component \"<Name>\": invalid tile cache size ..." and changes nothing.
  void SetTileCacheBytes(std::int64_t value);
  /// Composes a marked change first (as reading AuxBitmap does), then waits until every tile the
  /// last composed picture asked for is decoded or has failed, at most TimeoutMs milliseconds
  /// (negative: no limit), marks the picture for composition and reports failed tiles through
  /// OnTileError. True when every tile arrived (also when the map is not tiled or nothing was
  /// asked for), false on timeout. For programs that render without a display, tests and
  /// benchmarks: after it, AuxBitmap shows the full resolution of the view.
  bool WaitForTiles(std::int32_t TimeoutMs = -1);
  /// A tile failed to decode: fired once per tile and map, on the control's thread, when the
  /// failure arrives (through the event loop, or in WaitForTiles). The tile is not asked for
  /// again while the map is shown; its area is drawn from coarser data.
  TTileErrorEvent OnTileError;

  // ---- Georeferenced rasters and vector landmarks ---------------------------------------------
  // Rasters of any format GDAL reads, with their georeferencing taken as the calibration; the map
  // image exported as a GeoTIFF; landmarks from a vector point layer read through OGR.

  /// Opens the raster FileName (UTF-8) through GDAL, takes its georeferencing as the calibration
  /// (geotransform or ground control points, or a world file .tfw/.jgw/.pgw/.wld with an .aux.xml
  /// beside it; see ReadGeoreference for the model each coordinate system gets) and shows it as the
  /// map image. The image read is the finest level of the raster (full resolution or one of its
  /// overviews) whose pixels fit MaxMapImagePixels() and whose edges fit 32767; when even the
  /// coarsest level is larger, that level is read shrunk (averaged) to the largest size of its
  /// shape that fits. The calibration points lie in the pixels of the image held (MapImgWidth ×
  /// MapImgHeight), so every conversion of the control refers to that image; GeoRasterLevel() tells
  /// which level it came from. A raster whose full resolution does not fit is a tiled map (see
  /// "Tiled maps" above): the image held is its preview, chosen as above, while MapImgWidth,
  /// MapImgHeight and the calibration are those of the full resolution; a raster without overview
  /// levels gets them built into FILE.ovr first (progress through OnDataLoading; where the side
  /// file cannot be written the map is drawn from the full resolution alone). Afterwards MapImgFile
  /// is FileName, TopLeft (0, 0), the magnification stays; the calibration's MapFName is FileName.
  /// The raster stays open for the control (for drawing from other levels). Raises EORVGeoMapError
  /// "Component \"<Name>\": ..." naming the file when it cannot be opened or read (missing, not a
  /// raster, damaged), has no georeferencing, a world file with a zero pixel size, or a coordinate
  /// system that cannot be converted to WGS 84; the control is then as it was (picture,
  /// calibration, names). Repaints. AssumedCRS (any text GDAL's SetFromUserInput takes, e.g.
  /// "EPSG:4326" or "EPSG:32632") is the coordinate system of a raster that has a geotransform or
  /// points but no system of its own: a bare world file, the common case of a scan georeferenced
  /// elsewhere. A system the file names always wins; empty assumes nothing (such a raster is
  /// refused).
  void LoadGeoRaster(const std::string& FileName, const std::string& AssumedCRS = "");
  /// The level of the raster loaded by LoadGeoRaster that the map image holds (0 = full
  /// resolution), -1 when the map image did not come from LoadGeoRaster (or another image has
  /// been loaded since).
  std::int32_t GeoRasterLevel() const noexcept;
  /// Writes the map image as a GeoTIFF (RGB, deflate) carrying the calibration: a geotransform in
  /// WGS 84 for cmEquiRect, in WGS 84 / UTM or ETRS89 / UTM for cmUTM, ground control points in
  /// WGS 84 otherwise (see ExportGeoTIFF). The file is replaced whole or not at all. Raises
  /// EORVGeoMapError "Component \"<Name>\": ..." without a map image, with a calibration that
  /// cannot convert the corners, or when the file cannot be written, or for a tiled map
  /// (MapIsTiled: "Component \"<Name>\": ExportGeoRaster: the map \"<file>\" is tiled ..."). No
  /// repaint.
  void ExportGeoRaster(const std::string& FileName);
  /// Adds a landmark for every point feature of the layer LayerName (empty: the first layer) of
  /// the vector file FileName (any format OGR reads: GeoPackage, Shapefile, GeoJSON, KML, CSV,
  /// FlatGeobuf ...), at its position converted to WGS 84, with the text of field NameField as
  /// the caption; every other property comes from Template (default: LandMarkDefault). Each
  /// landmark is offered to OnLandMarkAction (vetoed ones are left out); the control repaints
  /// once. Returns the number added. Features without a point geometry are skipped. Raises
  /// EORVGeoMapError "Component \"<Name>\": ..." naming the file when it cannot be read, has no
  /// such layer or field, or a coordinate system that cannot be converted to WGS 84; nothing is
  /// added then.
  std::int32_t LoadLandMarksFromVector(const std::string& FileName, const std::string& NameField = "name",
                                       const std::string& LayerName = "");
  /// As LoadLandMarksFromVector(FileName, NameField, LayerName), every landmark a copy of
  /// Template with its position and caption text from the feature.
  std::int32_t LoadLandMarksFromVector(const std::string& FileName, const std::string& NameField,
                                       const std::string& LayerName, const TLandMark& Template);

  // ---- Generated maps ---------------------------------------------------------------------------
  // A generated map has a margin of 30 pixels on every side for the labels; the inner rectangle
  // (30, 30)..(Wid − 30, Hgt − 30) maps the geographic rectangle linearly (LatLow at the bottom,
  // LongLow at the left).

  /// Generates a graticule map as a 4-bit BMP with its calibration file and loads both. Bounds
  /// are normalised first: LatLow > LatHigh and LongLow > LongHigh are swapped, a spacing dLat
  /// or dLong ≤ 0 becomes 1, Wid and Hgt below 100 become 100. The files are FName with the
  /// extension ".xml" (data identifier "ORV_geomap_caldata", model cmBiquadraticPn, nine
  /// calibration points on a 3 × 3 grid, caption "Map generated by TGeoMap", the image named
  /// without a folder) and the same name with ".bmp"; existing files are replaced. The map is
  /// drawn on white: the inner frame (solid black), a dotted frame 4 pixels outside it, the
  /// parallels and meridians in dashed silver at multiples of dLat and dLong, each labelled on
  /// both sides (see EmptyMapLabel); then OnDrawMapData, when given, draws on the bitmap. The
  /// pair is then loaded as by LoadCalDataFromXML (OnMapImageRequest fires) and the control
  /// repaints. EORVGeoMapError, before anything is written, for a bound or spacing that is not
  /// finite, equal bounds, more than 100,000 lines in either direction, a size above
  /// MaxMapImagePixels() or an edge above 32767, and a FName without a name part; EInOutError
  /// when a file cannot be written.
  void CreateAndLoadEmptyMap(const std::string& FName, double LatLow, double LongLow, double LatHigh,
                             double LongHigh, double dLat, double dLong, std::int32_t Wid, std::int32_t Hgt,
                             const TOnDrawMapDataEvent& OnDrawMapData = {});
  /// Generates a map in memory (24 bits, MapImgFile "$unknown$") and calibrates it with the model
  /// cmEquiRect on the nine points of CreateAndLoadEmptyMap. Normalisation, drawing and errors
  /// as there; the graticule is drawn only when ShowGrid is set, and without it the geographic
  /// rectangle fills the whole bitmap (no margin). Repaints.
  void CreateEmptyMapInMemory(double LatLow, double LongLow, double LatHigh, double LongHigh, double dLat,
                              double dLong, std::int32_t Wid, std::int32_t Hgt, bool ShowGrid,
                              const TOnDrawMapDataEvent& OnDrawMapData = {});

  /// The label of a graticule line of a generated map: " " + DegreeToStr(|Value|,
  /// EmptyMapLabelFormat(Spacing), 0) + " N " / " S " for a latitude (IsLatitude) or " E " / " W "
  /// for a longitude; a value whose text reads as zero takes N or E ("0°" is never " S ").
  static std::string EmptyMapLabel(double Value, double Spacing, bool IsLatitude);
  /// The degree format of the labels for a line spacing: dfDecDeg for a whole spacing above 0.06,
  /// dfDegMin for another spacing above 0.06, dfDegMinSec for 0.06 and less.
  static TDegreeFormat EmptyMapLabelFormat(double Spacing) noexcept;

  // ---- Background, frame and empty message ------------------------------------------------------

  /// Background colour.
  TColor ColorBackGnd() const noexcept;
  /// Stores and repaints.
  void SetColorBackGnd(TColor value);
  /// Colour of the empty message.
  TColor ColorFrame() const noexcept;
  /// Stores and repaints.
  void SetColorFrame(TColor value);
  /// Text shown when no map is loaded.
  const std::string& EmptyMsg() const noexcept;
  /// Stores and repaints.
  void SetEmptyMsg(const std::string& value);
  /// Style of the frame.
  TFrameStyle FrameStyle() const noexcept;
  /// When different: stores and repaints.
  void SetFrameStyle(TFrameStyle value);

  // ---- Graticule, UTM grid and calibration point markers ----------------------------------------

  /// What is drawn over the image.
  TShowGrat ShowGraticule() const noexcept;
  /// When different: stores and repaints.
  void SetShowGraticule(TShowGrat value);
  /// Colour of graticule and UTM grid lines.
  TColor ColorGraticule() const noexcept;
  /// Stores and repaints.
  void SetColorGraticule(TColor value);
  /// Graticule line distance in degrees (0: automatic).
  double GratLineDist() const noexcept;
  /// Clamped to 0..60 and stored (NaN ignored); repaints.
  void SetGratLineDist(double value);
  /// UTM grid distance in metres (0: automatic).
  std::int32_t UTMGridDist() const noexcept;
  /// Clamped to 0..10,000,000 and stored; repaints.
  void SetUTMGridDist(std::int32_t value);
  /// Colour of the calibration point markers.
  TColor ColorCalibPoints() const noexcept;
  /// Stores and repaints.
  void SetColorCalibPoints(TColor value);

  // ---- Calibration: model, data and files -------------------------------------------------------
  // Thin wrappers over the calibration engine (geomap/calib/calibration.h): the engine works with
  // the map image's width and height, the control repaints after every editing operation.

  /// The calibration model.
  TCalibModel CalibModel() const noexcept;
  /// Stores the model and refits (RecalcCalibration): repaints once.
  void SetCalibModel(TCalibModel value);
  /// The calibration data.
  const TCalibData& CalibData() const noexcept;
  /// Replaces the calibration data (no refit, no repaint).
  void SetCalibData(const TCalibData& value);
  /// The calibration engine (fits and transforms).
  const TCalibrationEngine& Calibration() const noexcept;
  /// Caption of the calibration.
  const std::string& Caption() const noexcept;
  /// Stores the caption; no repaint.
  void SetCaption(const std::string& value);
  /// UTM zone of the calibration.
  std::int32_t UTMZone() const noexcept;
  /// Stored only when 1..60; no repaint.
  void SetUTMZone(std::int32_t value) noexcept;
  /// Hemisphere of the UTM zone.
  THemisphere UTMHemisphere() const noexcept;
  /// Stores; no repaint.
  void SetUTMHemisphere(THemisphere value) noexcept;

  /// Calibration file name.
  const std::string& CalibDataFile() const noexcept;
  /// Loads the calibration file named value with an empty data identifier when the file exists
  /// (LoadCalDataFromXML; CalibDataFile then holds the name); otherwise empties the map image
  /// name and size and keeps CalibDataFile. Repaints in both cases. The errors of
  /// LoadCalDataFromXML pass on (a malformed set: EORVGeoMapError; a map image that is missing:
  /// EInOutError naming it; one that cannot be read: the reader's error); the control, its
  /// calibration and CalibDataFile are then as they were.
  void SetCalibDataFile(const std::string& value);
  /// Reads the calibration set DataID (empty: the first) of the file FName into the control and
  /// loads the map image it names, as the engine gives the name (a relative name is taken
  /// relative to the calibration file's folder), through the same path as SetMapImgName
  /// (OnMapImageRequest first). Repaints once, after the model is fitted (the map image loads
  /// without a picture of its own). The result is the calibration engine's
  /// (TCalibrationEngine::LoadCalDataFromXML): false when the file cannot be opened or holds no
  /// such set. Errors pass on to the caller: a map image that does not exist raises EInOutError
  /// naming the file (unlike SetMapImgName, which empties the control; the name "$unknown$" of a
  /// map that came from memory keeps the present picture instead), an unreadable image the
  /// reader's EInvalidGraphic or EInOutError, an image above MaxMapImagePixels() and a malformed set
  /// EORVGeoMapError. After an error the calibration and the map image are as they were and
  /// nothing is repainted.
  bool LoadCalDataFromXML(const std::string& FName, const std::string& DataID);
  /// Reads the calibration set DataID (empty: the first) from the open file f at its position
  /// (left open), loads the map image it names (see LoadCalDataFromXML for its errors) and fits
  /// the model; corners and resolution stay as read. Repaints once when done. The result is the
  /// calibration engine's (TCalibrationEngine::ReadCalDataFromOpenXMLFile). EORVGeoMapError for
  /// a malformed set; after any error the calibration and the map image are as they were.
  bool ReadCalDataFromOpenXMLFile(TTextFile& f, const std::string& DataID);
  /// As ReadCalDataFromOpenXMLFile, from a memory stream at its current position.
  bool LoadCalDataFromXML(TMemoryStream& InStream, const std::string& DataID);

  /// Recomputes corners and resolution, sets the calibration's MapFName to MapImgFile, then writes
  /// the calibration set DataID in the text-file layout to the open file f (left open), with the
  /// "<?xml ...?>" line when WithHeader is set. EInOutError when the file cannot be written.
  void WriteCalDataToOpenXMLFile(TTextFile& f, bool WithHeader, const std::string& DataID);
  /// As WriteCalDataToOpenXMLFile with the header, to FileName (created or replaced).
  /// EInOutError when the file cannot be written.
  void SaveCalDataAsXML(const std::string& FileName, const std::string& DataID);
  /// As WriteCalDataToOpenXMLFile, in the stream layout (no UTM and ellipsoid elements; the
  /// resolution and calquads elements always) at the stream's position.
  void SaveCalDataAsXML(TStream& OutStream, const std::string& DataID);

  // ---- Calibration: editing ---------------------------------------------------------------------

  /// \copydoc TCalibrationEngine::AddCalibPoint(TGratLineKind,double,std::int32_t,std::int32_t,int,int)
  /// The fit uses the map image's size; the control repaints once when this returns (true or false), not when
  /// it raises.
  bool AddCalibPoint(TGratLineKind GratLineKind, double LineValue, std::int32_t PixPosX,
                     std::int32_t PixPosY);
  /// \copydoc TCalibrationEngine::AddCalibPoint(double,double,std::int32_t,std::int32_t,int,int)
  /// The fit uses the map image's size; the control repaints once when this returns (true or false), not when
  /// it raises.
  bool AddCalibPoint(double Latit, double Longit, std::int32_t PixPosX, std::int32_t PixPosY);
  // clang-format off
  /// \copydoc TCalibrationEngine::AddCalibPoint(double,double,int,THemisphere,std::int32_t,std::int32_t,int,int)
  /// The fit uses the map image's size; the control repaints once when this returns (true or
  /// false), not when it raises.
  bool AddCalibPoint(double Northing, double Easting, std::int32_t Zone, THemisphere Hemisphere,
                     std::int32_t PixPosX, std::int32_t PixPosY);
  // clang-format on
  /// \copydoc TCalibrationEngine::RemoveCalibPoint(TGratLineKind,double,std::int32_t,std::int32_t,int,int)
  /// The fit uses the map image's size; the control repaints once when this returns (true or false), not when
  /// it raises.
  bool RemoveCalibPoint(TGratLineKind GratLineKind, double LineValue, std::int32_t PixPosX,
                        std::int32_t PixPosY);
  /// \copydoc TCalibrationEngine::RemoveCalibPoint(std::int32_t,std::int32_t,int,int)
  /// The fit uses the map image's size; the control repaints once (also when nothing was removed).
  bool RemoveCalibPoint(std::int32_t PixPosX, std::int32_t PixPosY);
  /// \copydoc TCalibrationEngine::RestoreLastDeletedCalPoint
  /// Repaints once when there was something to restore for the current model, otherwise does nothing.
  void RestoreLastDeletedCalPoint();
  /// \copydoc TCalibrationEngine::ClearCalibData
  /// Repaints once.
  void ClearCalibData();
  /// ClearCalibData, model cmUndefined, empty MapFName and Caption, an empty mouse trace, no map
  /// image (MapImgFile empty, MapImgWidth and MapImgHeight 0). Repaints once.
  void Clear();
  /// \copydoc TCalibrationEngine::RecalcCalibration
  /// For the map image's size; repaints once. Call it after changing CalibData directly.
  void RecalcCalibration();

  // ---- Calibration: fits and conversions --------------------------------------------------------

  /// \copydoc TCalibrationEngine::CalcBiquadraticCalibration
  /// No repaint.
  void CalcBiquadraticCalibration();
  /// \copydoc TCalibrationEngine::CalcEquiRectCalibration
  /// No repaint.
  void CalcEquiRectCalibration();
  /// \copydoc TCalibrationEngine::CalcMillerCylCalibration
  /// No repaint.
  void CalcMillerCylCalibration();
  /// \copydoc TCalibrationEngine::CalcConicCalibration
  /// Fitted for the map image's size; no repaint.
  void CalcConicCalibration();
  /// \copydoc TCalibrationEngine::CalibQuality
  void CalibQuality(double& QualX, double& QualY) const;
  /// \copydoc TCalibrationEngine::CalibResiduals
  TCalibResiduals CalibResiduals() const;

  /// \copydoc TCalibrationEngine::CalcLatitude(int,int,bool&) const
  /// The latitude is in degrees, (x, y) a map-image pixel. No repaint (nor do the other conversions).
  double CalcLatitude(std::int32_t x, std::int32_t y, bool& valid) const;
  /// CalcLatitude of a map-image point.
  double CalcLatitude(TPoint APoint, bool& valid) const;
  /// \copydoc TCalibrationEngine::CalcLongitude(int,int,bool&) const
  /// The longitude is in degrees, (x, y) a map-image pixel.
  double CalcLongitude(std::int32_t x, std::int32_t y, bool& valid) const;
  /// CalcLongitude of a map-image point.
  double CalcLongitude(TPoint APoint, bool& valid) const;
  /// \copydoc TCalibrationEngine::CalcPixelCoords
  /// (Lat, Long) in degrees; x and y are the map-image pixel, rounded to nearest with halves to even.
  bool CalcPixelCoords(double Lat, double Long, std::int32_t& x, std::int32_t& y) const;
  /// \copydoc TCalibrationEngine::CalcPixelCoordsUTM
  bool CalcPixelCoordsUTM(double Northing, double Easting, std::int32_t& x, std::int32_t& y) const;
  /// \copydoc TCalibrationEngine::CalcUTMyFromNorthingX(double,std::int32_t) const
  /// Northing in metres; meaningful under cmUTM.
  std::int32_t CalcUTMyFromNorthingX(double Northing, std::int32_t x) const;
  /// \copydoc TCalibrationEngine::CalcUTMyFromNorthingX(double,std::int32_t,bool&) const
  std::int32_t CalcUTMyFromNorthingX(double Northing, std::int32_t x, bool& valid) const;
  /// \copydoc TCalibrationEngine::CalcUTMxFromEastingY(double,std::int32_t) const
  /// Easting in metres; meaningful under cmUTM.
  std::int32_t CalcUTMxFromEastingY(double Easting, std::int32_t y) const;
  /// \copydoc TCalibrationEngine::CalcUTMxFromEastingY(double,std::int32_t,bool&) const
  std::int32_t CalcUTMxFromEastingY(double Easting, std::int32_t y, bool& valid) const;
  /// \copydoc TCalibrationEngine::RecalcGratMat
  /// No repaint.
  bool RecalcGratMat();
  /// \copydoc TCalibrationEngine::CalcExtentsAndResolution
  /// For the map image's size (the far corners at (MapImgWidth, MapImgHeight)); no repaint.
  void CalcExtentsAndResolution();
  /// Geographic coordinates (degrees) of the map image's corners, indexed by TCorners.
  const TCornerArray& Corners() const noexcept;
  /// Resolution of the map in metres per pixel along its middle row (0 without calibration).
  double Resolution() const noexcept;
  /// True when the position lies strictly inside the map's corner quadrilateral.
  bool IsPositionWithinMap(double Latit, double Longit) const;

  // ---- Live georeferencing ----------------------------------------------------------------------
  // Mouse mode maLiveGeoref: dragging calibration points with the residuals shown; what is picked,
  // what is drawn, what Esc restores and what a host edit during a drag does: see the guide
  // (docs/guide-geomap.md), section "Live georeferencing".

  /// Number of points live georeferencing can move under the current model (see above).
  std::int32_t NumCalibPoints() const noexcept;
  /// Map-image position of editable point Index (1..NumCalibPoints) in Pos; false (Pos
  /// unchanged) for other indexes.
  bool GetCalibPointPos(std::int32_t Index, TPoint& Pos) const noexcept;
  /// Moves editable point Index to map-image pixel (PixPosX, PixPosY) keeping its coordinates
  /// and its place in the list, refits (line parabolas, model, corners and resolution) and
  /// repaints. False, changing nothing, for an index outside 1..NumCalibPoints.
  bool MoveCalibPoint(std::int32_t Index, std::int32_t PixPosX, std::int32_t PixPosY);
  /// The editable point nearest to control position (X, Y) within LiveGeorefPickRadius control
  /// pixels (the first of equal distances); 0 when none is that close.
  std::int32_t PickCalibPoint(std::int32_t X, std::int32_t Y) const noexcept;
  /// The point being dragged (1..NumCalibPoints), 0 when no drag runs.
  std::int32_t LiveGeorefIndex() const noexcept;
  /// The residuals drawn: CalibResiduals under the point models; under cmParabolicIp one entry
  /// per line point (its offset from its line's parabola; Valid false where the line has none),
  /// Index counting as NumCalibPoints does, with the RMSE over the valid entries.
  TCalibResiduals GeorefResiduals() const;

  /// Residual arrows, markers and the RMSE legend also outside maLiveGeoref (initially false).
  bool ShowResiduals() const noexcept;
  /// Stores; repaints when the value changes.
  void SetShowResiduals(bool value);
  /// Arrow length per unit of error: an error of e map-image pixels gives an arrow of
  /// e × ResidualScale × Magnification control pixels (initially DefaultResidualScale).
  double ResidualScale() const noexcept;
  /// Stores a finite positive value and repaints; other values are ignored.
  void SetResidualScale(double value);
  /// Fired when a live georeferencing drag is released with the point at a new position.
  TCalibPointMovedEvent OnCalibPointMoved;

  // ---- Landmarks: display -----------------------------------------------------------------------

  /// Visibility of landmark class ClassFlag.
  bool LMClassVisible(std::uint8_t ClassFlag) const noexcept;
  /// Stores and repaints (even when unchanged).
  void SetLMClassVisible(std::uint8_t ClassFlag, bool value);
  /// Number of the highlighted landmark (0: none).
  std::int32_t HighLightLandMark() const noexcept;
  /// Values outside 0..NumLandMarks become 0; when different: stores and repaints.
  void SetHighLightLandMark(std::int32_t value);
  /// Colours and transparency of the highlighted landmark's symbol; repaints.
  void SetHighLightProperties(TColor ColorFG, TColor ColorBG, bool Transparent);

  /// Most landmarks drawn before random thinning.
  std::int32_t LMRandomDisplayThreshold() const noexcept;
  /// Accepted only above 1000 and when different: stores and repaints.
  void SetLMRandomDisplayThreshold(std::int32_t value);
  /// Restarts the random generator that thins landmarks (when more landmarks of visible
  /// classes lie in view than LMRandomDisplayThreshold, each is drawn with the same probability)
  /// from Seed: controls seeded alike thin alike on the same sequence of paints. A new control
  /// is seeded from the system, so its choice differs from run to run.
  void SetRandomSeed(std::uint64_t Seed);
  /// Whether thinning keeps its choice from paint to paint (default true). Stable: each landmark
  /// has a fixed number in [0, 1) made from its latitude, longitude, caption text and identifier,
  /// and is drawn when that number is below the drawing probability p, so the same view paints
  /// the same landmarks every time. Panning or zooming changes the choice only where p changes
  /// (p depends on the number of landmarks in view): with the same p, a landmark still in view
  /// stays drawn or left out; with a smaller p only landmarks are left out, with a larger one only
  /// landmarks are added. With stable thinning p is not limit / count exactly but that ratio
  /// rounded down to a step of 2^(−1/8): p = 2^(−k/8) with the smallest integer k ≥ 0 such that
  /// p ≤ LMRandomDisplayThreshold / count. So at most the threshold is drawn (on average) and at
  /// least about 92 % of it, and a small pan, which changes the count in view a little, keeps p
  /// and with it the choice. The sample is read from the landmark list's index (each cell's
  /// landmarks ordered by their number), so a paint with a million landmarks in view reads about
  /// the few thousand it draws. Not stable: p = threshold / count, and one draw of the random
  /// generator (SetRandomSeed) per landmark of a visible class and paint, in list order, so the
  /// choice changes at every paint and every landmark is visited.
  bool StableThinning() const noexcept;
  /// Stores and repaints when the value changes.
  void SetStableThinning(bool value);
  /// Whether captions are kept from overlapping (default false: every caption of a drawn landmark
  /// is drawn at its place). When true, captions are placed after all symbols, the highlighted
  /// landmark's first and then in list order; a caption whose box (for a turned caption, the box
  /// around the turned text) would overlap a caption already placed or another landmark's symbol
  /// is tried right, left, above and below its symbol and at the four diagonals, and left out when
  /// no place is free (its symbol is still drawn). The highlighted landmark is then exempt from
  /// thinning and its caption is always drawn, at its own place when no other is free.
  bool CaptionsAvoidOverlap() const noexcept;
  /// Stores and repaints when the value changes.
  void SetCaptionsAvoidOverlap(bool value);

  /// Before each landmark is drawn.
  TDrawLandMarkEvent OnDrawLandmark;

  // ---- Landmark list ----------------------------------------------------------------------------
  // Thin wrappers over the landmark list (geomap/core/landmarklist.h). Positions count from 1. The
  // veto, the class argument, memory and changes from inside OnLandMarkAction follow the rules in the
  // guide (docs/guide-geomap.md), section "Landmark operations".

  /// The default landmark.
  const TLandMark& LandMarkDefault() const noexcept;
  /// Stores.
  void SetLandMarkDefault(const TLandMark& value);
  /// Number of landmarks.
  std::int32_t NumLandMarks() const noexcept;
  /// Capacity of the landmark storage (a positive multiple of 1000).
  std::int32_t LandMarkCapacity() const noexcept;
  /// Bounds the landmark storage to at most limit landmarks (initially the largest 32-bit value),
  /// for hosts that cap the memory a control may take: growing beyond it raises EORVGeoMapError
  /// "insufficient memory" as running out of memory does. A limit below the present capacity
  /// does not shrink the list; it only refuses growth (and RemoveAllLandMarks when below 1000).
  void SetLandMarkCapacityLimit(std::int64_t limit) noexcept;
  /// The present bound of the landmark storage.
  std::int64_t LandMarkCapacityLimit() const noexcept;
  /// Before a landmark is added or removed.
  TLandMarkActionEvent OnLandMarkAction;

  /// Appends a landmark at (Lat, Long) in degrees with Altitude; every other field comes from
  /// LandMarkDefault. Offered first to OnLandMarkAction (lmaAdd): when vetoed nothing changes and
  /// nothing is repainted; otherwise appended (storage grows by blocks of 1000: the 1001st
  /// landmark gives capacity 2000) and repainted once. The highlight stays.
  void AddLandMark(double Lat, double Long, double Altitude);
  /// As AddLandMark(Lat, Long, Altitude), with Identifier (cut to 15 characters) and Time (days
  /// since 1899-12-30) from the arguments.
  void AddLandMark(double Lat, double Long, double Altitude, const TLMIdentifier& Identifier, double Time);
  /// As AddLandMark(Lat, Long, Altitude), with the caption's Text (UTF-8, cut to 80 characters),
  /// Size (points) and FGColor from the arguments.
  void AddLandMark(double Lat, double Long, double Altitude, const std::string& CaptionText,
                   std::int32_t CaptionSize, TColor CaptionColor);
  /// As AddLandMark(Lat, Long, Altitude), with Identifier, Time and the caption's Text, Size and
  /// FGColor from the arguments.
  void AddLandMark(double Lat, double Long, double Altitude, const TLMIdentifier& Identifier, double Time,
                   const std::string& CaptionText, std::int32_t CaptionSize, TColor CaptionColor);
  /// As AddLandMark(Lat, Long, Altitude), with ClassFlag, Identifier, Time, Tag and the whole
  /// symbol (Kind = Element, FGColor, BGColor, Size, Transparent, Direction, Length) from the
  /// arguments; only the caption comes from LandMarkDefault.
  void AddLandMark(double Lat, double Long, double Altitude, TLandMarkElement Element, std::uint8_t ClassFlag,
                   const TLMIdentifier& Identifier, double Time, std::int32_t Tag, TColor ColorFG,
                   TColor ColorBG, std::int32_t Size, bool Transparent, std::int32_t Direction,
                   std::int32_t Length);

  /// Position of the landmark of class ClassFlag nearest to (Lat, Long), 0 when none. The measure
  /// is the squared difference in degrees, (latitude − Lat)² + (longitude − Long)², without
  /// scaling by latitude or wrapping at ±180°; among equal distances the lowest position wins.
  /// Measures of 1e10 and more, and NaN coordinates, find nothing. No event, no repaint.
  std::int32_t FindLandMark(double Lat, double Long, std::int32_t ClassFlag) const noexcept;
  /// Removes the landmarks of class ClassFlag whose squared degree distance from (Lat, Long) is
  /// strictly below Radius² (a negative radius acts as its absolute value; 0 and NaN remove
  /// nothing), each offered to OnLandMarkAction in ascending position order; returns the number
  /// removed. Holes are filled from the top (five landmarks, 2 and 4 removed, give 1, 5, 3). An
  /// empty list: returns 0, nothing else. Otherwise the highlight is cleared and the control
  /// repaints once, also when nothing was removed; an emptied list gets capacity 1000.
  std::int32_t RemoveLandMark(double Lat, double Long, std::int32_t ClassFlag, double Radius);
  /// As the radius form, for the landmarks strictly inside Rect (longitudes Left < x < Right,
  /// latitudes Bottom < y < Top): a landmark on an edge stays.
  std::int32_t RemoveLandMark(const TRectDouble& Rect, std::int32_t ClassFlag);
  /// Removes the landmark FindLandMark(Lat, Long, ClassFlag) gives, unless OnLandMarkAction
  /// vetoes it; the last landmark moves into its place. Returns its former position, 0 when
  /// none was removed. An empty list: returns 0, nothing else. Otherwise the highlight is
  /// cleared and the control repaints once; an emptied list gets capacity 1000.
  std::int32_t RemoveLandMark(double Lat, double Long, std::int32_t ClassFlag);
  /// Removes landmark LmIndex (1..NumLandMarks) unless OnLandMarkAction vetoes it; the last
  /// landmark moves into its place. Returns LmIndex when removed, else 0. An empty list: returns
  /// 0, nothing else. Otherwise the highlight is cleared and the control repaints once, also for
  /// a position outside 1..NumLandMarks (which removes nothing).
  std::int32_t RemoveLandMark(std::int32_t LmIndex);
  /// Removes the last landmark unless OnLandMarkAction vetoes it; as RemoveLandMark(LmIndex)
  /// otherwise (nothing at all on an empty list).
  void RemoveLastLandMark();
  /// Removes the landmarks whose ClassFlag is exactly ClassFlag, each offered to
  /// OnLandMarkAction; the rules of the radius form apply.
  void RemoveAllLandMarks(std::uint8_t ClassFlag);
  /// Empties the list (capacity 1000), clears the highlight and repaints; no event. EORVGeoMapError
  /// "insufficient memory" (list unchanged) when the capacity limit is below 1000.
  void RemoveAllLandMarks();

  /// Copy of landmark i (1..NumLandMarks); a copy of LandMarkDefault for any other i.
  TLandMark GetLandMarkData(std::int32_t i) const;
  /// Replaces landmark i (1..NumLandMarks) by LandMark and repaints; any other i is ignored
  /// (no repaint). No event.
  void SetLandMarkData(std::int32_t i, const TLandMark& LandMark);

  // ---- Landmark files ---------------------------------------------------------------------------
  // The landmark file (geomap/core/landmarkfile.h).

  /// Opens FName and reads the landmark set DataID (empty: the first set) with
  /// ReadLandMarksFromOpenXMLFile, then repaints once and returns the reader's result. A file
  /// that cannot be opened returns false and changes nothing (no repaint). Errors of the reader
  /// pass on with the list, the highlight and the picture as they were.
  bool LoadLandMarks(const std::string& FName, const std::string& DataID);
  /// Reads the landmark set DataID (empty: the first set whose header matches, ids compared
  /// without regard to case) from f's current position (see geomap/core/landmarkfile.h for the
  /// format). When a header matches, the set's landmarks replace the list and true is returned
  /// (also for a set without landmarks); otherwise false and the list is unchanged. No
  /// OnLandMarkAction event fires and nothing is repainted (call Paint, or use LoadLandMarks);
  /// a highlight beyond the new count is cleared. A damaged set raises EORVGeoMapError
  /// "Component \"<Name>\": landmark file \"<file>\": <what is wrong>", a read error EInOutError,
  /// storage beyond the limit "insufficient memory"; the list is then as it was.
  bool ReadLandMarksFromOpenXMLFile(TTextFile& f, const std::string& DataID);
  /// Writes the landmarks as the set DataID to FileName (created or replaced once the new file is
  /// complete; a failure leaves an old file as it was). Reading the file back gives equal
  /// landmarks, except that kinds lmPlus and lmUserDef read back as lmCross. EORVGeoMapError for
  /// a DataID holding a double quote or a control character, EInOutError when the file cannot be
  /// written.
  void SaveLandmarks(const std::string& FileName, const std::string& DataID) const;
  /// Writes the landmarks as the set DataID to the open text file f (left open), preceded by the
  /// "<?xml ...?>" line when WithHeader is set. Errors as SaveLandmarks (nothing is written for a
  /// bad DataID).
  void WriteLandMarksToOpenXMLFile(TTextFile& f, bool WithHeader, const std::string& DataID) const;

  // ---- Clipboard and printing -------------------------------------------------------------------

  /// Puts the picture last composed on the clipboard as a Width × Height bitmap: AuxBmp's
  /// (2, 2, W − 2, H − 2) (only what AuxBmp holds; the rest stays white) inside a black outline
  /// through (1, 1), (W − 2, 1), (W − 2, H − 2), (1, H − 2). Does not compose anew at a
  /// SurfaceRatio of 1; at another ratio the clipboard still gets the logical picture: the view
  /// is composed anew at Width × Height (the rendering hooks run) and copied the same way.
  void CopyToClipboard();
  /// Puts the whole map image, at the current magnification and with everything composed over
  /// it (hooks and mouse trace, no frame), on the clipboard. EORVGeoMapError when no map is
  /// loaded or the picture would exceed 32767 pixels along an edge. A tiled map (MapIsTiled) is
  /// copied at the scale of its preview instead (the preview's size, one preview pixel per picture
  /// pixel, everything composed over it).
  void CopyEntireMapToClipboard();
  /// Composes the window of the map whose top-left map pixel is TopLeft at magnification MagFact,
  /// Width × Height pixels, into DestBmp at (PosHoriz, PosVert) (clipped to DestBmp). Hooks and
  /// the mouse trace are drawn, no frame. EORVGeoMapError for a factor that is not finite or not
  /// positive, or a size that is not positive.
  void CopyToBMP(TBitmap& DestBmp, TPoint TopLeft, double MagFact, std::int32_t PosHoriz,
                 std::int32_t PosVert, std::int32_t Width, std::int32_t Height);
  /// Prints the current picture on the printer (see platform/gui/printer.h) as one page, ScaleF
  /// printer pixels per control pixel, at the page's top-left margin.
  void PrintIt(double ScaleF);
  /// Prints the current picture on the open print job at (x, y) (printer pixels), ScaleF printer
  /// pixels per control pixel (a picture composed at a surface ratio above 1 gives the printer
  /// its finer pixels); x stays, y moves below the printed picture. EORVGeoMapError when no job
  /// is open.
  void CopyToOpenPrinter(std::int32_t& x, std::int32_t& y, double ScaleF);
  /// Prints the map window MapWindow (map-image pixels) at Scale percent (printer pixels per 100
  /// map pixels) with its top-left corner at (PosHoriz, PosVert) on the open print job.
  void CopyToOpenPrinter(const TRect& MapWindow, std::int32_t Scale, std::int32_t PosHoriz,
                         std::int32_t PosVert);
  /// Prints Width × Height map pixels from TopLeft at Scale percent at (PosHoriz, PosVert).
  void CopyToOpenPrinter(TPoint TopLeft, std::int32_t Scale, std::int32_t PosHoriz, std::int32_t PosVert,
                         std::int32_t Width, std::int32_t Height);
  /// Size in printer pixels that CopyToOpenPrinter(MapWindow, Scale, ...) covers:
  /// N(window width × Scale / 100) × N(window height × Scale / 100).
  void CalcExtentsOfPrint(const TRect& MapWindow, std::int32_t Scale, std::int32_t& Width,
                          std::int32_t& Height) const;

  // ---- Drag and drop, hints, resizing -----------------------------------------------------------
  // Inherited from the platform's control (platform/gui/control.h) and fired as written there:
  // DragMode, DragCursor, BeginDrag, EndDrag, Dragging; OnStartDrag, OnDragOver, OnDragDrop,
  // OnEndDrag; Hint, ShowHint, ParentShowHint; OnCanResize. The map control adds nothing to them:
  // a drag in dmAutomatic starts on a left press instead of the mouse mode's action.

  // ---- Other names ------------------------------------------------------------------------------
  // Second names of members above, for code that calls them by these names.

  /// Same as GetZoomStackEntry.
  TgmZoomStackEntry ZoomStack(std::int32_t StackIx) const { return GetZoomStackEntry(StackIx); }
  /// Same as GetLandMarkData.
  TLandMark LandMarkData(std::int32_t ix) const { return GetLandMarkData(ix); }
  /// Visibility of landmark class c (the property LMClassVisible).
  bool GetClassVisibility(std::uint8_t c) const noexcept { return LMClassVisible(c); }
  /// Sets the visibility of class c and repaints, also when unchanged (SetLMClassVisible).
  void SetClassVisibility(std::uint8_t c, bool value) { SetLMClassVisible(c, value); }
  /// Same as SetConfinePanToMapImage.
  void SetConfinePan(bool value) { SetConfinePanToMapImage(value); }
  /// Same as UTMZone.
  std::int32_t GetUTMZone() const noexcept { return UTMZone(); }
  /// Same as UTMHemisphere.
  THemisphere GetUTMHemisphere() const noexcept { return UTMHemisphere(); }
  /// Same as SetShowGraticule.
  void SetShowGrat(TShowGrat value) { SetShowGraticule(value); }
  /// Same as SetCalibDataFile.
  void SetCalDatName(const std::string& value) { SetCalibDataFile(value); }
  /// Same as LastClickLatitude.
  double GetLastMClickLatitude() const { return LastClickLatitude(); }
  /// Same as LastClickLongitude.
  double GetLastMClickLongitude() const { return LastClickLongitude(); }
  /// Same as SetMapImgName.
  void SetMapImgFile(const std::string& value) { SetMapImgName(value); }
  /// Same as SetMapBitmap.
  void SetMapBitMap(const TBitmap& value) { SetMapBitmap(value); }
  /// Same as MouseTrace.
  TColoredPoint GetMTracePoint(std::int32_t idx) const { return MouseTrace(idx); }

 protected:
  /// Keeps the name that the calibration engine's messages quote equal to Name.
  void NameChanged() override;

 private:
  friend class TGeoMapPrivate;
  // The control's state (geomap/geomap_p.h, not installed): settings, view, mouse, trace,
  // landmarks, bitmaps, calibration engine and random generator. Never null, never re-seated;
  // tests reach it through TGeoMapPrivate::get.
  const std::unique_ptr<TGeoMapPrivate> d;
};

/// Unit start-up: decrements the unit's counter (the constant tables need no other work).
void GeoMapUnitStartup() noexcept;
/// Unit shutdown: increments the counter; at zero the unit's tables count as released.
void GeoMapUnitShutdown() noexcept;
/// The unit's start-up counter (0 when started and shut down equally often).
int GeoMapUnitCounter() noexcept;

}  // namespace orv

// The map control's mouse modes: the handler interface and one handler per mode (not installed).
//
// TGeoMap::MouseDown, MouseMove and MouseUp (interaction.cpp) record the positions, advance the
// modal box query and hand the event to the handler of the current mode; each handler keeps the
// fields of its own mode. The handlers live by value in the control's mouse state, so that
// Assign copies them with it.
#pragma once

#include <geomap/geomap.h>

#include <algorithm>
#include <cstdint>

namespace orv {

class TGeoMapPrivate;

/// Lowest magnification that the wheel, the keys, the drag zoom and the zoom box reach.
inline constexpr double MinMouseMagnify = 0.5;
/// Highest magnification that the wheel, the keys, the drag zoom and the zoom box reach.
inline constexpr double MaxMouseMagnify = 2.0;

/// v kept in lo..hi; defined also when hi < lo (a control of size 0): then lo wins.
constexpr std::int32_t ClampCoord(std::int32_t v, std::int32_t lo, std::int32_t hi) noexcept {
  return std::max(lo, std::min(v, hi));
}

/// Restores the pen and brush of a canvas when it goes out of scope.
class TPenBrushKeeper {
 public:
  /// Remembers c's pen and brush.
  explicit TPenBrushKeeper(TCanvas& c) : FCanvas(c), FPen(c.Pen()), FBrush(c.Brush()) {}
  /// Gives them back.
  ~TPenBrushKeeper() {
    FCanvas.Pen() = FPen;
    FCanvas.Brush() = FBrush;
  }
  TPenBrushKeeper(const TPenBrushKeeper&) = delete;
  TPenBrushKeeper& operator=(const TPenBrushKeeper&) = delete;

 private:
  TCanvas& FCanvas;
  TPen FPen;
  TBrush FBrush;
};

/// One mouse event as a mode handler sees it. A handler that clamps the position to the control
/// writes it back into X and Y: OnMouseMove reports the clamped position.
struct TModeEvent {
  TMouseButton Button = mbLeft;  ///< the button that went down or up (unused for a move)
  TShiftState Shift;             ///< modifier keys and the buttons held
  std::int32_t X = 0;            ///< control position (logical pixels)
  std::int32_t Y = 0;            ///< see X
  TPoint MapPos;                 ///< map-image position of (X, Y) when the event came
  bool Inside = false;           ///< (X, Y) lies on the control, edges included
};

/// What a mouse mode does with the events given to it. Every function has a neutral default, so
/// that a handler states only what its mode reacts to.
class TMouseMode {
 public:
  virtual ~TMouseMode() = default;
  /// A button went down; true when the handler took the event from the handlers after it.
  virtual bool Press(TGeoMapPrivate& d, TModeEvent& e);
  /// The mouse moved; true when the handler took the event (see Press).
  virtual bool Move(TGeoMapPrivate& d, TModeEvent& e);
  /// A button went up; true when the handler took the event (see Press).
  virtual bool Release(TGeoMapPrivate& d, TModeEvent& e);
  /// Ends what the mode has in progress, erasing its feedback; true when something was ended.
  virtual bool Cancel(TGeoMapPrivate& d);
  /// Draws the mode's inverted feedback once more (after a paint replaced the screen).
  virtual void RedrawFeedback(TGeoMapPrivate& d) const;
  /// The cursor that shows what the mode does.
  virtual TCursor Cursor() const noexcept { return crDefault; }

 protected:
  TMouseMode() = default;
  TMouseMode(const TMouseMode&) = default;
  TMouseMode& operator=(const TMouseMode&) = default;
};

/// The anchors of a drag that pans or zooms, shared by the pan modes and the drag zoom: a change
/// between them during a drag continues the same drag, and the mouse trace ignores moves after a
/// cancelled drag until the button is released.
struct TViewDragState {
  std::int32_t MouseAnchorX = 0, MouseAnchorY = 0;      ///< cursor when the drag began (control)
  std::int32_t TopLeftXAnchor = 0, TopLeftYAnchor = 0;  ///< TopLeft when the drag began
  double MagnifyAnchor = 1.0;    ///< magnification when the drag began (restored when it is cancelled)
  bool LButtonWasDown = false;   ///< the left button went down on the control
  bool ZoomLimitRaised = false;  ///< the current drag zoom has reported its magnification limit
  bool DragCancelled = false;    ///< a drag was cancelled: moves are ignored until the release
};

/// A drag with the left button that moves the view from anchors taken at the press (modes/drag.cpp).
class TViewDragMode : public TMouseMode {
 public:
  bool Press(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Move(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Release(TGeoMapPrivate& d, TModeEvent& e) override;
  /// Puts the view back where the drag began.
  bool Cancel(TGeoMapPrivate& d) override;
  TCursor Cursor() const noexcept override { return crSizeAll; }

 protected:
  /// One move of the held button on the control, the anchors taken.
  virtual void Step(TGeoMapPrivate& d, const TModeEvent& e) = 0;
};

/// Panning by dragging, both ways or along one axis (modes/pan.cpp).
class TPanMode final : public TViewDragMode {
 public:
  /// A pan that moves the view horizontally when horiz is set, vertically when vert is set.
  TPanMode(bool horiz, bool vert) noexcept : FHoriz(horiz), FVert(vert) {}

 protected:
  void Step(TGeoMapPrivate& d, const TModeEvent& e) override;

 private:
  bool FHoriz;
  bool FVert;
};

/// Zooming by dragging about the centre of the view (modes/zoomdrag.cpp).
class TZoomDragMode final : public TViewDragMode {
 protected:
  void Step(TGeoMapPrivate& d, const TModeEvent& e) override;
};

/// The zoom box: a dragged box the view zooms to on release (modes/zoombox.cpp). Whether a box is
/// being dragged is the control's ZoomState (TGeoMapMouse::ZoomState).
class TZoomBoxMode final : public TMouseMode {
 public:
  bool Press(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Move(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Release(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Cancel(TGeoMapPrivate& d) override;
  void RedrawFeedback(TGeoMapPrivate& d) const override;
  TCursor Cursor() const noexcept override { return crCross; }

 private:
  std::int32_t FAnchorX = 0, FAnchorY = 0;  // the corner where the press was
  std::int32_t FCornerX = 0, FCornerY = 0;  // the opposite corner as last drawn
};

/// The selection rectangle, reported on release (modes/selectrect.cpp). Whether one is being
/// dragged is TGeoMapMouse::SelectRectOn.
class TSelectRectMode final : public TMouseMode {
 public:
  bool Press(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Move(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Release(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Cancel(TGeoMapPrivate& d) override;
  void RedrawFeedback(TGeoMapPrivate& d) const override;
  TCursor Cursor() const noexcept override { return crCross; }

 private:
  std::int32_t FAnchorX = 0, FAnchorY = 0;  // the corner where the press was
  std::int32_t FCornerX = 0, FCornerY = 0;  // the opposite corner as last drawn
};

/// The rubber band: a line from the last click to the cursor, started, continued and ended by
/// clicks (modes/rubberband.cpp). Whether one is shown is TGeoMapMouse::RubberBandOn.
class TRubberBandMode final : public TMouseMode {
 public:
  bool Press(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Move(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Cancel(TGeoMapPrivate& d) override;
  void RedrawFeedback(TGeoMapPrivate& d) const override;
  TCursor Cursor() const noexcept override { return crCross; }

 private:
  std::int32_t FAnchorX = 0, FAnchorY = 0;  // where the line starts (control)
  std::int32_t FEndX = 0, FEndY = 0;        // where the line ends as last drawn (control)
};

/// The mouse trace: points recorded while the left button is held (modes/mousetrace.cpp). The
/// points are the control's trace (TGeoMapTrace), which Assign does not copy.
class TMouseTraceMode final : public TMouseMode {
 public:
  bool Move(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Release(TGeoMapPrivate& d, TModeEvent& e) override;
  TCursor Cursor() const noexcept override { return crCross; }
};

/// Live georeferencing: the drag of a calibration point (modes/livegeoref.cpp). Its drag outlives
/// a change of mode, so the dispatcher hands it every event first; its state is TGeoMapGeoref,
/// which Assign and the residual drawing read.
class TLiveGeorefMode final : public TMouseMode {
 public:
  bool Press(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Move(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Release(TGeoMapPrivate& d, TModeEvent& e) override;
  bool Cancel(TGeoMapPrivate& d) override;
  TCursor Cursor() const noexcept override { return crHandPoint; }
};

/// Every mode's handler, by value.
struct TGeoMapModes {
  TViewDragState Drag;             ///< see TViewDragState
  TPanMode Pan{true, true};        ///< maPan
  TPanMode PanHoriz{true, false};  ///< maPanHoriz
  TPanMode PanVert{false, true};   ///< maPanVert
  TZoomDragMode ZoomDrag;          ///< maZoomDrag
  TZoomBoxMode ZoomBox;            ///< maZoomBox
  TSelectRectMode SelectRect;      ///< maSelectRect
  TRubberBandMode RubberBand;      ///< maRubberBand
  TMouseTraceMode MouseTrace;      ///< maMouseTrace
  TLiveGeorefMode LiveGeoref;      ///< maLiveGeoref

  /// The handler of mode m; null for maNone and the ordinals that are no mode.
  TMouseMode* For(TMouseActMode m) noexcept;
};

}  // namespace orv

// TGeoMap modal box query: MouseBox waits in a nested event loop until the user has dragged a box.
#include "geomap/geomap.h"

#include "geomap/geomap_p.h"
#include "geomap/modes/mousemode_p.h"

#include <platform/gui/eventloop.h>

#include <algorithm>

namespace orv {

namespace {

// Inverts the outline of the box dragged so far: over the drawn box it erases it.
void InvertBox(TGeoMapPrivate& d) {
  const TGeoMapMouse& m = d.mouse;
  d.InvertFeedbackRect(m.MouseBoxX1, m.MouseBoxY1, m.MouseBoxX2, m.MouseBoxY2);
}

}  // namespace

// ---- The box in the mouse hooks: before the mode's handler sees the event ---------------------------

void TGeoMapPrivate::ModalBoxPress(TMouseButton button, std::int32_t x, std::int32_t y) {
  TGeoMapMouse& m = mouse;
  if (m.MouseBoxState != mbsArmed) return;
  if (button == mbRight) {
    m.MouseBoxState = mbsIdle;
    if (m.BoxQuery.Loop != nullptr) m.BoxQuery.Loop->Quit();
  } else {
    m.MouseBoxX1 = m.MouseBoxX2 = x;
    m.MouseBoxY1 = m.MouseBoxY2 = y;
    m.MouseBoxState = mbsDragging;
  }
}

void TGeoMapPrivate::ModalBoxMove(std::int32_t& x, std::int32_t& y) {
  TGeoMapMouse& m = mouse;
  if (m.MouseBoxState != mbsDragging) return;
  x = ClampCoord(x, 1, q->Width());
  y = ClampCoord(y, 1, q->Height());
  InvertBox(*this);
  InvertFeedbackRect(m.MouseBoxX1, m.MouseBoxY1, x, y);
  m.MouseBoxX2 = x;
  m.MouseBoxY2 = y;
}

void TGeoMapPrivate::ModalBoxRelease(TMouseButton button, std::int32_t x, std::int32_t y) {
  TGeoMapMouse& m = mouse;
  if (m.MouseBoxState != mbsDragging) return;
  InvertBox(*this);
  if (button == mbRight) {
    m.MouseBoxState = mbsIdle;
  } else {
    m.MouseBoxX2 = x;
    m.MouseBoxY2 = y;
    m.MouseBoxState = mbsFinished;
  }
  if (m.BoxQuery.Loop != nullptr) m.BoxQuery.Loop->Quit();
}

void TGeoMapPrivate::RedrawModalBox() {
  if (mouse.MouseBoxState == mbsDragging) InvertBox(*this);
}

// ---- The query -------------------------------------------------------------------------------------

TMouseBoxState TGeoMap::MouseBoxState() const noexcept { return d->mouse.MouseBoxState; }

bool TGeoMap::MouseBox(std::int32_t& xLo, std::int32_t& yLo, std::int32_t& xHi, std::int32_t& yHi) {
  TGeoMapMouse& m = d->mouse;
  if (m.BoxQuery.Loop != nullptr) return false;  // one query at a time
  const TMouseActMode saved = m.MouseAction;
  m.MouseAction = maNone;
  m.MouseBoxState = mbsArmed;
  if (m.ModeCursor) SetModeCursor(true);

  TModalLoop loop;
  m.BoxQuery.Loop = &loop;
  TModalLoop::TEnd end = TModalLoop::leAppExit;
  try {
    end = loop.Run();
  } catch (...) {
    // An exception from a handler run by the loop: the control may be gone with it.
    if (!loop.Abandoned()) {
      m.BoxQuery.Loop = nullptr;
      if (m.MouseBoxState == mbsDragging) InvertBox(*d);
      m.MouseBoxState = mbsIdle;
      m.MouseAction = saved;
    }
    throw;
  }
  // Abandoned: the control was destroyed while the loop ran; nothing of it may be touched.
  if (end == TModalLoop::leAbandoned || loop.Abandoned()) return false;

  m.BoxQuery.Loop = nullptr;
  if (m.MouseBoxState == mbsDragging) InvertBox(*d);  // the application is exiting
  const bool finished = m.MouseBoxState == mbsFinished;
  if (finished) {
    xLo = std::min(m.MouseBoxX1, m.MouseBoxX2);
    xHi = std::max(m.MouseBoxX1, m.MouseBoxX2);
    yLo = std::min(m.MouseBoxY1, m.MouseBoxY2);
    yHi = std::max(m.MouseBoxY1, m.MouseBoxY2);
  }
  m.MouseBoxState = mbsIdle;
  m.MouseAction = saved;
  if (m.ModeCursor) SetModeCursor(true);
  return finished;
}

void TGeoMap::MouseBoxAbort() noexcept {
  TGeoMapMouse& m = d->mouse;
  if (m.MouseBoxState == mbsDragging) InvertBox(*d);
  if (m.MouseBoxState == mbsArmed || m.MouseBoxState == mbsDragging) m.MouseBoxState = mbsIdle;
  if (m.BoxQuery.Loop != nullptr) m.BoxQuery.Loop->Quit();
}

}  // namespace orv

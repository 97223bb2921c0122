// Declarations shared by the platform layer's sources (not installed).
#pragma once

#include <base/types.h>

#include <QCursor>

namespace orv {

/// The Qt cursor of a cursor number (registered cursors, standard shapes, else the arrow).
QCursor QtCursorOf(std::int16_t cursor);

}  // namespace orv

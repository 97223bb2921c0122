// Message processing for the nested loops of the components.
#pragma once

namespace orv {

/// Handles the window messages (Qt events) that are pending and returns at once; does not wait
/// for new ones, so a loop calling it stays responsive without blocking. Does nothing when no
/// Qt application exists.
void ProcessMessages();

}  // namespace orv

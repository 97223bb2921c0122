// The browser's self-test: runs the main path without a user and writes the window as a PNG file.
#pragma once

#include <QString>

namespace browser {

/// Creates the sample database in a temporary folder, opens it, checks the list, the landmarks,
/// the outlines drawn, selection from the list and by a click on the map, and errors; saves the
/// window as PngFile. Prints each failed check; returns 0 when all pass, 1 otherwise. A
/// QApplication must exist.
int RunSelfTest(const QString& PngFile);

}  // namespace browser

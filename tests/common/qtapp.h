// The QApplication that widget tests need, created once on first use.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace orv::test {

/// Creates the process's QApplication (offscreen unless a platform is set) when none exists.
inline void EnsureApp() {
  if (QApplication::instance() != nullptr) return;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "orv_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace orv::test

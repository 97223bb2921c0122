// ProcessMessages over QCoreApplication::processEvents without waiting.
#include "platform/gui/application.h"

#include <QCoreApplication>

namespace orv {

void ProcessMessages() {
  if (QCoreApplication::instance() == nullptr) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace orv

// TModalLoop over QEventLoop: sleeps until events arrive, ends on Quit, Abandon or application exit.
#include "platform/gui/eventloop.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace orv {

namespace {
// Return codes of QEventLoop::exec: exit(0) from QCoreApplication::exit, -1 when the application
// was already exiting; the loop's own endings use codes of their own.
constexpr int kQuitCode = 1;
constexpr int kAbandonCode = 2;
}  // namespace

struct TModalLoop::Impl {
  QEventLoop* loop = nullptr;  // while Run is in QEventLoop::exec
  int pending = 0;             // an ending requested before Run (kQuitCode or kAbandonCode)
  bool abandoned = false;      // Abandon was called
};

TModalLoop::TModalLoop() : d(std::make_unique<Impl>()) {}

TModalLoop::~TModalLoop() { Abandon(); }

TModalLoop::TEnd TModalLoop::Run() {
  if (d->pending != 0 || d->loop != nullptr) {
    const int code = d->pending != 0 ? d->pending : kAbandonCode;
    d->pending = 0;
    return code == kQuitCode ? leQuit : leAbandoned;
  }
  if (QCoreApplication::instance() == nullptr) return leAppExit;
  QEventLoop loop;
  d->loop = &loop;
  const int code = loop.exec(QEventLoop::AllEvents);
  if (code == kAbandonCode) return leAbandoned;  // Abandon has reset d->loop
  d->loop = nullptr;
  return code == kQuitCode ? leQuit : leAppExit;
}

void TModalLoop::Quit() noexcept {
  if (d->loop != nullptr)
    d->loop->exit(kQuitCode);
  else if (d->pending == 0)
    d->pending = kQuitCode;
}

void TModalLoop::Abandon() noexcept {
  if (d == nullptr) return;
  d->abandoned = true;
  if (d->loop != nullptr) {
    d->loop->exit(kAbandonCode);
    d->loop = nullptr;
  } else {
    d->pending = kAbandonCode;
  }
}

bool TModalLoop::Running() const noexcept { return d->loop != nullptr; }

bool TModalLoop::Abandoned() const noexcept { return d->abandoned; }

}  // namespace orv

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

TModalLoop::TModalLoop() : FImpl(std::make_unique<Impl>()) {}

TModalLoop::~TModalLoop() { Abandon(); }

TModalLoop::TEnd TModalLoop::Run() {
  if (FImpl->pending != 0 || FImpl->loop != nullptr) {
    const int code = FImpl->pending != 0 ? FImpl->pending : kAbandonCode;
    FImpl->pending = 0;
    return code == kQuitCode ? leQuit : leAbandoned;
  }
  if (QCoreApplication::instance() == nullptr) return leAppExit;
  QEventLoop loop;
  FImpl->loop = &loop;
  const int code = loop.exec(QEventLoop::AllEvents);
  if (code == kAbandonCode) return leAbandoned;  // Abandon has reset FImpl->loop
  FImpl->loop = nullptr;
  return code == kQuitCode ? leQuit : leAppExit;
}

void TModalLoop::Quit() noexcept {
  if (FImpl->loop != nullptr)
    FImpl->loop->exit(kQuitCode);
  else if (FImpl->pending == 0)
    FImpl->pending = kQuitCode;
}

void TModalLoop::Abandon() noexcept {
  if (FImpl == nullptr) return;
  FImpl->abandoned = true;
  if (FImpl->loop != nullptr) {
    FImpl->loop->exit(kAbandonCode);
    FImpl->loop = nullptr;
  } else {
    FImpl->pending = kAbandonCode;
  }
}

bool TModalLoop::Running() const noexcept { return FImpl->loop != nullptr; }

bool TModalLoop::Abandoned() const noexcept { return FImpl->abandoned; }

}  // namespace orv

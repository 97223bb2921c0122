// TModalLoop: a nested event loop that sleeps until events arrive, for queries that wait for the user.
#pragma once

#include <memory>

namespace orv {

/// A nested event loop for a component that waits for the user (a modal box query, for
/// instance). Run delivers the application's events, sleeping while none are pending, until Quit
/// is called (from an event handler that runs inside the loop), the application exits, or the
/// loop is abandoned because the object that waits is going away. Unlike a loop over
/// ProcessMessages it does not keep a processor core busy.
///
/// A TModalLoop is used by one Run at a time; it is neither copyable nor movable (event handlers
/// hold pointers to it while it runs).
class TModalLoop {
 public:
  /// How a Run ended.
  enum TEnd : unsigned char {
    leQuit,       ///< Quit was called
    leAbandoned,  ///< Abandon was called (the waiting object is being destroyed)
    leAppExit,    ///< the application exited (or no application exists, or the thread's loops
                  ///< are being shut down)
  };

  /// A loop that is not running.
  TModalLoop();
  /// Ends a running loop as abandoned (it cannot outlive its object).
  ~TModalLoop();
  TModalLoop(const TModalLoop&) = delete;
  TModalLoop& operator=(const TModalLoop&) = delete;

  /// Delivers events until the loop ends and reports why. Returns at once with leQuit or
  /// leAbandoned when Quit or Abandon was called before Run, and with leAppExit when no Qt
  /// application exists or the application is already exiting. Must be called on the thread of
  /// the application's event loop.
  TEnd Run();
  /// Ends the loop: Run returns leQuit once the current event handler has returned. Harmless when
  /// the loop is not running (the next Run then returns at once).
  void Quit() noexcept;
  /// Ends the loop because the waiting object is going away: Run returns leAbandoned. The caller
  /// of Run must then not touch that object.
  void Abandon() noexcept;
  /// True while Run is delivering events.
  bool Running() const noexcept;
  /// True once Abandon was called (also when Run has not returned yet).
  bool Abandoned() const noexcept;

 private:
  struct Impl;
  const std::unique_ptr<Impl> d;
};

}  // namespace orv

/*
 * Runs a function on a detached thread while the caller keeps polling a callback, and carries what
 * it threw back to the caller. Both sides hold the same reference-counted Beside, so it outlives
 * whichever of them leaves first. The worker sets failure before its release store to done, and
 * the caller reads failure only after its acquire load has seen true.
 */
#include "player/work_beside.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

namespace {

struct Beside {
  std::atomic<bool> done{false};
  std::exception_ptr failure;
};

// Starts work on a thread with every signal held, or returns false when no
// thread can be had.
bool StartBeside(const std::shared_ptr<Beside>& beside, const std::function<void()>& work) {
  sigset_t all, previous;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&all, fault);
  // A new thread inherits its creator's signal mask, so the mask is set before the start and put
  // back after it, also when the start failed.
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  bool started = true;
  try {
    std::thread([beside, work] {
      try {
        work();
      } catch (...) {
        beside->failure = std::current_exception();
      }
      beside->done.store(true, std::memory_order_release);
    }).detach();
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

}  // namespace

bool RunBeside(std::function<void()> work, const std::function<bool()>& meanwhile) {
  auto beside = std::make_shared<Beside>();
  if (!StartBeside(beside, work)) {
    work();
    return true;
  }
  while (!beside->done.load(std::memory_order_acquire))
    if (!meanwhile()) return false;
  if (beside->failure) std::rethrow_exception(beside->failure);
  return true;
}

/*
 * Run queues a task under mutex_ and wakes one thread; the threads loop in Work, each taking the
 * oldest task. The destructor sets stopping_, empties the queue and joins them.
 */
#include "formats/worker_threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <system_error>

WorkerThreads::WorkerThreads(int count) {
  // Threads start with their creator's signal mask.
  sigset_t all, previous;
  // Blocked before the first thread exists, so no thread has a moment in which it could take a
  // signal.
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads, or none: the tasks still run.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

WorkerThreads::~WorkerThreads() {
  {
    std::lock_guard lock(mutex_);
    // Changed under the lock, so a thread about to wait cannot miss the notification and sleep
    // through the join.
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerThreads::Run(std::function<void()> task) {
  if (threads_.empty()) {
    task();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

int WorkerThreads::Spare(int most) {
  // The processors this process may run on (taskset, cgroups' cpusets), else all.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                             ? CPU_COUNT(&allowed)
                             : static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0; the resulting -1 is raised to 0 here.
  return std::clamp(processors - 1, 0, most);
}

void WorkerThreads::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Run without the lock, so other threads can take tasks meanwhile. A task must not throw: that
    // would end the process.
    task();
  }
}

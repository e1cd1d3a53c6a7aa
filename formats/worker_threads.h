// A few threads that take tasks in the order they are given, for work that
// runs beside the caller (the GIF writer's frames). Every signal is blocked
// in them, so that signals reach the main thread alone. With no threads (one
// processor, or none could be started) a task runs at once in Run.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerThreads {
 public:
  explicit WorkerThreads(int count);
  // Ends the threads after the tasks they are running; tasks not started are dropped.
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  int Count() const { return static_cast<int>(threads_.size()); }
  void Run(std::function<void()> task);

  // One thread for each processor the process may use beside the caller's,
  // at most `most`.
  static int Spare(int most);

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

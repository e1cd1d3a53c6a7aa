#include "recorder/frame_writer.h"

#include <fcntl.h>
#include <signal.h>

#include <system_error>

#include "files/write_all.h"

namespace {

// Where threads cannot be had (see EMBERS_FRAME_WRITER_THREAD in
// recorder/CMakeLists.txt), each frame is written as it is queued.
constexpr bool kThreadsWork = EMBERS_FRAME_WRITER_THREAD;

// Every signal but the processor's faults, which a thread cannot hold back.
sigset_t AllButFaults() {
  sigset_t set;
  sigfillset(&set);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&set, fault);
  return set;
}

}  // namespace

void FrameWriter::Start(int fd, std::size_t frameSize, bool synced) {
  Stop();
  fd_ = fd;
  frameSize_ = frameSize;
  synced_ = synced;
  slots_ = std::make_unique<unsigned char[]>(frameSize * kSlots);
  queued_ = written_ = 0;
  ending_ = dropping_ = false;
  error_ = 0;
  writtenBytes_ = writebackFrom_ = 0;
  ownThread_ = false;
  if (!kThreadsWork) return;
  // The thread starts with the signals held, and keeps them so.
  sigset_t held = AllButFaults(), previous;
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  try {
    thread_ = std::thread(&FrameWriter::Run, this);
    ownThread_ = true;
  } catch (const std::system_error&) {
    // No thread: the frames are written as they are queued.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

unsigned char* FrameWriter::NextFrame() {
  std::unique_lock lock(mutex_);
  if (queued_ - written_ == kSlots) {
    queuerWaiting_ = true;
    // Waits for kWakeAfter free slots, not just one, so the two threads switch less often. An
    // error ends the wait too, as no slot will be freed after it.
    slotFreed_.wait(lock, [this] { return error_ != 0 || queued_ - written_ <= kSlots - kWakeAfter; });
    queuerWaiting_ = false;
  }
  return error_ != 0 ? nullptr : Slot(queued_);
}

void FrameWriter::Queue() {
  std::lock_guard lock(mutex_);
  ++queued_;
  if (!ownThread_) {
    error_ = WriteFrame(Slot(written_++));
  } else if (writerWaiting_ && queued_ - written_ >= kWakeAfter) {
    queuedOrEnding_.notify_one();
  }
}

int FrameWriter::Finish() {
  End(false);
  return Error();
}

void FrameWriter::Stop() { End(true); }

int FrameWriter::Error() {
  std::lock_guard lock(mutex_);
  return error_;
}

void FrameWriter::End(bool dropQueued) {
  // Nothing to do when no thread was started or it was joined before, so repeated calls are
  // harmless.
  if (!thread_.joinable()) return;
  {
    // Under the lock, the change cannot fall between the writer's test of ending_ and its sleep,
    // where the notice would be lost.
    std::lock_guard lock(mutex_);
    ending_ = true;
    dropping_ = dropQueued;
  }
  queuedOrEnding_.notify_one();
  thread_.join();
}

unsigned char* FrameWriter::Slot(long n) { return &slots_[static_cast<std::size_t>(n % kSlots) * frameSize_]; }

int FrameWriter::WriteFrame(const unsigned char* frame) {
  int error = WriteAll(fd_, frame, frameSize_);
  writtenBytes_ += static_cast<off_t>(frameSize_);
  if (synced_ && error == 0 && writtenBytes_ - writebackFrom_ >= kWritebackBytes) {
    // Only starts the disk on them; a failure shows in the final fsync.
    sync_file_range(fd_, writebackFrom_, writtenBytes_ - writebackFrom_, SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = writtenBytes_;
  }
  return error;
}

void FrameWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (written_ == queued_) {
      writerWaiting_ = true;
      queuedOrEnding_.wait(lock, [this] { return queued_ - written_ >= kWakeAfter || ending_; });
      writerWaiting_ = false;
    }
    // When finishing, the thread leaves only once the queue is empty; when dropping, it leaves at
    // once.
    if (dropping_ || written_ == queued_) return;
    const unsigned char* frame = Slot(written_);
    // The caller can queue more during the write. This slot is not handed out again meanwhile,
    // because written_ moves only afterwards.
    lock.unlock();
    int error = WriteFrame(frame);
    lock.lock();
    if (error != 0) {
      error_ = error;
    } else {
      ++written_;
    }
    if (queuerWaiting_ && (error != 0 || queued_ - written_ <= kSlots - kWakeAfter)) slotFreed_.notify_one();
    if (error != 0) return;
  }
}

// Whole frames written to a file on a thread of their own, a few frames
// behind the effect, so that the kernel's copy of one frame overlaps the
// computing of the next. Each frame is one write of all its bytes, in the
// order the frames were queued. The first write that fails stops the
// writing; the thread that queues frames learns of it at its next frame or
// at the end. The writer takes no signal but a fault of its own: every
// other signal reaches the program's main thread alone. A
// build without threads (EMBERS_FRAME_WRITER_THREAD off), or a process
// that cannot start one (too little memory for its stack), writes each
// frame as it is queued.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

class FrameWriter {
 public:
  static constexpr long kSlots = 16;  // how far behind the writer may fall
  // Each side wakes the other only once this many frames are ready for it,
  // not at every frame: each wake-up costs the effect a system call, and on
  // a busy machine the scheduler tends to move a thread woken that often
  // onto its waker's processor, where the two take turns.
  static constexpr long kWakeAfter = kSlots / 2;

  FrameWriter() = default;
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;
  ~FrameWriter() { Stop(); }

  // For a file that is synced once whole (synced), the disk is set to
  // work on every kWritebackBytes as soon as they are written, so that the
  // final sync waits for the last of them only and the disk's time
  // overlaps the effect's.
  static constexpr long kWritebackBytes = 8 << 20;

  // Starts writing frames of frameSize bytes to fd, which stays the
  // caller's to close after Finish or Stop.
  void Start(int fd, std::size_t frameSize, bool synced);
  // The next frame to fill, once a slot is free: nullptr when a write has
  // failed (see Error).
  unsigned char* NextFrame();
  // Hands the frame that NextFrame gave over to be written.
  void Queue();
  // Writes what is queued and ends the thread. Returns Error().
  int Finish();
  // Ends the thread once a write under way is done, dropping what waits.
  void Stop();
  // The errno of the write that failed, or 0.
  int Error();

 private:
  void Run();
  void End(bool dropQueued);
  unsigned char* Slot(long n);
  // Writes one frame and starts the disk on what has come since it last did.
  int WriteFrame(const unsigned char* frame);

  int fd_ = -1;
  std::size_t frameSize_ = 0;
  bool synced_ = false;
  std::unique_ptr<unsigned char[]> slots_;
  std::thread thread_;
  bool ownThread_ = false;  // else each frame is written as it is queued
  std::mutex mutex_;
  std::condition_variable queuedOrEnding_;  // the writer waits on it
  std::condition_variable slotFreed_;       // NextFrame waits on it
  long queued_ = 0, written_ = 0;           // frames since Start
  bool ending_ = false, dropping_ = false;
  bool writerWaiting_ = false, queuerWaiting_ = false;
  int error_ = 0;
  off_t writtenBytes_ = 0, writebackFrom_ = 0;  // the writing side's own
};

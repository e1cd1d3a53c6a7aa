// The frame writer on its own: frames of an odd size, many times round its
// slots, into a file and through a pipe whose reader lags, and the failed
// writes that must reach the thread that queues the frames.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "recorder/frame_writer.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr std::size_t kFrameSize = 1001;  // lines up with no page or slot boundary

// Frame n holds bytes that differ from every other frame's, so that a frame
// lost, repeated, cut short or out of order shows.
unsigned char FrameByte(long n, std::size_t i) { return static_cast<unsigned char>(n * 7 + static_cast<long>(i)); }

std::vector<unsigned char> Frames(long count) {
  std::vector<unsigned char> bytes;
  for (long n = 0; n < count; ++n)
    for (std::size_t i = 0; i < kFrameSize; ++i) bytes.push_back(FrameByte(n, i));
  return bytes;
}

// Queues up to count frames; returns how many the writer took.
long QueueFrames(FrameWriter& writer, long count) {
  for (long n = 0; n < count; ++n) {
    unsigned char* frame = writer.NextFrame();
    if (frame == nullptr) return n;
    for (std::size_t i = 0; i < kFrameSize; ++i) frame[i] = FrameByte(n, i);
    writer.Queue();
  }
  return count;
}

class Pipe {
 public:
  Pipe() {
    if (pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    if (ends_[1] >= 0) close(ends_[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int Read() const { return ends_[0]; }
  int Write() const { return ends_[1]; }
  void CloseRead() {
    if (ends_[0] >= 0) close(ends_[0]);
    ends_[0] = -1;
  }

 private:
  int ends_[2];
};

// Also as the recorder writes a new file, starting the disk on its bytes
// as they come.
TEST(FrameWriter, AFileGetsEveryFrameWholeAndInOrder) {
  const long count = 2 * FrameWriter::kWritebackBytes / static_cast<long>(kFrameSize) + 3;
  for (bool synced : {false, true}) {
    SCOPED_TRACE(synced ? "synced" : "not synced");
    ScratchDir dir;
    int fd = open(dir.File("frames").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
      FrameWriter writer;
      writer.Start(fd, kFrameSize, synced);
      ASSERT_EQ(QueueFrames(writer, count), count);
      EXPECT_EQ(writer.Finish(), 0);
    }
    close(fd);
    EXPECT_EQ(ReadBytes(dir / "frames"), Frames(count));
  }
}

// The reader takes a little at a time and pauses, so the writer falls
// behind by every slot, again and again, and the queue waits for it.
TEST(FrameWriter, AReaderThatLagsHoldsTheQueueBackAndGetsEveryFrame) {
  Pipe pipe;
  ASSERT_GE(pipe.Read(), 0);
  const long pipeFrames = fcntl(pipe.Read(), F_GETPIPE_SZ) / static_cast<long>(kFrameSize);
  const long count = 4 * (pipeFrames + FrameWriter::kSlots);  // what the pipe and the slots hold, four times over
  std::vector<unsigned char> got;
  std::thread reader([&] {
    unsigned char chunk[4096];
    for (ssize_t n; (n = read(pipe.Read(), chunk, sizeof chunk)) > 0;) {
      got.insert(got.end(), chunk, chunk + n);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  FrameWriter writer;
  writer.Start(pipe.Write(), kFrameSize, false);
  EXPECT_EQ(QueueFrames(writer, count), count);
  EXPECT_EQ(writer.Finish(), 0);
  close(pipe.Write());
  reader.join();
  EXPECT_EQ(got, Frames(count));
}

// A write that fails stops the writing; the queue hears of it at a later
// frame, or from Finish when no frame came after it.
TEST(FrameWriter, AFailedWriteReachesTheQueueAndTheEnd) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;  // as the recorder has it: a closed pipe is EPIPE
  sigaction(SIGPIPE, &ignore, &previous);
  struct Case {
    const char* name;
    bool pipeWithoutReader;  // else /dev/full
    long frames;
    int error;
    bool queueHears;  // NextFrame gives nullptr before all frames are queued
  };
  const Case cases[] = {
      {"disk full, many frames", false, 3 * FrameWriter::kSlots, ENOSPC, true},
      {"disk full, the last frame", false, 1, ENOSPC, false},
      {"reader gone, many frames", true, 3 * FrameWriter::kSlots, EPIPE, true},
      {"reader gone, the last frame", true, 1, EPIPE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    pipe.CloseRead();
    int fd = c.pipeWithoutReader ? pipe.Write() : open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FrameWriter writer;
    writer.Start(fd, kFrameSize, false);
    long taken = QueueFrames(writer, c.frames);
    if (c.queueHears) {
      EXPECT_LT(taken, c.frames);
      EXPECT_EQ(writer.Error(), c.error) << std::strerror(writer.Error());
    } else {
      EXPECT_EQ(taken, c.frames);
    }
    EXPECT_EQ(writer.Finish(), c.error);
    EXPECT_EQ(writer.NextFrame(), nullptr) << "a frame taken after the failure";
    if (!c.pipeWithoutReader) close(fd);
  }
  sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace

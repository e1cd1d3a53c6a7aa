// Pictures read once from a pipe into memory: the loader makes of the bytes
// held exactly what it makes of the file, however far past the limit the
// stream goes on or its pixels lie; anything else is held whole up to the
// limit and refused one byte past it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "convert/picture_kind.h"
#include "convert/read_once.h"
#include "core/bitmap.h"
#include "core/frame.h"
#include "core/vga.h"
#include "tests/support/loader_cases.h"
#include "tests/support/loader_reference.h"
#include "tests/support/scratch_dir.h"

namespace {

using loader_cases::Bytes;

constexpr std::size_t kLimit = static_cast<std::size_t>(kMaxInputBytes);

// Bytes, then that many zero bytes.
struct Part {
  Bytes bytes;
  std::size_t zeros = 0;
};

struct Read {
  bool ok;
  Bytes bytes;
  std::string error;
};

// The parts one after another through a pipe that a child process writes
// (ended by SIGPIPE where the reader stops early), read by the pipe's name.
Read ReadThroughPipe(const std::vector<Part>& parts) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {false, {}, "no pipe"};
  pid_t writer = fork();
  if (writer == 0) {
    signal(SIGPIPE, SIG_DFL);
    close(fds[0]);
    const std::vector<unsigned char> zeros(1 << 20, 0);
    auto put = [&](const unsigned char* bytes, std::size_t size) {
      for (std::size_t at = 0; at < size;) {
        ssize_t n = write(fds[1], bytes + at, size - at);
        if (n <= 0) _exit(1);
        at += static_cast<std::size_t>(n);
      }
    };
    for (const Part& part : parts) {
      put(part.bytes.data(), part.bytes.size());
      for (std::size_t left = part.zeros; left > 0; left -= std::min(left, zeros.size()))
        put(zeros.data(), std::min(left, zeros.size()));
    }
    _exit(0);
  }
  close(fds[1]);
  Read read;
  read.ok = ReadPictureOnce("/dev/fd/" + std::to_string(fds[0]), read.bytes, read.error);
  close(fds[0]);
  int status = 0;
  waitpid(writer, &status, 0);
  return read;
}

struct Loaded {
  bool accepted;
  Bytes screen;
  BmpRefusal refusal;
};

Loaded LoadBytes(const Bytes& bytes) {
  InitVideo(kGraphicsMode);
  bool accepted = ShowBmpBytes(bytes.data(), bytes.size()) != 0;
  return {accepted, Bytes(vMem, vMem + kScreenSize), LastBmpReport().refusal};
}

bool StartsWith(const Bytes& whole, const Bytes& start) {
  return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

std::uint32_t PixelOffset(const Bytes& bytes) {
  std::uint32_t offset = 0;
  if (bytes.size() >= 14) std::memcpy(&offset, bytes.data() + 10, sizeof offset);
  return offset;
}

// Each bad and odd picture of the loader's table, read once from a pipe:
// the loader takes or refuses the bytes held as it does the file, with
// the same reason and screen. They are the file's own first bytes, but
// where the pixels of a picture it takes lie past the limit: then its
// headers, pointing just past themselves, and its pixels.
TEST(ReadPictureOnce, TheLoaderMakesOfTheBytesHeldWhatItMakesOfTheFile) {
  for (const loader_cases::Case& c : loader_cases::All()) {
    SCOPED_TRACE(c.name);
    Read read = ReadThroughPipe({{c.bytes}});
    ASSERT_TRUE(read.ok) << read.error;
    if (c.accepted && PixelOffset(c.bytes) + kScreenSize > kLimit) {
      EXPECT_EQ(PixelOffset(read.bytes), 54u);
      EXPECT_LE(read.bytes.size(), 54 + kScreenSize);
    } else {
      EXPECT_TRUE(StartsWith(c.bytes, read.bytes)) << "not the file's first bytes";
    }
    Loaded loaded = LoadBytes(read.bytes);
    ReferencePicture expected = ReferenceLoad(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(loaded.accepted, c.accepted);
    EXPECT_EQ(loaded.refusal, c.refusal);
    EXPECT_TRUE(loaded.screen == expected.screen) << "the screen is not what the file's bytes say";
  }
}

// A picture the loader takes is never refused for its length: the stream
// may go on past the limit, and its pixels may lie past it.
TEST(ReadPictureOnce, APictureTheLoaderTakesIsNeverTooLarge) {
  const Bytes base = loader_cases::BaseBytes();
  const ReferencePicture expected = ReferenceLoad(base.data(), base.size());
  Bytes header(base.begin(), base.begin() + 54);
  Bytes pixels(base.end() - static_cast<long>(kScreenSize), base.end());
  struct Case {
    const char* name;
    std::vector<Part> parts;
    std::size_t held;
  };
  const Case kCases[] = {
      {"followed by more than the limit", {{base, kLimit + 1}}, base.size()},
      {"its pixels past the limit",
       {{loader_cases::Patch(header, 10, static_cast<std::uint32_t>(kLimit))}, {{}, kLimit - 54}, {pixels}},
       54 + kScreenSize},
      {"its pixels at the limit's end",
       {{loader_cases::Patch(header, 10, static_cast<std::uint32_t>(kLimit - kScreenSize))},
        {{}, kLimit - kScreenSize - 54},
        {pixels, 1}},
       kLimit},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Read read = ReadThroughPipe(c.parts);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.bytes.size(), c.held);
    Loaded loaded = LoadBytes(read.bytes);
    EXPECT_TRUE(loaded.accepted);
    EXPECT_TRUE(loaded.screen == expected.screen) << "not the picture's own marks";
  }
}

// Anything else is held whole up to the limit and refused one byte past
// it; a stream that is no kind of picture is held only as far as its
// first bytes tell so.
TEST(ReadPictureOnce, AnythingElseIsHeldUpToTheLimit) {
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  struct Case {
    const char* name;
    std::vector<Part> parts;
    bool ok;
    std::size_t held;
  };
  const Case kCases[] = {
      {"a PNG of the limit's size", {{png, kLimit - png.size()}}, true, kLimit},
      {"a PNG a byte larger", {{png, kLimit - png.size() + 1}}, false, 0},
      {"a BMP 640 wide, larger", {{loader_cases::Patch(loader_cases::BaseBytes(), 18, 640), kLimit}}, false, 0},
      {"zeros without end", {{{}, kLimit + 1}}, true, kSignatureBytes},
      {"nothing", {}, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Read read = ReadThroughPipe(c.parts);
    EXPECT_EQ(read.ok, c.ok);
    EXPECT_EQ(read.error, c.ok ? "" : "too large (over 256 MiB)");
    EXPECT_EQ(read.bytes.size(), c.held);
  }
}

TEST(ReadPictureOnce, WhatCannotBeReadIsSaid) {
  ScratchDir dir;
  Bytes bytes = {1, 2, 3};
  std::string error;
  EXPECT_FALSE(ReadPictureOnce(dir.File("missing"), bytes, error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(ReadPictureOnce(dir.path().string(), bytes, error));
  EXPECT_EQ(error, "Is a directory");
}

TEST(ReadableOnlyOnce, PipesFifosAndDevicesButNotFilesOrFolders) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  WriteWhole(dir.File("file"), "BM");
  EXPECT_TRUE(ReadableOnlyOnce(dir.File("fifo")));
  EXPECT_TRUE(ReadableOnlyOnce("/dev/null"));
  EXPECT_FALSE(ReadableOnlyOnce(dir.File("file")));
  EXPECT_FALSE(ReadableOnlyOnce(dir.path().string()));
  EXPECT_FALSE(ReadableOnlyOnce(dir.File("missing")));
}

}  // namespace

// The all-or-nothing file writer: a target is replaced only by a complete file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/atomic_file.h"
#include "tests/support/scratch_dir.h"

namespace {

// Drives the writer through its life cycle on real files: AtomicFileOpen gives a stream, or
// AtomicFileReserve a path for someone else to fill, then AtomicFileCommit puts the result at the
// target, while leaving scope without a commit drops it. Most checks then compare the target's
// contents and the names in a fresh ScratchDir, where a forgotten temporary file would show up as
// an extra name. The umask and the signal handlers belong to the whole process, so the tests that
// involve them also look at or restore the earlier state.
TEST(AtomicFile, CommitReplacesTheTargetAndLeavesNothingElse) {
  ScratchDir dir;
  std::string target = dir.File("out.bin");
  WriteWhole(target, "old contents");
  AtomicFile file;
  std::string error;
  ASSERT_TRUE(AtomicFileOpen(file, target, error)) << error;
  std::fputs("new", file.stream);
  EXPECT_EQ(ReadWhole(target), "old contents");  // not yet
  ASSERT_TRUE(AtomicFileCommit(file, error)) << error;
  EXPECT_EQ(ReadWhole(target), "new");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"out.bin"});
}

TEST(AtomicFile, NewFilesTakeTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    ScratchDir dir;
    mode_t old = umask(mask);
    AtomicFile file;
    std::string error;
    bool ok = AtomicFileOpen(file, dir.File("f"), error) && AtomicFileCommit(file, error);
    // Restored before the assertion, since a failing ASSERT returns at once and would leave the
    // changed mask to later tests.
    umask(old);
    ASSERT_TRUE(ok) << error;
    struct stat info {};
    ASSERT_EQ(stat(dir.File("f").c_str(), &info), 0);
    // Mask 022 gives 0644, 077 gives 0600 and 0 gives 0666.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "umask " << mask;
  }
}

TEST(AtomicFile, AnUncommittedFileLeavesTheEarlierOneAsItWas) {
  ScratchDir dir;
  std::string target = dir.File("keep.gif");
  WriteWhole(target, "earlier");
  {
    // The inner block matters: the destructor has to run before the folder is examined.
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(AtomicFileOpen(file, target, error)) << error;
    std::fputs("partial", file.stream);
  }  // dropped without a commit, as on an early error return
  EXPECT_EQ(ReadWhole(target), "earlier");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"keep.gif"});
}

TEST(AtomicFile, FailuresNameTheFileAndTheCause) {
  struct Case {
    const char* target;
    const char* cause;
  };
  for (const Case& c : {Case{"/nonexistent-folder/out.gif", "No such file or directory"},
                        Case{"/dev/full", "No space left on device"}}) {
    AtomicFile file;
    std::string error;
    // The missing folder fails here already, while /dev/full can be opened and refuses only the
    // write. Its few bytes may wait in the stream's buffer, so the error may first appear in the
    // commit.
    bool ok = AtomicFileOpen(file, c.target, error);
    if (ok) {
      std::fputs("some bytes", file.stream);
      ok = AtomicFileCommit(file, error);
    }
    EXPECT_FALSE(ok) << c.target;
    EXPECT_EQ(error, std::string("cannot write '") + c.target + "': " + c.cause);
  }
}

TEST(AtomicFile, DevicesAreWrittenInPlaceNeverReplaced) {
  struct stat before {
  }, after{};
  ASSERT_EQ(stat("/dev/null", &before), 0);
  AtomicFile file;
  std::string error;
  ASSERT_TRUE(AtomicFileOpen(file, "/dev/null", error)) << error;
  // An empty tempPath shows that no temporary file stands in for the device.
  EXPECT_TRUE(file.tempPath.empty());
  std::fputs("discarded", file.stream);
  ASSERT_TRUE(AtomicFileCommit(file, error)) << error;
  ASSERT_EQ(stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(before.st_rdev, after.st_rdev);
}

TEST(AtomicFile, ALinkKeepsPointingAtTheReplacedFile) {
  ScratchDir dir;
  WriteWhole(dir.File("real.png"), "old");
  // The link's text is relative, so it resolves within the scratch folder.
  ASSERT_EQ(symlink("real.png", dir.File("link.png").c_str()), 0);
  AtomicFile file;
  std::string error;
  ASSERT_TRUE(AtomicFileOpen(file, dir.File("link.png"), error)) << error;
  std::fputs("new", file.stream);
  ASSERT_TRUE(AtomicFileCommit(file, error)) << error;
  struct stat info {};
  // lstat looks at the link itself; stat would follow it and report a regular file either way.
  ASSERT_EQ(lstat(dir.File("link.png").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadWhole(dir.File("real.png")), "new");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"link.png", "real.png"}));
}

TEST(AtomicFile, AReservedNameIsCommittedOnceWrittenByName) {
  ScratchDir dir;
  AtomicFile file;
  std::string error;
  ASSERT_TRUE(AtomicFileReserve(file, dir.File("video.mp4"), error)) << error;
  EXPECT_EQ(file.stream, nullptr);
  // The contents arrive by name rather than through a stream, so the commit has to work with a
  // null one.
  WriteWhole(file.tempPath, "encoded");
  ASSERT_TRUE(AtomicFileCommit(file, error)) << error;
  EXPECT_EQ(ReadWhole(dir.File("video.mp4")), "encoded");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"video.mp4"});
}

// Ctrl+C or a kill while a file is being written: the process still ends by
// that signal, and takes its temporary file with it.
TEST(AtomicFileDeathTest, ASignalRemovesTheTemporaryFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int signal : {SIGINT, SIGTERM}) {
    ScratchDir dir;
    std::string target = dir.File("out.gif");
    WriteWhole(target, "earlier");
    // Exit status 3 means the open failed and 4 that the signal did not end the process;
    // KilledBySignal rejects both.
    EXPECT_EXIT(
        {
          AtomicFile file;
          std::string error;
          if (!AtomicFileOpen(file, target, error)) std::_Exit(3);
          std::fputs("partial", file.stream);
          std::fflush(file.stream);
          raise(signal);
          std::_Exit(4);
        },
        testing::KilledBySignal(signal), "");
    EXPECT_EQ(ReadWhole(target), "earlier");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"out.gif"});
  }
}

TEST(AtomicFile, HandlersAreRestoredOnceNoFileIsOpen) {
  struct sigaction before {
  }, during{}, after{};
  // With a null new action, sigaction only reads the current handler.
  sigaction(SIGTERM, nullptr, &before);
  ScratchDir dir;
  {
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(AtomicFileOpen(file, dir.File("x"), error)) << error;
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace

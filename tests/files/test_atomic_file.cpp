// The all-or-nothing file writer: a target is replaced only by a complete
// file, and nothing is left behind whatever ends the process. Every case
// runs twice: with unnamed new files (O_TMPFILE) and with the short
// temporary names of file systems that have none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "files/atomic_file.h"
#include "tests/support/scratch_dir.h"

namespace {

enum class Temporaries { kUnnamed, kNamed };

class AtomicFileTest : public testing::TestWithParam<Temporaries> {
 protected:
  void SetUp() override { AtomicFileUseNamedTemporaries(GetParam() == Temporaries::kNamed); }
  void TearDown() override { AtomicFileUseNamedTemporaries(false); }
  bool Named() const { return GetParam() == Temporaries::kNamed; }
};

// The same cases where the process is to end; gtest wants these apart.
// They fork where the process is to end (gtest's "fast" style), so that
// the child writes into the folder that the test then looks at; the
// "threadsafe" style would run the test again from its start, in a
// scratch folder of its own.
class AtomicFileDeathTest : public AtomicFileTest {
 protected:
  void SetUp() override {
    AtomicFileTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "fast");
  }
};

std::string KindName(const testing::TestParamInfo<Temporaries>& info) {
  return info.param == Temporaries::kNamed ? "Named" : "Unnamed";
}

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileTest, testing::Values(Temporaries::kUnnamed, Temporaries::kNamed),
                         KindName);
INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileDeathTest, testing::Values(Temporaries::kUnnamed, Temporaries::kNamed),
                         KindName);

bool IsTempName(const std::string& name) { return name.rfind(".embers-", 0) == 0 && name.ends_with(".tmp"); }

// Writes and commits a file; the error, or "" when it worked.
std::string WriteFile(const std::string& target, const std::string& contents) {
  AtomicFile file;
  std::string error;
  if (!AtomicFileOpen(file, target, error)) return error;
  std::fputs(contents.c_str(), file.stream);
  return AtomicFileCommit(file, error) ? "" : error;
}

TEST_P(AtomicFileTest, CommitReplacesTheTargetAndLeavesNothingElse) {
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

// Unnamed, the new file is in no folder until it is whole; named, it has a
// short name, whatever the length of the target's.
TEST_P(AtomicFileTest, WhileWrittenTheNewFileHasNoNameOrAShortOne) {
  ScratchDir dir;
  const std::string longest(255, 'n');
  WriteWhole(dir / longest, "earlier");
  AtomicFile file;
  std::string error;
  ASSERT_TRUE(AtomicFileOpen(file, dir.File(longest), error)) << error;
  std::set<std::string> names = dir.Names();
  names.erase(longest);
  if (Named()) {
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsTempName(*names.begin())) << *names.begin();
    EXPECT_LE(names.begin()->size(), 25u);
  } else {
    EXPECT_EQ(names, std::set<std::string>{});
  }
  AtomicFileDiscard(file);
  EXPECT_EQ(dir.Names(), std::set<std::string>{longest});
}

TEST_P(AtomicFileTest, NamesOfUpTo255BytesAreWrittenAndReplaced) {
  for (std::size_t length : {1, 200, 247, 255}) {
    ScratchDir dir;
    std::string name(length, 'x');
    EXPECT_EQ(WriteFile(dir.File(name), "first"), "") << length;
    EXPECT_EQ(WriteFile(dir.File(name), "second"), "") << length << ", replacing";
    EXPECT_EQ(ReadWhole(dir / name), "second") << length;
    EXPECT_EQ(dir.Names(), std::set<std::string>{name}) << length;
  }
  ScratchDir dir;
  std::string tooLong = dir.File(std::string(256, 'x'));
  AtomicFile file;
  std::string error;
  EXPECT_FALSE(AtomicFileOpen(file, tooLong, error)) << "refused before anything is written";
  EXPECT_EQ(error, "cannot write '" + tooLong + "': File name too long");
  EXPECT_EQ(dir.Names(), std::set<std::string>{});
}

TEST_P(AtomicFileTest, NewFilesTakeTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    ScratchDir dir;
    mode_t old = umask(mask);
    AtomicFile file;
    std::string error;
    bool ok = AtomicFileOpen(file, dir.File("f"), error) && AtomicFileCommit(file, error);
    umask(old);
    ASSERT_TRUE(ok) << error;
    struct stat info {};
    ASSERT_EQ(stat(dir.File("f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "umask " << mask;
  }
}

TEST_P(AtomicFileTest, AReplacedFileKeepsItsPermissions) {
  for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0444}, mode_t{0755}, mode_t{0666}}) {
    ScratchDir dir;
    std::string target = dir.File("kept.png");
    WriteWhole(target, "earlier");
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    mode_t old = umask(022);
    std::string error = WriteFile(target, "new");
    umask(old);
    ASSERT_EQ(error, "");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
  }
}

TEST_P(AtomicFileTest, AReplacedFileKeepsItsOwnerWhereThatIsAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  ScratchDir dir;
  std::string target = dir.File("theirs.gif");
  WriteWhole(target, "earlier");
  ASSERT_EQ(chown(target.c_str(), 4242, 4343), 0);
  ASSERT_EQ(WriteFile(target, "new"), "");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4242u);
  EXPECT_EQ(info.st_gid, 4343u);
}

// The new file is a new inode: the target's name gets it, any other name
// of the old inode keeps the old contents.
TEST_P(AtomicFileTest, OtherHardLinksKeepTheOldContents) {
  ScratchDir dir;
  WriteWhole(dir / "target.raw", "old");
  ASSERT_EQ(link(dir.File("target.raw").c_str(), dir.File("other.raw").c_str()), 0);
  ASSERT_EQ(WriteFile(dir.File("target.raw"), "new"), "");
  EXPECT_EQ(ReadWhole(dir / "target.raw"), "new");
  EXPECT_EQ(ReadWhole(dir / "other.raw"), "old");
}

TEST_P(AtomicFileTest, AnUncommittedFileLeavesTheEarlierOneAsItWas) {
  ScratchDir dir;
  std::string target = dir.File("keep.gif");
  WriteWhole(target, "earlier");
  {
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(AtomicFileOpen(file, target, error)) << error;
    std::fputs("partial", file.stream);
  }  // dropped without a commit, as on an early error return
  EXPECT_EQ(ReadWhole(target), "earlier");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"keep.gif"});
}

TEST_P(AtomicFileTest, FailuresNameTheFileAndTheCause) {
  ScratchDir dir;
  WriteWhole(dir / "plain", "not a folder");
  struct Case {
    std::string target;
    const char* cause;
  };
  for (const Case& c :
       {Case{"/nonexistent-folder/out.gif", "No such file or directory"}, Case{"/dev/full", "No space left on device"},
        Case{dir.File("plain") + "/out.gif", "Not a directory"}}) {
    AtomicFile file;
    std::string error;
    bool ok = AtomicFileOpen(file, c.target, error);
    if (ok) {
      std::fputs("some bytes", file.stream);
      ok = AtomicFileCommit(file, error);
    }
    EXPECT_FALSE(ok) << c.target;
    EXPECT_EQ(error, "cannot write '" + c.target + "': " + c.cause);
  }
}

TEST_P(AtomicFileTest, DevicesAreWrittenInPlaceNeverReplaced) {
  struct stat before {
  }, after{};
  ASSERT_EQ(stat("/dev/null", &before), 0);
  AtomicFile file;
  std::string error;
  ASSERT_TRUE(AtomicFileOpen(file, "/dev/null", error)) << error;
  EXPECT_TRUE(file.tempPath.empty());
  EXPECT_EQ(file.fd, -1);
  std::fputs("discarded", file.stream);
  ASSERT_TRUE(AtomicFileCommit(file, error)) << error;
  ASSERT_EQ(stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(before.st_rdev, after.st_rdev);
}

TEST_P(AtomicFileTest, ALinkKeepsPointingAtTheReplacedFile) {
  ScratchDir dir;
  WriteWhole(dir.File("real.png"), "old");
  ASSERT_EQ(symlink("real.png", dir.File("link.png").c_str()), 0);
  AtomicFile file;
  std::string error;
  ASSERT_TRUE(AtomicFileOpen(file, dir.File("link.png"), error)) << error;
  std::fputs("new", file.stream);
  ASSERT_TRUE(AtomicFileCommit(file, error)) << error;
  struct stat info {};
  ASSERT_EQ(lstat(dir.File("link.png").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadWhole(dir.File("real.png")), "new");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"link.png", "real.png"}));
}

// Another program (ffmpeg) writes the reserved file under the name it is
// given for it, here this process through its own descriptor.
TEST_P(AtomicFileTest, AReservedFileIsCommittedOnceItsWriterHasWrittenIt) {
  ScratchDir dir;
  AtomicFile file;
  std::string error;
  ASSERT_TRUE(AtomicFileReserve(file, dir.File("video.mp4"), error)) << error;
  EXPECT_EQ(file.stream, nullptr);
  WriteWhole(AtomicFileWriterPath(file, file.fd), "encoded");
  ASSERT_TRUE(AtomicFileCommit(file, error)) << error;
  EXPECT_EQ(ReadWhole(dir.File("video.mp4")), "encoded");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"video.mp4"});
}

// What the death tests run in the child: start writing a file, then end in
// the way asked for; exit status 3 when the file cannot even be opened.
void KeepFromDumpingCore() {
  rlimit none{};
  setrlimit(RLIMIT_CORE, &none);
}

[[noreturn]] void WriteThenSignal(const std::string& target, int signal) {
  KeepFromDumpingCore();
  std::signal(signal, SIG_DFL);  // as the test's own environment may not have it
  AtomicFile file;
  std::string error;
  if (!AtomicFileOpen(file, target, error)) std::_Exit(3);
  std::fputs("partial", file.stream);
  std::fflush(file.stream);
  kill(getpid(), signal);
  std::_Exit(4);
}

[[noreturn]] void WriteThenFault(const std::string& target) {
  KeepFromDumpingCore();
  AtomicFile file;
  std::string error;
  if (!AtomicFileOpen(file, target, error)) std::_Exit(3);
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char*>(page) = 1;
  std::_Exit(4);
}

// Exits 0 when the write fails for the file size limit, as it should.
[[noreturn]] void WriteOverTheSizeLimit(const std::string& target) {
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string error = WriteFile(target, std::string(10000, 'g'));
  std::_Exit(error == "cannot write '" + target + "': File too large" ? 0 : 5);
}

bool EndedByASignalOrASanitizer(int status) {
  return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 3 && WEXITSTATUS(status) != 4);
}

// Ctrl+C, a kill or any other signal that ends a process by default (the
// real-time ones too) while a file is being written: the process still
// ends by that signal, and takes its temporary file with it. Those that
// dump core are kept from writing one.
TEST_P(AtomicFileDeathTest, ASignalRemovesTheTemporaryFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGABRT, SIGXCPU, SIGVTALRM,
                     SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGTRAP, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchDir dir;
    std::string target = dir.File("out.gif");
    WriteWhole(target, "earlier");
    EXPECT_EXIT(WriteThenSignal(target, signal), testing::KilledBySignal(signal), "");
    EXPECT_EQ(ReadWhole(target), "earlier");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"out.gif"});
  }
}

// A fault of the processor is left to happen again once the file is
// removed, so that it ends the process as it would have (or reaches the
// sanitizer's handler).
TEST_P(AtomicFileDeathTest, AFaultRemovesTheTemporaryFileAndStillEndsTheProcess) {
  ScratchDir dir;
  std::string target = dir.File("out.png");
  WriteWhole(target, "earlier");
  EXPECT_EXIT(WriteThenFault(target), EndedByASignalOrASanitizer, "");
  EXPECT_EQ(ReadWhole(target), "earlier");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"out.png"});
}

// A file size limit (ulimit -f) would end the process by SIGXFSZ; it is a
// write error with its cause instead.
TEST_P(AtomicFileDeathTest, AFileSizeLimitIsAWriteError) {
  ScratchDir dir;
  std::string target = dir.File("big.gif");
  WriteWhole(target, "earlier");
  EXPECT_EXIT(WriteOverTheSizeLimit(target), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadWhole(target), "earlier");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"big.gif"});
}

// SIGKILL cannot be caught: an unnamed file goes with the process, and a
// named one is removed by the next writer into its folder, which spares
// the files of running processes and names of other forms.
TEST_P(AtomicFileTest, WhatSigkillLeavesIsRemovedByTheNextWriter) {
  ScratchDir dir;
  WriteWhole(dir / "out.gif", "earlier");
  pid_t child = fork();
  if (child == 0) {
    AtomicFile file;
    std::string error;
    if (AtomicFileOpen(file, dir.File("out.gif"), error)) {
      std::fputs("partial", file.stream);
      std::fflush(file.stream);
    }
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::string left = ".embers-" + std::to_string(child) + "-0.tmp";
  std::set<std::string> afterKill = {"out.gif"};
  if (Named()) afterKill.insert(left);
  EXPECT_EQ(dir.Names(), afterKill);

  // A file that another running writer holds (its process number belongs
  // to no process here, as on another machine sharing the folder), one
  // that nobody holds, one of this very process, and a name of another form.
  WriteWhole(dir / ".embers-999999999-0.tmp", "held");
  WriteWhole(dir / ".embers-999999998-0.tmp", "stale");
  std::string mine = ".embers-" + std::to_string(getpid()) + "-99.tmp";
  WriteWhole(dir / mine, "this process's");
  WriteWhole(dir / ".embers-notes.tmp", "not ours");
  int held = open(dir.File(".embers-999999999-0.tmp").c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);

  ASSERT_EQ(WriteFile(dir.File("next.gif"), "next"), "");
  close(held);
  EXPECT_EQ(dir.Names(),
            (std::set<std::string>{"out.gif", "next.gif", ".embers-999999999-0.tmp", mine, ".embers-notes.tmp"}));
  EXPECT_EQ(ReadWhole(dir / "out.gif"), "earlier");
}

TEST_P(AtomicFileTest, HandlersAreRestoredOnceNoFileIsOpen) {
  struct sigaction before {
  }, during{}, after{};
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

// SIGXFSZ is ignored only while a file is open; a handler the program has
// for a signal that is no request to end (a profiler's SIGPROF) is left
// alone, and so is an ignored one.
TEST_P(AtomicFileTest, OnlySignalsThatWouldEndTheProcessAreTaken) {
  struct sigaction profiler {
  }, ignored{}, during{};
  profiler.sa_handler = [](int) {};
  sigemptyset(&profiler.sa_mask);
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  struct sigaction oldProf {
  }, oldUsr1{};
  sigaction(SIGPROF, &profiler, &oldProf);
  sigaction(SIGUSR1, &ignored, &oldUsr1);
  ScratchDir dir;
  {
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(AtomicFileOpen(file, dir.File("x"), error)) << error;
    sigaction(SIGXFSZ, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    sigaction(SIGPROF, nullptr, &during);
    EXPECT_EQ(during.sa_handler, profiler.sa_handler);
    sigaction(SIGUSR1, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
  }
  sigaction(SIGXFSZ, nullptr, &during);
  EXPECT_EQ(during.sa_handler, SIG_DFL);
  sigaction(SIGPROF, &oldProf, nullptr);
  sigaction(SIGUSR1, &oldUsr1, nullptr);
}

}  // namespace

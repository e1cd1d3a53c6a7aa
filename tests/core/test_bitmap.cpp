// The picture loader: each case of the table of good, bad and odd pictures,
// read from a file, from memory and through a pipe, must give its documented outcome and
// exactly the screen that the file's bytes call for, and nothing may read
// or write out of bounds (the sanitizer build and memcheck run these too).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/bitmap.h"
#include "core/frame.h"
#include "core/vga.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/loader_cases.h"
#include "tests/support/loader_reference.h"
#include "tests/support/scratch_dir.h"

namespace loader_cases {
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
}  // namespace loader_cases

namespace {

namespace fs = std::filesystem;
using loader_cases::Bytes;
using loader_cases::Case;

const fs::path kCorpus = fs::path(EMBERS_SOURCE_DIR) / "fuzz" / "corpus" / "loader";

// A name with a space and letters outside ASCII, as people name their files.
const char* const kAwkwardName = "glut im Ofen – ÄÖÜ ß 炎.bmp";

struct Loaded {
  bool accepted;
  Bytes screen;
  BmpReport report;
};

Loaded LoadFile(const char* path) {
  InitVideo(kGraphicsMode);
  bool accepted = ShowBmp(path) != 0;
  return {accepted, Bytes(vMem, vMem + kScreenSize), LastBmpReport()};
}

// The bytes through a pipe, as `cat picture | embers /dev/stdin` gives them:
// a file that cannot seek, read by its name. The pipe is made large enough
// to hold them all, so that they are written before the loader reads (no
// writer thread: the tests also run under QEMU's user mode, where a thread
// blocked on a pipe can hang).
Loaded LoadThroughPipe(const Bytes& bytes) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {false, {}, {}};
  bool whole = fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(bytes.size() + 4096)) >= 0;
  for (std::size_t at = 0; whole && at < bytes.size();) {
    ssize_t n = write(fds[1], bytes.data() + at, bytes.size() - at);
    whole = n > 0;
    if (whole) at += static_cast<std::size_t>(n);
  }
  close(fds[1]);
  Loaded loaded = whole ? LoadFile(("/dev/fd/" + std::to_string(fds[0])).c_str()) : Loaded{false, {}, {}};
  close(fds[0]);
  EXPECT_TRUE(whole) << "the pipe could not take all the bytes";
  return loaded;
}

// The web page's build (WebAssembly, under node) has pipes, but none that
// a name opens: there the bytes come only from a file and from memory.
#if defined(__EMSCRIPTEN__)
constexpr bool kPipesByName = false;
#else
constexpr bool kPipesByName = true;
#endif

Loaded LoadBytes(const Bytes& bytes) {
  InitVideo(kGraphicsMode);
  bool accepted = ShowBmpBytes(bytes.data(), bytes.size()) != 0;
  return {accepted, Bytes(vMem, vMem + kScreenSize), LastBmpReport()};
}

long Marks(const Bytes& screen) { return std::count(screen.begin(), screen.end(), kMarkColour); }

// The orientation worked out by hand: the file's first row is the screen's
// last, and each black pixel is marked where it is seen.
TEST(Loader, MarksTheBlackPixelsUpright) {
  TestBmp bmp;
  bmp.Mark(0, 0);
  bmp.Mark(10, 20);
  bmp.Mark(199, 319);
  Loaded loaded = LoadBytes(bmp.Bytes());
  ASSERT_TRUE(loaded.accepted);
  std::vector<int> marked;
  for (int i = 0; i < static_cast<int>(kScreenSize); ++i) {
    if (loaded.screen[static_cast<std::size_t>(i)] == kMarkColour) marked.push_back(i);
    else EXPECT_EQ(loaded.screen[static_cast<std::size_t>(i)], 0) << "screen byte " << i;
  }
  EXPECT_EQ(marked, (std::vector<int>{0, 10 * 320 + 20, 63999}));
}

class LoaderTable : public testing::TestWithParam<Case> {};

TEST_P(LoaderTable, OutcomeAndScreenFromFileMemoryAndPipe) {
  const Case& c = GetParam();
  ScratchDir dir;
  WriteBytes(dir / "picture.bmp", c.bytes);

  Loaded fromFile = LoadFile((dir / "picture.bmp").c_str());
  Loaded fromMemory = LoadBytes(c.bytes);
  InitVideo(kGraphicsMode);
  bool checked = BmpAccepted((dir / "picture.bmp").c_str()) != 0;
  BmpRefusal checkedRefusal = LastBmpReport().refusal;
  bool counted = CountBmpBytesMarks(c.bytes.data(), c.bytes.size()) != 0;
  BmpReport countedReport = LastBmpReport();
  // After the count, so that a report kept from it would show.
  bool checkedBytes = BmpBytesAccepted(c.bytes.data(), c.bytes.size()) != 0;
  BmpReport checkedBytesReport = LastBmpReport();
  EXPECT_EQ(Marks(Bytes(vMem, vMem + kScreenSize)), 0) << "the check or the count alone drew on the screen";
  ReferencePicture expected = ReferenceLoad(c.bytes.data(), c.bytes.size());

  EXPECT_EQ(fromFile.accepted, c.accepted);
  EXPECT_EQ(fromMemory.accepted, c.accepted);
  EXPECT_EQ(checked, c.accepted) << "the check alone disagrees with the loader";
  // The loader's reason, the same whichever way the bytes come.
  EXPECT_EQ(fromFile.report.refusal, c.refusal);
  EXPECT_EQ(fromMemory.report.refusal, c.refusal);
  EXPECT_EQ(checkedRefusal, c.refusal);
  EXPECT_EQ(counted, c.accepted) << "the count disagrees with the loader";
  EXPECT_EQ(countedReport.refusal, c.refusal);
  EXPECT_EQ(checkedBytes, c.accepted) << "the check on bytes disagrees with the loader";
  EXPECT_EQ(checkedBytesReport.refusal, c.refusal);
  EXPECT_EQ(checkedBytesReport.marks, 0) << "the check on bytes kept the count made before it";
  EXPECT_FALSE(fromFile.report.readOnce);
  ASSERT_EQ(expected.accepted, c.accepted) << "the table and the reference reading disagree";
  EXPECT_TRUE(fromFile.screen == expected.screen) << "file: the screen is not what the bytes say";
  EXPECT_TRUE(fromMemory.screen == expected.screen) << "memory: the screen is not what the bytes say";
  if (kPipesByName) {
    Loaded fromPipe = LoadThroughPipe(c.bytes);
    EXPECT_EQ(fromPipe.accepted, c.accepted);
    EXPECT_EQ(fromPipe.report.refusal, c.refusal);
    EXPECT_TRUE(fromPipe.report.readOnce);
    EXPECT_TRUE(fromPipe.screen == expected.screen) << "pipe: the screen is not what the bytes say";
  }
  long marks = c.marks == loader_cases::kZerosInFile ? Marks(expected.screen) : c.marks;
  EXPECT_EQ(Marks(fromFile.screen), c.accepted ? marks : 0);
  EXPECT_EQ(fromFile.report.marks, c.accepted ? marks : 0) << "the report's count of marks";
  EXPECT_EQ(fromMemory.report.marks, c.accepted ? marks : 0);
  EXPECT_EQ(countedReport.marks, c.accepted ? marks : 0) << "the count alone";
}

INSTANTIATE_TEST_SUITE_P(BadAndOddPictures, LoaderTable, testing::ValuesIn(loader_cases::All()),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

struct FileCase {
  const char* path;
  BmpRefusal refusal;
  int error;  // errno in the report
  std::size_t headerBytes;
};

void ExpectRefused(const FileCase& c) {
  SCOPED_TRACE(c.path ? c.path : "(no name)");
  Loaded loaded = LoadFile(c.path);
  EXPECT_FALSE(loaded.accepted);
  EXPECT_EQ(Marks(loaded.screen), 0);
  EXPECT_EQ(loaded.report.refusal, c.refusal);
  EXPECT_EQ(loaded.report.error, c.error);
  EXPECT_EQ(loaded.report.headerBytes, c.headerBytes);
  EXPECT_EQ(BmpAccepted(c.path), 0);
  EXPECT_EQ(LastBmpReport().refusal, c.refusal) << "the check alone gives another reason";
}

// Things that are not picture files at all, by name, and the loader's
// reason for each.
TEST(LoaderFiles, NoNameOrNoFileIsRejected) {
  ScratchDir dir;
  std::string missing = (dir / "missing.bmp").string();
  for (const FileCase& c : {FileCase{nullptr, BmpRefusal::kNoName, 0, 0},
                            FileCase{"", BmpRefusal::kCannotOpen, ENOENT, 0},
                            FileCase{"/nonexistent/embers.bmp", BmpRefusal::kCannotOpen, ENOENT, 0},
                            FileCase{missing.c_str(), BmpRefusal::kCannotOpen, ENOENT, 0}})
    ExpectRefused(c);
}

// A directory opens but its read fails; /dev/zero reads zeros and /dev/null
// nothing, which fail the signature test; none hangs. The web page's build
// (under node) has /dev/null but no /dev/zero to open.
TEST(LoaderFiles, DirectoryAndDevicesAreRejected) {
  ScratchDir dir;
#if defined(__EMSCRIPTEN__)
  const FileCase zero{"/dev/zero", BmpRefusal::kCannotOpen, ENOENT, 0};
#else
  const FileCase zero{"/dev/zero", BmpRefusal::kNotBmp, 0, sizeof(BMPHeader)};
#endif
  for (const FileCase& c : {FileCase{dir.path().c_str(), BmpRefusal::kCannotRead, EISDIR, 0}, zero,
                            FileCase{"/dev/null", BmpRefusal::kNotBmp, 0, 0}})
    ExpectRefused(c);
}

TEST(LoaderFiles, AwkwardNameIsRead) {
  ScratchDir dir;
  fs::path path = dir / kAwkwardName;
  WriteBytes(path, loader_cases::BaseBytes());
  Loaded loaded = LoadFile(path.c_str());
  EXPECT_TRUE(loaded.accepted);
  EXPECT_EQ(Marks(loaded.screen), loader_cases::kBaseMarks);
}

// Root reads any file, so the load runs as nobody in a child process.
TEST(LoaderFiles, UnreadableFileIsRejected) {
  ScratchDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  fs::path path = dir / "locked.bmp";
  WriteBytes(path, loader_cases::BaseBytes());
  fs::permissions(path, fs::perms::none);

  constexpr int kCannotDropRoot = 77;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kCannotDropRoot);
    InitVideo(kGraphicsMode);
    bool refusedForAccess = ShowBmp(path.c_str()) == 0 && LastBmpReport().refusal == BmpRefusal::kCannotOpen &&
                            LastBmpReport().error == EACCES;
    _exit(refusedForAccess ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotDropRoot) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "an unreadable file was accepted, or refused for another reason";
}

// The committed seed corpus is what embers-make-corpus writes (for the
// loader: the table above), file for file; files named regression-* are
// inputs that once broke something and stay as they are.
TEST(Corpus, IsWhatTheGeneratorWrites) {
  ScratchDir dir;
  std::string command =
      std::string("'") + EMBERS_BINARY_DIR + "/fuzz/embers-make-corpus' '" + dir.path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const fs::path committed = kCorpus.parent_path();
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    fs::path name = fs::relative(entry.path(), dir.path());
    EXPECT_TRUE(ReadBytes(committed / name) == ReadBytes(entry.path()))
        << name << " is missing or stale: run embers-make-corpus fuzz/corpus";
  }
  for (const auto& entry : fs::recursive_directory_iterator(committed)) {
    if (!entry.is_regular_file()) continue;
    fs::path name = fs::relative(entry.path(), committed);
    EXPECT_TRUE(fs::exists(dir.path() / name) || name.filename().string().rfind("regression-", 0) == 0)
        << "unknown corpus file " << name;
  }
}

// Every corpus file, regressions included, as the fuzzer replays them.
TEST(LoaderCorpus, EveryFileLoadsAsItsBytesSay) {
  for (const auto& entry : fs::directory_iterator(kCorpus)) {
    Bytes bytes = ReadBytes(entry.path());
    Loaded loaded = LoadBytes(bytes);
    ReferencePicture expected = ReferenceLoad(bytes.data(), bytes.size());
    EXPECT_EQ(loaded.accepted, expected.accepted) << entry.path();
    EXPECT_TRUE(loaded.screen == expected.screen) << entry.path();
  }
}

}  // namespace

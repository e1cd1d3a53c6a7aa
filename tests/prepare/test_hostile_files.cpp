// embers-prepare against hostile input files: every bad and odd picture of
// the loader's table, and files that are no pictures at all. Each run ends
// promptly, either with a picture that the effect accepts or with exit 1, a
// message naming the input, and no output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/frame.h"
#include "core/vga.h"
#include "tests/support/loader_cases.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace loader_cases {
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
}  // namespace loader_cases

namespace {

namespace fs = std::filesystem;

const std::string kPrepare = ProgramPath("embers-prepare");

// Either outcome is fine, but it must be whole: a picture the loader takes
// with 1 to 4680 particles, or a message and nothing written.
void ExpectPictureOrCleanFailure(const ScratchDir& dir, const std::string& input, const RunResult& run) {
  fs::path out = dir / "out.bmp";
  ASSERT_FALSE(run.hung) << input << ": still running after the time limit";
  if (run.status == 0) {
    InitVideo(kGraphicsMode);
    ASSERT_EQ(ShowBmp(out.c_str()), 1) << input << ": the picture written is not one the effect takes";
    long marks = std::count(vMem, vMem + kScreenSize, kMarkColour);
    EXPECT_GE(marks, 1) << input;
    EXPECT_LE(marks, 4680) << input;
    return;
  }
  EXPECT_EQ(run.status, 1) << input << ": " << run.err;
  EXPECT_EQ(run.err.rfind("embers-prepare: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(input), std::string::npos) << "the message does not name the input: " << run.err;
  EXPECT_FALSE(fs::exists(out)) << input << ": an output was left after a failure";
}

RunResult Prepare(const ScratchDir& dir, const std::string& input) {
  return RunProgram(kPrepare, {input, "-o", (dir / "out.bmp").string()}, dir / "stderr.txt", std::chrono::seconds(30));
}

class PrepareOnBadPictures : public testing::TestWithParam<loader_cases::Case> {};

TEST_P(PrepareOnBadPictures, GivesAPictureOrACleanFailure) {
  ScratchDir dir;
  std::string input = (dir / "input.bmp").string();
  WriteBytes(input, GetParam().bytes);
  ExpectPictureOrCleanFailure(dir, input, Prepare(dir, input));
}

INSTANTIATE_TEST_SUITE_P(LoaderTable, PrepareOnBadPictures, testing::ValuesIn(loader_cases::All()),
                         [](const testing::TestParamInfo<loader_cases::Case>& param) {
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(PrepareOnOtherFiles, EmptyFileAndDevNullFail) {
  ScratchDir dir;
  std::string empty = (dir / "empty.png").string();
  WriteBytes(empty, {});
  for (const std::string& input : {empty, std::string("/dev/null")}) {
    RunResult run = Prepare(dir, input);
    EXPECT_EQ(run.status, 1) << input << ": " << run.err;
    ExpectPictureOrCleanFailure(dir, input, run);
  }
}

TEST(PrepareOnOtherFiles, AwkwardNameIsRead) {
  ScratchDir dir;
  std::string input = (dir / "glut im Ofen – ÄÖÜ ß 炎.bmp").string();
  WriteBytes(input, loader_cases::BaseBytes());
  RunResult run = Prepare(dir, input);
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectPictureOrCleanFailure(dir, input, run);
}

// Root reads any file, so the tool runs as nobody.
TEST(PrepareOnOtherFiles, UnreadableFileFails) {
  ScratchDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  std::string input = (dir / "locked.bmp").string();
  WriteBytes(input, loader_cases::BaseBytes());
  fs::permissions(input, fs::perms::none);
  std::vector<std::string> args = {input, "-o", (dir / "out.bmp").string()};
  std::string program = kPrepare;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as nobody";
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", kPrepare});
    program = "/usr/bin/setpriv";
  }
  RunResult run = RunProgram(program, args, dir / "stderr.txt", std::chrono::seconds(30));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
  ExpectPictureOrCleanFailure(dir, input, run);
}

// An endless device: the tool reads the whole input into memory before
// decoding it, without a limit, so this runs until memory runs out. Enable
// once the read stops at a size limit with a message.
TEST(PrepareOnOtherFiles, EndlessInputFails) {
  ScratchDir dir;
  for (const std::string input : {"/dev/zero", "/dev/urandom"}) {
    RunResult run = Prepare(dir, input);
    EXPECT_EQ(run.status, 1) << input << ": " << run.err;
    ExpectPictureOrCleanFailure(dir, input, run);
  }
}

// An output that is an input, by its own name or through a link, is
// refused before anything is read or written: the input stays as it was.
TEST(PrepareOverInputs, AnOutputThatIsAnInputIsRefused) {
  ScratchDir dir;
  const std::string photo = dir.Write("photo.bmp", loader_cases::BaseBytes());
  const std::string font = dir.Write("font.ttf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
  ASSERT_EQ(symlink("photo.bmp", dir.File("link.bmp").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Case& c :
       {Case{{photo, "-o", photo}, "the output '" + photo + "' is the picture '" + photo + "' itself"},
        Case{{dir.File("link.bmp"), "-o", photo}, "the output '" + photo + "' is the picture '" + dir.File("link.bmp")},
        Case{{photo, "-o", dir.File("link.bmp")}, "the output '" + dir.File("link.bmp") + "' is the picture"},
        Case{{"--text", "hi", "--font", font, "-o", font}, "the output '" + font + "' is the font '" + font}}) {
    SCOPED_TRACE(c.message);
    RunResult run = RunProgram(kPrepare, c.args, dir / "stderr.txt", std::chrono::seconds(30));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.rfind("embers-prepare: " + c.message, 0), 0u) << run.err;
    EXPECT_TRUE(run.err.ends_with("\nTry 'embers-prepare --help' for more information.\n")) << run.err;
    EXPECT_EQ(ReadBytes(photo), loader_cases::BaseBytes());
    EXPECT_EQ(ReadWhole(font), "not a font");
  }
}

// A file size limit (ulimit -f) is a write error with its cause, not a
// death by SIGXFSZ that leaves a temporary file.
TEST(PrepareWriting, AFileSizeLimitIsAWriteError) {
  ScratchDir dir;
  const std::string photo = dir.Write("photo.bmp", loader_cases::BaseBytes());
  WriteWhole(dir / "out.bmp", "earlier");
  Command run = Shell("trap - XFSZ; ulimit -f 8; '" + kPrepare + "' '" + photo + "' -o '" + dir.File("out.bmp") + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("embers-prepare: cannot write '" + dir.File("out.bmp") + "': File too large\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadWhole(dir / "out.bmp"), "earlier");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"photo.bmp", "out.bmp"}));
}

}  // namespace

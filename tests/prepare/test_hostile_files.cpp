// embers-prepare against hostile input files: every bad and odd picture of
// the loader's table, files that are no pictures at all, decompression bombs
// of every format, the files that broke SDL2_image's own decoders, too
// little memory, and text too long to draw. Each run ends promptly, either
// with a picture that the effect accepts or with one line and exit 1 (2 for
// bad usage), a message naming the input, and no output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "core/frame.h"
#include "core/vga.h"
#include "tests/support/hostile_pictures.h"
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
        // A name for another format needs --force-name before the font itself is refused.
        Case{{"--text", "hi", "--font", font, "--force-name", "-o", font}, "the output '" + font + "' is the font '" + font}}) {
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

// One line, exit 1, naming the input and saying why; nothing written.
void ExpectOneLineFailure(const ScratchDir& dir, const std::string& input, const RunResult& run,
                          const std::string& cause) {
  EXPECT_FALSE(run.hung) << input;
  EXPECT_EQ(run.status, 1) << input << ": " << run.err;
  EXPECT_EQ(run.err.rfind("embers-prepare: cannot read '" + input + "': ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(cause), std::string::npos) << input << ": " << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_FALSE(fs::exists(dir / "out.bmp")) << input;
}

RunResult PrepareWith(const ScratchDir& dir, const std::vector<std::string>& args,
                      std::chrono::seconds limit = std::chrono::seconds(30)) {
  std::vector<std::string> all = args;
  all.insert(all.end(), {"-o", (dir / "out.bmp").string()});
  return RunProgram(kPrepare, all, dir / "stderr.txt", limit);
}

// Each header claims far more pixels than are decoded: refused at once, for
// the few bytes it takes to claim them, saying the limit.
TEST(PrepareOnBombs, EachFormatsBombIsRefusedBeforeDecoding) {
  ScratchDir dir;
  for (const hostile::Case& c : hostile::Bombs()) {
    std::string input = dir.Write(c.name, c.bytes);
    std::vector<std::string> args = {input};
    if (c.rare) args.push_back("--rare-formats");
    auto start = std::chrono::steady_clock::now();
    RunResult run = PrepareWith(dir, args);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    ExpectOneLineFailure(
        dir, input, run,
        std::string("the picture is ") + c.claimed + " pixels, more than can be decoded (at most 67108864");
  }
}

// An SVG says what size it likes: it is drawn to a size of the decoder's.
TEST(PrepareOnBombs, AHugeSvgIsDrawnSmall) {
  ScratchDir dir;
  std::string input =
      dir.Write("huge.svg", hostile::Svg(30000, 30000, "<circle cx=\"15000\" cy=\"15000\" r=\"9000\"/>"));
  auto start = std::chrono::steady_clock::now();
  RunResult run = PrepareWith(dir, {input});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("SVG '" + input + "', 961x961"), std::string::npos) << run.err;
}

// Under an address-space limit of 1 GB for the whole program (and 400 MB for
// an endless device), what would need more fails with a message.
TEST(PrepareOnBombs, TooLittleMemoryGivesAMessageNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
#endif
  ScratchDir dir;
  std::string grey = dir.Write("grey.png", hostile::PngBomb(11500, 11500));
  struct Case {
    std::string limit, input, cause;
  } cases[] = {
      {"1000000000", grey, "the picture is 11500x11500 pixels"},
      {"400000000", "/dev/zero", "not an image"},
  };
  for (const Case& c : cases) {
    Command run = Shell("prlimit --as=" + c.limit + " '" + kPrepare + "' '" + c.input + "' -o '" +
                        (dir / "out.bmp").string() + "'");
    EXPECT_EQ(run.status, 1) << c.input << ": " << run.err;
    EXPECT_EQ(run.err, "embers-prepare: cannot read '" + c.input + "': " + run.err.substr(run.err.find("': ") + 3))
        << run.err;
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
  }
}

// SDL2_image 2.6.3 dies of a segmentation fault on this XPM: it is refused
// as a rare format, and when asked for, the crash stays in the container.
TEST(PrepareOnBrokenDecoders, TheCrashingXpmIsRefusedOrContained) {
  ScratchDir dir;
  std::string input = dir.Write("colour-f.xpm", hostile::XpmColourLineF());
  ASSERT_EQ(hostile::XpmColourLineF().size(), 78u);
  ExpectOneLineFailure(dir, input, PrepareWith(dir, {input}),
                       "decoded only on request; give --rare-formats to read it");
  RunResult asked = PrepareWith(dir, {input, "--rare-formats"});
  ExpectOneLineFailure(dir, input, asked, "the decoder");
  EXPECT_EQ(asked.signal, 0);
}

// SDL2_image 2.6.3 spins on this PNG for ever, printing libpng's warnings:
// the processor-time limit ends it, and nothing of the warnings is shown.
TEST(PrepareOnBrokenDecoders, ThePngThatSpinsTheDecoderEndsInOneLine) {
  ScratchDir dir;
  std::string input = dir.Write("phys.png", hostile::PngPhysClaimingTooMuch());
  RunResult run = PrepareWith(dir, {input}, std::chrono::seconds(60));
  if (run.status == 0) GTEST_SKIP() << "this SDL2_image reads the file";
  ExpectOneLineFailure(dir, input, run, "the decoder");
}

// Text is bounded before it is drawn, and the message quotes only its head.
TEST(PrepareOnLongText, TooMuchTextIsRefusedAtOnceQuotingLittle) {
  ScratchDir dir;
  struct Case {
    std::string words, message;
  } cases[] = {
      {std::string(130000, 'a'), "--text of 130000 characters is too long (at most 300)"},
      {std::string(100000, '\n') + "x", "--text of 100001 lines is too long (at most 20)"},
      {[] {
         std::string s;
         for (int i = 0; i < 43333; ++i) s += "hi\n";
         return s;
       }(),
       "--text of 43334 lines is too long (at most 20)"},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    RunResult run = PrepareWith(dir, {"--text", c.words});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(run.status, 2) << run.err.substr(0, 200);
    EXPECT_EQ(run.err.rfind("embers-prepare: " + c.message + "\n", 0), 0u) << run.err.substr(0, 200);
    EXPECT_LT(run.err.size(), 300u);
  }
  RunResult value = PrepareWith(dir, {"in.png", "--fit", std::string(100000, 'z')});
  EXPECT_EQ(value.status, 2);
  EXPECT_NE(value.err.find("invalid fit 'zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz...'"), std::string::npos)
      << value.err;
  EXPECT_LT(value.err.size(), 300u);
}

}  // namespace

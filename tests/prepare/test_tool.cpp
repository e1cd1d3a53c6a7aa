// embers-prepare as a user runs it: image files in, a picture the effect's
// loader accepts out, and clear failures with the right exit status.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/effect/effect.h"
#include "tests/support/prepare_images.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kTool = ProgramPath("embers-prepare");

struct ToolRun {
  int status;
  std::string err;  // standard error (and output, which is empty but for --help)
};

// Standard output goes with standard error, or to the file `out`.
ToolRun RunTool(const std::string& args, const std::string& env = "", const std::string& out = "") {
  Command run = Shell(env + " '" + kTool + "' " + args + " 2>&1" + (out.empty() ? "" : " >'" + out + "'"));
  return {run.status, run.out};
}

// The particle count from the tool's last report line.
int ReportedParticles(const std::string& err) {
  std::size_t at = err.rfind(": ");
  std::size_t end = err.find(" particles", at);
  if (at == std::string::npos || end == std::string::npos) return -1;
  return std::stoi(err.substr(at + 2, end - at - 2));
}

class PrepareTool : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  std::string Quoted(const std::string& name) const {
    std::string quoted = "'";
    quoted += Path(name);
    quoted += '\'';
    return quoted;
  }

  // Saves image as name, in the format its extension names.
  void Save(const RgbaImage& image, const std::string& name) const {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(image.rgba.data()), image.width, image.height, 32,
                                           image.width * 4, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    std::string path = Path(name);
    int result = name.ends_with(".png")   ? IMG_SavePNG(surface, path.c_str())
                 : name.ends_with(".jpg") ? IMG_SaveJPG(surface, path.c_str(), 95)
                                          : SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
    ASSERT_EQ(result, 0) << name << ": " << SDL_GetError();
  }

  void Write(const std::string& name, const std::string& text) const { std::ofstream(Path(name)) << text; }

  ScratchDir scratch;
  fs::path dir = scratch.path();
};

RgbaImage FilledDisc() {
  RgbaImage image(640, 400);
  image.Disc(320, 200, 180, 0);
  return image;
}

TEST_F(PrepareTool, APictureInAnyCommonFormatBecomesOneTheLoaderAccepts) {
  for (const char* name : {"disc.png", "disc.jpg", "disc.bmp"}) {
    Save(FilledDisc(), name);
    ToolRun run = RunTool(Quoted(name) + " -o " + Quoted("out.bmp"));
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_NE(run.err.find("kept the outline"), std::string::npos) << run.err;
    int reported = ReportedParticles(run.err);
    EXPECT_GT(reported, 400) << name;
    EXPECT_EQ(LoadedParticles(Path("out.bmp").c_str()), reported) << name;
  }
}

TEST_F(PrepareTool, MaxPointsThinsTheOutlineToTheLimit) {
  Save(FilledDisc(), "disc.png");
  ToolRun run = RunTool(Quoted("disc.png") + " -o " + Quoted("out.bmp") + " --max-points 300 --fit cover");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("thinned the outline evenly to 300"), std::string::npos) << run.err;
  EXPECT_EQ(ReportedParticles(run.err), 300);
  EXPECT_EQ(LoadedParticles(Path("out.bmp").c_str()), 300);
}

TEST_F(PrepareTool, TextGivesAPictureWithinTheLimit) {
  for (const char* words : {"Embers", "WWWWWW\nMMMMMM", "a"}) {
    ToolRun run = RunTool(std::string("--text '") + words + "' -o " + Quoted("text.bmp"));
    ASSERT_EQ(run.status, 0) << words << ": " << run.err;
    int loaded = LoadedParticles(Path("text.bmp").c_str());
    EXPECT_GT(loaded, 0) << words;
    EXPECT_LE(loaded, kMaxParticles) << words;
    EXPECT_EQ(loaded, ReportedParticles(run.err)) << words;
  }
}

TEST_F(PrepareTool, InvertMakesTheLightPartsTheParticles) {
  RgbaImage image(320, 200, 0);
  image.Box(100, 50, 120, 70, 255);
  Save(image, "light.png");
  ToolRun run = RunTool(Quoted("light.png") + " --invert -o " + Quoted("out.bmp"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LoadedParticles(Path("out.bmp").c_str()), 400);
}

TEST_F(PrepareTool, ReplacesTheOutputWholeAndLeavesNothingElseBehind) {
  Save(FilledDisc(), "disc.png");
  Write("out.bmp", "an older file");
  ASSERT_EQ(RunTool(Quoted("disc.png") + " -o " + Quoted("out.bmp")).status, 0);
  EXPECT_GT(LoadedParticles(Path("out.bmp").c_str()), 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"disc.png", "out.bmp"}));
}

TEST_F(PrepareTool, WritesToStandardOutputForADash) {
  Save(FilledDisc(), "disc.png");
  ToolRun run = RunTool(Quoted("disc.png") + " -o -", "", Path("piped.bmp"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("wrote standard output: "), std::string::npos) << run.err;
  EXPECT_EQ(LoadedParticles(Path("piped.bmp").c_str()), ReportedParticles(run.err));
}

TEST_F(PrepareTool, FailuresExitOneNamingTheFileAndTheCause) {
  Save(RgbaImage(64, 64), "white.png");
  Write("not-an-image.png", "hello");
  Write("not-a-font.ttf", "hello");
  Write("empty.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  Save(FilledDisc(), "disc.png");
  fs::create_directories(dir / "folder");
  struct Case {
    std::string args, env, message;
  } cases[] = {
      {Quoted("missing.png") + " -o " + Quoted("out.bmp"), "",
       "cannot read '" + Path("missing.png") + "': No such file or directory"},
      {Quoted("not-an-image.png") + " -o " + Quoted("out.bmp"), "",
       "cannot read '" + Path("not-an-image.png") + "': not an image"},
      {Quoted("folder") + " -o " + Quoted("out.bmp"), "", "cannot read '" + Path("folder") + "': Is a directory"},
      {Quoted("white.png") + " -o " + Quoted("out.bmp"), "", Path("white.png") + ": no dark pixel"},
      {Quoted("disc.png") + " --invert --threshold 0 -o " + Quoted("out.bmp"), "", ""},  // every pixel: fine
      {"--text ' ' -o " + Quoted("out.bmp"), "", "text ' ' in "},
      {"--text ' ' -o " + Quoted("out.bmp"), "", "ttf: no dark pixel below threshold"},
      {"--text hi --font " + Quoted("missing.ttf") + " -o " + Quoted("out.bmp"), "",
       "cannot read font '" + Path("missing.ttf") + "': No such file or directory"},
      {"--text hi --font " + Quoted("not-a-font.ttf") + " -o " + Quoted("out.bmp"), "",
       "cannot use font '" + Path("not-a-font.ttf") + "'"},
      {"--text hi -o " + Quoted("out.bmp"), "FONTCONFIG_FILE=" + Quoted("empty.conf"),
       "no bold sans-serif font found through fontconfig; install fonts-dejavu-core or give --font FILE"},
      {Quoted("disc.png") + " -o " + Quoted("no/such/dir/out.bmp"), "",
       "cannot write '" + Path("no/such/dir/out.bmp") + "': No such file or directory"},
      {Quoted("disc.png") + " -o " + Quoted("folder"), "", "cannot write '" + Path("folder") + "'"},
      {Quoted("disc.png") + " -o /dev/full", "", "cannot write '/dev/full': No space left on device"},
  };
  for (const Case& c : cases) {
    Write("out.bmp", "kept");
    ToolRun run = RunTool(c.args, c.env);
    if (c.message.empty()) {
      EXPECT_EQ(run.status, 0) << c.args << ": " << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 1) << c.args << ": " << run.err;
    EXPECT_EQ(run.err.rfind("embers-prepare: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    std::vector<unsigned char> left = ReadBytes(dir / "out.bmp");
    EXPECT_EQ(std::string(left.begin(), left.end()), "kept") << c.args;
  }
}

TEST_F(PrepareTool, UsageErrorsExitTwoWithOneLineAndAHint) {
  Save(FilledDisc(), "in.png");
  const std::string in = Quoted("in.png"), out = " -o " + Quoted("out.bmp");
  struct Case {
    std::string args, message;
  } cases[] = {
      {"", "no input given"},
      {in, "no output given"},
      {in + out + " extra", "unexpected argument 'extra'"},
      {"--text hi " + in + out, "both --text and a picture given"},
      {in + out + " --bogus", "unknown option '--bogus'"},
      {in + " -o", "option '-o' needs a value"},
      {in + out + " --fit zoom", "invalid fit 'zoom'"},
      {in + out + " --threshold 256", "invalid threshold '256'"},
      {in + out + " --threshold -1", "invalid threshold '-1'"},
      {in + out + " --threshold 12x", "invalid threshold '12x'"},
      {in + out + " --max-points 0", "invalid maximum of points '0'"},
      {in + out + " --max-points 4681", "invalid maximum of points '4681'"},
      // Numbers are decimal: no hexadecimal, no exponent.
      {in + out + " --threshold 0x10", "invalid threshold '0x10'"},
      {in + out + " --max-points 1e3", "invalid maximum of points '1e3'"},
      {in + out + " --font f.ttf", "--font is only for --text"},
      {"--text ''" + out, "--text needs words"},
  };
  for (const Case& c : cases) {
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    const std::string hint = "\nTry 'embers-prepare --help' for more information.\n";
    EXPECT_EQ(run.err.rfind("embers-prepare: " + c.message, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - hint.size()) << run.err;
    EXPECT_TRUE(run.err.ends_with(hint)) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.bmp")) << c.args;
  }
}

TEST_F(PrepareTool, HelpAndVersion) {
  ToolRun help = RunTool("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err.rfind("Usage: embers-prepare INPUT -o OUTPUT.bmp", 0), 0u) << help.err;
  ToolRun version = RunTool("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, std::string("embers-prepare ") + EMBERS_VERSION + "\n");
}

}  // namespace

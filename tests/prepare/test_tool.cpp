// embers-prepare as a user runs it: image files in, a picture the effect's
// loader accepts out, and clear failures with the right exit status.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/limits.h"
#include "tests/support/hostile_pictures.h"
#include "tests/support/prepare_images.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Drives embers-prepare as a child process through a shell and judges it by its exit status, its
// report and the file it leaves behind. A typical test draws a picture with Save or passes --text,
// calls RunTool, then reads the result back through LoadedParticles or LoadedMarks, so that the
// tool's own account is checked against what the loader takes. The tests share no files: each gets
// a new fixture object with its own scratch folder. Within one test, though, successive runs often
// write the same output name, so an inspection of that file is about the latest run that replaced
// it.
const std::string kTool = ProgramPath("embers-prepare");

// Status 0 is success, 1 a failure with the input, font or output, and 2 bad usage, as the cases
// below expect.
struct ToolRun {
  int status;
  std::string err;  // standard error (and output, which is empty but for --help)
};

// Standard output goes with standard error, or to the file `out`.
ToolRun RunTool(const std::string& args, const std::string& env = "", const std::string& out = "") {
  // The order of the redirections matters. 2>&1 first ties standard error to the captured output,
  // and only then does > move standard output to the file; the other way round the report would
  // land in the file too. env goes in front of the command as a shell assignment, and args is
  // pasted in as it is, so callers must quote paths and words themselves.
  Command run = Shell(env + " '" + kTool + "' " + args + " 2>&1" + (out.empty() ? "" : " >'" + out + "'"));
  return {run.status, run.out};
}

// The particle count from the tool's last report line.
int ReportedParticles(const std::string& err) {
  // Searches for the last ": " because paths and earlier lines can hold others. In "x: 300
  // particles" at is 1 and end is 6, so three characters from position 3 are converted. When
  // either mark is absent the result is -1, which no successful load can equal by accident.
  std::size_t at = err.rfind(": ");
  std::size_t end = err.find(" particles", at);
  if (at == std::string::npos || end == std::string::npos) return -1;
  return std::stoi(err.substr(at + 2, end - at - 2));
}

class PrepareTool : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  // Single quotes keep the shell from splitting or expanding the path, which therefore must not
  // contain a single quote itself.
  std::string Quoted(const std::string& name) const {
    std::string quoted = "'";
    quoted += Path(name);
    quoted += '\'';
    return quoted;
  }

  // Saves image as name, in the format its extension names (PNG, JPEG,
  // GIF, WebP; BMP otherwise).
  void Save(const RgbaImage& image, const std::string& name) const {
    // An ASSERT inside these helpers returns only from the helper, which is also why they return
    // void. The test goes on after a failed save, and the missing picture then shows up as a
    // failed run of the tool.
    if (name.ends_with(".gif")) return SaveGif(image, name);
    if (name.ends_with(".webp")) return SaveWebp(image, name);
    // The surface borrows the pixels of image instead of copying them, so image must outlive it.
    // The const_cast only satisfies SDL's signature, as saving reads the pixels. A row is width *
    // 4 bytes, with no padding.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(image.rgba.data()), image.width, image.height, 32,
                                           image.width * 4, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    std::string path = Path(name);
    int result = name.ends_with(".png")   ? IMG_SavePNG(surface, path.c_str())
                 : name.ends_with(".jpg") ? IMG_SaveJPG(surface, path.c_str(), 95)
                                          : SDL_SaveBMP(surface, path.c_str());
    // Freed before the result is checked, because a failing ASSERT_EQ returns at once and would
    // leak the surface.
    SDL_FreeSurface(surface);
    ASSERT_EQ(result, 0) << name << ": " << SDL_GetError();
  }

  // Grey pictures only: the red channel indexes a grey palette.
  void SaveGif(const RgbaImage& image, const std::string& name) const {
    int error = 0;
    // The false tells giflib not to refuse a file that already exists, so saving twice under one
    // name overwrites it.
    GifFileType* gif = EGifOpenFileName(Path(name).c_str(), false, &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    // Entry i is the grey (i, i, i), so a pixel's level serves directly as its palette index and
    // no colour search is needed. giflib wants a power of two as the palette size, and 256 covers
    // every level.
    GifColorType greys[256];
    for (int i = 0; i < 256; ++i)
      greys[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)};
    ColorMapObject* map = GifMakeMapObject(256, greys);
    // EXPECT rather than ASSERT from here on, so that a failure still reaches the calls that free
    // the map and close the file. The palette is given once for the whole screen; the null map in
    // the image descriptor makes the image use it.
    EXPECT_EQ(EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map), GIF_OK);
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr), GIF_OK);
    // GIF data is handed over a line at a time, top to bottom, so one row buffer is enough and is
    // refilled for each y.
    std::vector<GifByteType> row(static_cast<std::size_t>(image.width));
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x)
        row[static_cast<std::size_t>(x)] = const_cast<RgbaImage&>(image).At(x, y)[0];
      EXPECT_EQ(EGifPutLine(gif, row.data(), image.width), GIF_OK);
    }
    GifFreeMapObject(map);
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  }

  void SaveWebp(const RgbaImage& image, const std::string& name) const {
    std::uint8_t* encoded = nullptr;
    // Lossless, so the levels drawn are the levels the tool decodes. libwebp reports failure as
    // size 0 and otherwise allocates the buffer itself, which must go back through WebPFree once
    // its bytes have been copied out.
    std::size_t size = WebPEncodeLosslessRGBA(image.rgba.data(), image.width, image.height, image.width * 4, &encoded);
    ASSERT_GT(size, 0u);
    WriteBytes(dir / name, std::vector<unsigned char>(encoded, encoded + size));
    WebPFree(encoded);
  }

  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the next command runs.
  void Write(const std::string& name, const std::string& text) const { std::ofstream(Path(name)) << text; }

  // Must stay declared ahead of dir, whose initialiser reads it: members are initialised in the
  // order of declaration.
  ScratchDir scratch;
  fs::path dir = scratch.path();
};

// A black disc of radius 180 on white. On a screen 320 columns wide its 360 pixels become about
// 180 columns by 150 rows, some 21,000 cells, far more than the 4680 particles allowed, so the
// tool has to choose which to keep.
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
    // The report must agree exactly with the loader's count, while the number itself only has a
    // floor of 4000, since JPEG's lossy edges may shift it a little.
    int reported = ReportedParticles(run.err);
    EXPECT_GE(reported, 4000) << name;
    EXPECT_EQ(LoadedParticles(Path("out.bmp").c_str()), reported) << name;
  }
}

// Every format --help names, from a 4:3 picture with its middle third dark:
// each fills the screen and holds as many particles as the limit allows.
TEST_F(PrepareTool, EveryFormatTheHelpNamesLoadsAndA4To3PictureFillsTheScreen) {
  RgbaImage stripe(640, 480);
  // The right edge is exclusive: 427 - 213 gives 214 columns, the width of the SVG rectangle
  // below. Halved to the screen that is 107 columns by 200 rows, or 21,400 cells, so the dark area
  // alone can use up the whole particle limit.
  stripe.Box(213, 0, 427, 480, 0);
  for (const char* name : {"p.png", "p.jpg", "p.gif", "p.bmp", "p.webp"}) Save(stripe, name);
  // Save has no writer for these four formats, so their bytes are built directly. The SVG
  // rectangle names no fill and is therefore black by the format's default.
  WriteBytes(dir / "p.tif", hostile::Tiff(640, 480));
  WriteBytes(dir / "p.qoi", hostile::Qoi(640, 480));
  WriteBytes(dir / "p.tga", hostile::Tga(640, 480));
  WriteBytes(dir / "p.svg", hostile::Svg(640, 480, "<rect x=\"213\" y=\"0\" width=\"214\" height=\"480\"/>"));
  const std::string help = RunTool("--help").err;
  struct Case {
    const char* file;
    const char* kind;
  } cases[] = {{"p.png", "PNG"},  {"p.jpg", "JPEG"}, {"p.gif", "GIF"}, {"p.bmp", "BMP"}, {"p.webp", "WebP"},
               {"p.tif", "TIFF"}, {"p.qoi", "QOI"},  {"p.svg", "SVG"}, {"p.tga", "TGA"}};
  for (const Case& c : cases) {
    EXPECT_NE(help.find(c.kind), std::string::npos) << c.kind << " is not named by --help";
    ToolRun run = RunTool(Quoted(c.file) + " -o " + Quoted("out.bmp"));
    ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
    // The report has to name the format it recognised together with the file, so a picture decoded
    // as some other format fails here even if it loads.
    EXPECT_NE(run.err.find(std::string(c.kind) + " '" + Path(c.file) + "'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("into 320x200 at column 0, row 0"), std::string::npos) << c.file << ": " << run.err;
    EXPECT_EQ(LoadedParticles(Path("out.bmp").c_str()), kMaxParticles) << c.file;
  }
}

// Inclusive bounds that start out inside out: left and top lie past the last column and row, right
// and bottom before the first, so the first mark found replaces all four. With no mark at all the
// width right - left + 1 comes to -320, which no size check accepts.
struct Span {
  int left = 320, top = 200, right = -1, bottom = -1;
};

// marks must hold 320 * 200 entries, row after row, because every index is read without a size
// check.
Span SpanOf(const std::vector<unsigned char>& marks) {
  Span s;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (marks[static_cast<std::size_t>(y * 320 + x)]) {
        s.left = std::min(s.left, x), s.right = std::max(s.right, x);
        s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y);
      }
  return s;
}

// A circle stays round on the 4:3 screen: 6 columns for every 5 rows; and a
// filled one uses the budget, its outline kept.
TEST_F(PrepareTool, AFilledCircleSpansSixColumnsForFiveRowsWithTheBudgetUsed) {
  Save(FilledDisc(), "disc.png");
  ToolRun run = RunTool(Quoted("disc.png") + " -o " + Quoted("out.bmp"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("style fill (chosen: "), std::string::npos) << run.err;
  std::vector<unsigned char> marks = LoadedMarks(Path("out.bmp").c_str());
  ASSERT_FALSE(marks.empty());
  // Marks are 1 for a particle and 0 for none, so counting the ones gives the number of particles.
  int count = static_cast<int>(std::count(marks.begin(), marks.end(), 1));
  EXPECT_GE(count, 4000);
  Span s = SpanOf(marks);
  // The 1.0 makes both inclusive spans into widths and forces a floating division. A disc of 180
  // columns by 150 rows gives 1.2, and the 5% margin admits 1.14 to 1.26.
  double ratio = (s.right - s.left + 1.0) / (s.bottom - s.top + 1.0);
  EXPECT_NEAR(ratio, 1.2, 1.2 * 0.05) << s.left << ".." << s.right << " x " << s.top << ".." << s.bottom;
  // The outline: the leftmost and rightmost particle of every row are there.
  for (int y = s.top; y <= s.bottom; ++y) {
    int first = -1, last = -1;
    // The first mark in a row goes into first, and last follows every mark. What is then required
    // is that first was set, so a gap of even one empty row between top and bottom fails.
    for (int x = 0; x < 320; ++x)
      if (marks[static_cast<std::size_t>(y * 320 + x)]) (first < 0 ? first : last) = x, last = x;
    EXPECT_GE(first, 0) << "row " << y << " of the disc has no particle";
  }
}

// A photo's tones: a gradient from black at the left to white at the right
// is stippled, its points rising with the darkness.
TEST_F(PrepareTool, AGradientIsStippledWithDensityFollowingDarkness) {
  RgbaImage gradient(640, 480);
  // One-pixel columns whose level rises from 0 at x = 0 through 127 at x = 320 to exactly 255 at x
  // = 639; dividing by 640 would stop short of white.
  for (int x = 0; x < 640; ++x) gradient.Box(x, 0, x + 1, 480, static_cast<unsigned char>(x * 255 / 639));
  Save(gradient, "gradient.png");
  ToolRun run = RunTool(Quoted("gradient.png") + " -o " + Quoted("out.bmp"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("style stipple (chosen: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("as in a photo or a gradient"), std::string::npos) << run.err;
  std::vector<unsigned char> marks = LoadedMarks(Path("out.bmp").c_str());
  ASSERT_FALSE(marks.empty());
  int quarters[4] = {};
  // The remainder gives the column and the division its quarter: index 500 is column 180, which is
  // quarter 2. Each mark adds 0 or 1.
  for (std::size_t i = 0; i < marks.size(); ++i) quarters[i % 320 / 80] += marks[i];
  for (int q = 1; q < 4; ++q) EXPECT_LT(quarters[q], quarters[q - 1]) << "quarter " << q;
}

TEST_F(PrepareTool, LightShapesOnDarkOrTransparentGroundsAreTakenAndMixedOnesRefused) {
  RgbaImage night(640, 480, 0);
  night.Disc(320, 240, 150, 255);
  Save(night, "night.png");
  // The ground is made fully transparent and black, so a tool that ignored alpha would see a dark
  // border here and give the wrong reason for its choice.
  RgbaImage glass(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) glass.Set(x, y, 0, 0, 0, 0);
  glass.Disc(320, 240, 60, 255);
  Save(glass, "glass.png");
  RgbaImage mixed(640, 480);
  // Dark down to row 420 and white below, so about two thirds of the outermost pixels are dark:
  // 1478 of 2236. That is the undecided border the tool must refuse to guess about.
  mixed.Box(0, 0, 640, 420, 0);
  mixed.Disc(320, 150, 80, 255);
  Save(mixed, "mixed.png");
  struct Case {
    std::string args;
    int status;
    // Where this ends in a newline, it also shows that no reason follows: with --invert,
    // --no-invert or --threshold given, nothing was chosen automatically.
    std::string said;
  } cases[] = {
      {"night.png", 0, "light pixels, taken because the border is 100% dark (--no-invert keeps the dark ones)"},
      {"glass.png", 0, "light pixels, taken because the background is transparent and the shape light"},
      {"mixed.png", 1, "cannot tell the shape from the background: the border is "},
      {"mixed.png", 1, "% dark; give --invert to take the light pixels or --no-invert to keep the dark ones"},
      {"mixed.png --no-invert", 0, "dark pixels\n"},
      {"mixed.png --invert", 0, "light pixels\n"},
      {"night.png --threshold 100", 0, "dark pixels\n"},
  };
  for (const Case& c : cases) {
    // Splits at the first space, so only the file name is turned into a quoted path: "mixed.png
    // --invert" becomes "mixed.png" and " --invert". Without a space find returns npos, and the
    // min brings it down to the length, where substr yields an empty string instead of throwing.
    ToolRun run = RunTool(Quoted(c.args.substr(0, c.args.find(' '))) +
                          c.args.substr(std::min(c.args.size(), c.args.find(' '))) + " -o " + Quoted("out.bmp"));
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.args << ": " << run.err;
  }
  // Run again because the last case above left the dark ground of night.png in out.bmp. The disc
  // is 300 pixels across: halved that is 150 columns, and at 200 rows for 480 pixels it is 125
  // rows.
  ASSERT_EQ(RunTool(Quoted("night.png") + " -o " + Quoted("out.bmp")).status, 0);
  Span s = SpanOf(LoadedMarks(Path("out.bmp").c_str()));  // the disc, not its ground
  EXPECT_NEAR(s.right - s.left + 1, 150, 3);
  EXPECT_NEAR(s.bottom - s.top + 1, 125, 3);
}

// Long text is broken into lines that fill the screen, each tall enough to
// read; "\n" typed as two characters breaks a line too. A word too long
// to read on one line is broken wherever a line is full; one that can be
// read whole stays whole.
TEST_F(PrepareTool, TextIsWrappedAndSizedToFillTheScreen) {
  struct Case {
    std::string words;
    int lines;
    // Compared with every band, so it is the shortest line that must reach it.
    int tallest;    // at least, in rows
    int particles;  // at least
  } cases[] = {
      // 43 characters; capitals, whose lines of ink are the lines of text
      // (a line of small letters without ascenders has the dot of a j apart).
      {"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG", 3, 15, 2000},
      {"one\\ntwo", 2, 40, 2000},
      {"EMBERS", 1, 40, 2000},
      {"INTERNATIONALIZATION", 1, 12, 1500},
      {"SUPERCALIFRAGILISTICEXPIALIDOCIOUS", 2, 15, 2000},
      {std::string(300, 'W'), 10, 8, 4000},
      {"SEE " + std::string(200, 'H') + " HERE", 8, 8, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    ToolRun run = RunTool("--text '" + c.words + "' -o " + Quoted("text.bmp"));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::pair<int, int>> bands = MarkedBands(LoadedMarks(Path("text.bmp").c_str()));
    // Words that fit one line must give exactly one band of marked rows. For the others the count
    // is a floor, so a font that wraps the text into more lines passes as well.
    if (c.lines == 1) EXPECT_EQ(bands.size(), 1u);
    else EXPECT_GE(static_cast<int>(bands.size()), c.lines) << run.err;
    for (auto [top, height] : bands) EXPECT_GE(height, c.tallest) << "the line at row " << top << ": " << run.err;
    EXPECT_GE(LoadedParticles(Path("text.bmp").c_str()), c.particles) << run.err;
  }
}

TEST_F(PrepareTool, CharactersTheFontLacksComeFromAnotherOrAreNamed) {
  ToolRun found = RunTool("--text '日本語' -o " + Quoted("text.bmp"));
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.err.find("characters the font lacks drawn from "), std::string::npos) << found.err;
  EXPECT_GT(LoadedParticles(Path("text.bmp").c_str()), 500);
  // U+0378 is no character at all, so no font has it.
  ToolRun missing = RunTool("--text 'x\u0378' -o " + Quoted("none.bmp"));
  EXPECT_EQ(missing.status, 1) << missing.err;
  EXPECT_NE(missing.err.find("no font has \u0378 (U+0378); give --allow-missing"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(dir / "none.bmp"));
  ToolRun allowed = RunTool("--text 'x\u0378' --allow-missing -o " + Quoted("boxed.bmp"));
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_NE(allowed.err.find("warning: no font has \u0378 (U+0378): drawn as the font's box"), std::string::npos)
      << allowed.err;
}

TEST_F(PrepareTool, MaxPointsThinsTheOutlineToTheLimit) {
  Save(FilledDisc(), "disc.png");
  ToolRun run = RunTool(Quoted("disc.png") + " -o " + Quoted("out.bmp") + " --max-points 300 --fit cover");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("thinned the outline evenly to 300"), std::string::npos) << run.err;
  // Exactly 300, not merely at most: when the outline alone exceeds the limit, thinning it has to
  // use the whole allowance.
  EXPECT_EQ(ReportedParticles(run.err), 300);
  EXPECT_EQ(LoadedParticles(Path("out.bmp").c_str()), 300);
}

TEST_F(PrepareTool, TextGivesAPictureWithinTheLimit) {
  // The newline here is a real one, inside the shell's quotes, unlike the typed backslash and n in
  // the test above.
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
  RgbaImage image(320, 240, 0);  // 320 x 200 on the screen's tall pixels
  // 20 columns by 24 rows of light pixels. The width maps one to one, and 240 rows onto 200 turn
  // 24 into 20, so 20 * 20 gives the 400 particles expected.
  image.Box(100, 60, 120, 84, 255);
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
  // A temporary file left beside the output would show up in this list. It is sorted because a
  // directory iterator gives no particular order.
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"disc.png", "out.bmp"}));
}

TEST_F(PrepareTool, WritesToStandardOutputForADash) {
  Save(FilledDisc(), "disc.png");
  // With the picture on standard output, the report must go to standard error alone; a single line
  // of it mixed in would spoil the BMP.
  ToolRun run = RunTool(Quoted("disc.png") + " -o -", "", Path("piped.bmp"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("wrote standard output: "), std::string::npos) << run.err;
  EXPECT_EQ(LoadedParticles(Path("piped.bmp").c_str()), ReportedParticles(run.err));
}

TEST_F(PrepareTool, FailuresExitOneNamingTheFileAndTheCause) {
  Save(RgbaImage(64, 64), "white.png");
  Write("not-an-image.png", "hello");
  Write("not-a-font.ttf", "hello");
  // A valid fontconfig file that lists no font folders, used through FONTCONFIG_FILE to play a
  // system without fonts.
  Write("empty.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  Save(FilledDisc(), "disc.png");
  fs::create_directories(dir / "folder");
  // An empty message marks the one case that must succeed. The blank text appears twice because
  // the path of the font found stands between the two parts that can be checked. /dev/full opens
  // normally and fails on writing, which reaches the error path after the open.
  struct Case {
    std::string args, env, message;
  } cases[] = {
      {Quoted("missing.png") + " -o " + Quoted("out.bmp"), "",
       "cannot read '" + Path("missing.png") + "': No such file or directory"},
      {Quoted("not-an-image.png") + " -o " + Quoted("out.bmp"), "",
       "cannot read '" + Path("not-an-image.png") + "': not an image"},
      {Quoted("folder") + " -o " + Quoted("out.bmp"), "", "cannot read '" + Path("folder") + "': Is a directory"},
      {Quoted("white.png") + " -o " + Quoted("out.bmp"), "", "cannot read '" + Path("white.png") + "': no dark pixel"},
      {Quoted("disc.png") + " --invert --threshold 0 -o " + Quoted("out.bmp"), "", ""},  // every pixel: fine
      {"--text ' ' -o " + Quoted("out.bmp"), "", "text ' ' in "},
      {"--text ' ' -o " + Quoted("out.bmp"), "", "ttf: no dark pixel below threshold"},
      {"--text hi --font " + Quoted("missing.ttf") + " -o " + Quoted("out.bmp"), "",
       "cannot read '" + Path("missing.ttf") + "': No such file or directory"},
      {"--text hi --font " + Quoted("not-a-font.ttf") + " -o " + Quoted("out.bmp"), "",
       "cannot read '" + Path("not-a-font.ttf") + "': not a font"},
      {"--text hi -o " + Quoted("out.bmp"), "FONTCONFIG_FILE=" + Quoted("empty.conf"),
       "no bold sans-serif font found through fontconfig; install fonts-dejavu-core or give --font FILE"},
      {Quoted("disc.png") + " -o " + Quoted("no/such/dir/out.bmp"), "",
       "cannot write '" + Path("no/such/dir/out.bmp") + "': No such file or directory"},
      {Quoted("disc.png") + " -o " + Quoted("folder"), "", "cannot write '" + Path("folder") + "'"},
      {Quoted("disc.png") + " -o /dev/full", "", "cannot write '/dev/full': No space left on device"},
  };
  for (const Case& c : cases) {
    // Written afresh for each case, as the successful one replaces it. Any failure must leave
    // these bytes alone, even when out.bmp was the target.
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
      {in + out + " --style zoom", "invalid style 'zoom' (auto, outline, fill or stipple)"},
      {in + out + " --invert --no-invert", "both --invert and --no-invert given"},
      {in + out + " --allow-missing", "--allow-missing is only for --text"},
      {"--text hi --rare-formats" + out, "--rare-formats is only for a picture"},
      // A BMP under another format's name would mislead whoever opens it.
      {in + " -o " + Quoted("a.txt"), "the name '" + Path("a.txt") + "' is not a .bmp"},
      {in + " -o " + Quoted("photo.png"), "the name '" + Path("photo.png") + "' is not a .bmp"},
      {"--text hi -o " + Quoted("out.bmp.gif"), "the name '" + Path("out.bmp.gif") + "' is not a .bmp"},
  };
  for (const Case& c : cases) {
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    const std::string hint = "\nTry 'embers-prepare --help' for more information.\n";
    EXPECT_EQ(run.err.rfind("embers-prepare: " + c.message, 0), 0u) << run.err;
    // The hint begins with the newline that ends the message, so the first newline of the whole
    // text must sit exactly where the hint starts. That proves the message is a single line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - hint.size()) << run.err;
    EXPECT_TRUE(run.err.ends_with(hint)) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.bmp")) << c.args;
  }
  for (const char* name : {"a.txt", "photo.png", "out.bmp.gif"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
}

TEST_F(PrepareTool, TheOutputIsNamedBmpOrNothingUnlessForced) {
  Save(FilledDisc(), "in.png");
  fs::create_directories(dir / "v1.d");
  // The extension is compared without regard to case, and a name without one passes. The dot in
  // v1.d belongs to the folder and the one in .hidden starts the name, so neither counts as an
  // extension.
  for (const char* name : {"out.bmp", "OUT.BMP", "out.Bmp", "plain", "v1.d/picture", ".hidden"}) {
    ToolRun run = RunTool(Quoted("in.png") + " -o " + Quoted(name));
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_GT(LoadedParticles(Path(name).c_str()), 0) << name;
  }
  // Only the name check is waived: the content is still a BMP, which is why the loader accepts it.
  for (const char* name : {"forced.txt", "forced.png"}) {
    ToolRun run = RunTool(Quoted("in.png") + " --force-name -o " + Quoted(name));
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_GT(LoadedParticles(Path(name).c_str()), 0) << name;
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

// Runs that follow each other in one window, on a private Xvfb server:
// pictures dropped on it (by the XDND protocol, as a file manager drops
// them), Space holding a run, R and N, --seed against embers-render,
// --loop, the pointer that hides when it rests, and pictures that can be
// read only once (a FIFO, a pipe), which play again and never hold the
// window, nor does the conversion that tells a refused picture's user
// whether --any-picture would play it.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include "core/backend.h"
#include "core/limits.h"
#include "player/picture_folder.h"
#include "tests/support/held_decoder.h"
#include "tests/support/large_png.h"
#include "tests/support/player_window.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point then) { return std::chrono::duration<double>(Clock::now() - then).count(); }

// Frames of a run due within the time, with room for a busy machine.
long FramesWithin(double elapsed) { return static_cast<long>(elapsed * 70.086) + 5; }

// Two black discs on white, 400 x 250 in RGB: a picture that is no BMP.
void WriteDiscsPng(const std::string& path) {
  constexpr int kWidth = 400, kHeight = 250;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(kWidth * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      auto inside = [&](int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r; };
      png_byte v = inside(110, 125, 60) || inside(290, 125, 40) ? 0 : 255;
      row[static_cast<std::size_t>(x) * 3] = row[static_cast<std::size_t>(x) * 3 + 1] =
          row[static_cast<std::size_t>(x) * 3 + 2] = v;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

class PlayerRuns : public PlayerWindow {
 protected:
  bool TitleStarts(Window window, const std::string& prefix) { return server->Title(window).rfind(prefix, 0) == 0; }

  bool WaitForTitle(Window window, const std::string& prefix) {
    return PollUntil([&] { return TitleStarts(window, prefix); }, seconds(10));
  }

  std::string Said(milliseconds limit = milliseconds(200)) { return ReadAll(errPipe[0], limit); }
};

TEST_F(PlayerRuns, ADroppedPngPlaysFromTheStartAsEmbersPrepareMakesIt) {
  START_SERVER();
  Window window = Play({"--seed", "77"});
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
  std::string png = dir.File("discs.png");
  WriteDiscsPng(png);
  std::string prepared = dir.File("discs.bmp");
  RunResult prepare = RunProgram(ProgramPath("embers-prepare"), {png, "-o", prepared}, dir / "prepare.err");
  ASSERT_EQ(prepare.status, 0) << prepare.err;

  auto dropped = Clock::now();
  ASSERT_TRUE(server->DropFile(window, png, seconds(10))) << "the window did not take the drop";
  ASSERT_TRUE(WaitForTitle(window, "embers - discs.png - seed 77")) << server->Title(window);
  std::this_thread::sleep_for(milliseconds(300));
  XvfbServer::Shot shot = server->Capture(window);
  double since = SecondsSince(dropped);
  EndWithEscape(window);

  FrameMatcher matcher({&shot});
  matcher.Replay(prepared, 77);
  ASSERT_TRUE(matcher.AllFound()) << "the window shows no frame of the converted picture's run";
  EXPECT_LE(matcher.firstMatch[0], FramesWithin(since)) << "not played from the start";
}

// A file that is no picture: the program's message in the window, drawn
// as the text console shows it (light grey on black, the first line of 80
// columns across the 4:3 area), the cause on standard error, and the
// window stays for a key or another drop.
TEST_F(PlayerRuns, ADroppedTextFileShowsTheMessageInTheWindowUntilAKeyOrADrop) {
  START_SERVER();
  for (bool thenDrop : {true, false}) {
    SCOPED_TRACE(thenDrop ? "then a picture dropped" : "then a key");
    Window window = Play({"--seed", "5"});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
    std::string notes = dir.File("notes.txt");
    WriteWhole(notes, "not a picture, just some words\n");
    ASSERT_TRUE(server->DropFile(window, notes, seconds(10)));
    ASSERT_TRUE(WaitForTitle(window, "embers - notes.txt - seed 5")) << server->Title(window);

    auto console = [&](const XvfbServer::Shot& shot) {
      bool grey = false;
      int right = -1;
      for (int y = 0; y < shot.h; ++y) {
        for (int x = 0; x < shot.w; ++x) {
          std::uint32_t rgb = shot.At(x, y);
          if (rgb == 0) continue;
          if (y >= 720 / 25 || (rgb >> 16) != (rgb & 0xFF) || ((rgb >> 8) & 0xFF) != (rgb & 0xFF)) return false;
          grey = grey || rgb == 0xAAAAAA;
          right = std::max(right, x);
        }
      }
      // The message is 62 characters: its last letter is in column 62 of 80.
      return grey && right >= 61 * 960 / 80 && right < 62 * 960 / 80;
    };
    XvfbServer::Shot shot;
    EXPECT_TRUE(PollUntil([&] { return console(shot = server->Capture(window)); }, seconds(5)))
        << "the window does not show the message as the console would";
    EXPECT_NE(Said().find("embers: cannot read '" + notes + "': "), std::string::npos);
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_TRUE(child.Running()) << "the window did not stay";

    if (thenDrop) {
      ASSERT_TRUE(server->DropFile(window, picture, seconds(10)));
      ASSERT_TRUE(WaitForTitle(window, "embers - blocks.bmp - seed 5")) << server->Title(window);
      EXPECT_TRUE(PollUntil([&] { return !console(shot = server->Capture(window)) && AnyLit(shot); }, seconds(5)))
          << "the dropped picture does not play";
      EndWithEscape(window);
    } else {
      server->Press(window, XK_x);
      ASSERT_TRUE(child.WaitFor(seconds(5)));
      EXPECT_EQ(child.ExitCode(), 1) << "the picture was rejected";
    }
    CloseErr();
  }
}

// Space holds the run: the frame stays for a second, and the run goes on
// from the frame after it, none skipped for the time held.
TEST_F(PlayerRuns, SpaceHoldsTheFrameAndTheRunResumesWhereItStopped) {
  START_SERVER();
  Window window = Play({"--seed", "12"});
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
  std::this_thread::sleep_for(milliseconds(1500));
  server->Press(window, XK_space);
  ASSERT_TRUE(WaitForTitle(window, "embers - blocks.bmp - seed 12 - paused")) << server->Title(window);
  std::this_thread::sleep_for(milliseconds(100));
  XvfbServer::Shot held = server->Capture(window);
  std::this_thread::sleep_for(milliseconds(1000));
  XvfbServer::Shot still = server->Capture(window);
  EXPECT_TRUE(held.rgb == still.rgb) << "the frame changed while held";
  server->Press(window, XK_space);
  auto resumed = Clock::now();
  std::this_thread::sleep_for(milliseconds(400));
  XvfbServer::Shot after = server->Capture(window);
  double since = SecondsSince(resumed);
  EXPECT_EQ(server->Title(window), "embers - blocks.bmp - seed 12");
  EndWithEscape(window);

  FrameMatcher matcher({&held, &after});
  matcher.Replay(picture, 12);
  ASSERT_TRUE(matcher.AllFound()) << "the window shows no frame of the run";
  EXPECT_GT(matcher.firstMatch[1], matcher.firstMatch[0]) << "the run did not go on";
  EXPECT_LE(matcher.firstMatch[1], matcher.firstMatch[0] + FramesWithin(since)) << "frames were skipped on resuming";
}

// The first frames of the run on a picture with a seed; the run stops
// after them.
std::vector<std::vector<unsigned char>> FirstFrames(const std::string& picture, std::uint32_t seed, std::size_t count) {
  struct Kept {
    std::vector<std::vector<unsigned char>> frames;
    std::size_t count;
  } kept{{}, count};
  FrameSink sink;
  sink.context = &kept;
  sink.frame = [](void* context, const unsigned char* pixels, const DacPalette&) {
    auto* k = static_cast<Kept*>(context);
    k->frames.emplace_back(pixels, pixels + kScreenSize);
    if (k->frames.size() == k->count) StopRun();
  };
  UseHeadlessDisplay(sink);
  RunEmbers(picture.c_str(), seed);
  UseHeadlessDisplay(FrameSink{});
  return kept.frames;
}

// Whether the window comes to show one of the first 100 frames of the run
// on the picture with the seed, within 10 seconds: the run from its start.
bool ComesToShowAnEarlyFrame(XvfbServer& server, Window window, const std::string& picture, long seed) {
  std::vector<std::vector<unsigned char>> early = FirstFrames(picture, static_cast<std::uint32_t>(seed), 100);
  return PollUntil(
      [&] {
        XvfbServer::Shot shot = server.Capture(window);
        return std::any_of(early.begin(), early.end(),
                           [&](const auto& f) { return FrameMatcher::Shows(shot, f.data()); });
      },
      seconds(10));
}

// N plays the picture again with the same seed, R with a new one that the
// title names; each from the start: after the press the window shows one
// of the first 100 frames of the run, while the old run was past frame 170.
TEST_F(PlayerRuns, NAndRPlayAgainFromTheStartWithTheSameSeedOrANewOne) {
  START_SERVER();
  Window window = Play({"--seed", "500"});
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
  for (KeySym key : {XK_n, XK_r}) {
    SCOPED_TRACE(key == XK_n ? "N" : "R");
    std::this_thread::sleep_for(milliseconds(2500));
    server->Press(window, key);
    if (key == XK_r) {
      EXPECT_TRUE(PollUntil([&] { return TitleSeed(window) != 500; }, seconds(5)));
    }
    long seed = TitleSeed(window);
    EXPECT_EQ(seed == 500, key == XK_n) << server->Title(window);
    EXPECT_TRUE(ComesToShowAnEarlyFrame(*server, window, picture, seed))
        << "not played again from the start with seed " << seed;
  }
  EndWithEscape(window);
}

// N and R a second into a run on a picture of the most particles the
// effect takes: the old run ends at its next frame rather than computing
// the thousands left, so R's title names the new seed at once, and the
// window shows one of the new run's first 30 frames (the old run is past
// frame 70). The times from the press are printed (a few milliseconds);
// the bound is far above them, for a busy machine. N's frames are known
// before the press, so its time is the player's alone.
TEST_F(PlayerRuns, NAndRRestartAtOnceWithoutComputingTheRestOfTheRun) {
  START_SERVER();
  picture = dir.Write("full.bmp", RandomPointsBmp(kMaxParticles, 3).Bytes());
  Window window = StartPlayer({picture, "--seed", "700"}, "embers - full.bmp - seed 700");
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
  for (KeySym key : {XK_n, XK_r}) {
    SCOPED_TRACE(key == XK_n ? "N" : "R");
    long oldSeed = TitleSeed(window);
    std::vector<std::vector<unsigned char>> early = FirstFrames(picture, static_cast<std::uint32_t>(oldSeed), 30);
    std::this_thread::sleep_for(milliseconds(1000));
    server->Press(window, key);
    auto pressed = Clock::now();
    if (key == XK_r) {
      ASSERT_TRUE(PollUntil([&] { return TitleSeed(window) != oldSeed; }, seconds(10)));
      double restart = SecondsSince(pressed);
      std::printf("R: %.1f ms from the press to the new run's title\n", restart * 1000);
      EXPECT_LT(restart, 1.0);
      early = FirstFrames(picture, static_cast<std::uint32_t>(TitleSeed(window)), 30);
    }
    auto showsEarlyFrame = [&] {
      XvfbServer::Shot shot = server->Capture(window);
      return std::any_of(early.begin(), early.end(),
                         [&](const auto& f) { return FrameMatcher::Shows(shot, f.data()); });
    };
    EXPECT_TRUE(PollUntil(showsEarlyFrame, seconds(10))) << "the new run's first frames are not shown";
    double shown = SecondsSince(pressed);
    std::printf("%s: %.1f ms from the press to one of the new run's first frames on screen\n", key == XK_n ? "N" : "R",
                shown * 1000);
    if (key == XK_n) {
      EXPECT_LT(shown, 1.0);
    }
  }
  EndWithEscape(window);
}

// The seed in the title makes the same run with embers-render --seed: the
// window's frames are frames of that recording.
TEST_F(PlayerRuns, SeedGivesTheFramesThatEmbersRenderRecordsWithIt) {
  START_SERVER();
  Window window = Play({"--seed", "4242"});
  ASSERT_NE(window, 0u);
  EXPECT_EQ(TitleSeed(window), 4242);
  XvfbServer::Shot first = FirstDrawnShot(window);
  std::this_thread::sleep_for(milliseconds(1500));
  XvfbServer::Shot later = server->Capture(window);
  EndWithEscape(window);

  FrameMatcher matcher({&first, &later});
  std::string command = "'" + ProgramPath("embers-render") + "' '" + picture + "' --seed 4242 --format raw -q -o -";
  std::FILE* recording = popen(command.c_str(), "r");
  ASSERT_NE(recording, nullptr);
  std::vector<unsigned char> frame(kScreenSize);
  while (std::fread(frame.data(), 1, frame.size(), recording) == frame.size()) matcher.Take(frame.data());
  EXPECT_EQ(pclose(recording), 0);
  EXPECT_EQ(matcher.frame, 3150);
  EXPECT_TRUE(matcher.AllFound()) << "the window's frames are not the recording's";
  EXPECT_LT(matcher.firstMatch[0], matcher.firstMatch[1]);
}

// A screensaver: after the first run (47 s) it plays on with a new seed,
// until a key.
TEST_F(PlayerRuns, LoopIsStillPlayingAfterTheFirstRunUntilAKey) {
  START_SERVER(640, 480);  // a small window: less to draw
  Window window = Play({"--loop", "--seed", "9"});
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
  std::this_thread::sleep_until(beforeWindow + seconds(50));
  ASSERT_TRUE(child.Running()) << "the loop ended";
  EXPECT_NE(TitleSeed(window), 9) << "no new seed for the next run";
  XvfbServer::Shot one = server->Capture(window);
  std::this_thread::sleep_for(milliseconds(300));
  XvfbServer::Shot two = server->Capture(window);
  EXPECT_TRUE(AnyLit(two));
  EXPECT_FALSE(one.rgb == two.rgb) << "not playing";
  server->Press(window, XK_Shift_L);  // a modifier alone is no key
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_TRUE(child.Running());
  server->Press(window, XK_x);
  ASSERT_TRUE(child.WaitFor(seconds(5)));
  EXPECT_EQ(child.ExitCode(), 0);
}

// A folder of a BMP, a PNG and a text file, with --loop: one run plays one
// of the pictures, the next run the other (the title names each), and the
// text file is named once. The seed is one whose order puts the text file
// before the second picture, so that both runs show whether it is named.
TEST_F(PlayerRuns, AFolderPlaysEachPictureInTurnAndNamesWhatItCannotUseOnce) {
  START_SERVER(640, 480);
  std::filesystem::create_directory(dir / "pictures");
  dir.Write("pictures/blocks.bmp", BlocksPicture().Bytes());
  WriteDiscsPng(dir.File("pictures/discs.png"));
  WriteWhole(dir / "pictures/notes.txt", "not a picture\n");
  std::uint32_t seed = 0;
  while (ShuffledRound({"blocks.bmp", "discs.png", "notes.txt"}, seed, 0).back() == "notes.txt") ++seed;

  Window window =
      StartPlayer({"--loop", "--seed", std::to_string(seed), "--pictures", dir.File("pictures")}, "embers - ");
  ASSERT_NE(window, 0u);
  std::string first = server->Title(window);
  bool blocksFirst = first.rfind("embers - blocks.bmp - ", 0) == 0;
  ASSERT_TRUE(blocksFirst || first.rfind("embers - discs.png - ", 0) == 0) << first;
  const std::string second = blocksFirst ? "embers - discs.png - " : "embers - blocks.bmp - ";
  EXPECT_TRUE(PollUntil([&] { return TitleStarts(window, second); }, seconds(60))) << server->Title(window);
  ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
  server->Press(window, XK_x);
  ASSERT_TRUE(child.WaitFor(seconds(5)));
  EXPECT_EQ(child.ExitCode(), 0);
  std::string said = Said();
  const std::string skipped = "embers: skipped '" + dir.File("pictures/notes.txt") + "': ";
  EXPECT_EQ(said.rfind(skipped, 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// The pointer hides after resting two seconds over the window, shows when
// it moves, and stays hidden in fullscreen.
TEST_F(PlayerRuns, ThePointerHidesWhenItRestsAndInFullscreen) {
  START_SERVER();
  Window window = Play({"--seed", "3"});
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
  server->MovePointer(window, 480, 360);
  EXPECT_TRUE(PollUntil([&] { return server->PointerShown(); }, seconds(1))) << "hidden at once";
  std::this_thread::sleep_for(milliseconds(1200));
  EXPECT_TRUE(server->PointerShown()) << "hidden too soon";
  EXPECT_TRUE(PollUntil([&] { return !server->PointerShown(); }, seconds(2))) << "still shown after resting";
  server->MovePointer(window, 490, 370);
  EXPECT_TRUE(PollUntil([&] { return server->PointerShown(); }, seconds(1))) << "not shown again on moving";
  server->Press(window, XK_F11);
  EXPECT_TRUE(PollUntil([&] { return !server->PointerShown(); }, seconds(1))) << "shown in fullscreen";
  server->MovePointer(window, 500, 380);
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(server->PointerShown()) << "shown in fullscreen after moving";
  EndWithEscape(window);
}

// Writes bytes into the FIFO once a reader opens it.
std::thread FifoWriter(const std::string& fifo, const std::vector<unsigned char>& bytes) {
  return std::thread([fifo, bytes] {
    int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      ADD_FAILURE() << "cannot write the FIFO";
    if (fd >= 0) close(fd);
  });
}

// A picture that can be read only once, from a FIFO or from a pipe on
// standard input, is read whole at the start: R plays the same picture
// again with the new seed.
TEST_F(PlayerRuns, APictureFromAFifoOrAPipePlaysAgainOnR) {
  START_SERVER();
  const std::vector<unsigned char> bytes = BlocksPicture().Bytes();
  picture = dir.Write("blocks.bmp", bytes);
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a pipe on standard input");
    std::string name = fifo ? dir.File("blocks.fifo") : "/dev/stdin";
    std::thread writer;
    int input[2] = {-1, -1};
    if (fifo) {
      ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
      writer = FifoWriter(name, bytes);
    } else {
      ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
      playerStdin = input[0];
      writer = std::thread([&] {
        if (write(input[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE();
        close(input[1]);
      });
    }
    Window window = StartPlayer({name, "--seed", "11"}, fifo ? "embers - blocks.fifo - seed 11" : "embers - stdin");
    writer.join();
    if (input[0] >= 0) close(input[0]);
    playerStdin = -2;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
    server->Press(window, XK_r);
    ASSERT_TRUE(PollUntil([&] { return TitleSeed(window) != 11; }, seconds(10))) << server->Title(window);
    long seed = TitleSeed(window);
    EXPECT_TRUE(ComesToShowAnEarlyFrame(*server, window, picture, seed))
        << "the picture is not played again with seed " << seed;
    EndWithEscape(window);
    EXPECT_EQ(Said().find("embers:"), std::string::npos);
    CloseErr();
  }
}

// A picture dropped on the window is read beside it: while a FIFO that no
// one writes holds the read, the window ends at once on Esc, its close or
// SIGTERM (status 0, nothing said of the display); once the FIFO is
// written, its picture plays, and R plays it again. The time from Esc to
// the end is printed.
TEST_F(PlayerRuns, TheWindowAnswersWhileADroppedPictureIsRead) {
  START_SERVER();
  enum class Then { kEscape, kClose, kSigterm, kWritten };
  const std::vector<unsigned char> bytes = BlocksPicture().Bytes();
  for (Then then : {Then::kEscape, Then::kClose, Then::kSigterm, Then::kWritten}) {
    SCOPED_TRACE(static_cast<int>(then));
    Window window = Play({"--seed", "3"});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
    std::string fifo = dir.File("late.fifo");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(server->DropFile(window, fifo, seconds(10))) << "the window did not take the drop";
    std::this_thread::sleep_for(milliseconds(300));
    ASSERT_TRUE(child.Running()) << Said();
    auto asked = Clock::now();
    switch (then) {
      case Then::kEscape: server->Press(window, XK_Escape); break;
      case Then::kClose: server->Close(window); break;
      case Then::kSigterm: kill(child.pid, SIGTERM); break;
      case Then::kWritten: {
        std::thread writer = FifoWriter(fifo, bytes);
        ASSERT_TRUE(WaitForTitle(window, "embers - late.fifo - seed 3")) << server->Title(window);
        writer.join();
        server->Press(window, XK_r);
        EXPECT_TRUE(
            PollUntil([&] { return TitleStarts(window, "embers - late.fifo") && TitleSeed(window) != 3; }, seconds(10)))
            << server->Title(window);
        std::this_thread::sleep_for(milliseconds(300));
        EXPECT_TRUE(AnyLit(server->Capture(window))) << "the dropped FIFO's picture does not play again";
        asked = Clock::now();
        server->Press(window, XK_Escape);
        break;
      }
    }
    ASSERT_TRUE(child.WaitFor(seconds(5))) << "the window did not answer while the picture was read";
    if (then == Then::kEscape) std::printf("Esc during a read: %.1f ms to the end\n", SecondsSince(asked) * 1000);
    EXPECT_EQ(child.ExitCode(), 0);
    std::string said = Said();
    EXPECT_EQ(said.find("did not answer"), std::string::npos) << said;
    CloseErr();
  }
}

// A picture that turns out refused in the open window (here at R, the file
// having become a PNG) shows its message until a key; then it is converted
// beside the window only to tell whether --any-picture would play it.
// While that conversion is held, Esc or SIGTERM ends the player at once,
// status 0, nothing said of the display, and its decoder with it.
TEST_F(PlayerRuns, TheWindowAnswersWhileARefusedPictureIsCheckedForAnyPicture) {
  START_SERVER();
  const std::string huge = dir.File("huge.png");
  WriteLargePng(huge, 7000, 7000);
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Esc" : "SIGTERM");
    Window window = Play({"--seed", "3"});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
    std::filesystem::copy_file(huge, picture, std::filesystem::copy_options::overwrite_existing);
    server->Press(window, XK_r);
    ASSERT_TRUE(PollUntil([&] { return TitleSeed(window) != 3; }, seconds(10))) << server->Title(window);
    HeldDecoder decoder;  // x is the message's key, and no key of the player's before it
    ASSERT_TRUE(PollUntil(
        [&] {
          if (decoder.Hold(child.pid)) return true;
          server->Press(window, XK_x);
          return false;
        },
        seconds(60)))
        << "no conversion began";
    ASSERT_TRUE(PollUntil([&] { return decoder.Stopped(); }, seconds(5)));
    auto asked = Clock::now();
    if (escape) server->Press(window, XK_Escape);
    else kill(child.pid, SIGTERM);
    ASSERT_TRUE(child.WaitFor(seconds(5))) << "the window did not answer while the picture was converted";
    std::printf("%s while a refused picture converts: %.1f ms to the end\n", escape ? "Esc" : "SIGTERM",
                SecondsSince(asked) * 1000);
    EXPECT_EQ(child.ExitCode(), 0);
    std::string said = Said();
    EXPECT_NE(said.find("embers: cannot read '" + picture + "': a PNG image, not a BMP"), std::string::npos) << said;
    EXPECT_EQ(said.find("did not answer"), std::string::npos) << said;
    EXPECT_EQ(said.find("--any-picture"), std::string::npos) << said;
    EXPECT_TRUE(PollUntil([&] { return decoder.Gone(); }, seconds(5))) << "the decoder outlived the player";
    CloseErr();
  }
}

}  // namespace

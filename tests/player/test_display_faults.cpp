// The player when its display fails it: an X server that stops answering
// or goes away, too little memory for the graphics driver, a window too
// large to draw. Each ends in one line and status 2, or plays on; none
// crashes or hangs.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/player_window.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class DisplayFaults : public PlayerWindow {
 protected:
  std::string SaidAtEnd() { return ReadAll(errPipe[0], milliseconds(500)); }

  // Starts embers on the blocks picture, under prlimit --as=1000000000
  // when limited, and waits for its first frame.
  std::optional<Window> PlayDrawn(bool limited) {
    picture = dir.Write("blocks.bmp", BlocksPicture().Bytes());
    EXPECT_EQ(pipe(errPipe), 0);
    ChildOptions options;
    options.program = limited ? "/usr/bin/prlimit" : EmbersPath();
    options.args = {picture};
    if (limited) options.args = {"--as=1000000000", "--", EmbersPath(), picture};
    options.env = {server->Env()};
    options.stderrFd = errPipe[1];
    Start(child, options);
    close(errPipe[1]);
    std::optional<Window> window = server->WaitForWindow("embers - blocks.bmp", seconds(20));
    EXPECT_TRUE(window.has_value()) << "no window";
    if (window && !AnyLit(FirstDrawnShot(*window))) window.reset();
    return window;
  }

  // The names of the program's threads.
  std::vector<std::string> ThreadNames() {
    std::vector<std::string> names;
    std::string tasks = "/proc/" + std::to_string(child.pid) + "/task";
    DIR* dirStream = opendir(tasks.c_str());
    if (dirStream == nullptr) return names;
    while (dirent* entry = readdir(dirStream)) {
      if (entry->d_name[0] == '.') continue;
      std::string name;
      std::getline(std::ifstream(tasks + "/" + entry->d_name + "/comm"), name);
      names.push_back(name);
    }
    closedir(dirStream);
    return names;
  }
};

// SIGTERM with the X server stopped: the program cannot close its window,
// and still ends, within the two seconds it gives the display and a little.
TEST_F(DisplayFaults, AFrozenXServerStillLetsSigtermEndTheRun) {
  START_SERVER(640, 480);
  Window window = Play();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
  server->Freeze();
  std::this_thread::sleep_for(milliseconds(300));
  kill(child.pid, SIGTERM);
  bool ended = child.WaitFor(seconds(5));
  server->Thaw();
  ASSERT_TRUE(ended) << "SIGTERM was ignored while the display was frozen";
  EXPECT_EQ(child.ExitCode(), 2) << "status " << child.status;
  std::string said = SaidAtEnd();
  EXPECT_EQ(said.rfind("embers: the display " + server->display + " did not answer", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(DisplayFaults, ALostXServerEndsTheRunWithOneLineAndStatusTwo) {
  START_SERVER(640, 480);
  Window window = Play();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
  std::string display = server->display;
  server->KillNow();
  ASSERT_TRUE(child.WaitFor(seconds(5)));
  EXPECT_EQ(child.ExitCode(), 2) << "status " << child.status;
  EXPECT_EQ(SaidAtEnd(), "embers: lost the display " + display + ": the X server closed the connection\n");
}

// Another client destroys the window (any X client may): the requests the
// player then makes of it are refused, which Xlib would turn into its own
// message and status 1.
TEST_F(DisplayFaults, AWindowDestroyedByAnotherClientEndsTheRunWithOneLineAndStatusTwo) {
  START_SERVER(640, 480);
  Window window = Play();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(AnyLit(FirstDrawnShot(window)));
  XDestroyWindow(server->x, window);
  XSync(server->x, False);
  ASSERT_TRUE(child.WaitFor(seconds(5))) << "still running";
  EXPECT_EQ(child.ExitCode(), 2) << "status " << child.status;
  std::string said = SaidAtEnd();
  EXPECT_EQ(said.rfind("embers: the display refused a request", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// Under a 1 GB address-space limit Mesa's llvmpipe dies of SIGSEGV when
// it starts; the player never starts it in its own process (only in the
// probe's), so it plays, and no llvmpipe thread is ever its own.
TEST_F(DisplayFaults, UnderAMemoryLimitThePlayerPlaysWithoutTheGraphicsDriver) {
  START_SERVER(640, 480);
  for (bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "prlimit --as=1000000000" : "no limit");
    std::optional<Window> window = PlayDrawn(limited);
    ASSERT_TRUE(window.has_value());
    std::this_thread::sleep_for(milliseconds(500));
    for (const std::string& name : ThreadNames()) EXPECT_EQ(name.find("llvmpipe"), std::string::npos) << name;
    EndWithEscape(*window);
    CloseErr();
  }
}

// A window far larger than memory allows for its pixels: the processor's
// path cannot get a surface for it, and says so in one line.
TEST_F(DisplayFaults, AWindowThatCannotBeDrawnEndsTheRunWithOneLineAndStatusTwo) {
  START_SERVER(640, 480);
  std::optional<Window> window = PlayDrawn(true);
  ASSERT_TRUE(window.has_value());
  server->Resize(*window, 16000, 16000);  // 1 GB of pixels
  ASSERT_TRUE(child.WaitFor(seconds(10))) << "still running";
  EXPECT_EQ(child.ExitCode(), 2) << "status " << child.status;
  std::string said = SaidAtEnd();
  EXPECT_EQ(said.rfind("embers: cannot draw in the window: ", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace

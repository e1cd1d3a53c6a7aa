// embers as a hack of Debian's xscreensaver, the way a user sets it up: a
// ~/.xscreensaver (in a scratch HOME) naming the built player on a folder
// of pictures. xscreensaver starts it in its window on -activate and
// stops it on -deactivate (by SIGTERM), also while it converts a picture.
// xscreensaver runs no hacks as root, so under root the daemon runs as
// nobody, and the player and its decoder are copied where nobody can run
// them.
#include <gtest/gtest.h>
#include <pwd.h>

#include <fstream>

#include "player/picture_folder.h"
#include "tests/support/held_decoder.h"
#include "tests/support/large_png.h"
#include "tests/support/player_window.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// The program's whole path on PATH, or empty.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
  return "";
}

// The processes whose program is the given file.
std::vector<pid_t> ProcessesOf(const std::filesystem::path& program) {
  std::vector<pid_t> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
    if (!unreadable && exe == program) found.push_back(std::stoi(name));
  }
  return found;
}

// What each of the processes is doing (its state and where it sleeps), for
// a failure's message.
std::string StatesOf(const std::vector<pid_t>& pids) {
  std::string states;
  for (pid_t pid : pids) {
    std::string proc = "/proc/" + std::to_string(pid);
    std::string stat = ReadWhole(proc + "/stat");
    std::size_t name = stat.rfind(')');
    states += "\n\tpid " + std::to_string(pid) + ": state " +
              (name == std::string::npos || name + 2 >= stat.size() ? "?" : stat.substr(name + 2, 1)) +
              ", waiting in " + ReadWhole(proc + "/wchan");
  }
  return states;
}

// xscreensaver-gfx hands the SIGTERM of -deactivate on to its hack, and
// both must be scheduled for it: on a loaded machine, under the
// sanitizers, that has taken more than 5 s.
constexpr auto kHackEnds = std::chrono::seconds(30);

class Xscreensaver : public PlayerWindow {
 protected:
  Child daemon;
  fs::path hack;
  std::string logName;  // the daemon's log and the hack's standard error
  void TearDown() override {
    if (daemon.pid > 0 && !daemon.ended) {
      kill(daemon.pid, SIGTERM);
      daemon.WaitFor(seconds(5));
    }
    PlayerWindow::TearDown();
  }

  Command Ask(const std::string& command) {
    return Shell(server->Env() + " " + ShellQuote(OnPath("xscreensaver-command")) + " " + command);
  }

  std::string Said() { return "xscreensaver said:\n" + ReadWhole(logName); }

  // The folder of pictures that the hack plays, readable by anyone.
  fs::path Pictures() { return dir / "pictures"; }
  void MakePictures() {
    fs::create_directories(Pictures());
    fs::permissions(dir.path(), kReadable);
    fs::permissions(Pictures(), kReadable);
  }
  void AddPicture(const std::string& name) {
    fs::permissions(Pictures() / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }

  // Starts the daemon on the server (skipping the test where it cannot
  // run) with the player and its decoder as its one hack, given the
  // options, and waits until it answers.
  void StartSaver(const std::string& options) {
    const std::string xscreensaver = OnPath("xscreensaver");
    if (xscreensaver.empty() || OnPath("xscreensaver-command").empty())
      GTEST_SKIP() << "xscreensaver is not installed (Debian: xscreensaver)";
    const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    const std::string setpriv = OnPath("setpriv");
    if (geteuid() == 0 && (nobody == nullptr || setpriv.empty()))
      GTEST_SKIP() << "running as root, with no user nobody or no setpriv to run xscreensaver as another user";
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "home");
    hack = dir / "bin/embers";
    fs::copy_file(EmbersPath(), hack);
    fs::copy_file(ProgramPath("embers-decode"), dir / "bin/embers-decode");
    for (const fs::path& p : {dir / "bin", hack, dir / "bin/embers-decode"}) fs::permissions(p, kReadable);
    {
      std::ofstream settings(dir / "home/.xscreensaver");
      settings << "mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
                  "timeout: 0:30:00\ncycle: 0:00:00\n"
                  "programs: \"Embers\" '"
               << hack.string() << "' " << options << " \\n\n";
    }
    if (nobody != nullptr) {
      for (const fs::path& p : {dir / "home", dir / "home/.xscreensaver"})
        ASSERT_EQ(chown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    ChildOptions run;
    run.env = {server->Env()};
    logName = dir.File("xscreensaver.log");
    int log = open(logName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(log, 0);
    run.stderrFd = log;
    // env(1) puts HOME in place of the test's own, which an added entry would not.
    run.program = OnPath("env");
    run.args = {"HOME=" + dir.File("home")};
    if (nobody != nullptr) {
      run.args.insert(run.args.end(), {setpriv, "--reuid=" + std::to_string(nobody->pw_uid),
                                       "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
    }
    run.args.insert(run.args.end(), {xscreensaver, "-no-splash", "-verbose"});
    Start(daemon, run);
    close(log);
    ASSERT_TRUE(PollUntil([&] { return Ask("-version").status == 0; }, seconds(20)))
        << "xscreensaver did not start; " << Said();
    EXPECT_TRUE(ProcessesOf(hack).empty());
  }

  static constexpr fs::perms kReadable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec;
};

TEST_F(Xscreensaver, StartsTheHackOnActivateAndStopsItOnDeactivate) {
  START_SERVER(800, 600);
  MakePictures();
  dir.Write("pictures/blocks.bmp", BlocksPicture().Bytes());
  AddPicture("blocks.bmp");
  StartSaver("--pictures '" + Pictures().string() + "'");
  if (IsSkipped() || HasFatalFailure()) return;

  Command activate = Ask("-activate");
  ASSERT_EQ(activate.status, 0) << activate.err;
  EXPECT_TRUE(PollUntil([&] { return !ProcessesOf(hack).empty(); }, seconds(10)))
      << "the hack was not started; " << Said();
  EXPECT_TRUE(PollUntil([&] { return AnyLit(server->Capture(DefaultRootWindow(server->x))); }, seconds(10)))
      << "nothing drawn on the screen; " << Said();

  Command deactivate = Ask("-deactivate");
  ASSERT_EQ(deactivate.status, 0) << deactivate.err;
  EXPECT_TRUE(PollUntil([&] { return ProcessesOf(hack).empty(); }, kHackEnds))
      << "the hack still runs:" << StatesOf(ProcessesOf(hack)) << "\n" << Said();
}

// A folder of the blocks picture and a 7000 x 7000 PNG, the blocks first:
// once its run is over, the hack converts the PNG, and that conversion is
// held. -deactivate then ends the hack as it asks, by SIGTERM: at once,
// while the conversion is still held, not by the watchdog that ends a
// player whose display does not answer; its decoder ends with it.
TEST_F(Xscreensaver, DeactivateEndsTheHackWhileItConvertsItsNextPicture) {
  START_SERVER(800, 600);
  MakePictures();
  dir.Write("pictures/blocks.bmp", BlocksPicture().Bytes());
  WriteLargePng((Pictures() / "huge.png").string(), 7000, 7000);
  for (const char* name : {"blocks.bmp", "huge.png"}) AddPicture(name);
  std::uint32_t seed = 0;
  while (ShuffledRound({"blocks.bmp", "huge.png"}, seed, 0).front() != "blocks.bmp") ++seed;
  StartSaver("--seed " + std::to_string(seed) + " --pictures '" + Pictures().string() + "'");
  if (IsSkipped() || HasFatalFailure()) return;

  Command activate = Ask("-activate");
  ASSERT_EQ(activate.status, 0) << activate.err;
  std::vector<pid_t> hacks;
  ASSERT_TRUE(PollUntil([&] { return !(hacks = ProcessesOf(hack)).empty(); }, seconds(10)))
      << "the hack was not started; " << Said();
  HeldDecoder decoder;
  ASSERT_TRUE(PollUntil([&] { return decoder.Hold(hacks.front()); }, seconds(180)))
      << "no conversion began after the first run; " << Said();
  ASSERT_TRUE(PollUntil([&] { return decoder.Stopped(); }, seconds(5)));

  Command deactivate = Ask("-deactivate");
  ASSERT_EQ(deactivate.status, 0) << deactivate.err;
  EXPECT_TRUE(PollUntil([&] { return ProcessesOf(hack).empty(); }, kHackEnds))
      << "the hack still runs:" << StatesOf(ProcessesOf(hack)) << "\n" << Said();
  EXPECT_TRUE(PollUntil([&] { return decoder.Gone(); }, seconds(5))) << "the decoder outlived the hack";
  EXPECT_EQ(Said().find("did not answer"), std::string::npos) << Said();
}

}  // namespace

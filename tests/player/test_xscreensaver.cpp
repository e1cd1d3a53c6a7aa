// embers as a hack of Debian's xscreensaver, the way a user sets it up: a
// ~/.xscreensaver (in a scratch HOME) naming the built player on a folder
// of pictures. xscreensaver starts it in its window on -activate and
// stops it on -deactivate. xscreensaver runs no hacks as root, so under
// root the daemon runs as nobody, and the player is copied where nobody
// can run it.
#include <gtest/gtest.h>
#include <pwd.h>

#include <fstream>

#include "tests/support/player_window.h"

namespace {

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

class Xscreensaver : public PlayerWindow {
 protected:
  Child daemon;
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
};

TEST_F(Xscreensaver, StartsTheHackOnActivateAndStopsItOnDeactivate) {
  const std::string xscreensaver = OnPath("xscreensaver");
  if (xscreensaver.empty() || OnPath("xscreensaver-command").empty())
    GTEST_SKIP() << "xscreensaver is not installed (Debian: xscreensaver)";
  const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
  const std::string setpriv = OnPath("setpriv");
  if (geteuid() == 0 && (nobody == nullptr || setpriv.empty()))
    GTEST_SKIP() << "running as root, with no user nobody or no setpriv to run xscreensaver as another user";
  START_SERVER(800, 600);

  namespace fs = std::filesystem;
  const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir.path(), readable);
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "pictures");
  fs::create_directories(dir / "home");
  const fs::path hack = dir / "bin/embers";
  fs::copy_file(EmbersPath(), hack);
  for (const fs::path& p : {dir / "bin", dir / "pictures", hack}) fs::permissions(p, readable);
  dir.Write("pictures/blocks.bmp", BlocksPicture().Bytes());
  fs::permissions(dir / "pictures/blocks.bmp", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  {
    std::ofstream settings(dir / "home/.xscreensaver");
    settings << "mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
                "timeout: 0:30:00\ncycle: 0:00:00\n"
                "programs: \"Embers\" '"
             << hack.string() << "' --pictures '" << dir.File("pictures") << "' \\n\n";
  }
  if (nobody != nullptr) {
    for (const fs::path& p : {dir / "home", dir / "home/.xscreensaver"})
      ASSERT_EQ(chown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }

  ChildOptions options;
  options.env = {server->Env()};
  // Its log and the hack's standard error, for a failure's message.
  const std::string logName = dir.File("xscreensaver.log");
  int log = open(logName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(log, 0);
  options.stderrFd = log;
  // env(1) puts HOME in place of the test's own, which an added entry would not.
  options.program = OnPath("env");
  options.args = {"HOME=" + dir.File("home")};
  if (nobody != nullptr) {
    options.args.insert(options.args.end(), {setpriv, "--reuid=" + std::to_string(nobody->pw_uid),
                                             "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
  }
  options.args.insert(options.args.end(), {xscreensaver, "-no-splash", "-verbose"});
  Start(daemon, options);
  close(log);
  auto said = [&] { return "xscreensaver said:\n" + ReadWhole(logName); };
  ASSERT_TRUE(PollUntil([&] { return Ask("-version").status == 0; }, seconds(20)))
      << "xscreensaver did not start; " << said();
  EXPECT_TRUE(ProcessesOf(hack).empty());

  Command activate = Ask("-activate");
  ASSERT_EQ(activate.status, 0) << activate.err;
  EXPECT_TRUE(PollUntil([&] { return !ProcessesOf(hack).empty(); }, seconds(10)))
      << "the hack was not started; " << said();
  EXPECT_TRUE(PollUntil([&] { return AnyLit(server->Capture(DefaultRootWindow(server->x))); }, seconds(10)))
      << "nothing drawn on the screen; " << said();

  Command deactivate = Ask("-deactivate");
  ASSERT_EQ(deactivate.status, 0) << deactivate.err;
  EXPECT_TRUE(PollUntil([&] { return ProcessesOf(hack).empty(); }, seconds(5))) << "the hack still runs; " << said();
}

}  // namespace

// The container as the programs meet it: the decoder in a session of its
// own with only its streams, and none outlives the program that started
// it, however that ends; a user's font folder without a
// cache works and stays as it was; a low limit on open files still
// decodes, or says why not.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <thread>

#include "tests/support/hostile_pictures.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#if EMBERS_WITH_PLAYER
#include "tests/support/xvfb.h"
#endif

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kFaultyDecoder = EMBERS_FAULTY_DECODER;
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The processes running the program at path.
std::vector<pid_t> Running(const fs::path& program) {
  std::vector<pid_t> found;
  std::error_code failed;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", failed)) {
    pid_t pid = std::atoi(entry.path().filename().c_str());
    std::error_code unreadable;
    if (pid > 0 && fs::read_symlink(entry.path() / "exe", unreadable) == program) found.push_back(pid);
  }
  return found;
}

// A copy of a program with the faulty decoder beside it, where it looks
// for its decoder.
fs::path WithFaultyDecoder(const ScratchDir& dir, const std::string& program) {
  fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  fs::copy_file(ProgramPath(program), bin / program);
  fs::copy_file(kFaultyDecoder, bin / "embers-decode");
  return bin / program;
}

// The program is ended by the signal while its decoder sleeps: the decoder
// ends with it, at once rather than at its time limit.
void ExpectNoDecoderLeft(const std::string& program, std::vector<std::string> args, std::vector<std::string> env) {
  for (int signal : {SIGTERM, SIGINT, SIGKILL}) {
    ScratchDir dir;
    fs::path copy = WithFaultyDecoder(dir, program);
    fs::path decoder = copy.parent_path() / "embers-decode";
    hostile::Bytes fault;
    hostile::Text(fault, "\x89PNG\r\n\x1a\nFAULT sleep\n");
    args.push_back(dir.Write("sleeps.png", fault));
    Child child;
    ChildOptions options;
    options.program = copy.string();
    options.args = args;
    options.env = env;
    Start(child, options);
    ASSERT_TRUE(PollUntil([&] { return !Running(decoder).empty(); }, seconds(20))) << program << ": no decoder";
    kill(child.pid, signal);
    ASSERT_TRUE(child.WaitFor(seconds(10))) << program << " did not end on signal " << signal;
    EXPECT_TRUE(PollUntil([&] { return Running(decoder).empty(); }, seconds(5)))
        << program << ": the decoder outlived it after signal " << signal;
    for (pid_t left : Running(decoder)) kill(left, SIGKILL);
    args.pop_back();
  }
}

// A field "NAME:\tVALUE" of a process's status.
std::string StatusField(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  return "";
}

// The decoder as embers-prepare started it from a terminal, with a file of
// the terminal's open to it: seen from outside while it sleeps, it has a
// session of its own and no terminal, only its three streams, no new
// privileges and its filter.
TEST(DecoderParent, TheDecoderHasItsOwnSessionItsThreeStreamsAndItsFilter) {
  ScratchDir dir;
  fs::path copy = WithFaultyDecoder(dir, "embers-prepare");
  fs::path decoder = copy.parent_path() / "embers-decode";
  hostile::Bytes fault;
  hostile::Text(fault, "\x89PNG\r\n\x1a\nFAULT sleep\n");
  std::string picture = dir.Write("sleeps.png", fault);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int inherited = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // no close-on-exec: embers-prepare holds it
  Child child;
  ChildOptions options;
  options.program = copy.string();
  options.args = {picture, "-o", dir.File("out.bmp")};
  options.terminalFd = slave;
  Start(child, options);
  close(inherited);
  std::vector<pid_t> running;
  ASSERT_TRUE(PollUntil([&] { return !(running = Running(decoder)).empty(); }, seconds(20)));
  pid_t pid = running.front();
  // Once its filter is in, its libraries are loaded and it sleeps where a
  // decoder would start decoding.
  ASSERT_TRUE(PollUntil([&] { return StatusField(pid, "Seccomp") == "2"; }, seconds(20)));
  fs::path proc = "/proc/" + std::to_string(pid);
  std::ifstream statFile(proc / "stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state;
  long parent = 0, group = 0, session = 0, terminal = -1;
  fields >> state >> parent >> group >> session >> terminal;
  EXPECT_EQ(session, pid);
  EXPECT_EQ(terminal, 0) << "a controlling terminal";
  std::map<int, std::string> open;
  for (const fs::directory_entry& entry : fs::directory_iterator(proc / "fd"))
    open[std::atoi(entry.path().filename().c_str())] = fs::read_symlink(entry.path()).string();
  ASSERT_EQ(open.size(), 3u) << "descriptors beyond the three streams, the last " << open.rbegin()->second;
  EXPECT_EQ(open[0], picture);
  EXPECT_EQ(open[1].rfind("pipe:", 0), 0u) << open[1];
  EXPECT_EQ(open[2], "/dev/null");
  EXPECT_EQ(StatusField(pid, "NoNewPrivs"), "1");
  kill(child.pid, SIGKILL);
  EXPECT_TRUE(child.WaitFor(seconds(10)));
  EXPECT_TRUE(PollUntil([&] { return Running(decoder).empty(); }, seconds(5)));
  close(master);
  close(slave);
}

TEST(DecoderParent, NoDecoderOutlivesEmbersPrepare) {
  ScratchDir out;
  ExpectNoDecoderLeft("embers-prepare", {"-o", out.File("out.bmp")}, {});
}

#if EMBERS_WITH_PLAYER
TEST(DecoderParent, NoDecoderOutlivesThePlayer) {
  XvfbServer server(640, 480);
  if (server.display.empty()) GTEST_SKIP() << "no Xvfb: " << server.failure;
  ExpectNoDecoderLeft("embers", {"--any-picture"}, {"DISPLAY=" + server.display});
}
#endif

// Everything beneath a folder, as paths relative to it.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> paths;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    paths.insert(fs::relative(entry.path(), folder).string());
  return paths;
}

// fontconfig has no cache for the user's font folder, and the decoder may
// not write one: it reads the folder as it is and leaves it so.
TEST(DecoderFonts, AUserFontFolderWithoutACacheIsReadAndLeftAsItWas) {
  ScratchDir dir;
  fs::path home = dir.path() / "home";
  fs::path fonts = home / ".local/share/fonts";
  fs::create_directories(fonts);
  fs::copy_file(kFont, fonts / "Mine-Bold.ttf");
  const std::set<std::string> before = Listing(home);
  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{"--text", "hello"}}, {{"--text", "hello", "--font", (fonts / "Mine-Bold.ttf").string()}}};
  for (const Case& c : cases) {
    std::string command = "env -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME=" + ShellQuote(home.string()) + " " +
                          ShellQuote(ProgramPath("embers-prepare"));
    for (const std::string& arg : c.args) command += " " + ShellQuote(arg);
    Command run = Shell(command + " -o " + ShellQuote(dir.File("out.bmp")));
    EXPECT_EQ(run.status, 0) << run.err;
    // The user's copy is found and read: fontconfig puts the user's fonts first.
    EXPECT_NE(run.err.find((fonts / "Mine-Bold.ttf").string()), std::string::npos) << run.err;
    EXPECT_EQ(Listing(home), before) << run.err;
    fs::remove(dir.File("out.bmp"));
  }
}

// embers-prepare with only the three standard streams open, under a
// limit on open files.
RunResult PrepareWithFileLimit(const ScratchDir& dir, std::vector<std::string> args, int limit) {
  std::string errFile = dir.File("stderr");
  std::string program = ProgramPath("embers-prepare");
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    close_range(3, ~0U, 0);
    rlimit files{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_NOFILE, &files);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(err);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0, false,
          ReadWhole(errFile)};
}

// With few descriptors free the decoder still starts; with too few to
// start it, one line says why.
TEST(DecoderLimits, FewFreeDescriptorsStillDecodeOrSayWhy) {
  ScratchDir dir;
  std::string picture = dir.Write("small.qoi", hostile::Qoi(40, 30));
  struct Case {
    int limit;
    const char* message;  // empty: it works
  } cases[] = {{8, ""}, {5, "cannot start the decoder: too few free file descriptors (see ulimit -n)"}};
  for (const Case& c : cases) {
    for (const std::vector<std::string>& input :
         {std::vector<std::string>{picture}, std::vector<std::string>{"--text", "hello"}}) {
      std::vector<std::string> args = input;
      args.insert(args.end(), {"-o", dir.File("out.bmp")});
      RunResult run = PrepareWithFileLimit(dir, args, c.limit);
      std::string what = std::to_string(c.limit) + " " + input.back() + ": " + run.err;
      if (std::string(c.message).empty()) {
        EXPECT_EQ(run.status, 0) << what;
      } else {
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << what;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what;
      }
      fs::remove(dir.File("out.bmp"));
    }
  }
}

}  // namespace

// The scripts' own behaviour: the dev preset that scripts/run and
// scripts/test configure with sets its options over whatever a build folder
// had cached, ctest fails when it finds no test, and scripts/test's steps
// print one line each, keep their logs and end on a verdict line, and the
// packages are installed with one line on the terminal, never removing one.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/source_copy.h"

namespace {

TEST(Presets, SetTheirOwnOptionsOverWhatABuildFolderCached) {
  ScratchDir dir;
  CopySources(dir.path());
  const std::string in = "cd " + ShellQuote(dir.path().string()) + " && ";
  // A build folder configured by hand without the tests, as an older
  // scripts/run did.
  Command plain = Shell(in + "cmake -S . -B build -DEMBERS_TESTS=OFF -DEMBERS_WERROR=OFF -DCMAKE_BUILD_TYPE=Debug");
  ASSERT_EQ(plain.status, 0) << plain.err;
  Command none = Shell(in + "ctest --preset dev");
  EXPECT_NE(none.status, 0) << "no test found, and ctest passed: " << none.out;
  EXPECT_NE((none.out + none.err).find("No tests were found"), std::string::npos) << none.out << none.err;

  Command preset = Shell(in + "cmake --preset dev");
  ASSERT_EQ(preset.status, 0) << preset.err;
  const std::string cache = ReadWhole(dir / "build/CMakeCache.txt");
  for (const char* setting :
       {"EMBERS_TESTS:BOOL=ON", "EMBERS_WERROR:BOOL=ON", "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo"})
    EXPECT_NE(cache.find(std::string("\n") + setting + "\n"), std::string::npos) << setting;
}

// Runs the steps given in a scratch folder with scripts/steps.sh, as
// strictly as scripts/test runs under lib.sh, then the verdict and its status.
Command RunSteps(const ScratchDir& dir, const std::string& steps) {
  const std::string script = "set -euo pipefail; root=" + ShellQuote(dir.path().string()) + "; unset CI; source " +
                             ShellQuote(std::string(EMBERS_SOURCE_DIR) + "/scripts/steps.sh") +
                             "\nsteps_begin \"$root/logs\"\n" + steps +
                             "status=0; steps_end || status=$?; echo \"status $status\"";
  return Shell("bash -c " + ShellQuote(script));
}

TEST(TestSteps, EachPrintsALineKeepsItsLogAndTheVerdictCountsThem) {
  ScratchDir dir;
  Command run = RunSteps(dir,
                         "step quick quick true\n"
                         "step broken broken sh -c 'echo said; echo why >&2; exit 3'\n"
                         "step suite suite printf '100%% tests passed, 0 tests failed out of 12\\n'\n"
                         "step fuzz fuzz printf 'fuzz-loader: stat::number_of_executed_units: 777\\n'\n"
                         "step node node printf '# tests 9\\n# pass 9\\n# fail 0\\n'\n"
                         "failing() { printf '# tests 4\\n# fail 1\\n'; return 1; }\n"
                         "step browser browser failing\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string& out = run.out;
  EXPECT_EQ(out.rfind("ok     quick", 0), 0u) << out;
  EXPECT_NE(out.find("\nFAILED broken "), std::string::npos) << out;
  EXPECT_NE(out.find("  logs/broken.log\n    said\n    why\n"), std::string::npos) << "the end of its log: " << out;
  EXPECT_NE(out.find("\nok     suite "), std::string::npos) << out;
  EXPECT_NE(out.find("logs/suite.log  (12 tests, 0 failed)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("logs/fuzz.log  (fuzz-loader 777 runs)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("logs/node.log  (9 node tests)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("logs/browser.log  (4 node tests; 1 failed)\n"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("\n4 passed, 2 failed\nstatus 1\n")) << out;
  EXPECT_EQ(ReadWhole(dir / "logs/broken.log"), "said\nwhy\n");
}

TEST(TestSteps, AStepThatCannotRunHereIsSkippedWithItsReason) {
  ScratchDir dir;
  Command run = RunSteps(dir,
                         "step quick quick true\n"
                         "cannot() { echo 'apt said much'; echo 'cannot install x: it conflicts with y'; "
                         "return \"$step_skipped\"; }\n"
                         "step elsewhere elsewhere cannot\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nskip   elsewhere "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("logs/elsewhere.log  (cannot install x: it conflicts with y)\n1 passed"), std::string::npos)
      << "the reason, and nothing more of the log: " << run.out;
  EXPECT_TRUE(run.out.ends_with("\n1 passed, 0 failed, 1 skipped\nstatus 0\n")) << run.out;
}

// apt_install against an apt-get that answers as Debian 12's does: the
// terminal gets one line saying what is installed and, when apt cannot,
// one naming the conflict or the error; apt's own output goes to the log;
// every install asks apt never to remove a package.
struct AptCase {
  const char* what;
  std::string aptSays;  // apt-get install's output
  int aptStatus;
  bool root;
  std::string lastLine;  // on the terminal
};

TEST(Packages, AreInstalledWithOneLineAndNeverAtTheCostOfAnother) {
  const std::string conflict =
      "Reading package lists...\nThe following packages will be REMOVED:\n"
      "  g++-12-aarch64-linux-gnu g++-aarch64-linux-gnu gcc-12-aarch64-linux-gnu\n  gcc-aarch64-linux-gnu\n"
      "The following NEW packages will be installed:\n  gcc-12-multilib gcc-multilib\n"
      "0 upgraded, 2 newly installed, 4 to remove and 0 not upgraded.\n"
      "E: Packages need to be removed but remove is disabled.\n";
  const std::vector<AptCase> cases = {
      {"installed", "Reading package lists...\nSetting up gcc-multilib ...\n", 0, true,
       "Installing Debian packages: gcc-multilib (apt's output in build/logs/packages.log)"},
      {"a conflict", conflict, 100, true,
       "cannot install gcc-multilib: they conflict with g++-12-aarch64-linux-gnu g++-aarch64-linux-gnu "
       "gcc-12-aarch64-linux-gnu gcc-aarch64-linux-gnu, installed here, which apt would have to remove; nothing was "
       "changed (to choose for yourself: apt-get install gcc-multilib)"},
      {"no such package", "Reading package lists...\nE: Unable to locate package gcc-multilib\n", 100, true,
       "cannot install gcc-multilib: Unable to locate package gcc-multilib (apt's output in "
       "build/logs/packages.log)"},
      {"neither root nor sudo", "", 0, false,
       "cannot install gcc-multilib: not root and no sudo; as root: apt-get install gcc-multilib"},
  };
  for (const AptCase& c : cases) {
    ScratchDir dir;
    // Only what the functions use, and stand-ins for apt-get and id.
    const std::filesystem::path bin = dir / "bin";
    std::filesystem::create_directories(bin);
    for (const char* tool : {"bash", "env", "mktemp", "cat", "awk", "tr", "sed", "grep", "tail", "rm", "mkdir",
                             "dirname", "dpkg", "dpkg-query"}) {
      Command where = Shell(std::string("command -v ") + tool);
      ASSERT_EQ(where.status, 0) << tool;
      where.out.pop_back();
      std::filesystem::create_symlink(where.out, bin / tool);
    }
    WriteWhole(bin / "id", std::string("#!/bin/bash\necho ") + (c.root ? "0" : "1000") + "\n");
    WriteWhole(dir / "says", c.aptSays);
    WriteWhole(bin / "apt-get", "#!/bin/bash\necho \"$*\" >>" + ShellQuote(dir.File("asked")) +
                                    "\n[ \"$1\" = update ] && exit 0\ncat " + ShellQuote(dir.File("says")) + "\nexit " +
                                    std::to_string(c.aptStatus) + "\n");
    for (const char* stub : {"id", "apt-get"})
      std::filesystem::permissions(bin / stub, std::filesystem::perms::owner_all);
    const std::string script = "source " + ShellQuote(std::string(EMBERS_SOURCE_DIR) + "/scripts/lib.sh") +
                               "; root=" + ShellQuote(dir.path().string()) + "; build_dir=\"$root/build\"" +
                               "; packages_log=\"$build_dir/logs/packages.log\"; apt_install gcc-multilib";
    Command run = Shell("PATH=" + ShellQuote(bin.string()) + " bash -c " + ShellQuote(script));
    EXPECT_EQ(run.status == 0, c.aptStatus == 0 && c.root) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.what;
    std::string last = run.err;
    if (!last.empty()) last.pop_back();
    last.erase(0, last.rfind('\n') + 1);
    EXPECT_EQ(last, c.lastLine) << c.what << ":\n" << run.err;
    EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 2) << c.what << ": apt's output on the terminal:\n"
                                                                   << run.err;
    if (!c.root) continue;
    EXPECT_NE(ReadWhole(dir / "asked").find("install -y --no-remove "), std::string::npos) << ReadWhole(dir / "asked");
    EXPECT_NE(ReadWhole(dir / "build/logs/packages.log").find(c.aptSays), std::string::npos) << c.what;
  }
}

}  // namespace

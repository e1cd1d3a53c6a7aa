// The scripts' own behaviour: the dev preset that scripts/run and
// scripts/test configure with sets its options over whatever a build folder
// had cached, ctest fails when it finds no test, and scripts/test's steps
// print one line each, keep their logs and end on a verdict line.
#include <gtest/gtest.h>

#include <string>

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

TEST(TestSteps, EachPrintsALineKeepsItsLogAndTheVerdictCountsThem) {
  ScratchDir dir;
  // As strict as scripts/test runs under lib.sh.
  const std::string script = "set -euo pipefail; root=" + ShellQuote(dir.path().string()) + "; unset CI; source " +
                             ShellQuote(std::string(EMBERS_SOURCE_DIR) + "/scripts/steps.sh") +
                             "\n"
                             "steps_begin \"$root/logs\"\n"
                             "step quick quick true\n"
                             "step broken broken sh -c 'echo said; echo why >&2; exit 3'\n"
                             "step suite suite printf '100%% tests passed, 0 tests failed out of 12\\n'\n"
                             "step fuzz fuzz printf 'fuzz-loader: stat::number_of_executed_units: 777\\n'\n"
                             "step node node printf '# tests 9\\n# pass 9\\n# fail 0\\n'\n"
                             "failing() { printf '# tests 4\\n# fail 1\\n'; return 1; }\n"
                             "step browser browser failing\n"
                             "status=0; steps_end || status=$?; echo \"status $status\"";
  Command run = Shell("bash -c " + ShellQuote(script));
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

}  // namespace

// The sample pictures: each loads through the program's own loader within
// the particle limit, and each is made by scripts/make-samples.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bitmap.h"
#include "display.h"
#include "effect.h"
#include "headless.h"

namespace fs = std::filesystem;

TEST(Samples, EachLoadsWithinTheLimitAndIsMadeByTheScript) {
  const fs::path root = EMBERS_SOURCE_DIR;
  std::ifstream scriptFile(root / "scripts" / "make-samples");
  const std::string script{std::istreambuf_iterator<char>(scriptFile), {}};
  ASSERT_FALSE(script.empty());
  UseHeadlessDisplay(FrameSink{});
  for (const auto& entry : fs::directory_iterator(root / "samples")) {
    if (entry.path().extension() != ".bmp") continue;
    const std::string name = entry.path().filename().string();
    InitVideo(kGraphicsMode);
    ASSERT_EQ(ShowBmp(entry.path().c_str()), 1) << name;
    int marks = 0;
    for (std::size_t i = 0; i < kScreenSize; ++i) marks += vMem[i] == kMarkColour;
    EXPECT_GT(marks, 0) << name;
    EXPECT_LE(marks, kMaxParticles) << name;
    EXPECT_NE(script.find("-o " + name + "\n"), std::string::npos) << name << " is not made by scripts/make-samples";
  }
  EXPECT_TRUE(fs::exists(root / "samples" / "embers.bmp"));  // the default picture of scripts/run
}

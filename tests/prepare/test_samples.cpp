// The sample pictures: each loads through the program's own loader within
// the particle limit, and each is made by scripts/make-samples.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/limits.h"
#include "tests/support/prepare_images.h"

namespace fs = std::filesystem;

TEST(Samples, EachLoadsWithinTheLimitAndIsMadeByTheScript) {
  const fs::path root = EMBERS_SOURCE_DIR;
  std::ifstream scriptFile(root / "scripts" / "make-samples");
  const std::string script{std::istreambuf_iterator<char>(scriptFile), {}};
  ASSERT_FALSE(script.empty());
  for (const auto& entry : fs::directory_iterator(root / "samples")) {
    if (entry.path().extension() != ".bmp") continue;
    const std::string name = entry.path().filename().string();
    int marks = LoadedParticles(entry.path().c_str());
    EXPECT_GT(marks, 0) << name;
    EXPECT_LE(marks, kMaxParticles) << name;
    EXPECT_NE(script.find("-o " + name + "\n"), std::string::npos) << name << " is not made by scripts/make-samples";
  }
  EXPECT_TRUE(fs::exists(root / "samples" / "embers.bmp"));  // the default picture of scripts/run
}

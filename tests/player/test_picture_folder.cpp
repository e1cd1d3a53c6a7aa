// A folder of pictures read round after round: the shuffled order, what
// is passed over, what is named once, files added between rounds, and a
// folder with nothing to play.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "player/picture_folder.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(PictureFolder, EachRoundIsTheSortedNamesShuffledBySeedAndRound) {
  const std::vector<std::string> names = {"e.bmp", "a.bmp", "d.png", "c.gif", "b.bmp", "f.jpg"};
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  std::set<std::vector<std::string>> orders;
  for (std::uint32_t seed : {0u, 1u, 4242u, 4294967295u}) {
    for (long round : {0L, 1L, 2L}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
      std::vector<std::string> order = ShuffledRound(names, seed, round);
      EXPECT_TRUE(std::is_permutation(order.begin(), order.end(), names.begin(), names.end()));
      EXPECT_EQ(order, ShuffledRound(sorted, seed, round)) << "the order depends on the listing's order";
      orders.insert(order);
    }
  }
  EXPECT_GT(orders.size(), 6u) << "seeds and rounds hardly change the order";
  EXPECT_EQ(ShuffledRound({}, 1, 0), std::vector<std::string>{});
  EXPECT_EQ(ShuffledRound({"one.bmp"}, 1, 0), std::vector<std::string>{"one.bmp"});
}

// The pictures of every round, as their names, until the folder has
// nothing more: each round's names, and what the last answer said.
struct Rounds {
  std::vector<std::vector<std::string>> names;
  std::string said;  // standard error meanwhile
};

TEST(PictureFolder, PlaysTheUsableFilesSaysTheUnusableOnceAndTakesNewFilesNextRound) {
  ScratchDir dir;
  const std::vector<unsigned char> blocks = BlocksPicture().Bytes();
  dir.Write("a.bmp", blocks);
  dir.Write("b.bmp", blocks);
  dir.Write(".hidden.bmp", blocks);
  dir.Write("bad.bmp", {'B', 'M', 'x'});
  std::filesystem::create_directory(dir / "sub.bmp");
  PictureFolder folder = OpenPictureFolder(dir.path().string(), 7);

  auto round = [&] {
    std::vector<std::string> played;
    do {
      std::string picture, error;
      std::vector<unsigned char> bmp;
      EXPECT_TRUE(NextFolderPicture(folder, picture, bmp, error)) << error;
      played.push_back(std::filesystem::path(picture).filename().string());
      EXPECT_EQ(bmp, blocks) << picture << ": not its bytes";
    } while (!FolderRoundEnded(folder));
    std::sort(played.begin(), played.end());
    return played;
  };
  testing::internal::CaptureStderr();
  std::vector<std::string> first = round();
  dir.Write("c.bmp", blocks);
  std::vector<std::string> second = round();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(second, (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
  const std::string skipped = "embers: skipped '" + dir.File("bad.bmp") + "': ";
  EXPECT_EQ(said.rfind(skipped, 0), 0u) << said;
  EXPECT_EQ(said.find(skipped, 1), std::string::npos) << "named more than once: " << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST(PictureFolder, AFolderWithNothingToPlayIsOneLine) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::string error;  // after the folder's quoted name
  };
  ScratchDir dir;
  const std::string root = dir.File("pictures");
  const Case cases[] = {
      {"empty", {}, "the folder '" + root + "' holds no picture"},
      {"hidden files only", {".a.bmp"}, "the folder '" + root + "' holds no picture"},
      {"nothing usable", {"bad.bmp", "empty.bmp"}, "no picture in the folder '" + root + "' can be played"},
      {"missing", {"-"}, "cannot read the folder '" + root + "': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root);
    if (c.files != std::vector<std::string>{"-"}) std::filesystem::create_directory(root);
    for (const std::string& name : c.files)
      if (name != "-")
        dir.Write("pictures/" + name,
                  name == "bad.bmp" ? std::vector<unsigned char>{'B', 'M'} : std::vector<unsigned char>{});
    PictureFolder folder = OpenPictureFolder(root, 1);
    std::string picture, error;
    std::vector<unsigned char> bmp;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NextFolderPicture(folder, picture, bmp, error));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace

// A folder of pictures read round after round: the shuffled order, what
// is passed over, what is named once, files added between rounds, and a
// folder with nothing to play.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "core/limits.h"
#include "player/picture_folder.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/loader_cases.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(PictureFolder, EachRoundIsTheSortedNamesShuffledBySeedAndRound) {
  // Deliberately out of order, so a shuffle that started from the listing as given would differ
  // from one that started from the sorted copy.
  const std::vector<std::string> names = {"e.bmp", "a.bmp", "d.png", "c.gif", "b.bmp", "f.jpg"};
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  std::set<std::vector<std::string>> orders;
  // 0 and 4294967295 are the two ends of the 32-bit seed range.
  for (std::uint32_t seed : {0u, 1u, 4242u, 4294967295u}) {
    for (long round : {0L, 1L, 2L}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
      std::vector<std::string> order = ShuffledRound(names, seed, round);
      EXPECT_TRUE(std::is_permutation(order.begin(), order.end(), names.begin(), names.end()));
      EXPECT_EQ(order, ShuffledRound(sorted, seed, round)) << "the order depends on the listing's order";
      orders.insert(order);
    }
  }
  // Four seeds by three rounds make 12 orders. At least 7 must differ, which leaves room for
  // chance repeats among the 720 possible orders of six names.
  EXPECT_GT(orders.size(), 6u) << "seeds and rounds hardly change the order";
  EXPECT_EQ(ShuffledRound({}, 1, 0), std::vector<std::string>{});
  EXPECT_EQ(ShuffledRound({"one.bmp"}, 1, 0), std::vector<std::string>{"one.bmp"});
}

// The names of the pictures that the folder gives, sorted, in each of its
// first rounds (up to the count given), and the last answer's error; after
// the first picture, then runs (adding a file, say).
struct Rounds {
  // Index 0 is round 1. A round that gave nothing stays as an empty list, so it still shows up in
  // a comparison.
  std::vector<std::vector<std::string>> names;
  std::string error;
};
// Draws pictures until the folder has none left or a round past the last wanted one begins. Every
// usable file must hold the same bytes, expected, since one value is checked against all of them.
Rounds Play(PictureFolder& folder, std::size_t rounds, const std::vector<unsigned char>& expected,
            const std::function<void()>& then) {
  Rounds played{std::vector<std::vector<std::string>>(rounds), ""};
  std::string picture;
  std::vector<unsigned char> bmp;
  // The cap of 20 ends the loop even if a repeating folder never moves on to its next round; the
  // longest run here needs 6 calls.
  for (int i = 0; i < 20 && NextFolderPicture(folder, picture, bmp, played.error); ++i) {
    // The round is known only once a picture has been drawn, so a repeating folder gives one
    // picture too many, which is dropped here. After two rounds asked for, folder.rounds stands at
    // 3.
    if (static_cast<std::size_t>(folder.rounds) > rounds) break;
    played.names[static_cast<std::size_t>(folder.rounds) - 1].push_back(
        std::filesystem::path(picture).filename().string());
    EXPECT_EQ(bmp, expected) << picture << ": not its bytes";
    // Runs while round 1 is still under way, so a file added here must stay out of that round.
    if (i == 0) then();
  }
  // Sorted so that the expected lists do not depend on the seed's shuffle.
  for (auto& names : played.names) std::sort(names.begin(), names.end());
  return played;
}

TEST(PictureFolder, PlaysTheUsableFilesSaysTheUnusableOnceAndTakesNewFilesNextRound) {
  ScratchDir dir;
  const std::vector<unsigned char> blocks = BlocksPicture().Bytes();
  dir.Write("a.bmp", blocks);
  dir.Write("b.bmp", blocks);
  dir.Write(".hidden.bmp", blocks);
  dir.Write("bad.bmp", {'B', 'M', 'x'});
  dir.Write("many.bmp", loader_cases::WithMarks(kMaxParticles + 1));
  // A directory with a picture's extension: neither played nor named on stderr.
  std::filesystem::create_directory(dir / "sub.bmp");
  using Names = std::vector<std::vector<std::string>>;

  PictureFolder folder = OpenPictureFolder(dir.path().string(), 7, false);
  testing::internal::CaptureStderr();
  Rounds rounds = Play(folder, 2, blocks, [&] { dir.Write("c.bmp", blocks); });
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rounds.names, (Names{{"a.bmp", "b.bmp"}, {"a.bmp", "b.bmp", "c.bmp"}}));
  // The first text stops before the reason, which is left open; the second is checked to the end
  // of its line.
  for (const std::string& skipped :
       {"embers: skipped '" + dir.File("bad.bmp") + "': ",
        "embers: skipped '" + dir.File("many.bmp") + "': 4681 black points (palette index 0), more than the 4680 the "
                                                      "effect takes; embers-prepare can convert it\n"}) {
    std::size_t at = said.find(skipped);
    // The name must start a line: either at the very beginning or straight after a newline.
    EXPECT_TRUE(at == 0 || (at != std::string::npos && said[at - 1] == '\n')) << "not named: " << said;
    // If nothing was found, at + 1 wraps to 0 and the search fails again, so only the check above
    // reports it.
    EXPECT_EQ(said.find(skipped, at + 1), std::string::npos) << "named more than once: " << said;
  }
  // Two lines over both rounds: the hidden file and the directory go unmentioned, and round 2
  // repeats nothing.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;

  // A folder of one round (no --loop) is over once its round has given
  // every usable picture, whichever come last.
  PictureFolder once = OpenPictureFolder(dir.path().string(), 7, true);
  testing::internal::CaptureStderr();
  Rounds round = Play(once, 1, blocks, [] {});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(round.names, (Names{{"a.bmp", "b.bmp", "c.bmp"}}));
  // The empty error tells a folder that has run its course from one that failed.
  EXPECT_EQ(round.error, "");
  // Still 1, so the loop in Play ended because no picture was left, not because a second round
  // began.
  EXPECT_EQ(once.rounds, 1);
  EXPECT_TRUE(FolderOver(once));
}

TEST(PictureFolder, AFolderWithNothingToPlayIsOneLine) {
  struct Case {
    const char* what;
    // The single name "-" means that the folder itself is not created.
    std::vector<std::string> files;
    std::string error;  // after the folder's quoted name
  };
  ScratchDir dir;
  const std::string root = dir.File("pictures");
  const Case cases[] = {
      {"empty", {}, "the folder '" + root + "' holds no picture"},
      {"hidden files only", {".a.bmp"}, "the folder '" + root + "' holds no picture"},
      {"nothing usable", {"bad.bmp", "empty.bmp", "many.bmp"},
       "no picture in the folder '" + root + "' can be played"},
      {"too many points only", {"many.bmp"}, "no picture in the folder '" + root + "' can be played"},
      {"missing", {"-"}, "cannot read the folder '" + root + "': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one path, so what the last one left must go first.
    std::filesystem::remove_all(root);
    if (c.files != std::vector<std::string>{"-"}) std::filesystem::create_directory(root);
    for (const std::string& name : c.files)
      if (name != "-")
        dir.Write("pictures/" + name, name == "bad.bmp"    ? std::vector<unsigned char>{'B', 'M'}
                                      : name == "many.bmp" ? loader_cases::WithMarks(kMaxParticles + 1)
                                                           : std::vector<unsigned char>{});
    // Opened to repeat, yet it must give up when a round yields nothing instead of going round for
    // ever. A missing folder is also reported by the first request for a picture.
    PictureFolder folder = OpenPictureFolder(root, 1, false);
    std::string picture, error;
    std::vector<unsigned char> bmp;
    // Lines about skipped files are kept out of the test's output; only the returned error is
    // compared.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NextFolderPicture(folder, picture, bmp, error));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace

// The size budget's choice among GIF settings, on made-up estimates.
#include <gtest/gtest.h>

#include <vector>

#include "formats/gif_budget.h"

namespace {

struct ChoiceCase {
  const char* name;
  double budget;
  std::size_t first;
  std::optional<GifSettings> expected;  // fps and lossy
  std::size_t index;
};

TEST(GifBudget, TheBestSettingThatFitsWithTheDistanceBetweenSteps) {
  constexpr FrameSize k320{320, 240}, k640{640, 480};
  const std::vector<GifSettings> settings = {{35, 0, k640},  {35, 8, k640},  {35, 16, k640},
                                             {35, 40, k640}, {35, 40, k320}, {25, 40, k320}};
  const std::vector<double> bytes = {17e6, 12e6, 10e6, 7.6e6, 5.5e6, 4.4e6};
  const ChoiceCase cases[] = {
      {"LosslessFits", 20e6, 0, GifSettings{35, 0, {}}, 0},
      // 0.98 of the budget: 12e6 fits 12.3e6 exactly.
      {"AStepFitsExactly", 12.3e6, 0, GifSettings{35, 8, {}}, 1},
      // Room 9.8e6 lies a tenth of the way from 10e6 to 7.6e6: 16 + 24 / 12, rounded up.
      {"BetweenTwoDistances", 10e6, 0, GifSettings{35, 18, {}}, 3},
      // Between lossless and the first lossy step: the first step itself.
      {"BetweenLosslessAndTheFirstStep", 15e6, 0, GifSettings{35, 8, {}}, 1},
      // A smaller size is never mixed with the distance of the size above.
      {"ASmallerSize", 6e6, 0, GifSettings{35, 40, {}}, 4},
      {"FromALaterSetting", 20e6, 2, GifSettings{35, 16, {}}, 2},
      {"ALowerRate", 5e6, 0, GifSettings{25, 40, {}}, 5},
      {"NothingFits", 4e6, 0, std::nullopt, 0},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t index = 99;
    const std::optional<GifSettings> chosen = ChooseGifSettings(settings, bytes, c.budget, c.first, index);
    ASSERT_EQ(chosen.has_value(), c.expected.has_value());
    if (!chosen) continue;
    EXPECT_EQ(chosen->fps, c.expected->fps);
    EXPECT_EQ(chosen->lossy, c.expected->lossy);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(chosen->size, settings[index].size);
  }
}

}  // namespace

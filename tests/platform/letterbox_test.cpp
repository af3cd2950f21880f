// Where the 640 x 480 picture goes in outputs of other sizes, for each
// scaling: the largest 4:3 rectangle (the default), whole multiples only,
// or the whole output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/present.h"

namespace {

constexpr PresentScaling kFit = PresentScaling::Fit;
constexpr PresentScaling kWhole = PresentScaling::WholeMultiples;
constexpr PresentScaling kStretch = PresentScaling::Stretch;

TEST(Letterbox, PlacesThePictureByWindowSizeAndScaling) {
  struct Case {
    int w, h;
    PresentScaling scaling;
    PresentRect want;
  } cases[] = {
      // The picture's own size is the same in every mode.
      {640, 480, kFit, {0, 0, 640, 480}},
      {640, 480, kWhole, {0, 0, 640, 480}},
      {640, 480, kStretch, {0, 0, 640, 480}},
      // A wide window: fit fills the height, whole stays 1:1, stretch fills it.
      {1000, 600, kFit, {100, 0, 800, 600}},
      {1000, 600, kWhole, {180, 60, 640, 480}},
      {1000, 600, kStretch, {0, 0, 1000, 600}},
      {900, 500, kFit, {117, 0, 666, 500}},
      {900, 500, kWhole, {130, 10, 640, 480}},
      // Full HD: 2x is the largest multiple, fit reaches 1440 wide.
      {1920, 1080, kFit, {240, 0, 1440, 1080}},
      {1920, 1080, kWhole, {320, 60, 1280, 960}},
      {1920, 1080, kStretch, {0, 0, 1920, 1080}},
      // A 4:3 screen is filled by fit, not by whole multiples.
      {1024, 768, kFit, {0, 0, 1024, 768}},
      {1024, 768, kWhole, {192, 144, 640, 480}},
      {1280, 960, kWhole, {0, 0, 1280, 960}},
      {2000, 1500, kWhole, {40, 30, 1920, 1440}},
      // A tall window: fit fills the width.
      {800, 1200, kFit, {0, 300, 800, 600}},
      {800, 1200, kWhole, {80, 360, 640, 480}},
      // Smaller than the picture: whole multiples fall back to 4:3.
      {320, 480, kWhole, {0, 120, 320, 240}},
      {320, 480, kFit, {0, 120, 320, 240}},
      {800, 300, kWhole, {200, 0, 400, 300}},
      {800, 300, kStretch, {0, 0, 800, 300}},
      // A sliver still shows one pixel; nothing to show in an empty output.
      {1, 1000, kFit, {0, 499, 1, 1}},
      {0, 480, kFit, {0, 0, 0, 0}},
      {640, 0, kWhole, {0, 0, 0, 0}},
      {-5, 480, kStretch, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    const PresentRect r = LetterboxRect(c.w, c.h, c.scaling);
    const std::string where =
        std::to_string(c.w) + "x" + std::to_string(c.h) + " mode " + std::to_string(static_cast<int>(c.scaling));
    EXPECT_EQ(r.x, c.want.x) << where;
    EXPECT_EQ(r.y, c.want.y) << where;
    EXPECT_EQ(r.width, c.want.width) << where;
    EXPECT_EQ(r.height, c.want.height) << where;
  }
}

// Whatever the size, the picture stays inside the output, fit and whole keep
// 4:3 to within a pixel and touch the output on one side at least.
TEST(Letterbox, StaysInsideAndKeepsTheShape) {
  const int sizes[] = {1, 3, 47, 480, 599, 640, 641, 1023, 1366, 2560, 7680, 1 << 20};
  for (PresentScaling scaling : {kFit, kWhole, kStretch})
    for (int w : sizes)
      for (int h : sizes) {
        const PresentRect r = LetterboxRect(w, h, scaling);
        const std::string where = std::to_string(w) + "x" + std::to_string(h);
        ASSERT_GE(r.x, 0) << where;
        ASSERT_GE(r.y, 0) << where;
        ASSERT_LE(r.x + r.width, w) << where;
        ASSERT_LE(r.y + r.height, h) << where;
        ASSERT_GT(r.width, 0) << where;
        ASSERT_GT(r.height, 0) << where;
        if (scaling == kStretch) continue;
        EXPECT_LE(std::abs(static_cast<int64_t>(r.width) * 3 - static_cast<int64_t>(r.height) * 4), 4) << where;
        if (scaling == kFit) {
          EXPECT_TRUE(r.width == w || r.height == h) << where;
        }
      }
}

TEST(Letterbox, ChosenScalingDefaultsToFitAndRejectsUnknownModes) {
  EXPECT_EQ(CurrentPresentScaling(), kFit);
  const struct {
    int32_t mode;
    PresentScaling want;
  } cases[] = {{1, kWhole}, {2, kStretch}, {0, kFit}, {3, kFit}, {-1, kFit}};
  for (const auto &c : cases) {
    SetPresentScaling(c.mode);
    EXPECT_EQ(CurrentPresentScaling(), c.want) << c.mode;
  }
  SetPresentScaling(0);
  EXPECT_TRUE(PresentScalingSmooth(kFit));
  EXPECT_TRUE(PresentScalingSmooth(kStretch));
  EXPECT_FALSE(PresentScalingSmooth(kWhole));
}

}  // namespace

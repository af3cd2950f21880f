// The 640 x 480 picture keeps its 4:3 shape in any output: a whole multiple
// where one fits (even pixel columns), else the largest 4:3 rectangle,
// centred.
#include <gtest/gtest.h>

#include "platform/present.h"

TEST(Letterbox, PlacesThePictureByTable) {
  struct Case {
    int w, h;
    PresentRect want;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {900, 500, {130, 10, 640, 480}},      // room for one multiple only
      {1280, 960, {0, 0, 1280, 960}},
      {1920, 1080, {320, 60, 1280, 960}},   // 2x fits, 3x does not
      {2000, 1500, {40, 30, 1920, 1440}},
      {320, 480, {0, 120, 320, 240}},       // narrower than the picture
      {800, 300, {200, 0, 400, 300}},       // lower than the picture
      {0, 480, {0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    const PresentRect r = LetterboxRect(c.w, c.h);
    EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.width, c.want.width) << c.w << "x" << c.h;
    EXPECT_EQ(r.height, c.want.height) << c.w << "x" << c.h;
  }
}

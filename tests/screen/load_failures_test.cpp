// A chart whose files fail to load lists them with their ids as the chart
// writes them ("WAV0G", "BMP1F"): on standard error every one, on the screen
// as many as fit above the loading strip, the last of those lines counting
// the rest; nothing runs into the "PRESS ANY KEY" prompt at the bottom.
#include <gtest/gtest.h>

#include <string>

#include "gfx/gfx.h"
#include "platform/headless/headless.h"
#include "play/play.h"
#include "screen_fixtures.h"

namespace {

class LoadFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenScreen(false);
  }
  void TearDown() override { CloseScreen(); }
  static int InkIn(int top, int bottom) {
    int ink = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < kScreenWidth; ++x) ink += backBuffer->Row(y)[x] != 0;
    return ink;
  }
};

TEST_F(LoadFailures, IdsAreWrittenAsTheChartWritesThem) {
  testing::internal::CaptureStderr();
  int failures = 0;
  ReportLoadFailure("WAV", 16, 36, "kick.wav", failures);
  ReportLoadFailure("WAV", 1295, 36, "last.wav", failures);
  ReportLoadFailure("BMP", 31, 16, "bga.bmp", failures);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "kvo: WAV0G:kick.wav Load Failed\nkvo: WAVZZ:last.wav Load Failed\nkvo: BMP1F:bga.bmp Load Failed\n");
  EXPECT_EQ(failures, 3);
  EXPECT_GT(InkIn(5, 5 + 16 * 3), 0);
  EXPECT_EQ(InkIn(5 + 16 * 3, kScreenHeight), 0);
}

TEST_F(LoadFailures, ALongListStopsAboveTheStripAndCountsTheRest) {
  testing::internal::CaptureStderr();
  int failures = 0;
  for (int i = 0; i < 742; ++i) ReportLoadFailure("WAV", i, 36, "missing_" + std::to_string(i) + ".wav", failures);
  const std::string err = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (char c : err) lines += c == '\n';
  EXPECT_EQ(lines, 742u);
  EXPECT_NE(err.find("kvo: WAVKL:missing_741.wav Load Failed\n"), std::string::npos);
  EXPECT_EQ(failures, 742);
  // 27 lines from y 5: the last one (the count) ends at 437; the loading
  // strip from 448 and the prompt at 460 stay clear.
  EXPECT_GT(InkIn(5 + 16 * 26, 5 + 16 * 27), 0);
  EXPECT_EQ(InkIn(5 + 16 * 27, kScreenHeight), 0);
  SaveScreenshot("load_failures_742");
}

}  // namespace

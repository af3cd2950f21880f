// A chart's video is decoded one frame per step and drawn the step after, at
// the MOVIE option's rate, stretched into the 255 x 255 corner of its target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "gfx/gfx.h"
#include "gfx/video.h"
#include "platform/headless/headless.h"
#include "settings/option_block.h"

namespace {

namespace fs = std::filesystem;

// 10 frames at 25 per second, 160 x 120: the left half red for frames 0-4 and
// blue from frame 5, the right half green throughout.
const char *kPattern =
    "color=c=0xFF0000:s=160x120:r=25:d=0.4,"
    "drawbox=x=80:y=0:w=80:h=120:color=0x00FF00:t=fill,"
    "drawbox=x=0:y=0:w=80:h=120:color=0x0000FF:t=fill:enable='gte(n,5)'";

bool HasEncoder(const std::string &name) {
  const std::string cmd = "ffmpeg -hide_banner -encoders 2>/dev/null | grep -q ' " + name + " '";
  return std::system(cmd.c_str()) == 0;
}

// Makes (once) the fixture for one encoder; empty when it cannot be made.
std::string MakeVideo(const std::string &encoder, const std::string &file, const std::string &extra) {
  // One folder per process: the test runner may start every test at once.
  const fs::path dir = fs::path(KVO_BINARY_DIR) / "screen_fixtures" / std::to_string(getpid());
  if (!fs::exists(dir)) {
    fs::create_directories(dir);
    static const fs::path made = dir;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(made, ignored);
    });
  }
  const fs::path out = dir / file;
  if (fs::exists(out)) return out.string();
  if (!HasEncoder(encoder)) return {};
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i \"" + std::string(kPattern) +
                          "\" -c:v " + encoder + " -pix_fmt yuv420p -q:v 2 " + extra + " \"" + out.string() +
                          "\"";
  if (std::system(cmd.c_str()) != 0) return {};
  return out.string();
}

struct Channels {
  int r, g, b;
};
Channels At(Surface *s, int x, int y) {
  const uint32_t p = s->Pixel(x, y);
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}
void ExpectNear(Channels c, int r, int g, int b, const char *where) {
  constexpr int kTolerance = 48;  // lossy codecs and the YUV round trip
  EXPECT_NEAR(c.r, r, kTolerance) << where;
  EXPECT_NEAR(c.g, g, kTolerance) << where;
  EXPECT_NEAR(c.b, b, kTolerance) << where;
}

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessSetClockReadStep(0);
    HeadlessSetClock(100000);
    videoBackground.frameTime = 0;
    target = Surface::Create(256, 256);
    ASSERT_NE(target, nullptr);
  }
  void TearDown() override {
    CloseVideo();
    target->Release();
  }
  Surface *target = nullptr;
};

struct Case {
  const char *encoder, *file, *extra;
};

class VideoCodecTest : public VideoTest, public ::testing::WithParamInterface<Case> {};

TEST_P(VideoCodecTest, EveryFrameReachesTheTargetAtTheNextStep) {
  const Case c = GetParam();
  const std::string path = MakeVideo(c.encoder, c.file, c.extra);
  if (path.empty()) GTEST_SKIP() << c.encoder << " is not available";
  options.movie = 0;
  OpenVideo(path);
  ASSERT_TRUE(videoBackground.ready);
  EXPECT_EQ(videoBackground.frameInterval, 20u);
  StartVideo();
  EXPECT_EQ(videoBackground.rect.right, 160);
  EXPECT_EQ(videoBackground.rect.bottom, 120);
  FillSurface(target, 0x123456);
  int drawn = 0;
  for (int step = 0; step < 40 && VideoRunning(); ++step) {
    HeadlessAdvanceClock(21);
    const bool pending = DrawVideoFrame(target);
    if (!VideoRunning()) break;
    // Decode steps leave the target alone; draw steps show that frame.
    EXPECT_EQ(pending, step % 2 == 0) << "step " << step;
    if (step % 2 == 0) {
      if (drawn == 0) {
        EXPECT_EQ(target->Pixel(10, 10), 0x123456u);
      }
      continue;
    }
    const bool second = drawn >= 5;
    ExpectNear(At(target, 60, 128), second ? 0 : 255, 0, second ? 255 : 0, "left half");
    ExpectNear(At(target, 190, 128), 0, 255, 0, "right half");
    ++drawn;
  }
  EXPECT_EQ(drawn, 10);
  EXPECT_FALSE(videoBackground.ready) << "the end of the file closes the video";
  // The last frame stays; the edge of the 255 x 255 rectangle is not drawn.
  ExpectNear(At(target, 60, 128), 0, 0, 255, "last frame");
  EXPECT_EQ(target->Pixel(255, 10), 0x123456u);
  EXPECT_EQ(target->Pixel(10, 255), 0x123456u);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoCodecTest,
                         ::testing::Values(Case{"mpeg1video", "pattern_mpeg1.mpg", "-output_ts_offset 7.5"},
                                           Case{"mpeg4", "pattern_mpeg4.avi", ""},
                                           Case{"libx264", "pattern_h264.mp4", ""},
                                           Case{"wmv2", "pattern_wmv2.wmv", ""}),
                         [](const auto &info) { return std::string(info.param.encoder); });

TEST_F(VideoTest, MovieRatesSpaceTheSteps) {
  const std::string path = MakeVideo("mpeg4", "pattern_mpeg4.avi", "");
  ASSERT_FALSE(path.empty());
  const struct {
    int movie;
    uint32_t interval;
  } rates[] = {{0, 20}, {1, 40}, {2, 100}};
  for (const auto &rate : rates) {
    options.movie = static_cast<int8_t>(rate.movie);
    OpenVideo(path);
    ASSERT_TRUE(videoBackground.ready);
    EXPECT_EQ(videoBackground.frameInterval, rate.interval);
    StartVideo();
    HeadlessAdvanceClock(rate.interval + 1);
    EXPECT_TRUE(DrawVideoFrame(target));  // decoded
    HeadlessAdvanceClock(rate.interval);
    EXPECT_TRUE(DrawVideoFrame(target)) << "no step at exactly the interval, MOVIE " << rate.movie;
    HeadlessAdvanceClock(1);
    EXPECT_FALSE(DrawVideoFrame(target)) << "drawn one ms later, MOVIE " << rate.movie;
    ExpectNear(At(target, 60, 128), 255, 0, 0, "first frame");
    CloseVideo();
  }
}

TEST_F(VideoTest, MovieThreeAndMissingFilesOpenNothing) {
  const std::string path = MakeVideo("mpeg4", "pattern_mpeg4.avi", "");
  ASSERT_FALSE(path.empty());
  for (int movie : {3, 7}) {
    options.movie = static_cast<int8_t>(movie);
    OpenVideo(path);
    EXPECT_FALSE(videoBackground.ready);
    EXPECT_EQ(options.movie, 3);
  }
  options.movie = 0;
  OpenVideo(std::string(KVO_BINARY_DIR) + "/screen_fixtures/no_such_video.mpg");  // never made
  EXPECT_FALSE(videoBackground.ready);
  StartVideo();
  FillSurface(target, 0x00AA00);
  HeadlessAdvanceClock(50);
  EXPECT_FALSE(DrawVideoFrame(target));
  HeadlessAdvanceClock(50);
  EXPECT_FALSE(DrawVideoFrame(target));
  EXPECT_EQ(target->Pixel(100, 100), 0x00AA00u);
}

}  // namespace

// A chart's pictures load whatever their depth, format, letter case or
// separator, are kept for the next chart under the same name and released
// when it does not name them, get their default crop records, and report
// failures as lines on the screen; a video chart loads no pictures.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/state_machine.h"
#include "gfx/gfx.h"
#include "gfx/video.h"
#include "platform/headless/headless.h"
#include "platform/headless/present_headless.h"
#include "play/play.h"
#include "play/screen_draw.h"
#include "screen_fixtures.h"
#include "settings/option_block.h"

namespace {

// Left half red, right half blue in every file: 64 x 32.
const char *kDraw = "-fill blue -draw \"rectangle 32,0 63,31\"";

// Fixture for the picture tests: the files are made once for the suite and read through the shared
// dir, while each test gets its own open screen and freshly prepared slots. Nothing loaded by one
// test may reach the next, because the tests read the global slots and back buffer directly.
class ChartPicturesTest : public ::testing::Test {
 protected:
  // An ASSERT inside the make lambda returns from the lambda alone, so one failed conversion is
  // reported and the remaining files are still made.
  static void SetUpTestSuite() {
    dir = ScreenScratch("pictures");
    ASSERT_TRUE(RunTool("mkdir -p '" + dir + "Pics'"));
    auto make = [](const std::string &base, const std::string &how, const std::string &file) {
      // The shell joins the end of how to the quoted path, so a format prefix such as BMP3: must
      // touch it, while plain options must end in a space.
      ASSERT_TRUE(RunTool("convert -size 64x32 " + base + " " + kDraw + " " + how + "'" + dir + file + "'")) << file;
    };
    make("xc:red", "-type palette BMP3:", "Pics/d1.bmp");
    // The lime square adds a third colour, which one bit per pixel cannot hold. It covers 0 to 5
    // in both directions and so stays clear of the pixels the tests sample.
    make("xc:red", "-fill lime -draw \"rectangle 0,0 5,5\" -type palette -colors 8 BMP3:", "Pics/d4.bmp");
    // The gradient gives too many shades for a 16-colour palette. Its blue part ends at 0x20, or
    // 32, which Reddish still accepts because its limit is 60.
    make("gradient:red-#FF2020", "-type palette BMP3:", "Pics/d8.bmp");
    make("xc:red", "-type truecolor BMP3:", "Pics/d24.bmp");
    make("xc:red", "-type truecolormatte -define bmp:format=bmp4 ", "Pics/d32.bmp");
    make("xc:red", " ", "Pics/photo.png");
    make("xc:red", "-quality 95 ", "Pics/photo.jpg");
    ASSERT_TRUE(RunTool("convert -size 320x40 xc:red '" + dir + "wide.bmp'"));
    ASSERT_TRUE(RunTool("convert -size 200x300 xc:red '" + dir + "narrow.bmp'"));
  }
  void SetUp() override {
    OpenScreen(false);
    PreparePictureSlots();
    options.bgaStyle = 1;
    options.movie = 0;
  }
  // Closes the video even for tests that opened none, so that a clip left running by a failed test
  // cannot carry on into the next one.
  void TearDown() override {
    CloseVideo();
    ReleasePictureSlots();
    CloseScreen();
  }
  static std::string dir;
};
std::string ChartPicturesTest::dir;

// Takes a 0xRRGGBB pixel. The wide margins allow for JPEG loss, and the 0x00FF00 that tests fill
// the back buffer with fails both this and Bluish, so an undrawn area is never taken for a
// picture.
bool Reddish(uint32_t p) { return ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 60; }
bool Bluish(uint32_t p) { return ((p >> 16) & 0xFF) < 60 && (p & 0xFF) > 200; }

TEST_F(ChartPicturesTest, EveryDepthAndFormatLoadsUnderAnyCaseAndSeparator) {
  auto chart = EmptyChart(dir);
  // As charts write them: other letter case, '\' separators.
  const char *names[] = {"PICS\\D1.BMP", "pics\\d4.bmp", "Pics\\D8.Bmp", "pics/d24.BMP",
                         "PICS/d32.bmp", "Pics\\Photo.PNG", "pics\\photo.jpg"};
  // Picture ids start at 1 here, so slot j belongs to names[j - 1] in the checks below.
  for (int j = 0; j < 7; ++j) chart->bmpFile[j + 1] = names[j];
  int failures = 0;
  LoadChartPictures(*chart, failures);
  EXPECT_EQ(failures, 0);
  for (int j = 1; j <= 7; ++j) {
    const PictureSlot &slot = pictureSlots[j];
    ASSERT_EQ(slot.state, 1) << names[j - 1];
    ASSERT_NE(slot.surface, nullptr);
    EXPECT_EQ(slot.width, 64) << names[j - 1];
    EXPECT_EQ(slot.height, 32) << names[j - 1];
    // Columns 20 and 50 lie well inside the two halves, away from the edge at 32 where JPEG blurs
    // the colours.
    EXPECT_TRUE(Reddish(slot.surface->Pixel(20, 20))) << names[j - 1] << std::hex << slot.surface->Pixel(20, 20);
    EXPECT_TRUE(Bluish(slot.surface->Pixel(50, 20))) << names[j - 1] << std::hex << slot.surface->Pixel(50, 20);
    EXPECT_TRUE(slot.surface->HasColorKey());
  }
}

TEST_F(ChartPicturesTest, DefaultRecordsCentreNarrowPicturesAndCutWideOnes) {
  auto chart = EmptyChart(dir);
  chart->bmpFile[0x01] = "wide.bmp";
  constexpr int kNarrow = 1 * 36 + 10;  // picture 1A: ids are base 36
  chart->bmpFile[kNarrow] = "narrow.bmp";
  // A crop the chart defined itself is kept, cut to the picture.
  BgaDefinition &own = chart->bga[2 * 36 + 0];
  // The crop runs from 10,10 to 900,900, far past the 200 x 300 picture, and is placed at 5,6. It
  // has id 72 but shows picture 46, so a default record written over it would change its image as
  // well.
  own = BgaDefinition{1, kNarrow, 10, 10, 900, 900, 5, 6};
  chart->bmpFile[2 * 36 + 0] = "narrow.bmp";
  int failures = 0;
  LoadChartPictures(*chart, failures);
  ASSERT_EQ(failures, 0);
  const BgaDefinition &wide = chart->bga[0 * 36 + 1];
  EXPECT_TRUE(wide.defined);
  EXPECT_EQ(wide.image, 1);
  // The default crop is at most 256 wide, so 320 is cut to 256, while the height of 40 fits and
  // stays.
  EXPECT_EQ(wide.right, 256);
  EXPECT_EQ(wide.bottom, 40);
  EXPECT_EQ(wide.x, 0);
  // Picture 1A reaches the crop of the same id.
  const BgaDefinition &narrow = chart->bga[kNarrow];
  EXPECT_TRUE(narrow.defined);
  // Centred in the 256 wide window: (256 - 200) / 2 = 28. The height of 300 is cut to 256, so
  // nothing is left to centre vertically and y is 0.
  EXPECT_EQ(narrow.x, 28);
  EXPECT_EQ(narrow.y, 0);
  EXPECT_EQ(narrow.right, 200);
  EXPECT_EQ(narrow.bottom, 256);
  EXPECT_EQ(own.image, kNarrow);
  EXPECT_EQ(own.right, 200);
  // The chart's own crop is limited by the picture, not by the window: 900 becomes 300 here, where
  // the default record stops at 256.
  EXPECT_EQ(own.bottom, 300);
  EXPECT_EQ(own.x, 5);
}

TEST_F(ChartPicturesTest, EachCourseStageShowsItsOwnCrops) {
  // A course parses every stage before the first plays; each stage's
  // pictures then go through its own #BGA table. Stage 1 crops the red half
  // of the picture, stage 2 the blue half.
  const std::string red = "#BMP01 Pics/d24.bmp\n#BGA02 01 0 0 32 32 0 0\n#00104:02\n";
  const std::string blue = "#BMP01 Pics/d24.bmp\n#BGA02 01 32 0 64 32 0 0\n#00104:02\n";
  std::unique_ptr<Chart> stages[2] = {
      std::unique_ptr<Chart>(LoadChartBytes(dir + "stage1.bms", red, true, ChartOptions{}, GameChartRandom())),
      std::unique_ptr<Chart>(LoadChartBytes(dir + "stage2.bms", blue, true, ChartOptions{}, GameChartRandom()))};
  ASSERT_TRUE(stages[0] && stages[1]);
  bool (*const shows[2])(uint32_t) = {Reddish, Bluish};
  for (int stage = 0; stage < 2; ++stage) {
    int failures = 0;
    // Both stages name the same file for picture 1, so only the crop tables tell them apart. If
    // the first stage's table were still in use, the second would show red.
    LoadChartPictures(*stages[stage], failures);
    ASSERT_EQ(failures, 0);
    FillSurface(backBuffer, 0x00FF00);
    DrawBga(*stages[stage], 2, 0);
    // The picture window starts at 192,70, and ten pixels further in lies within the 32 x 32 crop.
    const uint32_t p = backBuffer->Pixel(192 + 10, 70 + 10);
    EXPECT_TRUE(shows[stage](p)) << "stage " << stage + 1 << ": " << std::hex << p;
  }
}

TEST_F(ChartPicturesTest, SameFileIsKeptAndUnnamedSlotsAreReleased) {
  auto first = EmptyChart(dir);
  first->bmpFile[1] = "Pics/d24.bmp";
  first->bmpFile[2] = "Pics/d8.bmp";
  int failures = 0;
  LoadChartPictures(*first, failures);
  Surface *kept = pictureSlots[1].surface;
  ASSERT_NE(kept, nullptr);
  auto second = EmptyChart(dir);
  second->bmpFile[1] = "PICS/D24.BMP";  // the same file, named otherwise
  LoadChartPictures(*second, failures);
  EXPECT_EQ(failures, 0);
  // The same surface pointer shows that the names were matched without regard to case and the
  // picture was not loaded anew.
  EXPECT_EQ(pictureSlots[1].surface, kept);
  EXPECT_EQ(pictureSlots[1].state, 1);
  EXPECT_TRUE(second->bga[1].defined) << "a kept picture gets its record again";
  EXPECT_EQ(pictureSlots[2].state, 0);
  EXPECT_EQ(pictureSlots[2].surface, nullptr);
  EXPECT_TRUE(pictureSlots[2].name.empty());
}

TEST_F(ChartPicturesTest, FailuresAreListedOneLineApart) {
  auto chart = EmptyChart(dir);
  for (int j : {3, 4, 5, 6}) chart->bmpFile[j] = "missing" + std::to_string(j) + ".bmp";
  // Grey is not zero, so the black pixel expected at 600,300 can only come from the screen being
  // cleared.
  FillSurface(backBuffer, 0x808080);
  int failures = 0;
  LoadChartPictures(*chart, failures);
  EXPECT_EQ(failures, 4);
  EXPECT_EQ(pictureSlots[3].state, 3);
  // The screen was cleared first; each line has text pixels in its own band.
  for (int line = 0; line < 4; ++line) {
    int lit = 0;
    for (int y = 5 + 16 * line; y < 5 + 16 * line + 16; ++y)
      for (int x = 5; x < 300; ++x) lit += backBuffer->Pixel(x, y) != 0;
    EXPECT_GT(lit, 50) << "line " << line;
  }
  EXPECT_EQ(backBuffer->Pixel(600, 300), 0u);
}

TEST_F(ChartPicturesTest, VideoChartLoadsNoPicturesAndPictureOffLoadsNothing) {
  auto chart = EmptyChart(dir);
  chart->bmpFile[1] = "Pics/d24.bmp";
  // No clip.mpg is made here: naming a video is enough to keep the pictures out, and its absence
  // does not count as a failed picture.
  std::snprintf(chart->videoFile.data(), chart->videoFile.size(), "%s", "clip.mpg");
  int failures = 0;
  LoadChartPictures(*chart, failures);
  EXPECT_EQ(pictureSlots[1].state, 0);
  EXPECT_EQ(failures, 0);
  options.movie = 3;  // no video: the pictures are used
  LoadChartPictures(*chart, failures);
  EXPECT_EQ(pictureSlots[1].state, 1);
  // The load above left slot 1 filled. Emptying it makes the last check depend on bgaStyle alone,
  // as movie is still 3.
  ReleasePictureSlots();
  PreparePictureSlots();
  options.bgaStyle = 0;
  LoadChartPictures(*chart, failures);
  EXPECT_EQ(pictureSlots[1].state, 0);
}

TEST_F(ChartPicturesTest, ProgressIsShownOnlyForLongLoads) {
  const uint64_t before = HeadlessPresentCount();
  // With a step of 0, reading the clock does not move it, so time passes only through
  // HeadlessAdvanceClock.
  HeadlessSetClockReadStep(0);
  for (int i = 1; i <= 100; ++i) ShowLoadProgress(i, 100);
  EXPECT_EQ(HeadlessPresentCount(), before) << "a load of no time shows nothing";
  for (int i = 1; i <= 100; ++i) {
    // 100 steps of 20 ms make a load of 2000 ms. Between 11 and 59 presents means that the bar is
    // redrawn over the whole load but not at every step.
    HeadlessAdvanceClock(20);
    ShowLoadProgress(i, 100);
  }
  const uint64_t shown = HeadlessPresentCount() - before;
  EXPECT_GT(shown, 10u);
  EXPECT_LT(shown, 60u);
  // The finished bar spans its track.
  EXPECT_EQ(backBuffer->Pixel(121, 462), backBuffer->Pixel(518, 462));
  // Two black pixels would also be equal, so this makes sure that a bar was drawn at all.
  EXPECT_NE(backBuffer->Pixel(121, 462), 0u);
}

TEST_F(ChartPicturesTest, StageImageEndsOnThePictureOrBlack) {
  const std::string picture = dir + "stage.bmp";
  ASSERT_TRUE(RunTool("convert -size 640x480 xc:#20A040 '" + picture + "'"));
  for (int round = 0; round < 6; ++round) {
    // White matches neither the picture nor black, so the final pixels must come from this call.
    // The two opposite corners show that the image fills the screen.
    FillSurface(backBuffer, 0xFFFFFF);
    const uint64_t before = HeadlessPresentCount();
    ShowStageImage(picture, 0);
    EXPECT_GE(HeadlessPresentCount(), before + 1);
    EXPECT_EQ(backBuffer->Pixel(0, 0), 0x20A040u);
    EXPECT_EQ(backBuffer->Pixel(639, 479), 0x20A040u);
  }
  FillSurface(backBuffer, 0xFFFFFF);
  ShowStageImage("", 0);
  EXPECT_EQ(backBuffer->Pixel(320, 240), 0u);
  ShowStageImage(dir + "no_such_stage.bmp", 0);
  EXPECT_EQ(backBuffer->Pixel(320, 240), 0u);
}


TEST_F(ChartPicturesTest, VideoPlaysInThePictureWindowOnceStarted) {
  // 0.4 s at 25 frames per second gives ten frames of 40 ms each, all plain red.
  ASSERT_TRUE(RunTool("ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=0xFF0000:s=96x64:r=25:d=0.4 "
                      "-c:v mpeg4 '" + dir + "clip.avi'"));
  auto chart = EmptyChart(dir);
  chart->bmpFile[1] = "Pics/d24.bmp";
  std::snprintf(chart->videoFile.data(), chart->videoFile.size(), "%s", "CLIP.AVI");
  ChartEvent start{};
  start.kind = kKindVideoStart;
  start.position = 2048;
  chart->events.push_back(start);
  int failures = 0;
  // Cleared before the load, so that any bit set by opening the video would show in the loop
  // below.
  playModifiers.bytes.fill(0);
  LoadChartPictures(*chart, failures);
  ASSERT_TRUE(videoBackground.ready);
  EXPECT_TRUE(videoOpen);
  for (uint8_t byte : playModifiers.bytes) EXPECT_EQ(byte, 0) << "the video flag is not saved with the modifiers";
  EXPECT_EQ(pictureSlots[1].state, 0) << "no pictures with a video";
  runningPlay = PlayState{};
  runningPlay.playPosition = 1000;
  HeadlessSetClockReadStep(0);
  // Each call moves the clock by 21 ms, a little over half a video frame. The green fill means
  // that black or red in the window was drawn in this very frame.
  auto frame = [&] {
    HeadlessAdvanceClock(21);
    FillSurface(backBuffer, 0x00FF00);
    DrawMeasureLines(runningPlay, *chart, 0);
    DrawBga(*chart, 0, 0);
  };
  frame();
  frame();
  EXPECT_FALSE(VideoRunning()) << "not before its event";
  EXPECT_EQ(backBuffer->Pixel(192 + 50, 70 + 50), 0u) << "the window is black until the first frame";
  // The frame lambda only draws and does not act on chart events, so the start has to be given by
  // hand.
  StartVideo();  // the play loop at the video start event
  frame();  // first frame decoded
  frame();  // and drawn
  EXPECT_TRUE(VideoRunning());
  EXPECT_TRUE(Reddish(backBuffer->Pixel(192 + 50, 70 + 50))) << std::hex << backBuffer->Pixel(192 + 50, 70 + 50);
  // 40 frames of 21 ms are 840 ms, about twice the clip's 400 ms, so its end is surely passed.
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_FALSE(VideoRunning()) << "closed at the end of the file";
  EXPECT_TRUE(Reddish(backBuffer->Pixel(192 + 50, 70 + 50))) << "the last frame stays";
}

}  // namespace

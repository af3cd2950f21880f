// The generated default skin paints every mapped rectangle and nothing else,
// keeps its opaque parts free of the transparent black, tells the judgement
// words apart by colour, and default.rsk names every picture. Painting it
// again gives the same bytes, and the preview tool draws its sheets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "asset_files.h"
#include "gfx/skin_rects.h"

namespace {

using assets_test::Picture;
using skin::Part;

const std::string kGame = KVO_GAME_DIR "/";

// A failed read is reported here but does not stop the caller, which then gets a picture with
// width 0 and no pixels. Callers that index pixels by the map's rectangles rely on the picture
// having its full size.
Picture Load(skin::Picture which) {
  Picture pic;
  const std::string error = assets_test::ReadBmp24(kGame + skin::InfoOf(which).file, pic);
  EXPECT_EQ(error, "") << skin::InfoOf(which).file;
  return pic;
}

bool IsGlyph(Part p) {
  return p == Part::Text0 || p == Part::Text1 || p == Part::Text3 || p == Part::Text4 || p == Part::Text5 ||
         p == Part::Text6 || p == Part::Text7;
}

TEST(SkinPictures, EveryPictureHasItsSize) {
  for (const auto &info : skin::kPictures) {
    const Picture pic = Load(info.picture);
    EXPECT_EQ(pic.width, info.width) << info.file;
    EXPECT_EQ(pic.height, info.height) << info.file;
  }
}

TEST(SkinPictures, EveryMappedRectangleIsPainted) {
  for (const auto &info : skin::kPictures) {
    const Picture pic = Load(info.picture);
    // At does no bounds check, so a picture of the wrong size is skipped here;
    // EveryPictureHasItsSize reports it.
    if (pic.width != info.width || pic.height != info.height) continue;
    for (const auto &e : skin::kEntries) {
      if (skin::InfoOf(e.part).picture != info.picture) continue;
      if (IsGlyph(e.part) && e.index == ' ') continue;  // a space is blank on purpose
      int painted = 0;
      // Rectangles leave out their right and bottom edges: left 10 and right 18 cover columns 10
      // to 17.
      for (int y = e.rect.top; y < e.rect.bottom; y++)
        for (int x = e.rect.left; x < e.rect.right; x++) painted += pic.At(x, y) != 0;
      EXPECT_GT(painted, 0) << skin::InfoOf(e.part).name << "[" << e.index << "] is empty";
    }
  }
}

// Marks each pixel covered by a rectangle of the picture, then counts painted pixels without a
// mark. Overlapping rectangles do no harm, as a mark is only ever set.
TEST(SkinPictures, NothingIsPaintedOutsideTheMap) {
  for (skin::Picture which : {skin::Picture::Font, skin::Picture::Play, skin::Picture::Select, skin::Picture::Flare}) {
    const Picture pic = Load(which);
    std::vector<bool> mapped(pic.pixels.size(), false);
    for (const auto &e : skin::kEntries) {
      if (skin::InfoOf(e.part).picture != which) continue;
      for (int y = e.rect.top; y < e.rect.bottom; y++)
        for (int x = e.rect.left; x < e.rect.right; x++) mapped[size_t(y) * pic.width + x] = true;
    }
    int stray = 0;
    for (size_t i = 0; i < pic.pixels.size(); i++) stray += pic.pixels[i] != 0 && !mapped[i];
    EXPECT_EQ(stray, 0) << skin::InfoOf(which).file;
  }
}

// The textured path samples a drawn rectangle from half a texel inside its
// top-left corner to half a texel past its bottom-right one, so its last
// pixels come from the column just right of a glyph's rectangle and the row
// just below it. Those must be blank, or a glyph shows a sliver of the glyph
// beside or below it.
TEST(SkinPictures, TheColumnRightOfAndTheRowBelowEveryGlyphAreBlank) {
  // The digit parts are drawn from the font picture like letters, so they need the same blank
  // border.
  auto glyphLike = [](Part p) {
    return IsGlyph(p) || p == Part::BigDigit || p == Part::ScoreDigit || p == Part::ScoreDigitLit;
  };
  const Picture pic = Load(skin::Picture::Font);
  // Stops after a failed load, before any pixel is read.
  ASSERT_GT(pic.width, 0);
  int checked = 0;
  for (const auto &e : skin::kEntries) {
    if (!glyphLike(e.part) || skin::InfoOf(e.part).picture != skin::Picture::Font) continue;
    const skin::Rect &r = e.rect;
    int ink = 0;
    // r.right is already the first column outside. For a rectangle from 10,20 to 18,36 this reads
    // x = 18 for y = 20 to 36, and the row check reads y = 36 for x = 10 to 18. The corner is read
    // twice, which does not matter when the sum must be 0. A rectangle on the picture's edge has
    // nothing beyond it to check.
    if (r.right < pic.width)
      for (int y = r.top; y <= r.bottom && y < pic.height; y++) ink += pic.At(r.right, y) != 0;
    if (r.bottom < pic.height)
      for (int x = r.left; x <= r.right && x < pic.width; x++) ink += pic.At(x, r.bottom) != 0;
    ++checked;
    EXPECT_EQ(ink, 0) << skin::InfoOf(e.part).name << "[" << e.index << "] has ink just outside its right or bottom edge";
  }
  // Makes sure the filter above really matched the glyphs, since a loop that skips everything
  // would pass.
  EXPECT_GT(checked, 300);
}

// Pixel value 0 is the transparent colour, so black inside these parts has to be painted as a
// value just above 0.
TEST(SkinPictures, OpaquePartsHaveNoTransparentPixels) {
  for (Part part : {Part::LaneStrip, Part::LongNoteBody, Part::LongNoteHeld, Part::Key, Part::GaugeBar,
                    Part::BackPicture, Part::MusicPicture, Part::ResultPicture}) {
    const Picture pic = Load(skin::InfoOf(part).picture);
    for (const auto &e : skin::kEntries) {
      if (e.part != part) continue;
      int holes = 0;
      for (int y = e.rect.top; y < e.rect.bottom; y++)
        for (int x = e.rect.left; x < e.rect.right; x++) holes += pic.At(x, y) == 0;
      EXPECT_EQ(holes, 0) << skin::InfoOf(part).name << "[" << e.index << "]";
    }
  }
}

// Mean colour of the painted pixels of a rectangle.
void MeanColour(const Picture &pic, const skin::Rect &r, double rgb[3]) {
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (int y = r.top; y < r.bottom; y++)
    for (int x = r.left; x < r.right; x++) {
      const uint32_t p = pic.At(x, y);
      // The limit is on the sum of the three channels: 0x303030 gives 144 and is left out,
      // 0x323232 gives 150 and counts.
      if (((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) < 150) continue;  // outline and edges
      sum[0] += p >> 16 & 255, sum[1] += p >> 8 & 255, sum[2] += p & 255, n++;
    }
  // With no pixel bright enough the result is black instead of a division by zero.
  for (int i = 0; i < 3; i++) rgb[i] = n ? sum[i] / n : 0;
}

TEST(SkinPictures, JudgementWordsDifferInColour) {
  const Picture pic = Load(skin::Picture::Font);
  double colours[6][3];
  for (int j = 0; j < 6; j++) MeanColour(pic, skin::JudgeWordRect(j, 3), colours[j]);
  for (int a = 0; a < 6; a++)
    for (int b = a + 1; b < 6; b++) {
      // Straight-line distance in RGB: mean colours of 255,0,0 and 200,0,0 are 55 apart and would
      // fail.
      const double d = std::hypot(colours[a][0] - colours[b][0], colours[a][1] - colours[b][1],
                                  colours[a][2] - colours[b][2]);
      EXPECT_GT(d, 60.0) << "judgements " << a << " and " << b << " look alike";
    }
}

TEST(SkinPictures, SkinFileNamesEveryPicture) {
  // Not const, because the lookups below use operator[], which inserts an empty entry for a
  // missing section or key. A missing value then shows up as an empty string in the checks.
  auto rsk = assets_test::ReadProfile(kGame + "default.rsk");
  const char *const keys[] = {"KVOFONT",    "KVOPLAY",   "KVOFLARE",  "KVOSELECT", "KVOBACK",
                              "KVOTITLEBG", "KVOMUSICBG", "KVOCONFIGBG", "KVOSCLEAR", "KVOSFAIL",
                              "KVOACLEAR",  "KVOAFAIL",  "KVOCOURSEBG"};
  for (const char *key : keys) {
    ASSERT_TRUE(rsk["IMAGE"].count(key)) << key;
    EXPECT_TRUE(assets_test::Exists(kGame + rsk["IMAGE"][key])) << key;
  }
  // ReadProfile upper-cases the keys, so the map's own key names must be upper case to be found.
  for (const auto &info : skin::kPictures) EXPECT_EQ(rsk["IMAGE"][info.key], info.file) << info.key;
  for (const char *key : {"SELECT_CLEAR_COLOR", "UNSELE_CLEAR_COLOR", "INFOLD_CLEAR_COLOR", "SELECT_UNCLEAR_COLOR",
                          "UNSELE_UNCLEAR_COLOR", "INFOLD_UNCLEAR_COLOR"}) {
    const std::string v = rsk["GENERAL"][key];
    // Exactly six digits, so a leading # or a trailing space, which ReadProfile would keep, fails.
    EXPECT_EQ(v.size(), 6u) << key;
    EXPECT_EQ(v.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << key;
    EXPECT_NE(v, "000000") << key << " would be black text on the dark list";
  }
  EXPECT_FALSE(rsk["GENERAL"]["FONT"].empty());
}

// Paints the skin into a fresh folder and compares it byte for byte with the files in the game
// folder, so a change to the generator fails here until those files are made again.
TEST(SkinPictures, GeneratorIsDeterministic) {
  char tmpl[] = "/tmp/kvo_skin_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out = tmpl;
  ASSERT_EQ(assets_test::Run("'" KVO_BINARY_DIR "/assets/generate/kvo_gen_skin' '" + out +
                             "' '" KVO_FONT_DIR "'"),
            0);
  for (const auto &info : skin::kPictures)
    EXPECT_EQ(assets_test::ReadAll(kGame + info.file), assets_test::ReadAll(out + "/" + info.file)) << info.file;
  EXPECT_EQ(assets_test::ReadAll(kGame + "default.rsk"), assets_test::ReadAll(out + "/default.rsk"));
  assets_test::Run("rm -rf '" + out + "'");
}

TEST(SkinPictures, PreviewToolDrawsEverySheet) {
  char tmpl[] = "/tmp/kvo_preview_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out = tmpl;
  ASSERT_EQ(assets_test::Run("'" KVO_BINARY_DIR "/tools/kvo-skin-preview/kvo-skin-preview' '" KVO_GAME_DIR "' '" + out +
                             "' '" KVO_FONT_DIR "'"),
            0);
  std::vector<std::string> sheets = {"screen-title", "screen-select", "screen-play", "screen-result"};
  for (const auto &info : skin::kPictures) {
    const std::string f = info.file;
    // Takes the name up to its first dot, so a picture x.bmp is expected as preview-x.png.
    sheets.push_back("preview-" + f.substr(0, f.find('.')));
  }
  for (const auto &name : sheets) {
    const auto png = assets_test::ReadAll(out + "/" + name + ".png");
    // The 8-byte signature and the header chunk of 4 + 4 + 13 + 4 bytes make 33, so a longer file
    // has something after its header.
    ASSERT_GT(png.size(), 33u) << name;
    // Byte 0 is not a letter, so the name starts at 1. The first chunk's type follows the
    // signature and a 4-byte length, at offset 12.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG") << name;
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR") << name;
  }
  EXPECT_EQ(assets_test::Run("identify '" + out + "/screen-play.png' >/dev/null 2>&1"), 0);
  assets_test::Run("rm -rf '" + out + "'");
}

// These two come from the build folder, not the game folder, so the resources must be built before
// the test runs. ReadBmp24 also proves that they are uncompressed 24-bit files.
TEST(SkinPictures, StartupPictureAndIconAreMade) {
  Picture startup, icon;
  ASSERT_EQ(assets_test::ReadBmp24(KVO_BINARY_DIR "/resources/startup107.bmp", startup), "");
  ASSERT_EQ(assets_test::ReadBmp24(KVO_BINARY_DIR "/resources/icon102.bmp", icon), "");
  EXPECT_EQ(startup.width, 640);
  EXPECT_EQ(startup.height, 480);
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
}

}  // namespace

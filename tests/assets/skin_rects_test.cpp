// The skin map holds every rectangle the screens cut from the default skin:
// each lies inside its picture and is not empty, no two share pixels unless
// the map says why, and the formulas give the rectangles the screens draw.
#include "gfx/skin_rects.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

using skin::MakeRect;
using skin::Part;
using skin::Rect;

// Right and bottom are exclusive, hence the strict comparisons: rectangles that only touch share
// no pixel. One ending at x 7 and one starting at x 7 do not overlap, since 7 < 7 is false.
bool Overlap(const Rect &a, const Rect &b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Names an entry in failure messages as part name and index, since several entries can belong to
// one part.
std::string Describe(const skin::Entry &e) {
  return std::string(skin::InfoOf(e.part).name) + "[" + std::to_string(e.index) + "]";
}

TEST(SkinRects, PartTableIsInPartOrder) {
  // Row i must carry the enumerator whose value is i. The index goes into the message, so a row
  // put in the wrong place shows where the order breaks.
  for (int i = 0; i < skin::kPartCount; i++) EXPECT_EQ(static_cast<int>(skin::kParts[i].part), i) << i;
  for (int i = 0; i < skin::kPictureCount; i++) EXPECT_EQ(static_cast<int>(skin::kPictures[i].picture), i) << i;
}

TEST(SkinRects, EveryRectangleLiesInsideItsPictureAndIsNotEmpty) {
  for (const auto &e : skin::kEntries) {
    // Looked up in two steps: the entry gives its part, the part its picture, and the picture the
    // size that bounds the rectangle.
    const auto &pic = skin::InfoOf(skin::InfoOf(e.part).picture);
    // Checked apart from the bounds, because a rectangle such as (5, 5, 5, 5) would pass all four
    // of them and still draw nothing.
    EXPECT_FALSE(e.rect.Empty()) << Describe(e);
    EXPECT_GE(e.rect.left, 0) << Describe(e);
    EXPECT_GE(e.rect.top, 0) << Describe(e);
    // Equality is allowed: right is one past the last column, so a rectangle reaching the
    // picture's edge has right == width.
    EXPECT_LE(e.rect.right, pic.width) << Describe(e);
    EXPECT_LE(e.rect.bottom, pic.height) << Describe(e);
  }
}

TEST(SkinRects, RectanglesShareNoPixelsUnlessTheMapSaysWhy) {
  std::set<std::pair<Part, Part>> allowed, seen;
  for (const auto &s : skin::kSharedParts) {
    // Both orders go in, because which part comes first in a found pair depends only on the order
    // of the entries.
    allowed.insert({s.a, s.b});
    allowed.insert({s.b, s.a});
  }
  const auto &entries = skin::kEntries;
  for (size_t i = 0; i < entries.size(); i++) {
    // Starting at i + 1 takes each pair once and never sets an entry against itself. Two entries
    // of the same part are still compared, and pass only if the map lists that part with itself.
    for (size_t j = i + 1; j < entries.size(); j++) {
      const auto &a = entries[i], &b = entries[j];
      // Coordinates are comparable only within one picture; equal numbers in different pictures
      // are different pixels.
      if (skin::InfoOf(a.part).picture != skin::InfoOf(b.part).picture || !Overlap(a.rect, b.rect)) continue;
      EXPECT_TRUE(allowed.count({a.part, b.part})) << Describe(a) << " overlaps " << Describe(b);
      // Recorded in both orders too, so the check after the loops finds the pair whichever way
      // round the map lists it.
      seen.insert({a.part, b.part});
      seen.insert({b.part, a.part});
    }
  }
  // A listed pair that no longer overlaps is a stale excuse.
  for (const auto &s : skin::kSharedParts) EXPECT_TRUE(seen.count({s.a, s.b})) << s.why;
}

TEST(SkinRects, GlyphsOfEveryStyleFitTheirPenAdvance) {
  for (int style = 0; style <= 7; style++)
    for (int c = 0; c < 256; c++) {
      const Rect r = skin::GlyphRect(style, static_cast<unsigned char>(c));
      // Characters without a rectangle are passed over here; the next test names those that must
      // have one.
      if (r.Empty()) continue;
      // A glyph wider than its advance would run into the next character. Style 0's 'A' spans x 8
      // to 14, so its advance must be at least 6.
      EXPECT_LE(r.Width(), skin::GlyphAdvance(style)) << style << " " << c;
    }
}

TEST(SkinRects, TheCharactersCallersDrawArePainted) {
  // The 95 characters from 0x20 to 0x7E, space and '~' included.
  const std::string printable = [] {
    std::string s;
    for (int c = 0x20; c <= 0x7E; c++) s += char(c);
    return s;
  }();
  const struct {
    int style;
    std::string chars;
  } cases[] = {
      {0, printable}, {1, printable}, {2, printable}, {7, printable},
      {3, "0123456789:;"}, {4, "0123456789:"}, {5, "0123456789"},
      {6, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "},
  };
  for (const auto &c : cases)
    for (unsigned char ch : c.chars) {
      // Being mapped and having a rectangle are asked separately: for 'R' in style 4 GlyphMapped
      // answers false, yet GlyphRect still returns a rectangle, as the last two checks show.
      EXPECT_TRUE(skin::GlyphMapped(c.style, ch)) << c.style << " '" << ch << "'";
      EXPECT_FALSE(skin::GlyphRect(c.style, ch).Empty()) << c.style << " '" << ch << "'";
    }
  // Style 4's letters would reach into the results labels: not painted.
  EXPECT_FALSE(skin::GlyphMapped(4, 'R'));
  EXPECT_TRUE(Overlap(skin::GlyphRect(4, 'R'), skin::ResultLabelRect(6)));
}

TEST(SkinRects, FormulasGiveTheRectanglesTheScreensCut) {
  // Each row sets a formula's result against coordinates written out by hand. Style 1's 'A' is
  // style 0's moved right by 224: 8 + 224 = 232 and 14 + 224 = 238. Results digit '0' has
  // character code 48, so 49 * 48 - 2351 = 1 is its left edge. Style 6 steps by 29: 'Y' at 1, 'Z'
  // at 30, '0' at 59.
  const struct {
    const char *what;
    Rect got, want;
  } cases[] = {
      {"style 0 space", skin::GlyphRect(0, ' '), MakeRect(1, 190, 7, 202)},
      {"style 0 A", skin::GlyphRect(0, 'A'), MakeRect(8, 203, 14, 215)},
      {"style 1 A is 224 to the right", skin::GlyphRect(1, 'A'), MakeRect(232, 203, 238, 215)},
      {"style 2 reads as style 0", skin::GlyphRect(2, 'z'), skin::GlyphRect(0, 'z')},
      {"style 0 ~", skin::GlyphRect(0, '~'), MakeRect(211, 216, 217, 228)},
      {"style 3 0", skin::GlyphRect(3, '0'), MakeRect(491, 183, 497, 190)},
      {"style 4 0 at 1 + 13 x digit", skin::GlyphRect(4, '0'), MakeRect(1, 438, 13, 456)},
      {"style 5 9", skin::GlyphRect(5, '9'), MakeRect(602, 191, 618, 221)},
      {"style 6 Y", skin::GlyphRect(6, 'Y'), MakeRect(1, 287, 30, 316)},
      {"style 6 0 follows Z", skin::GlyphRect(6, '0'), MakeRect(59, 287, 88, 316)},
      {"style 6 space", skin::GlyphRect(6, ' '), MakeRect(350, 229, 379, 258)},
      {"style 7 a", skin::GlyphRect(7, 'a'), MakeRect(11, 420, 20, 437)},
      {"level mark 0", skin::LevelMarkRect(0), MakeRect(393, 386, 409, 404)},
      {"level mark 8", skin::LevelMarkRect(8), MakeRect(376, 386, 392, 404)},
      {"level mark -1", skin::LevelMarkRect(-1), MakeRect(410, 386, 426, 404)},
      {"message preview word", skin::JudgeWordRect(0, 3), MakeRect(1, 100, 105, 132)},
      {"MISS appearing", skin::JudgeWordRect(5, 0), MakeRect(526, 1, 630, 33)},
      {"results digit 0 (49c - 2351)", skin::BigDigitRect(0), MakeRect(1, 133, 48, 189)},
      {"grade F", skin::GradeRect(7), MakeRect(393, 317, 448, 385)},
      {"side label 2P", skin::SideLabelRect(1), MakeRect(350, 288, 448, 316)},
      {"results MISS label", skin::ResultLabelRect(6), MakeRect(449, 438, 618, 474)},
      {"big combo label", skin::ComboLabelBigRect(0), MakeRect(147, 438, 297, 473)},
      {"small combo label", skin::ComboLabelSmallRect(0), MakeRect(325, 405, 394, 434)},
      {"scratch note, step 0", skin::NoteRect(0, 0), MakeRect(143, 159, 174, 180)},
      {"even note, step 1", skin::NoteRect(2, 1), MakeRect(193, 93, 212, 114)},
      {"odd note, step 3", skin::NoteRect(1, 3), MakeRect(174, 137, 193, 158)},
      {"menu exit", skin::MenuItemRect(3), MakeRect(1, 304, 363, 404)},
      {"song select header", skin::HeaderPanelRect(0), MakeRect(1, 14, 363, 88)},
      {"album header", skin::HeaderPanelRect(1), MakeRect(1, 115, 363, 189)},
      {"configuration header", skin::HeaderPanelRect(2), MakeRect(1, 216, 363, 290)},
      {"battle badge, differs", skin::PlayerBadgeRect(4, 1), MakeRect(602, 95, 635, 128)},
      {"seven-key badge", skin::KeyStyleBadgeRect(1, 0), MakeRect(432, 129, 465, 162)},
      {"VIEW 4", skin::ViewBadgeRect(4), MakeRect(500, 197, 533, 230)},
      {"background kind 2", skin::BackgroundBadgeRect(2), MakeRect(568, 129, 601, 162)},
      {"thumb top, phase 3", skin::ScrollThumbRect(3, 0), MakeRect(540, 231, 548, 236)},
      {"level icons 12 and 13", skin::LevelIconRect(13), MakeRect(567, 315, 588, 345)},
      {"level icon 14 and above", skin::LevelIconRect(20), MakeRect(589, 315, 610, 345)},
      {"judge rank 4", skin::JudgeRankRect(4), MakeRect(435, 377, 505, 407)},
  };
  // The row's text is the only thing that tells which formula failed, as all rows share this one
  // check.
  for (const auto &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(SkinRects, PanelFiguresStayInsideThePanel) {
  const auto &p = skin::kPanel;
  const int w = skin::PanelRect().Width(), h = skin::PanelRect().Height();
  // Here x and y are offsets from the panel's corner, and width is how far the drawn figure may
  // reach to the right of x. The letters start at 84 and take 7 * 10 = 70, so the panel must be at
  // least 154 wide.
  const struct {
    int x, y, width;
  } spots[] = {
      {p.speedX[0], p.speedY, 5 * 7},  {p.speedX[1], p.speedY, 5 * 7},  {p.gaugeX[0], p.gaugeY, 4 * 6},
      {p.gaugeX[1], p.gaugeY, 4 * 6},  {p.bpmX, p.bpmY, 4 * 6},         {p.fpsX, p.fpsY, 4 * 6},
      {p.timeX, p.timeY, 5 * 6},       {p.lengthX, p.timeY, 5 * 6},     {p.maxComboX, p.maxComboY, 5 * 6},
      {p.lettersX, p.lettersY, 7 * 10}, {p.trackRight, p.trackY, skin::ProgressMarkRect().Width()},
      {p.barX[2], p.barY, p.barWidth},
  };
  // The two scores sit side by side above the panel, inside its width.
  EXPECT_LE(p.scoreX[0] + 7 * 13, p.scoreX[1]);
  // Each score is given 7 * 13 = 91 pixels, so the second must start at least 91 before the
  // panel's right edge.
  EXPECT_LE(p.scoreX[1] + 7 * 13, w);
  // Row 0 is the panel's top, so a score above it has a negative y, and its bottom may reach 0 but
  // not pass it.
  EXPECT_LE(p.scoreY + skin::ScoreDigitRect(0, 0).Height(), 0);
  EXPECT_LE(p.rankingY + skin::RankingMarkRect().Height(), p.scoreY);
  for (const auto &s : spots) {
    EXPECT_GE(s.x, 0);
    EXPECT_LE(s.x + s.width, w) << s.x;
    // Strict, unlike the width check: y is a row that gets drawn, and the last row is h - 1, while
    // x + width is an exclusive edge.
    EXPECT_LT(s.y, h) << s.y;
  }
  // The modifier letters stand at panelX + 84, y 424.
  EXPECT_EQ(p.lettersX, 84);
  // lettersY counts from the panel's top, so adding p.top turns it into the screen row.
  EXPECT_EQ(p.top + p.lettersY, 424);
}

}  // namespace

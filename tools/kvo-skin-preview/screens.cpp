// Mock-ups of the main screens composed from the skin pictures at the places
// the screens draw them, so the look can be judged as a player sees it before
// the screens themselves exist. Window-font texts are drawn with DejaVu Sans.
#include "screens.h"

#include <cstdio>
#include <string>

#include "gfx/skin_rects.h"

using namespace gen;
using skin::Rect;

namespace {

// Blit and Stretch clip to this size and not to the target's own, so a target must be at least
// this large, as the one WriteScreens makes is.
constexpr int kW = 640, kH = 480;

struct Pics {
  const Image *font, *play, *select, *back, *music, *result;
};

// A colour-keyed blit (black transparent) or an opaque one, clipped to the screen.
void Blit(Image &dst, const Image &src, const Rect &r, int x, int y, bool keyed = true) {
  for (int j = r.top; j < r.bottom; j++)
    for (int i = r.left; i < r.right; i++) {
      const int dx = x + i - r.left, dy = y + j - r.top;
      // Clipping is per pixel and covers the target only, so a position may lie partly or wholly
      // off the screen, as some of the title wheel's do, while the rectangle has to fit the
      // source.
      if (dx < 0 || dy < 0 || dx >= kW || dy >= kH) continue;
      const uint32_t p = src.At(i, j);
      if (keyed && p == 0) continue;
      dst.At(dx, dy) = p;
    }
}

// Fills the target box l..rr by t..b, right and bottom excluded, rounding down to a source pixel.
// An offset below the target width keeps sx inside the rectangle, and an empty box never reaches
// the divisions. A source 4 high stretched from 104 to 440 shows its row 1 from y 188, as 84 * 4 /
// 336 is 1.
void Stretch(Image &dst, const Image &src, const Rect &r, int l, int t, int rr, int b, bool keyed = true) {
  for (int y = t; y < b; y++)
    for (int x = l; x < rr; x++) {
      if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
      const int sx = r.left + (x - l) * r.Width() / (rr - l), sy = r.top + (y - t) * r.Height() / (b - t);
      const uint32_t p = src.At(sx, sy);
      if (keyed && p == 0) continue;
      dst.At(x, y) = p;
    }
}

void Text(Image &dst, const Pics &p, int x, int y, const std::string &text, int style) {
  int pen = x;
  for (unsigned char c : text) {
    // A newline starts a new row 16 lower, but in styles 3 to 6 it is looked up as a glyph like
    // any other character.
    if (c == '\n' && style != 3 && style != 4 && style != 5 && style != 6) {
      pen = x;
      y += 16;
      continue;
    }
    const Rect g = skin::GlyphRect(style, c);
    if (!g.Empty()) Blit(dst, *p.font, g, pen, y);
    pen += skin::GlyphAdvance(style);
  }
}

void Gdi(Image &dst, const Face &face, int x, int y, const std::string &text, Colour c) {
  const Mask m = face.Render(text, 14);
  TextLook look;
  look.top = look.bottom = c;
  Compose(dst, m, x - m.originX, y + 13 - m.baseline, look);
}

void TitleScreen(Image &s, const Pics &p) {
  Blit(s, *p.back, skin::MakeRect(0, 0, 640, 480), 0, 0, false);
  const int wheel[8] = {1, 2, 3, 0, 1, 2, 3, 0};
  // The rows lie 100 apart from -130 to 570, so the ends are cut by the clipping. Item 0 at k 3
  // lands on y 170, beside the arrows at 200.
  for (int k = 0; k < 8; k++) Blit(s, *p.select, skin::MenuItemRect(wheel[k]), 130, 100 * k - 130);
  Blit(s, *p.select, skin::TitleArrowRect(0), 110, 200);
  Blit(s, *p.select, skin::TitleArrowRect(1), 480, 200);
  Blit(s, *p.select, skin::TitleLogoRect(), 5, 5);
  const std::string title = "kvo ver0.100";
  Text(s, p, 635 - 7 * int(title.size()), 5, title, 0);
  // The title has 12 characters, so it starts at 635 - 84 = 551, and this text starts at 600,
  // which is 551 + 7 * 7: it covers the title's last five characters in another style and must
  // follow it.
  Text(s, p, 635 - 7 * 5, 5, "0.100", 1);
  const std::string device = "SOFTWARE 3D / 32BIT";
  Text(s, p, 635 - 7 * int(device.size()), 18, device, 1);
  Text(s, p, 5, 461, "JS1 Gamepad", 0);
}

void SongSelect(Image &s, const Pics &p, const Face &face) {
  Blit(s, *p.music, skin::MakeRect(0, 0, 640, 480), 0, 0, false);
  Blit(s, *p.select, skin::HeaderPanelRect(0), 10, 10);
  // Scroll bar: rail and thumb of phase 0.
  Blit(s, *p.select, skin::ScrollRailRect(0), 10, 100);
  Stretch(s, *p.select, skin::ScrollRailRect(1), 10, 104, 20, 440, false);
  Blit(s, *p.select, skin::ScrollRailRect(2), 10, 440);
  Blit(s, *p.select, skin::ScrollThumbRect(0, 0), 11, 180);
  Stretch(s, *p.select, skin::ScrollThumbRect(0, 2), 11, 184, 19, 240, false);
  Blit(s, *p.select, skin::ScrollThumbRect(0, 1), 11, 240);
  Blit(s, *p.select, skin::BeatMarkRect(0), 24, 464);
  const struct {
    int level;
    const char *title;
    int count;
  } rows[] = {{2, "Neon Steps", 2}, {3, "Low Orbit", 2}, {6, "Dawn Rhythm", 2}, {9, "Clockwork Heart", 3},
              {1, "Paper Boats", 1}, {12, "Overdrive", 4}, {5, "Glass Garden", 2}, {7, "Night Train", 2}};
  for (int k = 0; k < 14; k++) {
    // Row 5 would fall on y 112 + 24 * 5 = 232, where the cursor row is drawn on its own below.
    if (k == 5) continue;
    const auto &r = rows[k % 8];
    const int y = 112 + 24 * k + (k > 5 ? 0 : 0);
    if (y <= 90 || y >= 430) continue;
    Gdi(s, face, 50, y, r.title, Rgb(0xB8C0D0));
    Blit(s, *p.font, skin::LevelMarkRect(r.level), 25, y);
    const std::string lv = std::to_string(r.level);
    // Ends one- and two-digit levels at the same column, taking 4 pixels per digit: 5 starts at
    // 28, 12 at 24.
    Text(s, p, 4 * (8 - int(lv.size())), y + 2, lv, 7);
    Text(s, p, 55 + 8 * int(std::string(r.title).size()), y + 8, std::to_string(r.count), 3);
  }
  // The cursor row.
  for (auto [dx, dy] : {std::pair{48, 231}, {49, 233}, {51, 232}}) Gdi(s, face, dx, dy, "Neon Steps [7KEYS]", Rgb(0x010101));
  // The white copy has to come after the near-black ones, which stick out around it as an outline.
  Gdi(s, face, 50, 232, "Neon Steps [7KEYS]", Rgb(0xFFFFFF));
  Blit(s, *p.font, skin::LevelMarkRect(5), 25, 232);
  Text(s, p, 4 * 7, 234, "5", 7);
  // Jukebox names and position.
  Gdi(s, face, 37, 460, "demo", Rgb(0x010101));
  Gdi(s, face, 38, 460, "demo", Rgb(0xFFFFFF));
  Text(s, p, (90 - 4) * 7, 460, "1/12", 1);
  // Chart panel.
  Blit(s, *p.select, skin::JudgeRankRect(3), 350, 440);
  Gdi(s, face, 349, 252, "SYNTH POP", Rgb(0xF0F0FA));
  Gdi(s, face, 350, 231, "kvo sound team", Rgb(0xF0F0FA));
  for (int i = 0; i < 5; i++) Blit(s, *p.select, skin::LevelIconRect(i), 430 + 20 * i, 440);
  for (int r = 0; r < 4; r++) Blit(s, *p.select, skin::InfoFrameRect(r), 380, 280 + 30 * r);
  Text(s, p, 530, 280, "  140", 4);
  Text(s, p, 530, 310, "  412", 4);
  Text(s, p, 530, 340, " 1:52", 4);
  Text(s, p, 530, 370, "    3", 4);
  Blit(s, *p.select, skin::PlayerBadgeRect(1, 0), 380, 400);
  Blit(s, *p.select, skin::KeyStyleBadgeRect(1, 0), 425, 400);
  Blit(s, *p.select, skin::NoteBadgeRect(2), 470, 400);
  Blit(s, *p.select, skin::ViewBadgeRect(0), 515, 400);
  Blit(s, *p.select, skin::BackgroundBadgeRect(2), 560, 400);
  Blit(s, *p.select, skin::ModifierMarkRect(), 600, 10);
  Text(s, p, 550, 30, "kill", 1);
  Text(s, p, 355, 7, "RECORD MODE", 7);
}

void PlayScreen(Image &s, const Pics &p, const Image *bga) {
  Blit(s, *p.back, skin::MakeRect(0, 0, 640, 480), 0, 0, false);
  if (bga) Blit(s, *bga, skin::MakeRect(0, 0, 256, 256), 192, 70, false);
  const int line = 420, left = 24;
  // Scratch on the left, then keys 1 to 7.
  int x = left;
  int laneX[8], kind[8];
  for (int c = 0; c < 8; c++) {
    laneX[c] = x;
    // Lane 0 is the scratch; odd keys take kind 1 and even keys kind 2. This number picks the
    // strip, note and key pictures of the lane.
    kind[c] = c == 0 ? 0 : (c % 2 ? 1 : 2);
    const Rect strip = skin::LaneStripRect(kind[c]);
    // Only the lowest 420 rows of the strip are copied, so its bottom edge meets the judge line at
    // any strip height of 420 or more.
    Blit(s, *p.play, skin::MakeRect(strip.left, strip.bottom - line, strip.right, strip.bottom), x, 0, false);
    x += c == 0 ? 32 : 19;
  }
  // x is now the right edge of the last lane, 24 + 32 + 7 * 19 = 189, so the right frame pieces
  // can be placed only after the loop.
  Blit(s, *p.play, skin::LaneFrameRect(0), left - 4, 0);
  Blit(s, *p.play, skin::LaneFrameRect(1), x, 0);
  Blit(s, *p.play, skin::LaneFrameRect(2), left - 4, 420);
  Blit(s, *p.play, skin::LaneFrameRect(3), x, 420);
  // Measure line.
  for (int i = left; i < x; i++) s.At(i, 180) = 0x8C8C8C;
  // A beam on key 3, notes, a long note on key 6.
  const Rect beam = skin::BeamRect(kind[3]);
  Stretch(s, *p.play, beam, laneX[3], line - 260, laneX[3] + beam.Width(), line);
  const struct {
    int lane, d;
  } notes[] = {{1, 40}, {2, 90}, {3, 140}, {0, 170}, {4, 200}, {5, 260}, {7, 300}, {1, 330}, {2, 330}, {0, 380}};
  // d is the distance from the judge line to the note's lower edge, taking notes as 12 high: d 40
  // puts the top at 368.
  for (const auto &n : notes) Blit(s, *p.play, skin::NoteRect(kind[n.lane], 0), laneX[n.lane], line - n.d - 12);
  const Rect body = skin::LongNoteBodyRect(kind[6], 1);
  Stretch(s, *p.play, body, laneX[6], line - 230, laneX[6] + body.Width(), line - 8);
  Blit(s, *p.play, skin::NoteRect(kind[6], 0), laneX[6], line - 230 - 12);
  const Rect jl = skin::JudgeLineRect();
  Blit(s, *p.play, skin::MakeRect(jl.left, jl.top, jl.left + (x - left), jl.bottom), left, line - 2);
  for (int c = 0; c < 8; c++) Blit(s, *p.play, skin::KeyRect(kind[c], c == 3 || c == 6), laneX[c], line + 3);
  // Flare on key 3.
  Blit(s, *p.play, skin::FlareRect(1), laneX[3] + 9 - 30, 388);
  // Judgement, combo.
  const int centre = left + (187 - left) / 2;
  Blit(s, *p.font, skin::JudgeWordRect(0, 3), centre - 52, 330);
  const std::string combo = "128";
  // Centres the number: three digits of 46 make 138, so with the centre at 105 they start at 36,
  // 82 and 128.
  const int cx = centre - 46 * int(combo.size()) / 2;
  for (size_t i = 0; i < combo.size(); i++) Blit(s, *p.font, skin::BigDigitRect(combo[i] - '0'), cx + 46 * int(i), 140);
  Blit(s, *p.font, skin::ComboLabelBigRect(0), centre - 75, 105);
  // Gauge.
  Blit(s, *p.play, skin::GaugeBoxRect(0), 38, 466);
  const Rect bar = skin::GaugeBarRect(1);
  Blit(s, *p.play, skin::MakeRect(bar.left, bar.top, bar.left + 200, bar.bottom), 43, 469);
  // Panel with its figures.
  const auto &k = skin::kPanel;
  // The figures below are offsets from this corner, so moving px or py moves the whole panel.
  const int px = 200, py = k.top;
  Blit(s, *p.play, skin::PanelRect(), px, py);
  Text(s, p, px + k.speedX[0], py + k.speedY, "2.5x", 0);
  Text(s, p, px + k.speedX[1], py + k.speedY, "1.0x", 0);
  Text(s, p, px + k.gaugeX[0], py + k.gaugeY, " 74;", 3);
  Text(s, p, px + k.gaugeX[1], py + k.gaugeY, "  0;", 3);
  Text(s, p, px + k.bpmX, py + k.bpmY, " 140", 3);
  Text(s, p, px + k.fpsX, py + k.fpsY, "  60", 3);
  Text(s, p, px + k.timeX, py + k.timeY, " 0:42", 3);
  Text(s, p, px + k.lengthX, py + k.timeY, " 1:52", 3);
  Text(s, p, px + k.maxComboX, py + k.maxComboY, "  128", 3);
  Blit(s, *p.play, skin::ProgressMarkRect(), px + k.trackLeft + 80, py + k.trackY);
  Text(s, p, px + k.lettersX, py + k.lettersY, "RH", 7);
  const Rect fill = skin::PanelBarRect();
  const int level[3] = {80, 50, 65};
  for (int i = 0; i < 3; i++)
    Blit(s, *p.play, skin::MakeRect(fill.left, fill.top, fill.left + k.barWidth * level[i] / 100, fill.bottom),
         px + k.barX[i], py + k.barY);
  // Padded to seven places so each digit keeps its column; the blanks must be skipped, as ' ' -
  // '0' is -16 and no digit. The last two places ask for the other digit variant.
  const std::string score = "  81234";
  for (size_t i = 0; i < score.size(); i++)
    if (score[i] != ' ')
      Blit(s, *p.font, skin::ScoreDigitRect(score[i] - '0', i >= 5), px + k.scoreX[0] + 13 * int(i), py + k.scoreY);
  Blit(s, *p.play, skin::RankingMarkRect(), px + k.rankingX, py + k.rankingY);
}

void ResultScreen(Image &s, const Pics &p) {
  Blit(s, *p.result, skin::MakeRect(0, 0, 640, 480), 0, 0, false);
  Blit(s, *p.font, skin::SideLabelRect(0), 70, 15);
  Blit(s, *p.font, skin::GradeRect(2), 10, 285);
  const int counts[7] = {412, 301, 88, 14, 5, 2, 2};
  const int ys[7] = {55, 110, 150, 190, 230, 270, 310};
  for (int i = 0; i < 7; i++) {
    const std::string n = std::to_string(counts[i]);
    // Right-aligned at 210 with 18 per digit: 412 starts at 156, 5 at 192.
    Text(s, p, 210 - 18 * int(n.size()), ys[i], n, 5);
  }
  const int labelY[7] = {50, 105, 145, 185, 222, 265, 305};
  for (int i = 0; i < 7; i++) Blit(s, *p.font, skin::ResultLabelRect(i), 235, labelY[i]);
  const std::string score = "0081234";
  for (size_t k = 0; k < score.size(); k++) Blit(s, *p.font, skin::BigDigitRect(score[k] - '0'), 20 + 40 * int(k), 400);
  Text(s, p, 25, 364, "KVO ", 6);
}

}  // namespace

// One canvas serves all four screens: each starts with an opaque 640 by 480 picture that covers
// the one before. A failed write does not stop the rest; the result is true only if all four were
// written. bga may be null.
bool WriteScreens(const std::string &out, const Image &font, const Image &play, const Image &select,
                  const Image &back, const Image &music, const Image &result, const Image *bga, const Face &face) {
  // The order must match the fields of Pics; all six have the same type, so a swap would still
  // compile.
  const Pics p{&font, &play, &select, &back, &music, &result};
  bool ok = true;
  Image s(kW, kH);
  TitleScreen(s, p);
  ok &= WritePng(out + "screen-title.png", s);
  SongSelect(s, p, face);
  ok &= WritePng(out + "screen-select.png", s);
  PlayScreen(s, p, bga);
  ok &= WritePng(out + "screen-play.png", s);
  ResultScreen(s, p);
  ok &= WritePng(out + "screen-result.png", s);
  return ok;
}

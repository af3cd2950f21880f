// Paints the default skin: every rectangle of the skin map, the three
// backgrounds, the flare sheet, default.rsk, and the start-up picture and
// program icon that are compiled into the program.
//
// kvo_gen_skin GAME_DIR FONT_DIR
// kvo_gen_skin --resources RESOURCE_DIR FONT_DIR   (start-up picture and icon only)
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "gfx/skin_rects.h"
#include "image.h"
#include "palette.h"
#include "text.h"

using namespace gen;
using skin::Part;
using skin::Rect;

namespace {

// Horizontal squeeze of the bold face for words in tight boxes (a condensed
// look without needing the condensed font files).
constexpr float kNarrow = 0.86f;

struct Fonts {
  Face mono, monoBold, sans, sansBold;
};
// Stays null until main points it at the opened faces, so nothing that draws text may run earlier.
Fonts *fonts;

// One colour from top to bottom; outline and shadow keep the defaults of TextLook.
TextLook Plain(Colour c) {
  TextLook l;
  l.top = l.bottom = c;
  return l;
}
// Small glyphs get a one-pixel shadow so they stay readable over bright pictures.
TextLook Shadowed(Colour c) {
  TextLook l = Plain(c);
  l.shadowOn = true;
  l.shadow = pal::kOutline;
  l.shadowDx = l.shadowDy = 1;
  return l;
}
TextLook Outlined(Colour top, Colour bottom, float width = 1.0f) {
  TextLook l;
  l.top = top;
  l.bottom = bottom;
  l.outline = pal::kOutline;
  l.outlineWidth = width;
  return l;
}

// One glyph in its cell: fixed size and baseline, ink centred horizontally,
// nothing drawn outside the cell.
void GlyphCell(Image &img, const Face &face, const Rect &r, unsigned char c, int size, int baseline,
               const TextLook &look, bool mono, float xScale = 1.0f) {
  // A space leaves its cell as it was.
  if (c == ' ') return;
  std::string s(1, char(c));
  if (c == ';') s = "%";  // the panel's percent sign lives on ';'
  Mask m = face.Render(s, size, mono, false, xScale);
  int il, it, ir, ib;
  m.InkBounds(il, it, ir, ib);
  float squeeze = xScale;
  // Renders the glyph again a little narrower until its ink fits the cell. It gives up at about
  // half width, and what still sticks out is cut off by the clip below. Each pass has to measure
  // again, since x depends on the final ink.
  while (ir - il > r.Width() && squeeze > 0.5f) {
    squeeze -= 0.05f;
    m = face.Render(s, size, mono, false, squeeze);
    m.InkBounds(il, it, ir, ib);
  }
  // The clip belongs to the image and must be lifted again at the end, or the next cell would be
  // cut to this one.
  img.Clip(r.left, r.top, r.right, r.bottom);
  // Taking il away removes the blank margin before the ink. In a cell 12 wide at 100, ink from 2
  // to 10 gives x = 100 + 2 - 2 = 100, so the ink covers 102 to 110 with two columns free on both
  // sides.
  const int x = r.left + (r.Width() - (ir - il)) / 2 - il;
  Compose(img, m, x, r.top + baseline - m.baseline, look);
  img.NoClip();
}

void Box(Image &img, const Rect &r, const std::string &text, int size, const TextLook &look, const Face &face,
         Align align = Align::Centre, int inset = 1, float xScale = 1.0f) {
  // Clips to the full rectangle while the text is laid out inside the inset, so an outline may use
  // the margin but cannot reach a neighbouring sprite.
  img.Clip(r.left, r.top, r.right, r.bottom);
  DrawTextBox(img, face, r.left + inset, r.top + inset, r.right - inset, r.bottom - inset, text, size, look, align,
              false, false, xScale);
  img.NoClip();
}

// A rounded panel with a one-pixel border.
void Panel(Image &img, int l, int t, int r, int b, float rad, Colour fill, Colour edge) {
  // The edge colour is laid down as a full shape and the fill covers all but its outer pixel, so
  // the order matters. The inner radius is one smaller to keep the border even at the corners.
  img.RoundRect(l, t, r, b, rad, edge);
  img.RoundRect(l + 1, t + 1, r - 1, b - 1, std::max(rad - 1, 0.0f), fill);
}

// ---------------------------------------------------------------- font picture

constexpr Colour kJudge[6] = {pal::kYell, pal::kYeLL, pal::kSo, pal::kFail, pal::kFaiL, pal::kMiss};
// Runs in step with kJudge: the same index picks the word and the colour of a judgment in
// JudgeWord and ResultLabel.
const char *const kJudgeText[6] = {"YELL", "YeLL", "SO..", "FAIL", "FaiL", "MISS"};

// Paints one cell of the font picture. For the text styles e.index is the character code; for the
// other parts it counts digits or variants. A part that is not listed here paints nothing.
void PaintFont(Image &img, const skin::Entry &e) {
  const Rect &r = e.rect;
  const unsigned char c = static_cast<unsigned char>(e.index);
  switch (e.part) {
    case Part::Text0:
      GlyphCell(img, fonts->monoBold, r, c, 10, 9, Shadowed(pal::kText), false);
      break;
    case Part::Text1:
      GlyphCell(img, fonts->monoBold, r, c, 10, 9, Shadowed(pal::kAccentText), false);
      break;
    // Styles 3 and 6 pack their cells without a gap, and the textured path
    // samples the column just right of a drawn rectangle: each glyph keeps
    // its first column blank so that its left neighbour shows no sliver of it.
    case Part::Text3:
      // Moving the left edge also makes the cell one column narrower for the fit test in
      // GlyphCell. The cast is needed because braces do not allow an int to narrow to int16_t.
      GlyphCell(img, fonts->monoBold, Rect{int16_t(r.left + 1), r.top, r.right, r.bottom}, c, 9, 7, Plain(pal::kText),
                false);
      break;
    case Part::Text4:
      GlyphCell(img, fonts->sansBold, r, c, 20, 16, Outlined(pal::kText, pal::kAccentText), false, 0.78f);
      break;
    case Part::Text5:
      GlyphCell(img, fonts->sansBold, r, c, 31, 26, Outlined(pal::kText, pal::kTextShade), false, 0.7f);
      break;
    case Part::Text6:
      GlyphCell(img, fonts->sansBold, Rect{int16_t(r.left + 1), r.top, r.right, r.bottom}, c, 29, 25,
                Outlined(pal::kText, pal::kAccentText), false, 0.82f);
      break;
    case Part::Text7:
      GlyphCell(img, fonts->monoBold, r, c, 14, 12, Shadowed(pal::kText), false);
      break;
    case Part::LevelMark: {
      static constexpr Colour kMark[6] = {pal::kGrey, pal::kGreen, pal::kBlueMark, pal::kYellowMark,
                                          pal::kOrange, pal::kRed};
      const Colour col = kMark[e.index];
      // The level figure is drawn over the mark in white: keep the middle dark.
      Panel(img, r.left, r.top, r.right, r.bottom, 3.0f, Scale(col, 0.4f), col);
      break;
    }
    case Part::JudgeWord: {
      // Four entries per judgment: index 9 is judgment 2, row 1. The rows grow from 20 to 28 and
      // brighten, then settle at 26, and row 2 is also mixed furthest towards white.
      const int j = e.index / 4, row = e.index % 4;
      static constexpr float kSize[4] = {20, 24, 28, 26};
      static constexpr float kBright[4] = {0.45f, 0.75f, 1.0f, 1.0f};
      const Colour top = Scale(Mix(kJudge[j], pal::kWhite, row == 2 ? 0.55f : 0.25f), kBright[row]);
      const Colour bottom = Scale(kJudge[j], kBright[row]);
      Box(img, r, kJudgeText[j], int(kSize[row]), Outlined(top, bottom, 1.5f), fonts->sansBold, Align::Centre, 1, kNarrow);
      break;
    }
    case Part::BigDigit:
      Box(img, r, std::string(1, char('0' + e.index)), 60, Outlined(pal::kWhite, pal::kAccentText, 2.0f),
          fonts->sansBold, Align::Centre, 1, 0.8f);
      break;
    case Part::Grade: {
      static constexpr Colour kGrade[8] = {pal::kYell, pal::kYeLL, pal::kGreen, pal::kAccent,
                                           pal::kFail, pal::kFaiL, pal::kGrey, pal::kMiss};
      // Letter and colour share the index, so the string and kGrade must keep the same order and
      // length: 0 is S, 1 is the plus sign and 2 is A.
      const std::string letter(1, "S+ABCDEF"[e.index]);
      Box(img, r, letter, 66, Outlined(Mix(kGrade[e.index], pal::kWhite, 0.4f), kGrade[e.index], 2.0f),
          fonts->sansBold);
      break;
    }
    case Part::SideLabel:
      Box(img, r, e.index ? "2P" : "1P", 24, Outlined(pal::kWhite, e.index ? pal::kPink : pal::kAccent, 1.5f),
          fonts->sansBold);
      break;
    case Part::ResultLabel: {
      const bool title = e.index == 0;
      // Index 0 is the title, so the judgments start at 1 and are shifted down by one. The test
      // comes first because kJudge has no entry at -1.
      const Colour col = title ? pal::kAccent : kJudge[e.index - 1];
      // The title row stands beside the note count.
      Box(img, r, title ? "NOTES" : kJudgeText[e.index - 1], title ? 26 : 24,
          Outlined(Mix(col, pal::kWhite, 0.35f), col, 1.5f), fonts->sansBold, Align::Centre, 1, kNarrow);
      break;
    }
    case Part::ComboLabelBig:
      Box(img, r, e.index ? "MAX COMBO" : "COMBO", 26,
          Outlined(pal::kWhite, e.index ? pal::kYell : pal::kAccentText, 1.5f), fonts->sansBold, Align::Centre, 1, kNarrow);
      break;
    case Part::ComboLabelSmall:
      Box(img, r, e.index ? "MAX" : "COMBO", 18, Outlined(pal::kWhite, e.index ? pal::kYell : pal::kAccentText, 1.0f),
          fonts->sansBold, Align::Centre, 1, kNarrow);
      break;
    case Part::ScoreDigit:
    case Part::ScoreDigitLit: {
      const bool lit = e.part == Part::ScoreDigitLit;
      // Digits go through GlyphCell and not Box, so the ten share one size and baseline and do not
      // jump when the score changes.
      GlyphCell(img, fonts->sansBold, r, static_cast<unsigned char>('0' + e.index), 17, 14,
                Outlined(lit ? pal::kYeLL : pal::kText, lit ? pal::kYell : pal::kTextShade), false, 0.78f);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------- play picture

constexpr Colour kLane[3] = {pal::kScratch, pal::kOddKey, pal::kEvenKey};

// Draws a note as a dark rim, a body one pixel inside it and a bright strip along its upper edge.
// bright dims the three together, which gives the pulse frames.
void PaintNote(Image &img, const Rect &r, Colour col, float bright) {
  // The timing point is 12 rows below the sprite's top; the bar sits on it.
  const int t = r.top + 8, b = r.top + 17;
  const Colour body = Scale(col, bright);
  img.RoundRect(r.left, t, r.right, b, 2.0f, Scale(col, 0.45f * bright + 0.1f));
  img.RoundRect(r.left + 1, t + 1, r.right - 1, b - 1, 1.5f, body);
  img.Fill(r.left + 2, t + 1, r.right - 2, t + 3, Mix(body, pal::kWhite, 0.6f));
}

void PaintPlay(Image &img, const skin::Entry &e) {
  const Rect &r = e.rect;
  switch (e.part) {
    case Part::LaneStrip: {
      static constexpr Colour kStrip[5] = {pal::kLaneScratch, pal::kLaneOdd, pal::kLaneEven, pal::kLaneAuto,
                                           pal::kLaneAuto};
      img.VGradient(r.left, r.top, r.right, r.bottom, Scale(kStrip[e.index], 0.7f), kStrip[e.index]);
      // Uses picture coordinates, so the stripes run on without a break wherever two hatched
      // strips lie side by side.
      if (e.index >= 3) {  // automatic lanes: faint diagonal hatching
        for (int y = r.top; y < r.bottom; y++)
          for (int x = r.left; x < r.right; x++)
            if ((x + y) % 12 == 0) img.Set(x, y, pal::kHatch);
      }
      // Drawn after the gradient and the hatching, which would otherwise cover the separator.
      img.Fill(r.left, r.top, r.left + 1, r.bottom, pal::kSeparator);
      KeepOpaque(img, r.left, r.top, r.right, r.bottom);
      break;
    }
    case Part::LaneFrame:
      img.HGradient(r.left, r.top, r.right, r.bottom, pal::kFrameDark, pal::kFrameLight);
      img.Fill(r.left + 1, r.top, r.left + 2, r.bottom, pal::kFrameShine);
      if (e.index >= 2) img.Fill(r.left, r.top, r.right, r.top + 2, pal::kAccent);
      break;
    case Part::JudgeLine:
      img.Fill(r.left, r.top, r.right, r.top + 1, pal::kLineEdge);
      img.Fill(r.left, r.top + 1, r.right, r.bottom - 1, pal::kLineCore);
      img.Fill(r.left, r.bottom - 1, r.right, r.bottom, pal::kLineEdge);
      break;
    case Part::Note: {
      static constexpr float kPulse[4] = {1.0f, 0.88f, 0.82f, 0.9f};
      // Four pulse frames per lane colour: index 6 is the odd-key colour in its third frame, at
      // 0.82 of full brightness.
      PaintNote(img, r, kLane[e.index / 4], kPulse[e.index % 4]);
      break;
    }
    case Part::NoteHalf:
      // There is no scratch version of this part, so index 0 starts at the odd-key colour.
      PaintNote(img, r, kLane[1 + e.index], 1.0f);
      break;
    case Part::LongNoteBody:
    case Part::LongNoteHeld: {
      // Both states share one drawing and differ just in brightness, so they keep the same
      // outline. Each fill spans the full height, which makes all rows of the sprite alike.
      const bool held = e.part == Part::LongNoteHeld;
      const Colour col = kLane[e.index];
      const Colour mid = Scale(col, held ? 0.85f : 0.5f);
      img.Fill(r.left, r.top, r.right, r.bottom, mid);
      img.Fill(r.left + 1, r.top, r.left + 2, r.bottom, Mix(col, pal::kWhite, held ? 0.6f : 0.2f));
      img.Fill(r.right - 2, r.top, r.right - 1, r.bottom, Mix(col, pal::kWhite, held ? 0.6f : 0.2f));
      img.Fill(r.left, r.top, r.left + 1, r.bottom, Scale(col, 0.3f));
      img.Fill(r.right - 1, r.top, r.right, r.bottom, Scale(col, 0.3f));
      KeepOpaque(img, r.left, r.top, r.right, r.bottom);
      break;
    }
    case Part::Key: {
      // Two entries per kind, released and then pressed: index 3 is the odd key held down. Kind 0
      // is the scratch and is drawn as a disc, the others as key caps.
      const int kind = e.index / 2;
      const bool down = e.index % 2;
      const Colour col = kLane[kind];
      img.Fill(r.left, r.top, r.right, r.bottom, pal::kKeyBase);
      if (kind == 0) {
        const float cx = (r.left + r.right) / 2.0f, cy = (r.top + r.bottom) / 2.0f;
        img.Disc(cx, cy, 14.5f, down ? col : Scale(col, 0.45f));
        img.Disc(cx, cy, 12.0f, down ? Mix(col, pal::kWhite, 0.3f) : pal::kDisc);
        // Grooves at radii 4, 7 and 10. The 64 points lie closer than a pixel on these circles, so
        // the rings have no gaps, and some pixels are blended more than once.
        for (float rad = 4; rad < 12; rad += 3) {
          for (int a = 0; a < 64; a++) {
            const float ang = float(a) / 64 * 6.2831853f;
            img.Blend(int(cx + rad * std::cos(ang)), int(cy + rad * std::sin(ang)), pal::kDiscGroove, 0.5f);
          }
        }
        img.Disc(cx, cy, 2.5f, pal::kWhite);
      } else {
        // The cap is inset in the base, leaving the base colour as a frame around it. Pressing
        // swaps the colours but moves nothing, so the two sprites line up.
        Panel(img, r.left + 1, r.top + 3, r.right - 1, r.bottom - 3, 3.0f, down ? col : pal::kKeyCap,
              down ? Mix(col, pal::kWhite, 0.5f) : Scale(col, 0.6f));
        img.Fill(r.left + 3, r.top + 6, r.right - 3, r.top + 9, down ? pal::kWhite : Scale(col, 0.8f));
      }
      KeepOpaque(img, r.left, r.top, r.right, r.bottom);
      break;
    }
    case Part::Beam: {
      const Colour col = kLane[e.index];
      for (int y = r.top; y < r.bottom; y++) {
        // Divides by the height less one so that the bottom row reaches exactly 1; the sprite must
        // therefore be more than one row high.
        const float f = float(y - r.top) / float(r.Height() - 1);  // 0 top .. 1 bottom
        for (int x = r.left; x < r.right; x++) {
          // Falls from 1 on the centre line to 0 at the sides. Half a pixel is added to measure
          // from the pixel's centre, which keeps the beam symmetrical.
          const float edge = 1.0f - std::fabs((x + 0.5f - (r.left + r.right) / 2.0f) / (r.Width() / 2.0f));
          // Dim light stays transparent so the beam never darkens the lane under it.
          const Colour c = Scale(col, f * f * (0.35f + 0.25f * edge));
          // The brightness grows with the square of f, so the upper rows drop below this sum of 60
          // and are left unpainted.
          if (c.r + c.g + c.b >= 60) img.Set(x, y, c);
        }
      }
      break;
    }
    case Part::Flare: {
      // Runs from 0 upwards with the frame and drives the whole animation: at frame 3 it is 0.5,
      // the ring has grown from radius 6 to 17 and the light has faded to 0.675.
      const float t = float(e.index) / 6.0f;
      const float cx = (r.left + r.right) / 2.0f, cy = (r.top + r.bottom) / 2.0f;
      const float ringR = 6 + 22 * t, fade = 1.0f - t * 0.65f;
      for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++) {
          const float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d = std::hypot(dx, dy);
          // Full on the circle of radius ringR and gone three pixels to either side of it.
          const float ring = std::max(0.0f, 1.0f - std::fabs(d - ringR) / 3.0f);
          // The glowing centre shrinks as the ring grows, from radius 16 at frame 0 to 9 at frame
          // 3. The added 2 keeps the divisor above zero.
          const float core = std::max(0.0f, 1.0f - d / (14 * (1 - t) + 2));
          // The smaller of the two distances is near zero along both axes, which yields a cross.
          // The second factor ends its arms at 28 pixels at first and at 21 by frame 3.
          const float ray = std::max(0.0f, 1.0f - std::min(std::fabs(dx), std::fabs(dy)) / 1.5f) *
                            std::max(0.0f, 1.0f - d / (28 * (1 - 0.5f * t)));
          // Ring, core and rays overlap near the centre, so their sum is capped at 1 before it
          // scales the colour.
          const float v = std::min(1.0f, (ring * 0.9f + core + ray * 0.7f) * fade);
          // Faint light stays transparent: a dim opaque pixel would be a dark halo over the lanes.
          const Colour c = Mix(Scale(pal::kFlare, v), pal::kWhite, core * fade * 0.8f);
          // The distance test keeps the burst round, so light does not reach into the corners of
          // the sprite.
          if (d < 29 && c.r + c.g + c.b >= 90) img.Set(x, y, c);
        }
      break;
    }
    case Part::GaugeBar: {
      static constexpr Colour kBar[5] = {pal::kYell, pal::kGreen, pal::kAccent, pal::kEvenKey, pal::kMiss};
      const Colour col = kBar[e.index];
      for (int x = r.left; x < r.right; x++) {
        // Each fourth column is dark, so the bar reads as ticks three pixels wide. The gradient is
        // drawn column by column because the two kinds differ at both ends.
        const bool gap = (x - r.left) % 4 == 3;
        img.VGradient(x, r.top, x + 1, r.bottom, gap ? Scale(col, 0.35f) : Mix(col, pal::kWhite, 0.45f),
                      gap ? Scale(col, 0.25f) : Scale(col, 0.8f));
      }
      KeepOpaque(img, r.left, r.top, r.right, r.bottom);
      break;
    }
    case Part::GaugeBox:
      Panel(img, r.left, r.top, r.right, r.bottom, 2.0f, pal::kPanel, e.index ? pal::kMiss : pal::kPanelEdge);
      KeepOpaque(img, r.left, r.top, r.right, r.bottom);
      break;
    case Part::Panel: {
      Panel(img, r.left, r.top, r.right, r.bottom, 5.0f, pal::kPanel, pal::kPanelEdge);
      const auto &p = skin::kPanel;
      // Writes a small grey caption in a box of 36 by 12 pixels, placed relative to the panel's
      // corner. Text that is too wide is cut at the box.
      auto label = [&](int x, int y, const char *text) {
        const Rect box = skin::MakeRect(r.left + x, r.top + y - 1, r.left + x + 36, r.top + y + 11);
        Box(img, box, text, 9, Plain(pal::kGrey), fonts->sansBold, Align::Left, 0);
      };
      // Captions are placed at fixed distances to the left of the values in skin::kPanel, so
      // moving a value there moves its caption too. The sides have their own x positions but share
      // the rows.
      for (int side = 0; side < 2; side++) {
        label(p.speedX[side] - 32, p.speedY, "SPD");
        label(p.gaugeX[side] - 39, p.gaugeY, "GAUGE");
      }
      label(p.bpmX - 38, p.bpmY, "BPM");
      label(p.fpsX - 38, p.fpsY, "FPS");
      label(p.timeX - 36, p.timeY, "TIME");
      label(p.lengthX - 7, p.timeY, "/");
      label(p.maxComboX - 38, p.maxComboY, "MAX");
      label(8, p.lettersY + 2, "MOD");
      img.Fill(r.left + p.trackLeft, r.top + p.trackY + 3, r.left + p.trackRight + 7, r.top + p.trackY + 5,
               pal::kPanelEdge);
      static const char *const kBars[3] = {"VOL", "TONE", "EFF"};
      for (int i = 0; i < 3; i++) {
        label(p.barX[i], p.barY - 12, kBars[i]);
        // The trough is one pixel larger than the bar on each side; that pixel is its border.
        // Inside it are barWidth columns and five rows, starting exactly at barX and barY.
        Panel(img, r.left + p.barX[i] - 1, r.top + p.barY - 1, r.left + p.barX[i] + p.barWidth + 1,
              r.top + p.barY + 6, 1.0f, pal::kTrough, pal::kPanelEdge);
      }
      KeepOpaque(img, r.left, r.top, r.right, r.bottom);
      break;
    }
    case Part::PanelBar:
      img.HGradient(r.left, r.top, r.right, r.bottom, Scale(pal::kAccent, 0.6f), pal::kAccent);
      img.Fill(r.left, r.top, r.right, r.top + 1, Mix(pal::kAccent, pal::kWhite, 0.5f));
      break;
    case Part::ProgressMark:
      img.Triangle(r.left, r.top, r.right, r.top, (r.left + r.right) / 2.0f, r.bottom, pal::kAccent);
      break;
    case Part::RankingMark:
      Panel(img, r.left, r.top, r.right, r.bottom, 3.0f, Scale(pal::kGreen, 0.3f), pal::kGreen);
      Box(img, r, "RANKING", 11, Plain(pal::kWhite), fonts->sansBold);
      break;
    default:
      break;
  }
}

// -------------------------------------------------------------- select picture

const char *const kMenuText[4] = {"MUSIC SELECT", "COURSE SELECT", "CONFIGURATION", "EXIT"};
// Goes with kMenuText line by line, so a new or moved menu entry must be changed in both.
const char *const kMenuSub[4] = {"play a song from the jukebox", "albums, direct picks, endless", "options, keys, skins",
                                 "leave kvo"};

// The common look of the option badges. A dim badge loses its colour in edge, fill and text, which
// is how an option that is off or not chosen is shown.
void Badge(Image &img, const Rect &r, const std::string &text, Colour col, bool dim) {
  const Colour edge = dim ? pal::kDim : col;
  Panel(img, r.left, r.top, r.right, r.bottom, 5.0f, dim ? pal::kPanel : Scale(col, 0.28f), edge);
  Box(img, r, text, 13, Plain(dim ? pal::kGrey : pal::kWhite), fonts->sansBold, Align::Centre, 3);
}

// Paints one entry of the select picture. Most parts place their content from the edges of the
// rectangle, so they follow it when the skin map moves or resizes them.
void PaintSelect(Image &img, const skin::Entry &e) {
  const Rect &r = e.rect;
  switch (e.part) {
    case Part::MenuItem: {
      // The middle band (rows 13 to 86) is also the screen's header panel.
      const int bandT = r.top + 13, bandB = r.top + 87;
      const Colour accent = e.index == 3 ? pal::kMiss : pal::kAccent;
      // These two thin lines lie outside the band, so they do not show where the band alone is
      // used as a header.
      img.Fill(r.left + 24, r.top + 5, r.right - 24, r.top + 7, Scale(accent, 0.5f));
      img.Fill(r.left + 24, r.bottom - 7, r.right - 24, r.bottom - 5, Scale(accent, 0.5f));
      Panel(img, r.left, bandT, r.right, bandB, 8.0f, pal::kPanel, pal::kPanelEdge);
      img.RoundRect(r.left + 6, bandT + 10, r.left + 12, bandB - 10, 3.0f, accent);
      Box(img, skin::MakeRect(r.left + 24, bandT + 8, r.right - 12, bandT + 48), kMenuText[e.index], 32,
          Outlined(pal::kWhite, Mix(pal::kWhite, accent, 0.5f), 1.0f), fonts->sansBold, Align::Left, 0, kNarrow);
      Box(img, skin::MakeRect(r.left + 25, bandT + 49, r.right - 12, bandT + 66), kMenuSub[e.index], 13,
          Plain(pal::kGrey), fonts->sans, Align::Left, 0);
      KeepOpaque(img, r.left + 2, bandT + 2, r.right - 2, bandB - 2);
      break;
    }
    case Part::TitleLogo: {
      // The logo is split in three from the left: the name in 86 columns, a divider at 90, and two
      // lines of small text from 96 on. The name has to fit its part or it is cut.
      Box(img, skin::MakeRect(r.left, r.top, r.left + 86, r.bottom), "kvo", 44,
          Outlined(pal::kWhite, pal::kAccent, 1.5f), fonts->sansBold, Align::Left, 1);
      img.Fill(r.left + 90, r.top + 8, r.left + 92, r.bottom - 8, pal::kAccent);
      Box(img, skin::MakeRect(r.left + 96, r.top + 4, r.right, r.top + 22), "KEYED-SOUND", 13, Plain(pal::kText),
          fonts->sansBold, Align::Left, 0);
      Box(img, skin::MakeRect(r.left + 96, r.top + 21, r.right, r.bottom - 4), "RHYTHM GAME", 13, Plain(pal::kGrey),
          fonts->sansBold, Align::Left, 0);
      break;
    }
    case Part::TitleArrow: {
      const float m = 8;
      // Index 0 points right; the other arrow uses the same three points mirrored, so the pair
      // matches.
      if (e.index == 0)
        img.Triangle(r.left + m + 6, r.top + m, r.right - m, (r.top + r.bottom) / 2.0f, r.left + m + 6, r.bottom - m,
                     pal::kAccent);
      else
        img.Triangle(r.right - m - 6, r.top + m, r.left + m, (r.top + r.bottom) / 2.0f, r.right - m - 6, r.bottom - m,
                     pal::kAccent);
      break;
    }
    case Part::PlayerBadge: {
      static const char *const kText[4] = {"1P", "2P", "DP", "VS"};
      // Each text has a bright entry followed by a dim one: index 5 is DP, dimmed.
      Badge(img, r, kText[e.index / 2], pal::kAccent, e.index % 2);
      break;
    }
    case Part::KeyStyleBadge:
      Badge(img, r, e.index / 2 ? "7K" : "5K", pal::kEvenKey, e.index % 2);
      break;
    case Part::NoteBadge: {
      static const char *const kText[5] = {"OFF", "MIR", "RAN", "M-R", "S-R"};
      // Index 0 stands for off and is the one dim badge, unlike the player badges, where bright
      // and dim alternate. The view and background badges below work the same way.
      Badge(img, r, kText[e.index], pal::kGreen, e.index == 0);
      break;
    }
    case Part::ViewBadge: {
      static const char *const kText[5] = {"OFF", "HID", "SUD", "BLK", "INV"};
      Badge(img, r, kText[e.index], pal::kFaiL, e.index == 0);
      break;
    }
    case Part::BackgroundBadge: {
      static const char *const kText[3] = {"OFF", "BGA", "LYR"};
      Badge(img, r, kText[e.index], pal::kYeLL, e.index == 0);
      break;
    }
    case Part::ModifierMark: {
      const float cx = (r.left + r.right) / 2.0f, cy = (r.top + r.bottom) / 2.0f;
      // Two triangles share the vertical centre line and form a diamond; the white disc covers the
      // middle of the seam.
      img.Triangle(cx, r.top + 3, r.right - 3, cy, cx, r.bottom - 3, pal::kPink);
      img.Triangle(cx, r.top + 3, cx, r.bottom - 3, r.left + 3, cy, pal::kPink);
      img.Disc(cx, cy, 4, pal::kWhite);
      break;
    }
    case Part::InfoFrame: {
      static const char *const kText[4] = {"BPM", "NOTES", "TIME", "PLAYED"};
      Panel(img, r.left, r.top, r.right, r.bottom, 4.0f, pal::kPanel, pal::kPanelEdge);
      img.Fill(r.left + 4, r.top + 5, r.left + 6, r.bottom - 5, pal::kAccent);
      Box(img, skin::MakeRect(r.left + 10, r.top, r.right - 4, r.bottom), kText[e.index], 12, Plain(pal::kText),
          fonts->sansBold, Align::Left, 2);
      KeepOpaque(img, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
      break;
    }
    case Part::NewMarker:  // the whole rail picture: a dot whose halves cap the rail
      img.Disc((r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f, 4.5f, pal::kRail);
      // This column lies just outside the entry's own rectangle, so an entry painted later over
      // that spot would erase the end of the rail.
      img.Fill(r.right, r.top + 4, r.right + 1, r.top + 5, pal::kRail);  // rail line's last column
      break;
    case Part::BeatMark: {
      static constexpr float kPulse[4] = {1.0f, 0.8f, 0.65f, 0.55f};
      const Colour col = Scale(pal::kAccent, kPulse[e.index]);
      img.RoundRect(r.left, r.top, r.right, r.bottom, 4.0f, col);
      img.Fill(r.left + 2, r.top + 4, r.right - 2, r.top + 5, Mix(col, pal::kWhite, 0.5f));
      break;
    }
    case Part::LevelIcon: {
      const float f = float(e.index) / 7.0f;
      // Goes from green through yellow to red in two halves. Index 2 gives f = 0.29, a mix 0.57 of
      // the way to yellow; index 5 gives 0.71, which is 0.43 of the way from yellow to red.
      const Colour col = f < 0.5f ? Mix(pal::kGreen, pal::kYeLL, f * 2) : Mix(pal::kYeLL, pal::kMiss, f * 2 - 1);
      img.RoundRect(r.left + 3, r.top + 3, r.right - 3, r.bottom - 3, 3.0f, Scale(col, 0.5f));
      img.RoundRect(r.left + 4, r.top + 4, r.right - 4, r.bottom - 4, 2.5f, col);
      img.Fill(r.left + 6, r.top + 6, r.right - 6, r.top + 9, Mix(col, pal::kWhite, 0.6f));
      break;
    }
    case Part::CourseLevel:
      Box(img, r, "LEVEL", 18, Outlined(pal::kWhite, pal::kAccentText), fonts->sansBold, Align::Centre, 1, kNarrow);
      break;
    case Part::JudgeRank: {
      static const char *const kText[4] = {"V-HARD", "HARD", "NORMAL", "EASY"};
      static constexpr Colour kCol[4] = {pal::kMiss, pal::kOrange, pal::kGreen, pal::kAccent};
      Panel(img, r.left, r.top, r.right, r.bottom, 5.0f, Scale(kCol[e.index], 0.25f), kCol[e.index]);
      Box(img, r, kText[e.index], 14, Plain(pal::kWhite), fonts->sansBold, Align::Centre, 4, kNarrow);
      break;
    }
    case Part::CourseListBar:
      img.HGradient(r.left, r.top, r.right, r.bottom, pal::kBarLeft, pal::kBarRight);
      img.Fill(r.left, r.top, r.left + 3, r.bottom, pal::kAccent);
      img.Fill(r.left, r.bottom - 1, r.right, r.bottom, Scale(pal::kAccent, 0.5f));
      break;
    default:
      break;
  }
}

// -------------------------------------------------------------- whole pictures

void Speckle(Image &img, uint32_t seed, Colour col, int count) {
  for (int i = 0; i < count; i++) {
    // The unsigned product wraps around by definition, so the same seed gives the same dots on
    // every machine and the picture can be made again unchanged.
    seed = seed * 1664525u + 1013904223u;
    // The shift drops the low bits, which repeat in short cycles in a generator of this kind. It
    // also leaves at most 24 bits, so the int is not negative and the remainder stays inside the
    // picture.
    const int x = int(seed >> 8) % img.width;
    seed = seed * 1664525u + 1013904223u;
    const int y = int(seed >> 8) % img.height;
    img.Blend(x, y, col, 0.5f);
  }
}

Image BackPicture() {
  Image img(640, 480);
  img.VGradient(0, 0, 640, 480, pal::kBgTop, pal::kBgBottom);
  // The diagonals climb 480 columns to the right over the height, so they must start at -480 or
  // the upper left would stay bare.
  for (int x = -480; x < 640; x += 48) img.Line(float(x), 480, float(x + 480), 0, 1.0f, pal::kBgLine);
  Speckle(img, 7, pal::kBgDot, 300);
  img.Fill(0, 476, 640, 478, Scale(pal::kAccent, 0.5f));
  KeepOpaque(img, 0, 0, 640, 480);
  return img;
}

Image MusicPicture() {
  Image img(640, 480);
  img.VGradient(0, 0, 640, 480, pal::kBgTop, pal::kBgBottom);
  for (int y = 100; y < 440; y += 24) img.Fill(22, y + 18, 360, y + 19, pal::kBgLine);
  // Painted after the thin row lines because one of them, at y = 238, runs through this band and
  // has to vanish under it.
  img.Fill(0, 226, 370, 252, pal::kBgRow);  // the cursor row
  img.Fill(0, 226, 3, 252, pal::kAccent);
  Panel(img, 372, 222, 636, 474, 8.0f, pal::kBgPanel, pal::kPanelEdge);
  img.Fill(0, 452, 370, 453, pal::kPanelEdge);
  KeepOpaque(img, 0, 0, 640, 480);
  return img;
}

Image ResultPicture() {
  Image img(640, 480);
  img.VGradient(0, 0, 640, 480, pal::kBgTop, pal::kBgBottom);
  for (int k = 0; k < 6; k++) {
    // Six bands, 34 rows high with a gap of 6, from row 108 down to 342. Text laid over them must
    // keep the same step of 40.
    const int y = 108 + 40 * k;
    img.Fill(0, y, 640, y + 34, k % 2 ? pal::kBgRow : pal::kBgRowAlt);
  }
  img.Fill(0, 390, 640, 392, Scale(pal::kAccent, 0.5f));
  KeepOpaque(img, 0, 0, 640, 480);
  return img;
}

// The same burst as the Flare part of the play picture, drawn larger: at frame 3 the ring has a
// radius of 28 in place of 17. A change to the look of one has to be made in the other as well.
void PaintFlareBig(Image &img, const Rect &r, int frame) {
  const float t = float(frame) / 6.0f;
  const float cx = (r.left + r.right) / 2.0f, cy = (r.top + r.bottom) / 2.0f;
  const float ringR = 10 + 36 * t, fade = 1.0f - t * 0.65f;
  for (int y = r.top; y < r.bottom; y++)
    for (int x = r.left; x < r.right; x++) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d = std::hypot(dx, dy);
      // Skips the corners before the costlier sums; the burst stays within a circle of 49 pixels.
      if (d >= 49) continue;
      const float ring = std::max(0.0f, 1.0f - std::fabs(d - ringR) / 4.0f);
      const float core = std::max(0.0f, 1.0f - d / (24 * (1 - t) + 3));
      const float ray = std::max(0.0f, 1.0f - std::min(std::fabs(dx), std::fabs(dy)) / 2.0f) *
                        std::max(0.0f, 1.0f - d / (46 * (1 - 0.5f * t)));
      const float v = std::min(1.0f, (ring * 0.9f + core + ray * 0.7f) * fade);
      const Colour c = Mix(Scale(pal::kFlare, v), pal::kWhite, core * fade * 0.8f);
      // Leaves dim pixels untouched for the same reason as the small flare, with the same limit of
      // 90.
      if (c.r + c.g + c.b >= 90) img.Set(x, y, c);
    }
}

Image StartupPicture() {
  Image img(640, 480);
  img.VGradient(0, 0, 640, 480, pal::kBgTop, pal::kBgBottom);
  // Falling notes in the three lane colours on the left and right.
  for (int i = 0; i < 14; i++) {
    const Colour col = kLane[i % 3];
    // The first seven notes go to the left group and the other seven to the right, 22 columns
    // apart, which leaves the middle to the name.
    const int x = i < 7 ? 40 + 22 * i : 446 + 22 * (i - 7);
    // A fixed scatter between rows 40 and 399, so even the lowest note ends above the line at 420.
    const int y = 40 + (i * 97) % 360;
    img.RoundRect(x, y, x + 18, y + 7, 2.0f, Scale(col, 0.7f));
  }
  img.Fill(30, 420, 610, 424, pal::kLineCore);
  Box(img, skin::MakeRect(180, 130, 460, 280), "kvo", 150, Outlined(pal::kWhite, pal::kAccent, 3.0f),
      fonts->sansBold);
  Box(img, skin::MakeRect(120, 285, 520, 320), "KEYED-SOUND RHYTHM GAME", 22, Plain(pal::kText), fonts->sansBold);
  Box(img, skin::MakeRect(120, 440, 520, 470), "loading...", 14, Plain(pal::kGrey), fonts->sans);
  return img;
}

Image Icon() {
  Image img(32, 32);
  // Coordinates are fixed for 32 by 32 pixels. The border comes from two nested shapes, as in
  // Panel, and the notes and the line repeat the colours of the play picture.
  img.RoundRect(0, 0, 32, 32, 6.0f, pal::kPanelEdge);
  img.RoundRect(1, 1, 31, 31, 5.0f, pal::kBgTop);
  img.RoundRect(5, 7, 13, 11, 1.5f, pal::kScratch);
  img.RoundRect(14, 13, 20, 17, 1.5f, pal::kOddKey);
  img.RoundRect(21, 9, 27, 13, 1.5f, pal::kEvenKey);
  img.RoundRect(14, 3, 20, 7, 1.5f, pal::kEvenKey);
  img.Fill(4, 23, 28, 25, pal::kLineCore);
  img.Fill(4, 26, 28, 27, pal::kAccent);
  return img;
}

}  // namespace

int main(int argc, char **argv) {
  // The argument count is tested first, so argv[1] is read just when it exists. Three arguments
  // with another first word fail the next test and print the usage.
  const bool resources = argc == 4 && std::string(argv[1]) == "--resources";
  if (argc != 3 && !resources) {
    std::fprintf(stderr, "usage: kvo_gen_skin GAME_DIR FONT_DIR | --resources RESOURCE_DIR FONT_DIR\n");
    return 2;
  }
  // The option word shifts both paths along by one. The slash added here lets file names be
  // appended directly.
  const std::string out = std::string(argv[resources ? 2 : 1]) + "/", fontDir = argv[resources ? 3 : 2];
  // Lives in main until the program ends, so the global pointer to it stays valid during all
  // painting.
  Fonts f;
  if (!f.mono.Open(fontDir + "/DejaVuSansMono.ttf") || !f.monoBold.Open(fontDir + "/DejaVuSansMono-Bold.ttf") ||
      !f.sans.Open(fontDir + "/DejaVuSans.ttf") || !f.sansBold.Open(fontDir + "/DejaVuSans-Bold.ttf")) {
    std::fprintf(stderr, "kvo_gen_skin: the DejaVu fonts were not found in %s (install fonts-dejavu-core)\n",
                 fontDir.c_str());
    return 1;
  }
  fonts = &f;
  if (!MakeDirs(out)) return 1;
  // In this mode the program ends inside the block either way and writes no skin files.
  if (resources) {
    // Resource 107 is the start-up picture, 102 the program icon.
    if (WriteBmp(out + "startup107.bmp", StartupPicture()) && WriteBmp(out + "icon102.bmp", Icon())) return 0;
    std::fprintf(stderr, "kvo_gen_skin: could not write the resource pictures\n");
    return 1;
  }
  const std::string &game = out;

  std::map<skin::Picture, Image> pics;
  // Creates each picture at its full size before any entry is painted, because the painters draw
  // straight into it.
  for (const auto &info : skin::kPictures) pics[info.picture] = Image(info.width, info.height);
  // Entries are painted in table order, so where two overlap the later one wins.
  for (const auto &e : skin::kEntries) {
    // A reference, so the painters change the stored picture and not a copy of it.
    Image &img = pics[skin::InfoOf(e.part).picture];
    switch (skin::InfoOf(e.part).picture) {
      case skin::Picture::Font: PaintFont(img, e); break;
      case skin::Picture::Play: PaintPlay(img, e); break;
      case skin::Picture::Select: PaintSelect(img, e); break;
      // The three backgrounds replace the whole picture and ignore the entry's rectangle. Anything
      // painted into it before is lost, and the size becomes the 640 by 480 of the new image.
      case skin::Picture::Back: img = BackPicture(); break;
      case skin::Picture::Music: img = MusicPicture(); break;
      case skin::Picture::Result: img = ResultPicture(); break;
      case skin::Picture::Flare: PaintFlareBig(img, e.rect, e.index); break;
    }
  }
  bool ok = true;
  // Goes on after a failed write, so the other pictures are still saved and the failure is
  // reported once at the end.
  for (const auto &info : skin::kPictures) ok &= WriteBmp(game + info.file, pics[info.picture]);

  std::string rsk = "; kvo default skin\n[IMAGE]\n";
  // Several screens share one picture: the title and configuration screens use kvoBack.bmp and the
  // four result keys kvoResult.bmp. The file names must match those in skin::kPictures, under
  // which the pictures were just written.
  const char *const keys[][2] = {
      {"KVOFONT", "kvoFont.bmp"},       {"KVOPLAY", "kvoPlay.bmp"},     {"KVOFLARE", "kvoFlare.bmp"},
      {"KVOSELECT", "kvoSelect.bmp"},   {"KVOBACK", "kvoBack.bmp"},     {"KVOTITLEBG", "kvoBack.bmp"},
      {"KVOMUSICBG", "kvoMusic.bmp"},   {"KVOCONFIGBG", "kvoBack.bmp"}, {"KVOSCLEAR", "kvoResult.bmp"},
      {"KVOSFAIL", "kvoResult.bmp"},    {"KVOACLEAR", "kvoResult.bmp"}, {"KVOAFAIL", "kvoResult.bmp"},
      {"KVOCOURSEBG", "kvoMusic.bmp"},
  };
  for (const auto &k : keys) rsk += std::string(k[0]) + "=" + k[1] + "\n";
  rsk += "\n[GENERAL]\nFONT=DejaVu Sans\n";
  // List colours come from the palette, so the text in the game's song list changes with the
  // painted pictures. SELECT is paired with the selected row, UNSELE with other rows and INFOLD
  // with folders.
  rsk += "SELECT_CLEAR_COLOR=" + pal::Hex(pal::kListSelectClear) + "\n";
  rsk += "UNSELE_CLEAR_COLOR=" + pal::Hex(pal::kListOtherClear) + "\n";
  rsk += "INFOLD_CLEAR_COLOR=" + pal::Hex(pal::kListFolderClear) + "\n";
  rsk += "SELECT_UNCLEAR_COLOR=" + pal::Hex(pal::kListSelect) + "\n";
  rsk += "UNSELE_UNCLEAR_COLOR=" + pal::Hex(pal::kListOther) + "\n";
  rsk += "INFOLD_UNCLEAR_COLOR=" + pal::Hex(pal::kListFolder) + "\n";
  ok &= WriteText(game + "default.rsk", rsk);

  if (!ok) {
    std::fprintf(stderr, "kvo_gen_skin: could not write the skin files\n");
    return 1;
  }
  return 0;
}

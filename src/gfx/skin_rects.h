// The default skin's map: every rectangle a screen cuts from a skin picture,
// named, with what it shows. The screens take their source rectangles from
// here and the asset generator paints exactly these rectangles, so a picture
// and the code that draws from it cannot disagree. A skin author replacing a
// picture keeps these rectangles.
//
// Rectangles are (left, top, right, bottom) in picture pixels, right and
// bottom exclusive. Black (red, green and blue 0) is transparent everywhere.
// Standard headers only: the game and the build-time generator include it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace skin {

enum class Picture : uint8_t { Font, Play, Select, Back, Music, Result, Flare };
inline constexpr int kPictureCount = 7;

struct PictureInfo {
  Picture picture;
  const char *file;  // default file in the program folder
  const char *key;   // key in the skin's IMAGE section
  int16_t width, height;
};

inline constexpr PictureInfo kPictures[kPictureCount] = {
    {Picture::Font, "kvoFont.bmp", "KVOFONT", 640, 480},
    {Picture::Play, "kvoPlay.bmp", "KVOPLAY", 640, 480},
    {Picture::Select, "kvoSelect.bmp", "KVOSELECT", 640, 480},
    {Picture::Back, "kvoBack.bmp", "KVOBACK", 640, 480},
    {Picture::Music, "kvoMusic.bmp", "KVOMUSICBG", 640, 480},
    {Picture::Result, "kvoResult.bmp", "KVOSCLEAR", 640, 480},
    {Picture::Flare, "kvoFlare.bmp", "KVOFLARE", 400, 200},
};

struct Rect {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool Empty() const { return right <= left || bottom <= top; }
  constexpr bool operator==(const Rect &) const = default;
};

constexpr Rect MakeRect(int l, int t, int r, int b) {
  return Rect{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
              static_cast<int16_t>(b)};
}

// What a rectangle shows; the index of an entry says which one of the kind.
enum class Part : uint8_t {
  // kvoFont.bmp
  Text0,          // index = character: text style 0 (and 2), white
  Text1,          // index = character: text style 1, the second (accent) colour set
  Text3,          // index = character: text style 3, tiny digits, ':' and ';' (drawn as '%')
  Text4,          // index = character: text style 4, figure digits and ':'
  Text5,          // index = character: text style 5, count digits (also the small combo digits)
  Text6,          // index = character: text style 6, the big alphabet, digits and space
  Text7,          // index = character: text style 7, the large grid
  LevelMark,      // index 0 level 0, 1 levels 1-2, 2 levels 3-4, 3 levels 5-6, 4 levels 7-8, 5 others
  JudgeWord,      // index = judgement (0 YELL ... 5 MISS) x 4 + animation row (0-2 appearing, 3 settled)
  BigDigit,       // index = digit: results score digits and the big combo digits
  Grade,          // index = grade 0-7, the letters of "S+ABCDEF"
  SideLabel,      // index 0 "1P", 1 "2P" on the results screen
  ResultLabel,    // index 0 the results title row (NOTES, beside the note count), 1-6 YELL ... MISS
  ComboLabelBig,  // index 0 the big combo label, 1 the same while combo = max combo
  ComboLabelSmall,// index 0 the small combo label, 1 the same while combo = max combo
  ScoreDigit,     // index = digit: play-screen score digits, 0 plain, (ScoreDigitLit) changed
  ScoreDigitLit,  // index = digit: a play-screen score digit that just changed
  // kvoPlay.bmp
  LaneStrip,      // index 0 scratch, 1 odd key, 2 even key, 3 automatic scratch, 4 automatic key
  LaneFrame,      // index 0 left and 1 right frame beside the lanes, 2 and 3 their bottom pieces
  JudgeLine,      // index 0: the judgement line, cut to the group's width
  Note,           // index = lane kind (0 scratch, 1 odd, 2 even) x 4 + phase step (phase / 8)
  NoteHalf,       // index 0 odd, 1 even key note of the half layout
  LongNoteBody,   // index = lane kind: long-note body, stretched between head and tail
  LongNoteHeld,   // index = lane kind: long-note body while it is held
  Key,            // index = lane kind x 2 + pressed: the key under the line
  Beam,           // index = lane kind: key beam, stretched upward from the line
  Flare,          // index = frame 0-6, 60 x 60 flare of the plain drawing path
  GaugeBar,       // index = style 0 (full) ... 4 (nearly empty), cut to the bar length
  GaugeBox,       // index 0 box behind the bar, 1 the same below the clear threshold
  Panel,          // index 0: the play panel (layout in kPanel below)
  PanelBar,       // index 0: fill of the volume, tone and effect bars, cut to length
  ProgressMark,   // index 0: marker on the panel's progress track
  RankingMark,    // index 0: shown while the play may enter the ranking
  // kvoSelect.bmp
  MenuItem,       // index 0 song select, 1 course select, 2 configuration, 3 exit (title wheel)
  HeaderPanel,    // index 0 song select and jukebox, 1 album and endless, 2 configuration
  TitleLogo,      // index 0: the logo of the title screen
  TitleArrow,     // index 0 left of the wheel (points right), 1 right of it (points left)
  PlayerBadge,    // index = (play mode - 1) x 2 + variant (1: differs from the chart)
  KeyStyleBadge,  // index = key style x 2 + variant (1: differs from the chart)
  NoteBadge,      // index = NOTE value 0-4
  ViewBadge,      // index = VIEW value 0-4
  BackgroundBadge,// index = background kind 0 none, 1 pictures, 2 layer
  ModifierMark,   // index 0: the mark beside each hidden modifier that is on
  InfoFrame,      // index 0 tempo, 1 notes, 2 length, 3 play count frames of the chart panel
  ScrollRail,     // index 0 top cap, 1 rail line (stretched), 2 bottom cap of the list scroll bar
  ScrollThumb,    // index = phase x 3 + piece (0 top, 1 bottom, 2 line stretched)
  BeatMark,       // index = phase: the whole thumb of that phase, shown as the beat mark
  NewMarker,      // index 0: the dot circling a new folder's level mark
  LevelIcon,      // index 0-6 icons 2i and 2i + 1, 7 icons 14 and above of the level gauge
  CourseLevel,    // index 0: the label before the course level icons
  JudgeRank,      // index = rank value - 1: 0 very hard, 1 hard, 2 normal, 3 easy
  CourseListBar,  // index 0: the bar behind the course list's cursor row
  // whole pictures
  BackPicture,    // index 0: title, configuration and play background (kvoBack.bmp)
  MusicPicture,   // index 0: song-select and course-select background (kvoMusic.bmp)
  ResultPicture,  // index 0: results background (kvoResult.bmp)
  FlareBig,       // index = frame 0-6, 100 x 100 flare of the textured drawing path
  Count
};
inline constexpr int kPartCount = static_cast<int>(Part::Count);

struct PartInfo {
  Part part;
  Picture picture;
  const char *name;
  const char *shows;
};

inline constexpr PartInfo kParts[kPartCount] = {
    {Part::Text0, Picture::Font, "text0", "text style 0 and 2 glyphs, white on transparent"},
    {Part::Text1, Picture::Font, "text1", "text style 1 glyphs, the accent colour"},
    {Part::Text3, Picture::Font, "text3", "text style 3 tiny digits, ':' and ';' drawn as a percent sign"},
    {Part::Text4, Picture::Font, "text4", "text style 4 figure digits and ':'"},
    {Part::Text5, Picture::Font, "text5", "text style 5 count digits, also the small combo digits"},
    {Part::Text6, Picture::Font, "text6", "text style 6 big letters A-Z, digits and space"},
    {Part::Text7, Picture::Font, "text7", "text style 7 glyphs of the large grid"},
    {Part::LevelMark, Picture::Font, "levelMark", "level mark: grey 0, green 1-2, blue 3-4, yellow 5-6, orange 7-8, red others"},
    {Part::JudgeWord, Picture::Font, "judgeWord", "judgement word YELL gold, YeLL yellow, SO.. green, FAIL blue, FaiL purple, MISS red; rows 0-2 appear, row 3 settled"},
    {Part::BigDigit, Picture::Font, "bigDigit", "big digit 0-9 of the results score and the big combo"},
    {Part::Grade, Picture::Font, "grade", "grade letter of S+ABCDEF"},
    {Part::SideLabel, Picture::Font, "sideLabel", "results side label 1P, 2P"},
    {Part::ResultLabel, Picture::Font, "resultLabel", "results title row NOTES and the six judgement labels"},
    {Part::ComboLabelBig, Picture::Font, "comboBig", "big combo label COMBO, then MAX COMBO"},
    {Part::ComboLabelSmall, Picture::Font, "comboSmall", "small combo label COMBO, then MAX"},
    {Part::ScoreDigit, Picture::Font, "scoreDigit", "play-screen score digit"},
    {Part::ScoreDigitLit, Picture::Font, "scoreDigitLit", "play-screen score digit that just changed"},
    {Part::LaneStrip, Picture::Play, "laneStrip", "lane strip: scratch, odd key, even key, automatic scratch, automatic key"},
    {Part::LaneFrame, Picture::Play, "laneFrame", "frame left and right of a lane group, then their bottom pieces"},
    {Part::JudgeLine, Picture::Play, "judgeLine", "the judgement line"},
    {Part::Note, Picture::Play, "note", "note: scratch red, odd keys white, even keys blue, four phase rows"},
    {Part::NoteHalf, Picture::Play, "noteHalf", "narrow note of the half layout: odd white, even blue"},
    {Part::LongNoteBody, Picture::Play, "lnBody", "long-note body per lane kind"},
    {Part::LongNoteHeld, Picture::Play, "lnHeld", "long-note body while held, brighter"},
    {Part::Key, Picture::Play, "key", "key under the line per lane kind, up then pressed"},
    {Part::Beam, Picture::Play, "beam", "key beam per lane kind, bright at the bottom"},
    {Part::Flare, Picture::Play, "flare", "flare animation frame, 60 x 60"},
    {Part::GaugeBar, Picture::Play, "gaugeBar", "gauge bar of the five fill styles"},
    {Part::GaugeBox, Picture::Play, "gaugeBox", "box behind the gauge bar: normal, below the clear threshold"},
    {Part::Panel, Picture::Play, "panel", "the play panel with its labels"},
    {Part::PanelBar, Picture::Play, "panelBar", "fill of the volume, tone and effect bars"},
    {Part::ProgressMark, Picture::Play, "progressMark", "marker of the song position"},
    {Part::RankingMark, Picture::Play, "rankingMark", "RANKING mark"},
    {Part::MenuItem, Picture::Select, "menuItem", "title wheel item: MUSIC SELECT, COURSE SELECT, CONFIGURATION, EXIT"},
    {Part::HeaderPanel, Picture::Select, "headerPanel", "header panel of song select, album and endless, configuration (the middle of a menu item)"},
    {Part::TitleLogo, Picture::Select, "titleLogo", "the kvo logo"},
    {Part::TitleArrow, Picture::Select, "titleArrow", "arrows pointing at the wheel's centre item"},
    {Part::PlayerBadge, Picture::Select, "playerBadge", "badge 1P, 2P couple, DP, VS battle; second variant dimmed (course select shows the dimmed DP for charts of two players)"},
    {Part::KeyStyleBadge, Picture::Select, "keyBadge", "badge 5K, 7K; second variant dimmed"},
    {Part::NoteBadge, Picture::Select, "noteBadge", "NOTE badge: normal, mirror, random, s-random, 5-lane"},
    {Part::ViewBadge, Picture::Select, "viewBadge", "VIEW badge: normal, hidden, sudden, blink, invisible"},
    {Part::BackgroundBadge, Picture::Select, "bgBadge", "background kind badge: none, pictures, layer"},
    {Part::ModifierMark, Picture::Select, "modifierMark", "mark beside a hidden modifier that is on"},
    {Part::InfoFrame, Picture::Select, "infoFrame", "chart panel frames BPM, NOTES, TIME, PLAYED"},
    {Part::ScrollRail, Picture::Select, "scrollRail", "list scroll bar rail: top cap, line, bottom cap"},
    {Part::ScrollThumb, Picture::Select, "scrollThumb", "list scroll bar thumb pieces per beat phase"},
    {Part::BeatMark, Picture::Select, "beatMark", "whole thumb per beat phase, the beat mark"},
    {Part::NewMarker, Picture::Select, "newMarker", "dot circling a new folder (the rail's whole picture)"},
    {Part::LevelIcon, Picture::Select, "levelIcon", "level gauge icons, green to red"},
    {Part::CourseLevel, Picture::Select, "courseLevel", "LEVEL label before the course level icons"},
    {Part::JudgeRank, Picture::Select, "judgeRank", "judge rank VERY HARD, HARD, NORMAL, EASY"},
    {Part::CourseListBar, Picture::Select, "courseListBar", "bar behind the course list's cursor row"},
    {Part::BackPicture, Picture::Back, "back", "background of title, configuration and plays without a picture"},
    {Part::MusicPicture, Picture::Music, "music", "background of song select and course select"},
    {Part::ResultPicture, Picture::Result, "result", "background of the results screens"},
    {Part::FlareBig, Picture::Flare, "flareBig", "flare animation frame, 100 x 100"},
};

// Pairs of parts whose rectangles share pixels on purpose: each pair's
// rectangles are fixed by the screens, and the picture is painted so that
// both readings hold.
struct SharedParts {
  Part a, b;
  const char *why;
};
inline constexpr SharedParts kSharedParts[] = {
    {Part::MenuItem, Part::HeaderPanel, "a screen's header panel is the middle band of its title-wheel item"},
    {Part::ScrollThumb, Part::ScrollThumb, "the thumb's top and bottom pieces both hold its line row"},
    {Part::ScrollThumb, Part::BeatMark, "the beat mark is the whole thumb"},
    {Part::ScrollRail, Part::NewMarker, "the new-folder dot is the whole rail picture"},
};

// ---- The rectangles, as the screens compute them ----

// The glyph DrawText cuts for character c in a style (any style but 1 and
// 3-7 reads as 0). Empty when the style draws no glyph for c. Only the
// characters of GlyphMapped are painted; others cut whatever lies there.
constexpr Rect GlyphRect(int style, unsigned char c) {
  const int k = c;
  switch (style) {
    case 3:
      return c == ' ' ? Rect{} : MakeRect(6 * k + 203, 183, 6 * k + 209, 190);
    case 4:
      return c == ' ' ? Rect{} : MakeRect(13 * k - 623, 438, 13 * k - 611, 456);
    case 5:
      return c == ' ' ? Rect{} : MakeRect(17 * k - 367, 191, 17 * k - 351, 221);
    case 6:
      if (c >= 'A' && c <= 'L') return MakeRect(29 * k - 1884, 229, 29 * k - 1855, 258);
      if (c >= 'M' && c <= 'X') return MakeRect(29 * k - 2232, 258, 29 * k - 2203, 287);
      if (c >= 'Y' && c <= 'Z') return MakeRect(29 * k - 2580, 287, 29 * k - 2551, 316);
      if (c >= '0' && c <= '9') return MakeRect(29 * k - 1333, 287, 29 * k - 1304, 316);
      if (c == ' ') return MakeRect(350, 229, 379, 258);
      return Rect{};
    case 7:
      if (k >= 0x20 && k <= 0x3F) return MakeRect(10 * k - 319, 386, 10 * k - 310, 402);
      if (k >= 0x40 && k <= 0x5F) return MakeRect(10 * k - 639, 403, 10 * k - 630, 419);
      if (k >= 0x60 && k <= 0x7E) return MakeRect(10 * k - 959, 420, 10 * k - 950, 437);
      return Rect{};
    default: {
      const int shift = style == 1 ? 224 : 0;
      if (k >= 0x20 && k <= 0x3F) return MakeRect(7 * k - 223 + shift, 190, 7 * k - 217 + shift, 202);
      if (k >= 0x40 && k <= 0x5F) return MakeRect(7 * k - 447 + shift, 203, 7 * k - 441 + shift, 215);
      if (k >= 0x60 && k <= 0x7E) return MakeRect(7 * k - 671 + shift, 216, 7 * k - 665 + shift, 228);
      return Rect{};
    }
  }
}

// Pen advance of a style in pixels.
constexpr int GlyphAdvance(int style) {
  switch (style) {
    case 3: return 6;
    case 4: return 12;
    case 5: return 18;
    case 6: return 29;
    case 7: return 10;
    default: return 7;
  }
}

// Characters the default font paints in each style: what the callers draw.
constexpr bool GlyphMapped(int style, unsigned char c) {
  const bool digit = c >= '0' && c <= '9';
  switch (style) {
    case 3: return digit || c == ':' || c == ';';
    case 4: return digit || c == ':';
    case 5: return digit;
    case 6: return digit || (c >= 'A' && c <= 'Z') || c == ' ';
    default: return c >= 0x20 && c <= 0x7E;
  }
}

// Level mark of DrawLevelMark for a chart level.
constexpr Rect LevelMarkRect(int level) {
  int left = 410;
  if (level == 0) left = 393;
  else if (level == 1 || level == 2) left = 325;
  else if (level == 3 || level == 4) left = 342;
  else if (level == 5 || level == 6) left = 359;
  else if (level == 7 || level == 8) left = 376;
  return MakeRect(left, 386, left + 16, 404);
}

// Judgement word: judgement 0 YELL ... 5 MISS, row 0-3.
constexpr Rect JudgeWordRect(int judgement, int row) {
  return MakeRect(1 + 105 * judgement, 1 + 33 * row, 105 + 105 * judgement, 33 + 33 * row);
}
constexpr Rect BigDigitRect(int digit) { return MakeRect(49 * digit + 1, 133, 49 * digit + 48, 189); }
constexpr Rect GradeRect(int grade) { return MakeRect(56 * grade + 1, 317, 56 * grade + 56, 385); }
constexpr Rect SideLabelRect(int side) { return MakeRect(350, 259 + 29 * side, 448, 287 + 29 * side); }
constexpr Rect ResultLabelRect(int row) { return MakeRect(449, 222 + 36 * row, 618, 258 + 36 * row); }
constexpr Rect ComboLabelBigRect(int atMax) {
  return atMax ? MakeRect(298, 438, 448, 473) : MakeRect(147, 438, 297, 473);
}
constexpr Rect ComboLabelSmallRect(int atMax) {
  return atMax ? MakeRect(491, 134, 560, 163) : MakeRect(325, 405, 394, 434);
}
constexpr Rect ScoreDigitRect(int digit, int lit) {
  return lit ? MakeRect(1 + 13 * digit, 458, 13 + 13 * digit, 475)
             : MakeRect(491 + 13 * digit, 164, 503 + 13 * digit, 181);
}

// Play picture. Lane kinds: 0 scratch, 1 odd key, 2 even key.
constexpr Rect LaneStripRect(int strip) {
  constexpr int lefts[6] = {0, 32, 51, 70, 102, 121};
  return MakeRect(lefts[strip], 0, lefts[strip + 1], 420);
}
constexpr Rect LaneFrameRect(int piece) {
  const int left = piece % 2 == 0 ? 122 : 128;
  return piece < 2 ? MakeRect(left, 0, left + 4, 420) : MakeRect(left, 420, left + 4, 480);
}
constexpr Rect JudgeLineRect() { return MakeRect(213, 256, 393, 261); }
// Note sprite: phase step 0 has its bottom at 180, steps 1-3 at 114, 136, 158.
constexpr Rect NoteRect(int kind, int step) {
  constexpr int lefts[4] = {143, 174, 193, 212};
  const int bottom = step == 0 ? 180 : 92 + 22 * step;
  return MakeRect(lefts[kind], bottom - 21, lefts[kind + 1], bottom);
}
constexpr Rect NoteHalfRect(int even) { return even ? MakeRect(153, 182, 162, 203) : MakeRect(143, 182, 153, 203); }
constexpr Rect LongNoteBodyRect(int kind, int held) {
  constexpr int lefts[4] = {143, 174, 193, 212};
  const int top = held ? 223 : 205;
  return MakeRect(lefts[kind], top, lefts[kind + 1], top + 16);
}
constexpr Rect KeyRect(int kind, int pressed) {
  constexpr int widths[3] = {32, 19, 19};
  int left = 213 + (pressed ? 70 : 0);
  for (int i = 0; i < kind; i++) left += widths[i];
  return MakeRect(left, 140, left + widths[kind], 186);
}
constexpr Rect BeamRect(int kind) {
  constexpr int lefts[4] = {213, 245, 264, 283};
  return MakeRect(lefts[kind], 190, lefts[kind + 1], 254);
}
constexpr Rect FlareRect(int frame) { return MakeRect(213 + 60 * frame, 0, 273 + 60 * frame, 60); }
constexpr Rect GaugeBarRect(int style) { return MakeRect(213, 62 + 9 * style, 479, 70 + 9 * style); }
constexpr Rect GaugeBoxRect(int danger) { return MakeRect(213, 108 + 15 * danger, 489, 122 + 15 * danger); }
constexpr Rect PanelRect() { return MakeRect(400, 140, 640, 276); }
constexpr Rect PanelBarRect() { return MakeRect(213, 264, 313, 269); }
constexpr Rect ProgressMarkRect() { return MakeRect(320, 264, 327, 272); }
constexpr Rect RankingMarkRect() { return MakeRect(330, 264, 390, 280); }

// Select picture.
constexpr Rect MenuItemRect(int item) { return MakeRect(1, 101 * item + 1, 363, 101 * item + 101); }
constexpr Rect HeaderPanelRect(int which) { return MakeRect(1, 14 + 101 * which, 363, 88 + 101 * which); }
constexpr Rect TitleLogoRect() { return MakeRect(364, 1, 538, 43); }
constexpr Rect TitleArrowRect(int right) { return right ? MakeRect(466, 44, 516, 94) : MakeRect(415, 44, 465, 94); }
// Badges are 33 x 33 with their second variant 34 pixels to the right.
constexpr Rect PlayerBadgeRect(int playMode, int variant) {
  const int left = 364 + 68 * (playMode - 1) + 34 * variant;
  return MakeRect(left, 95, left + 33, 128);
}
constexpr Rect KeyStyleBadgeRect(int keyStyle, int variant) {
  const int left = 364 + 68 * keyStyle + 34 * variant;
  return MakeRect(left, 129, left + 33, 162);
}
constexpr Rect NoteBadgeRect(int note) { return MakeRect(364 + 34 * note, 163, 397 + 34 * note, 196); }
constexpr Rect ViewBadgeRect(int view) { return MakeRect(364 + 34 * view, 197, 397 + 34 * view, 230); }
constexpr Rect BackgroundBadgeRect(int kind) { return MakeRect(500 + 34 * kind, 129, 533 + 34 * kind, 162); }
constexpr Rect ModifierMarkRect() { return MakeRect(602, 129, 635, 162); }
constexpr Rect InfoFrameRect(int row) { return MakeRect(364, 231 + 21 * row, 505, 251 + 21 * row); }
constexpr Rect ScrollRailRect(int piece) {
  return piece == 0 ? MakeRect(506, 231, 516, 235) : piece == 1 ? MakeRect(506, 235, 516, 236) : MakeRect(506, 236, 516, 240);
}
constexpr Rect ScrollThumbRect(int phase, int piece) {
  const int v = 516 + 8 * phase;
  return piece == 0 ? MakeRect(v, 231, v + 8, 236) : piece == 1 ? MakeRect(v, 235, v + 8, 240) : MakeRect(v, 235, v + 8, 236);
}
constexpr Rect BeatMarkRect(int phase) { return MakeRect(516 + 8 * phase, 231, 524 + 8 * phase, 240); }
constexpr Rect NewMarkerRect() { return MakeRect(506, 231, 515, 240); }
// Icon i of DrawLevelIcons.
constexpr Rect LevelIconRect(int i) {
  const int left = i >= 0 && i <= 13 ? 435 + 22 * (i / 2) : 589;
  return MakeRect(left, 315, left + 21, 345);
}
constexpr Rect CourseLevelRect() { return MakeRect(364, 315, 434, 345); }
// Judge rank picture for the header's rank value 1-4.
constexpr Rect JudgeRankRect(int rank) {
  const int left = rank == 1 || rank == 3 ? 364 : 435;
  const int top = rank <= 2 ? 346 : 377;
  return MakeRect(left, top, left + 70, top + 30);
}
constexpr Rect CourseListBarRect() { return MakeRect(1, 406, 331, 432); }
constexpr Rect FlareBigRect(int frame) {
  return MakeRect(100 * (frame % 4), 100 * (frame / 4), 100 * (frame % 4) + 100, 100 * (frame / 4) + 100);
}

// Where the play panel's figures go, relative to the panel's top-left corner;
// the panel stands at (panelX, kPanelTop). Texts are in the style named.
struct PanelLayout {
  int16_t top;                      // screen y of the panel
  int16_t speedX[2], speedY;        // note speed "1.5x", style 0, 1P and 2P
  int16_t gaugeX[2], gaugeY;        // gauge percentage "%3d;", style 3
  int16_t bpmX, bpmY;               // "%4d", style 3
  int16_t fpsX, fpsY;               // "%4d", style 3
  int16_t timeX, lengthX, timeY;    // "%2d:%.2d" song time and chart length, style 3
  int16_t maxComboX, maxComboY;     // "%5d", style 3
  int16_t trackLeft, trackRight, trackY;  // progress track; the marker's left edge moves along it
  int16_t lettersX, lettersY;       // modifier letters, style 7, 10 pixels apart
  int16_t barX[3], barY, barWidth;  // volume, tone, effect bar troughs (fill cut to percent)
  int16_t scoreX[2], scoreY;        // "%7d" score in ScoreDigit glyphs (13 pixels apart), above the panel
  int16_t rankingX, rankingY;       // the RankingMark, above the panel
};
inline constexpr PanelLayout kPanel = {
    330, {40, 160}, 7,  {46, 166}, 26, 46, 44, 166, 44, 40, 82, 62, 166, 62, 8, 226, 79, 84, 94, {8, 86, 164}, 124, 66,
    {4, 145}, -20, 90, -38,
};

// ---- The table ----

struct Entry {
  Part part;
  int16_t index;
  Rect rect;
};

constexpr const PartInfo &InfoOf(Part part) { return kParts[static_cast<int>(part)]; }
constexpr const PictureInfo &InfoOf(Picture picture) { return kPictures[static_cast<int>(picture)]; }

// The rectangle of entry `index` of a part; empty when the part has no such
// entry (for glyph parts, when the character is not painted).
constexpr Rect RectOf(Part part, int index) {
  auto in = [index](int n) { return index >= 0 && index < n; };
  switch (part) {
    case Part::Text0: return in(256) && GlyphMapped(0, index) ? GlyphRect(0, index) : Rect{};
    case Part::Text1: return in(256) && GlyphMapped(1, index) ? GlyphRect(1, index) : Rect{};
    case Part::Text3: return in(256) && GlyphMapped(3, index) ? GlyphRect(3, index) : Rect{};
    case Part::Text4: return in(256) && GlyphMapped(4, index) ? GlyphRect(4, index) : Rect{};
    case Part::Text5: return in(256) && GlyphMapped(5, index) ? GlyphRect(5, index) : Rect{};
    case Part::Text6: return in(256) && GlyphMapped(6, index) ? GlyphRect(6, index) : Rect{};
    case Part::Text7: return in(256) && GlyphMapped(7, index) ? GlyphRect(7, index) : Rect{};
    case Part::LevelMark: {
      constexpr int levels[6] = {0, 1, 3, 5, 7, 9};
      return in(6) ? LevelMarkRect(levels[index]) : Rect{};
    }
    case Part::JudgeWord: return in(24) ? JudgeWordRect(index / 4, index % 4) : Rect{};
    case Part::BigDigit: return in(10) ? BigDigitRect(index) : Rect{};
    case Part::Grade: return in(8) ? GradeRect(index) : Rect{};
    case Part::SideLabel: return in(2) ? SideLabelRect(index) : Rect{};
    case Part::ResultLabel: return in(7) ? ResultLabelRect(index) : Rect{};
    case Part::ComboLabelBig: return in(2) ? ComboLabelBigRect(index) : Rect{};
    case Part::ComboLabelSmall: return in(2) ? ComboLabelSmallRect(index) : Rect{};
    case Part::ScoreDigit: return in(10) ? ScoreDigitRect(index, 0) : Rect{};
    case Part::ScoreDigitLit: return in(10) ? ScoreDigitRect(index, 1) : Rect{};
    case Part::LaneStrip: return in(5) ? LaneStripRect(index) : Rect{};
    case Part::LaneFrame: return in(4) ? LaneFrameRect(index) : Rect{};
    case Part::JudgeLine: return in(1) ? JudgeLineRect() : Rect{};
    case Part::Note: return in(12) ? NoteRect(index / 4, index % 4) : Rect{};
    case Part::NoteHalf: return in(2) ? NoteHalfRect(index) : Rect{};
    case Part::LongNoteBody: return in(3) ? LongNoteBodyRect(index, 0) : Rect{};
    case Part::LongNoteHeld: return in(3) ? LongNoteBodyRect(index, 1) : Rect{};
    case Part::Key: return in(6) ? KeyRect(index / 2, index % 2) : Rect{};
    case Part::Beam: return in(3) ? BeamRect(index) : Rect{};
    case Part::Flare: return in(7) ? FlareRect(index) : Rect{};
    case Part::GaugeBar: return in(5) ? GaugeBarRect(index) : Rect{};
    case Part::GaugeBox: return in(2) ? GaugeBoxRect(index) : Rect{};
    case Part::Panel: return in(1) ? PanelRect() : Rect{};
    case Part::PanelBar: return in(1) ? PanelBarRect() : Rect{};
    case Part::ProgressMark: return in(1) ? ProgressMarkRect() : Rect{};
    case Part::RankingMark: return in(1) ? RankingMarkRect() : Rect{};
    case Part::MenuItem: return in(4) ? MenuItemRect(index) : Rect{};
    case Part::HeaderPanel: return in(3) ? HeaderPanelRect(index) : Rect{};
    case Part::TitleLogo: return in(1) ? TitleLogoRect() : Rect{};
    case Part::TitleArrow: return in(2) ? TitleArrowRect(index) : Rect{};
    case Part::PlayerBadge: return in(8) ? PlayerBadgeRect(index / 2 + 1, index % 2) : Rect{};
    case Part::KeyStyleBadge: return in(4) ? KeyStyleBadgeRect(index / 2, index % 2) : Rect{};
    case Part::NoteBadge: return in(5) ? NoteBadgeRect(index) : Rect{};
    case Part::ViewBadge: return in(5) ? ViewBadgeRect(index) : Rect{};
    case Part::BackgroundBadge: return in(3) ? BackgroundBadgeRect(index) : Rect{};
    case Part::ModifierMark: return in(1) ? ModifierMarkRect() : Rect{};
    case Part::InfoFrame: return in(4) ? InfoFrameRect(index) : Rect{};
    case Part::ScrollRail: return in(3) ? ScrollRailRect(index) : Rect{};
    case Part::ScrollThumb: return in(12) ? ScrollThumbRect(index / 3, index % 3) : Rect{};
    case Part::BeatMark: return in(4) ? BeatMarkRect(index) : Rect{};
    case Part::NewMarker: return in(1) ? NewMarkerRect() : Rect{};
    case Part::LevelIcon: return in(8) ? LevelIconRect(index * 2) : Rect{};
    case Part::CourseLevel: return in(1) ? CourseLevelRect() : Rect{};
    case Part::JudgeRank: return in(4) ? JudgeRankRect(index + 1) : Rect{};
    case Part::CourseListBar: return in(1) ? CourseListBarRect() : Rect{};
    case Part::BackPicture:
    case Part::MusicPicture:
    case Part::ResultPicture: return in(1) ? MakeRect(0, 0, 640, 480) : Rect{};
    case Part::FlareBig: return in(7) ? FlareBigRect(index) : Rect{};
    case Part::Count: break;
  }
  return Rect{};
}

// Calls f(Entry) for every painted rectangle, part by part, index by index.
template <class F>
constexpr void ForEachEntry(F &&f) {
  for (int p = 0; p < kPartCount; p++) {
    for (int i = 0; i < 256; i++) {
      const Rect r = RectOf(static_cast<Part>(p), i);
      if (!r.Empty()) f(Entry{static_cast<Part>(p), static_cast<int16_t>(i), r});
    }
  }
}

constexpr size_t CountEntries() {
  size_t n = 0;
  ForEachEntry([&n](const Entry &) { n++; });
  return n;
}

// Every painted rectangle of the default skin.
inline constexpr auto kEntries = [] {
  std::array<Entry, CountEntries()> entries{};
  size_t n = 0;
  ForEachEntry([&](const Entry &e) { entries[n++] = e; });
  return entries;
}();

}  // namespace skin

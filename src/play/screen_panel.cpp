// The panel with its figures and the volume, tone and effect keys; the gauge
// bars; the score figures.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "chart/chart.h"
#include "input/input.h"
#include "platform/clock.h"
#include "play/play_course.h"
#include "play/screen_draw.h"
#include "play/scroll_time.h"
#include "settings/option_block.h"

namespace {

// Draws the panel, the gauge bars and the score digits onto the back buffer, and turns held keys
// into mixer and sound volume changes. NotePanelChart hands over the running chart, which the
// effect keys need to tell key sounds from background sounds and the panel needs for the song
// length. Gauge shake, the closing-in score and the key repeat live in file-level state that
// carries over from frame to frame, paced by timeGetTime rather than by frame count. ResetPanel
// clears that state, so it belongs before a new play.
struct GaugeState {
  // INT32_MIN means no frame has been drawn yet, so the first gauge value counts as neither a gain
  // nor a loss.
  int32_t last = INT32_MIN;  // gauge seen at the last frame
  int32_t shake = 0;         // pixels, -160 to 160
  uint32_t time = 0;
};
std::array<GaugeState, 2> gauges;

struct ScoreState {
  // In raw score units; DrawScore scales it to the displayed figure afterwards.
  int64_t shownRaw = 0;
  uint32_t time = 0;
  std::array<char, 8> lastText{};
  // Clock time up to which each digit is drawn in its lit form.
  std::array<uint32_t, 7> litUntil{};
};
std::array<ScoreState, 2> scores;

// Held panel keys.
uint32_t keyStepTime = 0;
// Size of the latest key step. It climbs from 1 to 10 while a key is held, then passes through 0
// and climbs again.
int32_t keyStep = 0;

int32_t shownLengthMs = 0;
constexpr int32_t kVisibleTimeDx = 34;  // from the speed figure's x: after "150x"
// Not owned: the chart must outlive its use here, until ResetPanel or the next NotePanelChart.
const Chart *panelChart = nullptr;  // the chart of the running frame

// The new key-sound and background volumes on every loaded slot of the
// chart: slots the lanes use are key sounds, the others background sounds.
void ApplyEffectVolumes() {
  // With no chart noted, every entry stays false and all loaded slots get the background volume.
  std::array<bool, kKeySoundSlots> isKey{};
  if (panelChart) {
    for (const ChartEvent &e : panelChart->events)
      if (e.kind >= 0 && e.kind < 16 && e.value >= 0 && e.value < kKeySoundSlots)
        isKey[e.mine ? kMineSoundSlot : e.value] = true;  // a mine's value is its damage
    for (const LongNote &ln : panelChart->longNotes)
      if (ln.value >= 0 && ln.value < kKeySoundSlots) isKey[ln.value] = true;
  }
  for (int i = 0; i < kKeySoundSlots; ++i) {
    if (soundSlots[i].status == kSlotEmpty) continue;
    // The settings range from -1000 to 1000, but anything above 0 is passed on as 0: 300 gives 0,
    // while -300 stays -300.
    SetSoundVolume(i, std::min(isKey[i] ? keySoundVolume : backgroundSoundVolume, 0));
  }
}

// Cuts digits off instead of rounding: 2.75 prints as 2.750000 and becomes "2.7x", 12.5 becomes
// "12x", and 150 keeps its first three characters for "150x".
std::string SpeedText(float speed) {
  char text[32];
  std::snprintf(text, sizeof text, "%6f", static_cast<double>(speed));
  std::string s = text;
  const size_t dot = s.find('.');
  if (speed < 9.0f && dot != std::string::npos) s.resize(dot + 2);
  else if (speed < 99.0f && dot != std::string::npos) s.resize(dot);
  else s.resize(std::min<size_t>(s.size(), 3));
  return s + "x";
}

// Each group of tests adds at most one letter, always in this order, so the text holds seven at
// most. Tempo 10 is the normal rate and adds nothing.
std::string Letters(const PlayState &play) {
  const auto &b = playModifiers.bytes;
  std::string s;
  if (b[kKillByte] == 2) s += 'K';
  if (b[kDModeByte] == 1) s += '4';
  else if (b[kDModeByte] == 2) s += '5';
  if (b[kBendByte] == 1) s += 'P';
  else if (b[kBendByte] == 2) s += 'G';
  if (options.note >= 1 && options.note <= 4) s += "MRSP"[options.note - 1];
  if (options.view >= 1 && options.view <= 4) s += "HUBI"[options.view - 1];
  if (play.tempo > 10) s += 'F';
  else if (play.tempo < 10) s += 'S';
  // These three share one place: a speed lock hides the replay letter, and either of them hides
  // the N.
  if (b[kSpeedLockByte] == 1) s += 'I';
  else if (b[kReplayModeByte] >= 1 && b[kReplayModeByte] <= 3) s += "RPD"[b[kReplayModeByte] - 1];
  else if (b[kNeurastheniaByte] == 1) s += 'N';
  return s.substr(0, 7);
}

// Steps at most once every 100 ms while any of the keys is held, by a growing amount: ten steps of
// 1 to 10 move the volume by 55. The step after 10 is 0 and changes nothing.
void PanelKeys() {
  const bool volUp = ActionDown(VolumeUp, true), volDown = ActionDown(VolumeDown, true);
  const bool toneUp = ActionDown(ToneUp, true), toneDown = ActionDown(ToneDown, true);
  const bool fxUp = ActionDown(EffectUp, true), fxDown = ActionDown(EffectDown, true);
  const uint32_t now = timeGetTime();
  if (!(volUp || volDown || toneUp || toneDown || fxUp || fxDown)) {
    keyStep = 0;
    // Idle frames keep the timer current, so the first step comes 100 ms after the last frame
    // without a key.
    keyStepTime = now;
    return;
  }
  // The unsigned difference stays right when the millisecond clock wraps.
  if (now - keyStepTime < 100) return;
  keyStepTime = now;
  keyStep = keyStep >= 10 ? 0 : keyStep + 1;
  const int32_t step = keyStep;
  if (volUp || volDown) {
    // With both directions held, up wins here and for the effect keys, while down wins for the
    // tone.
    const int v = std::clamp(GetMixerPercent(MIXER_VOLUME) + (volUp ? step : -step), 0, 100);
    SetMixerPercent(MIXER_VOLUME, v);
  }
  if (toneUp || toneDown) {
    const int sign = toneDown ? 1 : -1;
    // Bass and treble move in opposite directions but are clamped separately. With bass at 95 and
    // treble at 50, a step of 10 towards bass gives 100 and 40.
    SetMixerPercent(MIXER_BASS, std::clamp(GetMixerPercent(MIXER_BASS) + sign * step, 0, 100));
    SetMixerPercent(MIXER_TREBLE, std::clamp(GetMixerPercent(MIXER_TREBLE) - sign * step, 0, 100));
  }
  if (fxUp || fxDown) {
    const int sign = fxUp ? 1 : -1;
    // A step of 3 moves the key sounds by 150 and the background by 150 the other way.
    keySoundVolume = std::clamp(keySoundVolume + sign * 50 * step, -1000, 1000);
    backgroundSoundVolume = std::clamp(backgroundSoundVolume - sign * 50 * step, -1000, 1000);
    // Changing the two settings alone does not touch sounds already loaded, so they are set again
    // at once.
    ApplyEffectVolumes();
  }
}

}  // namespace

std::string VisibleTimeText(int32_t ms) {
  char text[16];
  std::snprintf(text, sizeof text, "%dms", std::clamp(ms, 0, 9999));
  return text;
}

namespace {

// The visible time in ms beside the side's speed, in the speed's letters.
void DrawVisibleTime(const PlayState &play, int32_t px, int32_t py, int side, int32_t scroll) {
  const skin::PanelLayout &p = skin::kPanel;
  DrawText(px + p.speedX[side] + kVisibleTimeDx, py + p.speedY, VisibleTimeText(VisibleTimeMs(play, scroll)), 0);
}

// Shows the left part of the bar picture in proportion to the percentage, never wider than the
// picture; a width of 0 draws nothing.
void Bar(int32_t x, int32_t y, int32_t percent) {
  const skin::Rect r = skin::PanelBarRect();
  const int32_t width = std::clamp<int32_t>(skin::kPanel.barWidth * percent / 100, 0, r.Width());
  if (width <= 0) return;
  skin::Rect cut = r;
  cut.right = static_cast<int16_t>(r.left + width);
  DrawPlaySprite(x, y, cut);
}

}  // namespace

void RunPanelKeys() { PanelKeys(); }

// The length is copied but the chart is kept by address. ResetPanel drops only the address, so the
// length stays until the next call.
void NotePanelChart(const Chart &chart) {
  shownLengthMs = chart.lengthMs;
  panelChart = &chart;
}

// Tempo is in tenths: 150 BPM at tempo 12 reads " 180". With a shown BPM of 0, 0.05 at tempo 10
// reads "0.050", and 0.9 at tempo 20 makes 1.8 and reads "   1".
std::string PanelTempoText(float bpm, int32_t bpmShown, int32_t tempo) {
  char text[24];
  // In 64 bits: a chart's tempo reaches 2^31.
  const long long whole = static_cast<long long>(bpmShown) * tempo / 10;
  const float exact = bpm * static_cast<float>(tempo) / 10.0f;
  // A tempo whose whole part reads as 0: thousandths under 1 BPM, else the
  // tempo itself (a fraction of a BPM doubled by the tempo keys).
  if (whole == 0 && exact > 0.0f && exact < 1.0f) {
    // Rounding could give 0 or 1000 thousandths; the clamp keeps the text at three digits, so
    // 0.9996 reads "0.999".
    std::snprintf(text, sizeof text, "0.%.3d", std::clamp(static_cast<int>(std::lround(exact * 1000.0f)), 1, 999));
  } else if (whole == 0 && exact >= 1.0f && exact < 10000.0f) {
    std::snprintf(text, sizeof text, "%4d", static_cast<int>(exact));
  } else {
    std::snprintf(text, sizeof text, "%4lld", whole);
  }
  return text;
}

void DrawPanel(const PlayState &play) {
  if (!backBuffer || options.panel != 0 || playModifiers.bytes[kMiniGameByte] == kMiniGameMark) return;
  const skin::PanelLayout &p = skin::kPanel;
  const int32_t px = play.layout.panelX, py = p.top;
  DrawPlaySprite(px, py, skin::PanelRect());
  char text[32];
  const PlayState &s = play;
  for (int side = 0; side < 2; ++side) {
    if (side == 1 && options.playMode == 1) break;
    // Under the scroll-time option the speed is the one the visible time
    // makes, as a step of the ladder would read.
    const float speed = ScrollTimeOn() ? static_cast<float>(s.scrollTarget[side]) / 250.0f
                                       : side == 0 ? options.currentSpeed1P : options.currentSpeed2P;
    DrawText(px + p.speedX[side], py + p.speedY, SpeedText(speed), 0);
    if (VisibleTimeShown()) DrawVisibleTime(play, px, py, side, s.scrollTarget[side]);
    const int32_t gauge = playStats[kStatGauge + side];
    // A negative gauge also reads as 0. Otherwise the gauge is in hundredths, so 99 still shows 0
    // and 100 shows 1.
    if (gauge < 1) std::snprintf(text, sizeof text, "  0;");
    else std::snprintf(text, sizeof text, "%3d;", gauge / 100);
    DrawText(px + p.gaugeX[side], py + p.gaugeY, text, 3);
  }
  if (options.playMode % 2 == 1) {
    std::snprintf(text, sizeof text, "%4d", s.fps);
    DrawText(px + p.fpsX, py + p.fpsY, text, 3);
    std::snprintf(text, sizeof text, "%5d", playStats[kStatMaxCombo]);
    DrawText(px + p.maxComboX, py + p.maxComboY, text, 3);
  }
  const std::string tempoText = PanelTempoText(s.bpm, s.bpmShown, s.tempo);
  // Only a tempo under 1 BPM contains a point, and its text is always "0." with three digits,
  // which is why two characters are skipped below.
  if (tempoText.find('.') == std::string::npos) {
    DrawText(px + p.bpmX, py + p.bpmY, tempoText.c_str(), 3);
  } else {
    // The panel's digits have no point: it is a dot of its own, and the
    // text starts three pixels early to make room for it.
    const int32_t x = px + p.bpmX - 3, y = py + p.bpmY;
    DrawText(x, y, "0", 3);
    if (backBuffer) FillRectClipped(backBuffer, x + 7, y + 5, x + 8, y + 6, 0xE8E8F0);
    DrawText(x + 9, y, tempoText.c_str() + 2, 3);
  }
  // Song time can be below zero; the clock then stands at 0:00.
  const int32_t now = std::max(0, s.songTime) / 1000, length = std::max(0, shownLengthMs) / 1000;
  std::snprintf(text, sizeof text, "%2d:%.2d", now / 60, now % 60);
  DrawText(px + p.timeX, py + p.timeY, text, 3);
  std::snprintf(text, sizeof text, "%2d:%.2d", length / 60, length % 60);
  DrawText(px + p.lengthX, py + p.timeY, text, 3);
  // Guards the division below against a chart without a length.
  if (shownLengthMs > 0) {
    // The product is taken in 64 bits, and the clamp holds the mark at the track's ends before the
    // start and past the end.
    const int64_t along = std::clamp<int64_t>(static_cast<int64_t>(s.songTime) * (p.trackRight - p.trackLeft) /
                                                  shownLengthMs, 0, p.trackRight - p.trackLeft);
    DrawPlaySprite(px + p.trackLeft + static_cast<int32_t>(along), py + p.trackY, skin::ProgressMarkRect());
  }
  const std::string letters = Letters(play);
  for (size_t i = 0; i < letters.size(); ++i) {
    DrawText(px + p.lettersX + 10 * static_cast<int32_t>(i), py + p.lettersY, std::string(1, letters[i]), 7);
  }
  Bar(px + p.barX[0], py + p.barY, GetMixerPercent(MIXER_VOLUME));
  Bar(px + p.barX[1], py + p.barY, GetMixerPercent(MIXER_BASS));
  // Maps -1000 to 1000 onto 0 to 100, so a setting of 0 fills half the bar.
  Bar(px + p.barX[2], py + p.barY, (keySoundVolume + 1000) / 20);
}

void DrawGauges(uint32_t playPosition, const PlayStats &stats) {
  if (!backBuffer) return;
  const uint32_t now = timeGetTime();
  for (int side = 0; side < 2; ++side) {
    if (side == 1 && options.playMode % 2 == 1) break;
    const int32_t gauge = stats[kStatGauge + side];
    GaugeState &g = gauges[side];
    // The cap of 1000 ms still allows a fade of 250 pixels, more than the largest shake.
    const uint32_t elapsed = g.last == INT32_MIN ? 0 : std::min<uint32_t>(now - g.time, 1000);
    g.time = now;
    // The shake fades by a pixel every 4 ms.
    const int32_t fade = static_cast<int32_t>(elapsed / 4);
    // Fades towards zero from either side without crossing it.
    g.shake = g.shake > 0 ? std::max(0, g.shake - fade) : std::min(0, g.shake + fade);
    // The kick depends on the direction of the change, not its size; kicks in quick succession add
    // up until the clamp.
    if (g.last != INT32_MIN && gauge > g.last) g.shake += 35;
    if (g.last != INT32_MIN && gauge < g.last) g.shake -= 50;
    g.shake = std::clamp(g.shake, -160, 160);
    g.last = gauge;
    int64_t shown = gauge;
    // Over the first 1024 ticks the bar grows to its value: at position 512 it shows half the
    // gauge.
    if (playPosition < 1024) shown = shown * playPosition / 1024;
    const int32_t length =
        static_cast<int32_t>(std::clamp<int64_t>(25 + shown * 266 / 10000 + g.shake, 0, 266));
    const int32_t missing = 266 - length;
    // The style follows the length as drawn, shake and opening growth included: 158 pixels leave
    // 108 missing, which is style 2.
    const int style = missing < 3 ? 0 : missing < 69 ? 1 : missing < 135 ? 2 : missing < 201 ? 3 : 4;
    // Judged by the real gauge, so the box does not flicker with the shake; a gauge equal to the
    // threshold is not in danger.
    const bool danger = gauge < stats[kStatClearThreshold];
    const skin::Rect box = skin::GaugeBoxRect(danger ? 1 : 0);
    const skin::Rect bar = skin::GaugeBarRect(style);
    if (side == 0) {
      DrawPlaySprite(38, 466, box);
      if (length > 0) DrawPlaySprite(43, 469, skin::MakeRect(bar.left, bar.top, bar.left + length, bar.bottom));
    } else {
      DrawPlaySprite(597 - 271, 466, box);
      // The second side mirrors the first: the right end stays at 597 and the bar grows leftwards,
      // cut from the picture's right edge.
      if (length > 0) DrawPlaySprite(597 - length, 469, skin::MakeRect(bar.right - length, bar.top, bar.right, bar.bottom));
    }
  }
}

void DrawScore(const PlayState &play, const PlayStats &stats) {
  if (!backBuffer) return;
  const uint32_t now = timeGetTime();
  const skin::PanelLayout &p = skin::kPanel;
  const int32_t px = play.layout.panelX;
  for (int side = 0; side < 2; ++side) {
    if (side == 1 && options.playMode % 2 == 1 && RunningPlayKind(play) != PlayKind::kCourse) break;
    ScoreState &sc = scores[side];
    // The shown raw score closes in every 5 ms.
    for (uint32_t steps = std::min<uint32_t>((now - sc.time) / 5, 400); steps > 0; --steps) {
      const int64_t diff = stats[kStatRaw + side] - sc.shownRaw;
      if (diff == 0) break;
      // Moves a tenth of the gap plus one, so it slows near the goal yet still arrives: a gap of
      // 100 closes by 11, then 89 by 9.
      sc.shownRaw += diff > 0 ? diff / 10 + 1 : diff / 10 - 1;
      if ((diff > 0 && sc.shownRaw > stats[kStatRaw + side]) || (diff < 0 && sc.shownRaw < stats[kStatRaw + side]))
        sc.shownRaw = stats[kStatRaw + side];
    }
    // Keeps the remainder for the next frame: after 12 ms two steps are taken and 2 ms stay on
    // account.
    if ((now - sc.time) >= 5) sc.time = now - (now - sc.time) % 5;
    int64_t figure;
    const bool courseColumn = side == 1 && RunningPlayKind(play) == PlayKind::kCourse;
    if (courseColumn) figure = 2 * stats[StatCountSlot(kYell, 0)] + stats[StatCountSlot(kYell2, 0)];
    else if (stats[kStatMaxRaw + side] == 1) figure = PlayScore(stats, side);  // the endless run
    else if (stats[kStatMaxRaw + side] > 0) figure = sc.shownRaw * stats[kStatScoreBase] / stats[kStatMaxRaw + side];
    else figure = 0;
    char text[16];
    // Both formats fill seven characters, which the digit loop relies on.
    if (courseColumn) std::snprintf(text, sizeof text, "  %5lld", static_cast<long long>(figure % 100000));
    else std::snprintf(text, sizeof text, "%7lld", static_cast<long long>(figure % 10000000));
    const int32_t x = px + p.scoreX[side], y = p.top + p.scoreY;
    for (int i = 0; i < 7; ++i) {
      // After a reset the remembered text is all zero bytes, so every digit lights up on the first
      // draw.
      if (text[i] != sc.lastText[i]) sc.litUntil[i] = now + 100;
      sc.lastText[i] = text[i];
      if (text[i] < '0' || text[i] > '9') continue;
      // The signed difference keeps the comparison right across a clock wrap.
      const bool lit = static_cast<int32_t>(sc.litUntil[i] - now) > 0;
      DrawFontSprite(x + 13 * i, y, skin::ScoreDigitRect(text[i] - '0', lit ? 1 : 0));
    }
  }
  if (stats[kStatSaveAllowed] == 1) DrawPlaySprite(px + p.rankingX, p.top + p.rankingY, skin::RankingMarkRect());
  if (stats[kStatMaxRaw] == 1 && RunningPlayKind(play) == PlayKind::kEndless) {
    // The endless run's place: songs in the list, songs of this pass played.
    const int count = static_cast<int>(endlessList.size());
    // A negative position counts as the whole list played.
    const int played = endlessPosition < 0 ? count : endlessPosition;
    char text[64];
    std::snprintf(text, sizeof text, "TOTAL STAGE / %d", count);
    DrawGdiText(480, 4, text, 0xFFFFFF);
    std::snprintf(text, sizeof text, "STAGE %d / #%d", played, endlessPass);
    DrawGdiText(480, 22, text, 0xFFFFFF);
  }
}

void ResetPanel() {
  panelChart = nullptr;  // set again by the next tick
  gauges = {};
  scores = {};
  const uint32_t now = timeGetTime();
  // Left at 0, the times would look long past and the first draw would run up to 400 score steps
  // at once.
  for (ScoreState &s : scores) s.time = now;
  keyStep = 0;
  keyStepTime = now;
}

void ResetPlayScreen() {
  ResetBeams();
  ResetEffects();
  ResetPanel();
}

// The message-position screen: moves the judgement word and the two combo
// sizes of the play screen up and down, shown live on a preview drawn from
// the play font.
#include <cstdio>
#include <string>

#include "config/config_local.h"
#include "gfx/gfx.h"
#include "gfx/skin_rects.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"

MessagePositionState messagePosition;

namespace {

constexpr const char *kItems[4] = {"JUDGEMENT", "COMBO (BIG)", "COMBO (SMALL)", "DEFAULT"};
constexpr int kDefaultItem = 3;
constexpr const char *kAdjustHelp = "[ ENTER  ] : DECIDE\n[ CANCEL ] : RESET";
// Translucent white for the preview digits (0xAARRGGBB).
constexpr uint32_t kDigitTint = 0xB0FFFFFF;
constexpr uint32_t kOpaque = 0xFFFFFFFF;

void Sprite(int32_t x, int32_t y, skin::Rect r, uint32_t colour) {
  DrawNamed(x, y, "bufGameFNT", r.left, r.top, r.right, r.bottom, colour);
}

// A message moves by one stored unit, within what kvo.ini accepts: the
// table keeps positions in tens of pixels.
struct PixelRange {
  int32_t low, high, step;
};
PixelRange PositionRange(int item) {
  const SettingsKey *key = FindSettingsKey(std::to_string(item + 1), "POSITION");
  if (!key) return {0, 0, 0};
  return {key->lowest * key->unit, key->highest * key->unit, key->adjustStep * key->unit};
}

void ChooseTick() {
  MessagePositionState &m = messagePosition;
  if (ActionDown(CursorUp, false)) m.item = m.item == 0 ? 3 : m.item - 1;
  if (ActionDown(CursorDown, false)) m.item = m.item == 3 ? 0 : m.item + 1;
  if (ActionDown(CursorSelect, false)) m.adjusting = true;
}

void AdjustTick() {
  MessagePositionState &m = messagePosition;
  if (m.item == kDefaultItem) {
    m.working = kDefaultMessagePositions;
    m.adjusting = false;
    return;
  }
  if (ActionDown(CursorSelect, false)) {
    m.adjusting = false;
    return;
  }
  if (ActionDown(CursorCancel, false)) m.working[m.item] = messagePositions[m.item];
  const uint32_t now = timeGetTime();
  if (now - m.lastStep < kPositionRepeatMs) return;
  int32_t &y = m.working[m.item];
  const PixelRange range = PositionRange(m.item);
  // A tap while the repeat window was shut still moves once.
  if (ActionPressedOrHeld(CursorUp)) {
    if (y - range.step >= range.low) y -= range.step;
    m.lastStep = now;
  } else if (ActionPressedOrHeld(CursorDown)) {
    if (y + range.step <= range.high) y += range.step;
    m.lastStep = now;
  }
}

}  // namespace

void OpenMessagePositions() {
  messagePosition.working = messagePositions;
  messagePosition.item = 0;
  messagePosition.adjusting = false;
}

bool MessagePositionTick() {
  MessagePositionState &m = messagePosition;
  m.number = 100 + static_cast<int>(CosmeticRandom() % 899);  // 100-998
  if (m.adjusting) {
    AdjustTick();
    return false;
  }
  if (ActionDown(CursorCancel, false)) {
    messagePositions = m.working;
    return true;
  }
  ChooseTick();
  return false;
}

void MessagePositionDraw() {
  const MessagePositionState &m = messagePosition;
  DrawConfigHeader();
  // The preview: judgement word, big combo with its label, small combo.
  Sprite(180, m.working[0], skin::JudgeWordRect(0, 3), kOpaque);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", m.number % 1000);
  for (int i = 0; i < 3; ++i)
    Sprite(300 + 46 * i, m.working[1], skin::BigDigitRect(digits[i] - '0'), kDigitTint);
  Sprite(300, m.working[1] - 35, skin::ComboLabelBigRect(0), kOpaque);
  int32_t x = 480;
  for (int i = 0; i < 3; ++i, x += 16) Sprite(x, m.working[2], skin::GlyphRect(5, digits[i]), kDigitTint);
  Sprite(x + 5, m.working[2], skin::ComboLabelSmallRect(0), kOpaque);
  // The menu.
  for (int i = 0; i < 4; ++i) {
    const int32_t y = 200 + 20 * i;
    if (i == m.item)
      DrawChosen(25, y, kItems[i]);
    else
      DrawGdiText(25, y, kItems[i], NormalColour());
  }
  DrawDivider();
  DrawText(170, 95, std::string("Message Position ... ") + kItems[m.item], 7);
  if (m.adjusting) DrawText(450, 440, kAdjustHelp, 2);
}

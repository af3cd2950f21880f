// The title screen's tick and draw.
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "gfx/gfx.h"
#include "gfx/skin_rects.h"
#include "input/input.h"
#include "library/song_select.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "play/play.h"
#include "settings/option_block.h"
#include "title/title.h"

// Runs the title screen in two halves that share `title`: TitleTick reads clock and keys and
// changes the state, TitleDraw paints it. A cursor key only sets `motion`; WheelMotion then slides
// `offset` one pixel per elapsed millisecond and renumbers the slots once it passes 100.
// TitleStart has to run before the first tick, because until then every slot holds item 0.
TitleState title;

namespace {

constexpr const char *kTitleText = "kvo ver1.633";
// Has to match the end of kTitleText, since TitleDraw paints it over that part in another style.
constexpr const char *kVersionText = "1.633";

// Right-aligned to x 635 in the bitmap font's 7-pixel cells.
void DrawRightAligned(int32_t y, const char *text, TextStyle style) {
  DrawText(635 - 7 * static_cast<int32_t>(std::strlen(text)), y, text, style);
}

void TurnSlots(int by) {
  // The 4 added keeps the remainder from going negative: item 0 turned by -1 gives 3.
  for (int8_t &item : title.wheel) item = static_cast<int8_t>((item + by + 4) % 4);
}

bool AnyHiddenModifier() {
  for (int b : kHiddenModifierBytes)
    if (playModifiers.bytes[b] != 0) return true;
  return false;
}

void Cycle(int byte, int values) {
  uint8_t &v = playModifiers.bytes[byte];
  v = static_cast<uint8_t>((v + 1) % values);
}

void HiddenModifierButtons() {
  uint8_t *b = playModifiers.bytes.data();
  for (int button = 0; button < 7; ++button) {
    if (!ActionDown(P1Btn1 + button, false)) continue;
    switch (button) {
      case 0: b[kKillByte] = b[kKillByte] == 0 ? 2 : 0; break;
      case 1: Cycle(kDModeByte, 3); break;
      case 2: Cycle(kBendByte, 3); break;
      case 3: b[kKidsByte] ^= 1; break;
      case 4: Cycle(kScanFlagsByte, 4); break;
      case 5: b[kDisframeByte] ^= 1; break;
      default:
        // Presses 1 and 3 toggle s-variation, 2 and 4 neurasthenia.
        if (title.variationCounter % 2 == 0) b[kScratchVariationByte] ^= 1;
        else b[kNeurastheniaByte] ^= 1;
        title.variationCounter = static_cast<int8_t>((title.variationCounter + 1) % 4);
        break;
    }
    return;  // the first button pressed acts
  }
}

void WheelMotion(uint32_t t) {
  switch (title.motion) {
    case 1:
      PlaySystemSound(TITLE_MOVE, 0);
      if (t != title.wheelTime) {
        title.offset += static_cast<int32_t>(t - title.wheelTime);
        // At 96 a 16 ms frame gives 112, which ends the turn; the surplus 12 is dropped.
        // Renumbering the slots makes up for the offset falling back to 0.
        if (title.offset > 100) {
          TurnSlots(-1);
          title.motion = 0;
          title.offset = 0;
        }
        title.wheelTime = t;
      }
      break;
    case 2:
      PlaySystemSound(TITLE_MOVE, 0);
      if (t != title.wheelTime) {
        title.offset -= static_cast<int32_t>(t - title.wheelTime);
        if (title.offset < -100) {
          TurnSlots(1);
          title.motion = 0;
          title.offset = 0;
        }
        title.wheelTime = t;
      }
      break;
    case 3:
      // Turns on, item after item, until the exit item is in the centre.
      if (title.wheel[3] != kItemExit && t != title.wheelTime) {
        title.offset -= static_cast<int32_t>(t - title.wheelTime);
        if (title.offset < -100) {
          TurnSlots(1);
          title.offset = 0;
        }
        title.wheelTime = t;
      }
      // Outside the time check, so a cancel with the exit item already centred ends on the next
      // frame.
      if (title.wheel[3] == kItemExit) {
        title.motion = 0;
        title.offset = 0;
      }
      break;
    default:
      break;
  }
}

}  // namespace

TitleResult TitleItemResult(int item) {
  static constexpr TitleResult kResults[4] = {TitleResult::kSongSelect, TitleResult::kCourseSelect,
                                              TitleResult::kConfig, TitleResult::kExit};
  return item >= 0 && item < 4 ? kResults[item] : TitleResult::kChoosing;
}

void ResetTitle() { title = TitleState{}; }

void TitleStart() {
  if (title.ready) return;
  title.ready = true;
  // Slots 0 to 7 run through the items in order, with song select in the centre; TitleDraw does
  // not paint slot 8.
  title.wheel = {1, 2, 3, 0, 1, 2, 3, 0, 0};
  title.motion = 0;
  title.offset = 0;
  title.wheelTime = timeGetTime();
}

TitleResult TitleTick() {
  const uint32_t t = timeGetTime();
  PollInput();
  RunPanelKeys();
  WheelMotion(t);
  // WheelMotion sets wheelTime to t during a turn, so cursor keys wait until the wheel has stood
  // still for more than 50 ms.
  if (t - title.wheelTime > 50) {
    // Held keys turn on each time the wheel looks; a tap between two looks
    // turns it once.
    if (ActionPressedOrHeld(CursorUp)) {
      title.motion = 1;
    } else if (ActionPressedOrHeld(CursorDown)) {
      title.motion = 2;
    } else if (ActionDown(CursorCancel, false)) {
      // With hidden modifiers set, cancel only clears them; otherwise it turns the wheel to the
      // exit item, which still has to be selected.
      if (AnyHiddenModifier()) {
        for (int b : kHiddenModifierBytes) playModifiers.bytes[b] = 0;
      } else {
        title.motion = 3;
      }
    }
    // Set even when no key was down, since the first step of a turn is measured from here.
    title.wheelTime = t;
  }
  TitleResult result = TitleResult::kChoosing;
  if (ActionDown(CursorSelect, false)) {
    PlaySystemSound(TITLE_ENTER, 0);
    result = TitleItemResult(title.wheel[3]);
  }
  HiddenModifierButtons();
  uint8_t &mark = playModifiers.bytes[kMiniGameByte];
  if (mark < kMiniGameMark) {
    // Right and left have to alternate, starting with right at 0; a wrong key leaves the count
    // where it is.
    const bool step = mark % 2 == 0 ? ActionDown(CursorRight, false) : ActionDown(CursorLeft, false);
    if (step && ++mark == kMiniGameMark) {
      playModifiers.bytes[kReplayModeByte] = 0;
      // A choice in the same frame enters its own state, whose music starts anyway.
      if (result == TitleResult::kChoosing) result = TitleResult::kRestartMusic;
    }
  }
  return result;
}

void TitleDraw() {
  DrawBackground();
  DrawModifierPanel();
  for (int k = 0; k < 8; ++k) {
    const skin::Rect r = skin::MenuItemRect(title.wheel[k]);
    // At rest slot 3 is at y 170, slot 0 at -130 and slot 7 at 570, so a turn has items to bring
    // in.
    FastBlitClipped(backBuffer, 130, 100 * k + title.offset - 130, SelectSurface,
                    {r.left, r.top, r.right, r.bottom}, kBlitKeyed);
  }
  for (int right = 0; right < 2; ++right) {
    const skin::Rect r = skin::TitleArrowRect(right);
    DrawRect(right ? 480 : 110, 200, SelectSurface, r.left, r.top, r.right, r.bottom, kBlitKeyed);
  }
  const skin::Rect logo = skin::TitleLogoRect();
  DrawRect(5, 5, SelectSurface, logo.left, logo.top, logo.right, logo.bottom, kBlitKeyed);
  DrawRightAligned(5, kTitleText, 0);
  // Ends at x 635 like the title: 12 characters start at 551, their digits at 600, exactly where
  // these 5 start.
  DrawRightAligned(5, kVersionText, 1);
  DrawRightAligned(18, deviceText.data(), 1);
  for (int i = 1; i <= joystickCount; ++i) {
    char line[300];
    std::snprintf(line, sizeof line, "JS%d %s", i, InputJoystickName(i - 1));
    // Stacked up from the bottom: with two joysticks JS1 is at y 447 and JS2 at 461.
    DrawText(5, 475 - 14 * (joystickCount + 1 - i), line, 0);
  }
}

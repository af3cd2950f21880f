// Press detection over the binding table: new presses versus held ones, the
// presses injected by autoplay and replays, and the latches that make each
// press count once.
#include "input/input.h"

#include "platform/input.h"

namespace {
bool ValidAction(int action) { return action >= 0 && action < kActionCount; }
// Codes outside the latch table have no latch (they are never pressed either).
bool HasLatch(int code) { return code >= 0 && code < kLatchCount; }

void SetCodeState(int code, bool pressed) {
  const uint8_t bit = pressed ? 0x80 : 0;
  if (code >= 1 && code < kKeyCount) {
    keyState[code] = bit;
  } else if (code >= kFirstJoystickCode && code <= kLastJoystickCode) {
    const int n = code - kFirstJoystickCode;
    joyState[n / kJoystickItems][n % kJoystickItems] = bit;
  } else if (code >= kFirstMidiCode && code <= kLastMidiCode) {
    const int n = code - kFirstMidiCode;
    MidiInSetValue(n / kMidiItems, n % kMidiItems, bit);
  }
}
}  // namespace

bool ActionDown(int action, bool held) {
  if (!inputActive || !ValidAction(action)) return false;
  ActionBindings &b = actionBindings[action];
  for (int i = 0; i < kBindingsPerAction; ++i) {
    const int code = b.codes[i];
    if (code == 0) continue;
    if (CodePressed(code)) {
      // The first pressed binding decides; later bindings keep their latch.
      // A press that came after a release the polls never saw (both
      // between two polls) is new too, once.
      bool result = held;
      if (!held) {
        result = latch[code] != 1 || CodeNewlyPressed(code);
        latch[code] = 1;
        ConsumeNewPress(code);
      }
      b.lastBinding = i;
      return result;
    }
    if (HasLatch(code)) latch[code] = 0;
  }
  return false;
}

void ForceAction(int action, bool pressed) {
  if (!ValidAction(action)) return;
  for (int code : actionBindings[action].codes) {
    if (code == 0) break;
    SetCodeState(code, pressed);
  }
}

void SetActionLatch(int action, int32_t value) {
  if (!ValidAction(action)) return;
  for (int code : actionBindings[action].codes) {
    if (HasLatch(code)) latch[code] = value;
    // A latch set by hand also swallows a press the last poll saw as new.
    if (value == 1) ConsumeNewPress(code);
  }
}

int LastBinding(int action) { return ValidAction(action) ? actionBindings[action].lastBinding : 0; }

uint32_t ActionPressTime(int action) {
  if (!ValidAction(action)) return 0;
  const ActionBindings &b = actionBindings[action];
  return CodePressTime(b.lastBinding >= 0 && b.lastBinding < kBindingsPerAction ? b.codes[b.lastBinding] : 0);
}

int ReadTypedChar(bool reset) {
  int key = 0;
  while (key < kKeyCount && !(keyState[key] & 0x80)) {
    if (reset) latch[key] = 0;
    ++key;
  }
  if (key == kKeyCount || latch[key] == 1) return 0;
  static constexpr char kRowQ[] = "QWERTYUIOP";
  static constexpr char kRowA[] = "ASDFGHJKL";
  static constexpr char kRowZ[] = "ZXCVBNM";
  int c = 0;
  if (key >= 2 && key <= 10) c = '1' + (key - 2);
  else if (key == 11) c = '0';
  else if (key == 14) c = 8;
  else if (key >= 16 && key <= 25) c = kRowQ[key - 16];
  else if (key >= 30 && key <= 38) c = kRowA[key - 30];
  else if (key >= 44 && key <= 50) c = kRowZ[key - 44];
  if (reset) latch[key] = 1;
  return c;
}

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
    // A held key counts as it is now; a new press counts until it is
    // reported, even when it was let go before this query.
    const bool fresh = !held && CodeNewlyPressed(code);
    if (CodePressed(code) || fresh) {
      // The first pressed binding decides; later bindings keep their latch,
      // and their new presses are not reported later as if they were new.
      bool result = held;
      if (!held) {
        result = latch[code] != 1 || fresh;
        latch[code] = 1;
        ConsumeNewPress(code);
        for (int j = i + 1; j < kBindingsPerAction; ++j) ConsumeNewPress(b.codes[j]);
      }
      b.lastBinding = i;
      return result;
    }
    if (HasLatch(code)) latch[code] = 0;
  }
  return false;
}

bool ActionPressedOrHeld(int action) {
  // The new press is taken first, so that it is not reported again once the
  // key is let go.
  const bool pressed = ActionDown(action, false);
  return ActionDown(action, true) || pressed;
}

void ForceAction(int action, bool pressed) {
  if (!ValidAction(action)) return;
  for (int code : actionBindings[action].codes) {
    if (code == 0) break;
    // The forced state is the whole truth: a live press of the code that no
    // query has taken yet does not count beside it.
    ConsumeNewPress(code);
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
  if (reset) {
    latch[key] = 1;
    ConsumeNewPress(key);
  }
  return c;
}

// The wait for any key after loading errors: the caller's prompt, then
// keyboard polls until a key is down.
#include "input/input.h"
#include "platform/clock.h"
#include "platform/input.h"

int WaitAnyKey(void (*show)()) {
  if (show) show();
  // Without a keyboard nothing could ever end the wait.
  if (!inputActive) return 0;
  for (;;) {
    // No window messages are handled here, so nobody else would acquire a
    // keyboard that was lost or given up.
    if (InputReadKeyboard(keyState) != InputReadResult::Ok) InputAcquireKeyboard(true);
    for (int key = 0; key < kKeyCount; ++key) {
      if (keyState[key] & 0x80) return key;
    }
    SleepMs(1);
  }
}

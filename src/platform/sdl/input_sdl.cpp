// Keyboard and joysticks through SDL. The keyboard is read as SDL's key state
// array after pumping events, so keys arrive untranslated and without repeat;
// the key and button events themselves only add the presses that came and
// went between two reads, with their moments.
#include <SDL.h>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/input_presses.h"
#include "platform/sdl/input_sdl_keymap.h"
#include "platform/sdl/sdl_input.h"

namespace {
struct SdlJoystick {
  SDL_Joystick *device = nullptr;
  bool acquired = false;
};

// Everything the SDL input devices hold: the keyboard's and joysticks' open
// and acquired flags and the presses latched between two reads.
struct SdlDevices {
  bool keyboardOpen = false;
  bool keyboardAcquired = false;
  std::array<SdlJoystick, 6> joysticks{};
  int joystickCount = 0;
  bool joystickSubsystem = false;
  PressLatch<256> keyPresses;
  std::array<PressLatch<32>, 6> buttonPresses;
};

SdlDevices dev;

// An event's SDL tick count on the game's clock: both count milliseconds of
// the same monotonic time, from different origins.
uint32_t OnGameClock(Uint32 ticks) { return timeGetTime() - (SDL_GetTicks() - ticks); }

int JoystickIndex(SDL_JoystickID id) {
  for (int i = 0; i < dev.joystickCount; ++i)
    if (dev.joysticks[i].device && SDL_JoystickInstanceID(dev.joysticks[i].device) == id) return i;
  return -1;
}
}  // namespace

void SdlInputTakeEvents() {
  SDL_Event events[64];
  int n;
  while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP)) > 0) {
    for (int i = 0; i < n; ++i) {
      const SDL_KeyboardEvent &k = events[i].key;
      if (k.type != SDL_KEYDOWN || k.repeat || !dev.keyboardOpen || !dev.keyboardAcquired) continue;
      if (k.keysym.scancode < 0 || k.keysym.scancode >= SDL_NUM_SCANCODES) continue;
      const int code = kSdlToScanCode[k.keysym.scancode];
      if (code) dev.keyPresses.Down(code, OnGameClock(k.timestamp));
    }
  }
  while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP)) > 0) {
    for (int i = 0; i < n; ++i) {
      const SDL_JoyButtonEvent &b = events[i].jbutton;
      if (b.type != SDL_JOYBUTTONDOWN) continue;
      const int index = JoystickIndex(b.which);
      if (index >= 0 && dev.joysticks[index].acquired)
        dev.buttonPresses[index].Down(b.button, OnGameClock(b.timestamp));
    }
  }
}

bool InputOpenKeyboard() {
  // Without the video subsystem there is no window to receive keys.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  // Names are typed through the raw key state; no composition or text events.
  SDL_StopTextInput();
  dev.keyboardOpen = true;
  dev.keyboardAcquired = false;
  return true;
}

void InputCloseKeyboard() { dev.keyboardOpen = dev.keyboardAcquired = false; }

bool InputAcquireKeyboard(bool on) {
  if (!dev.keyboardOpen) return false;
  dev.keyboardAcquired = on;
  return true;
}

InputReadResult InputReadKeyboard(std::array<uint8_t, 256> &state) {
  if (!dev.keyboardOpen || !dev.keyboardAcquired) return InputReadResult::Failed;
  SDL_PumpEvents();
  SdlInputTakeEvents();
  int count = 0;
  const Uint8 *keys = SDL_GetKeyboardState(&count);
  state.fill(0);
  for (int sc = 0; sc < count && sc < SDL_NUM_SCANCODES; ++sc) {
    if (!keys[sc]) continue;
    const int code = kSdlToScanCode[sc];
    if (code) state[code] = 0x80;
  }
  dev.keyPresses.TakeInto(state);
  return InputReadResult::Ok;
}

uint32_t InputKeyPressTime(int scanCode) {
  return scanCode >= 0 && scanCode < 256 ? dev.keyPresses.DownAt(scanCode) : 0;
}

int InputOpenJoysticks(int maxCount) {
  InputCloseJoysticks();
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
  dev.joystickSubsystem = true;
  // Finds devices plugged in since the last look.
  SDL_JoystickUpdate();
  const int attached = SDL_NumJoysticks();
  for (int i = 0; i < attached && dev.joystickCount < maxCount && dev.joystickCount < 6; ++i) {
    SDL_Joystick *device = SDL_JoystickOpen(i);
    if (!device) continue;  // a device that cannot be opened is skipped
    dev.joysticks[dev.joystickCount++] = {device, false};
  }
  return dev.joystickCount;
}

void InputCloseJoysticks() {
  for (int i = 0; i < dev.joystickCount; ++i) {
    if (dev.joysticks[i].device) SDL_JoystickClose(dev.joysticks[i].device);
    dev.joysticks[i] = {};
  }
  dev.joystickCount = 0;
  if (dev.joystickSubsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  dev.joystickSubsystem = false;
}

bool InputAcquireJoystick(int index, bool on) {
  if (index < 0 || index >= dev.joystickCount) return false;
  dev.joysticks[index].acquired = on;
  return true;
}

const char *InputJoystickName(int index) {
  if (index < 0 || index >= dev.joystickCount || !dev.joysticks[index].device) return "";
  const char *name = SDL_JoystickName(dev.joysticks[index].device);
  return name ? name : "";
}

InputReadResult InputReadJoystick(int index, JoystickReading &reading) {
  if (index < 0 || index >= dev.joystickCount || !dev.joysticks[index].acquired)
    return InputReadResult::Failed;
  // One update per poll refreshes every open joystick.
  if (index == 0) {
    SDL_JoystickUpdate();
    SdlInputTakeEvents();
  }
  SDL_Joystick *device = dev.joysticks[index].device;
  if (!SDL_JoystickGetAttached(device)) return InputReadResult::Lost;
  const int buttons = SDL_JoystickNumButtons(device);
  for (int b = 0; b < 32; ++b) {
    reading.buttons[b] = b < buttons && SDL_JoystickGetButton(device, b) ? 0x80 : 0;
  }
  dev.buttonPresses[index].TakeInto(reading.buttons);
  const int axes = SDL_JoystickNumAxes(device);
  reading.x = axes > 0 ? SDL_JoystickGetAxis(device, 0) : 0;
  reading.y = axes > 1 ? SDL_JoystickGetAxis(device, 1) : 0;
  return InputReadResult::Ok;
}

uint32_t InputJoystickPressTime(int index, int button) {
  return index >= 0 && index < 6 ? dev.buttonPresses[index].DownAt(button) : 0;
}

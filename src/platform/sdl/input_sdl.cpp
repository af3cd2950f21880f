// Keyboard and joysticks through SDL. The keyboard is read as SDL's key state
// array after pumping events (the window's own loop takes the events), so
// keys arrive untranslated and without repeat.
#include <SDL.h>

#include "platform/input.h"
#include "platform/sdl/input_sdl_keymap.h"

namespace {
bool keyboardOpen = false;
bool keyboardAcquired = false;

struct SdlJoystick {
  SDL_Joystick *device = nullptr;
  bool acquired = false;
};
std::array<SdlJoystick, 6> joysticks{};
int joystickCount = 0;
bool joystickSubsystem = false;
}  // namespace

bool InputOpenKeyboard() {
  // Without the video subsystem there is no window to receive keys.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  // Names are typed through the raw key state; no composition or text events.
  SDL_StopTextInput();
  keyboardOpen = true;
  keyboardAcquired = false;
  return true;
}

void InputCloseKeyboard() { keyboardOpen = keyboardAcquired = false; }

bool InputAcquireKeyboard(bool on) {
  if (!keyboardOpen) return false;
  keyboardAcquired = on;
  return true;
}

InputReadResult InputReadKeyboard(std::array<uint8_t, 256> &state) {
  if (!keyboardOpen || !keyboardAcquired) return InputReadResult::Failed;
  SDL_PumpEvents();
  int count = 0;
  const Uint8 *keys = SDL_GetKeyboardState(&count);
  state.fill(0);
  for (int sc = 0; sc < count && sc < SDL_NUM_SCANCODES; ++sc) {
    if (!keys[sc]) continue;
    const int code = kSdlToScanCode[sc];
    if (code) state[code] = 0x80;
  }
  return InputReadResult::Ok;
}

int InputOpenJoysticks(int maxCount) {
  InputCloseJoysticks();
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
  joystickSubsystem = true;
  // Finds devices plugged in since the last look.
  SDL_JoystickUpdate();
  const int attached = SDL_NumJoysticks();
  for (int i = 0; i < attached && joystickCount < maxCount && joystickCount < 6; ++i) {
    SDL_Joystick *device = SDL_JoystickOpen(i);
    if (!device) continue;  // a device that cannot be opened is skipped
    joysticks[joystickCount++] = {device, false};
  }
  return joystickCount;
}

void InputCloseJoysticks() {
  for (int i = 0; i < joystickCount; ++i) {
    if (joysticks[i].device) SDL_JoystickClose(joysticks[i].device);
    joysticks[i] = {};
  }
  joystickCount = 0;
  if (joystickSubsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  joystickSubsystem = false;
}

bool InputAcquireJoystick(int index, bool on) {
  if (index < 0 || index >= joystickCount) return false;
  joysticks[index].acquired = on;
  return true;
}

const char *InputJoystickName(int index) {
  if (index < 0 || index >= joystickCount || !joysticks[index].device) return "";
  const char *name = SDL_JoystickName(joysticks[index].device);
  return name ? name : "";
}

InputReadResult InputReadJoystick(int index, JoystickReading &reading) {
  if (index < 0 || index >= joystickCount || !joysticks[index].acquired) return InputReadResult::Failed;
  // One update per poll refreshes every open joystick.
  if (index == 0) SDL_JoystickUpdate();
  SDL_Joystick *device = joysticks[index].device;
  if (!SDL_JoystickGetAttached(device)) return InputReadResult::Lost;
  const int buttons = SDL_JoystickNumButtons(device);
  for (int b = 0; b < 32; ++b) {
    reading.buttons[b] = b < buttons && SDL_JoystickGetButton(device, b) ? 0x80 : 0;
  }
  const int axes = SDL_JoystickNumAxes(device);
  reading.x = axes > 0 ? SDL_JoystickGetAxis(device, 0) : 0;
  reading.y = axes > 1 ? SDL_JoystickGetAxis(device, 1) : 0;
  return InputReadResult::Ok;
}

// Display set-up and presentation: the back buffer, the software 3D device on
// it and the presentation of each finished frame.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "gfx/gfx.h"
#include "platform/present.h"
#include "platform/program.h"
#include "settings/option_block.h"
#include "settings/settings.h"

Surface *backBuffer = nullptr;
Device3D *device3D = nullptr;
std::array<char, 32> deviceText{};
Rect sourceRect{0, 0, kScreenWidth, kScreenHeight};
Rect destRect{0, 0, kScreenWidth, kScreenHeight};
std::string displayMessage;
uint32_t unrankedCounter = 0;

namespace {

bool presentOpen = false;

// The title's status line: how frames reach the screen and what the 3D
// effects (kvo's own rasteriser) do, e.g. "SURFACE / 3D EFFECTS ON".
void SetDeviceText(const char *effects) {
  char text[64];
  std::snprintf(text, sizeof text, "%s / 3D EFFECTS %s", PresentWayName(), effects);
  for (char *c = text; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  deviceText.fill('\0');
  std::memcpy(deviceText.data(), text, std::min(std::strlen(text), deviceText.size() - 1));
}

// Fails the set-up with a message for FatalMessage.
int Fail(const char *message) {
  displayMessage = message;
  CloseDisplay();
  return 0;
}

}  // namespace

int OpenDisplay() {
  displayMessage.clear();
  const bool full = fullScreen;
  // Colour depth is only recorded: surfaces are always 32-bit.
  if (full && options.depth != 8 && options.depth != 16) options.depth = 16;
  const int32_t backBuffers = options.buffer + 1;
  SetPresentScaling(scalingMode);
  switch (PresentOpen(full, backBuffers)) {
    case PresentResult::Ok: break;
    case PresentResult::NoDisplay: return Fail("Cannot open the display (is DISPLAY set?)");
    case PresentResult::NoRenderer: return Fail("Cannot create a renderer for the window");
    case PresentResult::NoMode: return Fail("Cannot set Screenmode");
    case PresentResult::NoBackBuffer: return Fail(full ? "Cannot Attached surface" : "Cannot Attached Surface");
  }
  presentOpen = true;
  sourceRect = {0, 0, kScreenWidth, kScreenHeight};
  backBuffer = Surface::Create(kScreenWidth, kScreenHeight);
  if (!backBuffer) return Fail(full ? "Cannot Attached surface" : "Cannot Attached Surface");

  // 3D: the device exists whenever it can be made; it draws only with
  // HWEFFECT on and a depth buffer format to use.
  bool usable = false;
  if (device3DFactory.available) {
    device3D = new Device3D(backBuffer);
    device3D->caps = device3DFactory.caps;
    device3D->textureFormats = device3DFactory.textureFormats;
    SetDeviceText(hwEffects ? "ON" : "OFF");
    usable = !hwEffects || device3DFactory.zBuffer;
  }
  if (!usable) {
    hwEffects = false;
    SetDeviceText("UNUSABLE");
    delete device3D;
    device3D = nullptr;
    return 1;
  }
  if (hwEffects) {
    // Render states of the effects: additive blending, alpha above 0 only,
    // colour keys on.
    device3D->alphaBlend = true;
    device3D->alphaTest = true;
    device3D->alphaReference = 0;
    device3D->colourKey = true;
  }
  ResetCurrentTexture();
  return 1;
}

void Present() {
  if (unrankedCounter != 0 && ++unrankedCounter > 10000) unrankedCounter = 1;
  if (!backBuffer) return;
  PresentFrame(*backBuffer, options.flip);
}

void BeginScene() {
  if (device3D) device3D->BeginScene();
}

void EndScene() {
  if (device3D) device3D->EndScene();
}

void RestoreDisplay() {
  if (backBuffer) backBuffer->Restore();
  PresentRestore();
}

void CloseDisplay() {
  delete device3D;
  device3D = nullptr;
  ResetCurrentTexture();
  ReleaseSurface(backBuffer);
  if (presentOpen) PresentClose();
  presentOpen = false;
}

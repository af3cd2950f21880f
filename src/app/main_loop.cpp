// The main loop and the window procedure.
#include "app/app.h"
#include "app/app_state.h"
#include "app/shell.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "play/play.h"

int MainLoop() {
  for (;;) {
    WindowMessage message;
    if (PeekWindowMessage(&message)) {
      TakeWindowMessage(&message);
      if (message.kind == WindowMessageKind::Quit) return message.code;
      WindowProc(message);
    } else if (appActive || !fullScreen) {
      RunFrame();
    } else {
      // Switched away from full screen: sleep until the system says more.
      WaitWindowMessage();
    }
  }
}

namespace {
// The picture follows the window: the whole back buffer goes to wherever the
// client area now is.
void TakeWindowGeometry() {
  sourceRect = {0, 0, kScreenWidth, kScreenHeight};
  WindowBounds client = MainWindowClientScreenRect();
  destRect = {client.left, client.top, client.right, client.bottom};
}

void Activated() {
  AcquireInput(true);
  FocusMainWindow();
  if (!fullScreen) return;
  RestoreDisplay();
  if (device3D) {
    RestoreAllImages(device3D);
    ReleaseImageSurface("bufGameBMP");
    DestroyImage("bufGameBMP");
    ReleaseImageSurface("bufGameFNT");
    DestroyImage("bufGameFNT");
    ReleaseAllImageSurfaces();
  }
  // Reloading the skin's fixed images makes the two named images again.
  if (held.display) LoadSkin();
}

void Deactivated() {
  playStats[kStatSaveAllowed] = 0;
  ++unrankedCounter;
  AcquireInput(false);
}
}  // namespace

int WindowProc(const WindowMessage &message) {
  switch (message.kind) {
    case WindowMessageKind::Destroy:
      Shutdown();
      ReleaseMainWindow();
      PostQuitMessage(0);
      return 0;
    case WindowMessageKind::Move:
    case WindowMessageKind::Size:
      if (fullScreen) return 0;
      TakeWindowGeometry();
      if (appState != 0 && running) RunFrame();
      return 0;
    case WindowMessageKind::Close:
      // Only the title screen may be closed by the system.
      if (appState == 1) DestroyMainWindow();
      return 0;
    case WindowMessageKind::Activate:
      appActive = message.code != 0;
      if (appActive)
        Activated();
      else
        Deactivated();
      return 0;
    case WindowMessageKind::SetCursor:
      if (!fullScreen) return 0;
      SetMainWindowCursorHidden(true);
      return 1;
    case WindowMessageKind::Quit:
      return 0;
  }
  return 0;
}

// Fatal messages and the orderly shutdown.
#include <cstdarg>
#include <cstdio>

#include "app/app.h"
#include "app/app_state.h"
#include "app/shell.h"
#include "app/state_machine.h"
#include "audio/audio.h"
#include "gfx/gfx.h"
#include "gfx/video.h"
#include "input/input.h"
#include "library/song_select.h"
#include "play/play.h"
#include "replay/replay.h"
#include "settings/settings.h"

HeldResources held;
bool endedByFatalMessage = false;

int FatalMessage(int code, const char *format, ...) {
  endedByFatalMessage = true;
  if (settingsRead) WriteSettings();
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Shutdown();
  ShowMessageBox(kWindowTitle, text);
  DestroyMainWindow();
  running = false;
  return code;
}

void Shutdown() {
  // 1-3: video, replay, chart.
  CloseVideo();
  DestroyReplay();
  FreeCurrentChart();
  // 4: picture slots and work surfaces.
  if (held.pictureSlots) {
    ReleasePictureSlots();
    held.pictureSlots = false;
  }
  // 5-6: the two named skin images, every image surface, the skin's
  // surfaces, then the display objects.
  if (held.display) {
    ReleaseImageSurface("bufGameBMP");
    DestroyImage("bufGameBMP");
    ReleaseImageSurface("bufGameFNT");
    DestroyImage("bufGameFNT");
    ReleaseAllImageSurfaces();
  }
  // 6 and 9: ReleaseSkin also deletes the skin's text font.
  if (held.skin) {
    ReleaseSkin();
    held.skin = false;
  }
  if (held.display) {
    CloseDisplay();
    held.display = false;
  }
  // 7: sound device, input devices (MIDI included), song list.
  ResetSongSelect();
  StopPreviewWorker();
  if (held.sound) {
    CloseSoundDevice();
    held.sound = false;
  }
  if (held.input) {
    CloseInput();
    held.input = false;
  }
  FreeSongList();
  // 8: the mixer's volumes back as they were at start-up.
  if (mixerOpened) {
    RestoreMixerPercents();
    CloseMixer();
    mixerOpened = false;
  }
}

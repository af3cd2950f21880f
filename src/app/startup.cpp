// Program entry and start-up: folders, the program name, the settings, the
// score folder, the window, display, sound, skin, input, in this order.
#include <strings.h>

#include <cstdio>

#include "app/app.h"
#include "app/app_state.h"
#include "app/shell.h"
#include "app/state_machine.h"
#include "audio/audio.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "platform/files.h"
#include "platform/window.h"
#include "play/play.h"
#include "settings/settings.h"

std::vector<std::string> programArguments;
uint64_t frameCount = 0;
bool silentSoundOutput = false;
// Set once the settings were read: writing them earlier would replace the
// player's kvo.ini with an empty option block.
bool settingsRead = false;

namespace {
// The program file must be named kvo (kvo.exe is accepted too), any case.
bool ProgramNameAccepted(std::string_view programPath) {
  size_t slash = programPath.find_last_of('/');
  std::string name(slash == std::string_view::npos ? programPath : programPath.substr(slash + 1));
  return strcasecmp(name.c_str(), "kvo") == 0 || strcasecmp(name.c_str(), "kvo.exe") == 0;
}

// With SCOREFOLDER on, the score folder must exist: it is made when missing,
// and the option goes off when it cannot be made. The current directory is
// the one the program started in afterwards, whatever happened.
void CheckScoreFolder() {
  if (!options.scoreFolder) return;
  std::string previous = CurrentDirectory();
  if (!SetCurrentDirectory(scoreFolder) && !CreateDirectory(scoreFolder)) options.scoreFolder = 0;
  SetCurrentDirectory(previous);
}

// X, Y, WIDTH and HEIGHT are written only from a normal window.
bool NormalWindowRect(WindowRect &rect) {
  if (fullScreen || !MainWindowExists() || MainWindowMaximised()) return false;
  WindowBounds outer = MainWindowOuterRect(), client = MainWindowClientRect();
  rect = {outer.left, outer.top, client.Width(), client.Height()};
  return true;
}
}  // namespace

bool StartUp(std::string_view programPath, const std::vector<std::string> &arguments) {
  programArguments = arguments;
  // Fatal errors below the shell end the program as the shell's own do.
  SetFatalHandler([](int code, const char *text) { return FatalMessage(code, "%s", text); });
  // 1-2: folders and the program's name.
  running = true;
  programFolder = ProgramFolderOf(programPath);
  courseFolder = programFolder + "course/";
  if (!ProgramNameAccepted(programPath)) {
    FatalMessage(0, "This program must be named KVO.EXE");
    return false;
  }
  // 3: settings.
  settingsPath = programFolder + "kvo.ini";
  ReadSettings(settingsPath);
  settingsRead = true;
  fullScreen = options.fullScreen != 0;
  hwEffects = options.hwEffect != 0;
  // 4: score folder.
  scoreFolder = programFolder + "SCORE_FILES/";
  CheckScoreFolder();
  // 5: the window.
  WindowPlacement placement;
  placement.x = playModifiers.x;
  placement.y = playModifiers.y;
  placement.clientWidth = playModifiers.width > 0 ? playModifiers.width : 640;
  placement.clientHeight = playModifiers.height > 0 ? playModifiers.height : 480;
  placement.fullScreen = fullScreen;
  SetWindowRectProvider(NormalWindowRect);
  auto makeWindow = [&] {
    if (!CreateMainWindow(kWindowTitle, placement)) return false;
    ShowMainWindow();
    FocusMainWindow();
    return true;
  };
  bool windowMade = makeWindow();
  // 6: display.
  bool displayOpen = OpenDisplay();
  // A window the display refuses (a size from kvo.ini larger than it can
  // show) is not worth ending the game over: the default window is tried.
  const bool defaultSize = placement.clientWidth == kScreenWidth && placement.clientHeight == kScreenHeight;
  if ((!windowMade || !displayOpen) && !fullScreen && !defaultSize && running) {
    std::fprintf(stderr, "kvo: the display refused a window of %d x %d; using %d x %d\n", placement.clientWidth,
                 placement.clientHeight, kScreenWidth, kScreenHeight);
    if (displayOpen) CloseDisplay();
    if (windowMade) DestroyMainWindow();
    ClearWindowMessages();  // the old window's end is not the program's
    placement.clientWidth = playModifiers.width = kScreenWidth;
    placement.clientHeight = playModifiers.height = kScreenHeight;
    windowMade = makeWindow();
    displayOpen = OpenDisplay();
  }
  if (!windowMade) ShowMessageBox(kWindowTitle, "cannot set window");
  if (!displayOpen) {
    if (running) {
      if (displayMessage.empty())
        FatalMessage(0, "Cannot initialise the display");
      else
        FatalMessage(0, "%s", displayMessage.c_str());
    }
    return false;
  }
  held.display = true;
  // 7: start-up picture.
  ShowStageImage(kStartupPictureResource, 1);
  // 8-10: mixer and skin.
  mixerOpened = true;
  OpenMixer();
  LoadSkin();
  held.skin = true;
  KeepMixerPercents();
  // 11: sound output. Without one the game still runs, on a silent output.
  int rate = 44100, channels = 2;
  SoundFormatForOption(options.sound, rate, channels);
  bool silent = false;
  if (!OpenSoundDevice(rate, 16, channels, &silent)) {
    std::fprintf(stderr, "kvo: no sound output could be opened%s%s\n", soundOutputNote.empty() ? "" : ": ",
                 soundOutputNote.c_str());
    return false;
  }
  held.sound = true;
  silentSoundOutput = silent;
  if (silent) {
    std::fprintf(stderr, "kvo: found no sound output%s%s; running with a silent one\n",
                 soundOutputNote.empty() ? "" : " (",
                 soundOutputNote.empty() ? "" : (soundOutputNote + ")").c_str());
  }
  // 12-15: system sounds, picture slots, input.
  LoadSystemSounds();
  PreparePictureSlots();
  held.pictureSlots = true;
  DetachInputMethod();
  OpenInput();
  held.input = true;
  return true;
}

int ProgramEntry(std::string_view programPath, const std::vector<std::string> &arguments) {
  // A program ended by a fatal message fails, so scripts and launchers see it.
  if (!StartUp(programPath, arguments)) return endedByFatalMessage ? 1 : 0;
  const int code = MainLoop();
  return code == 0 && endedByFatalMessage ? 1 : code;
}

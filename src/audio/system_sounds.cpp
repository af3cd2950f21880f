// System sounds: the screens' music and interface sounds named in
// kvoSound.ini beside the program.
#include "audio/audio.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/program.h"

std::string midiSoundFont;

namespace {

struct SystemSoundKeyEntry {
  SystemSound id;
  const char *key;
};

// In loading order.
constexpr SystemSoundKeyEntry kSystemSounds[kSystemSoundCount] = {
    {TITLE_BGM, "TITLE_BGM"},       {TITLE_MOVE, "TITLE_MOVE"},
    {TITLE_ENTER, "TITLE_ENTER"},   {SELECT_BGM, "SELECT_BGM"},
    {SELECT_MOVE, "SELECT_MOVE"},   {SELECT_MODE, "SELECT_MODE"},
    {SELECT_ENTER, "SELECT_ENTER"}, {SELECT_JUKE, "SELECT_JUKE"},
    {RESULT_CLEAR_BGM, "RESULT_CLEAR_BGM"}, {RESULT_FAIL_BGM, "RESULT_FAIL_BGM"},
    {RESULT_KEY, "RESULT_KEY"},     {RESULT_SCORE, "RESULT_SCORE"},
    {RESULT_ENTER, "RESULT_ENTER"},
};

constexpr size_t kValueSize = 1024;  // values up to 1021 characters

// A value naming a full path is used as it is, anything else is taken from
// the program folder.
std::string FromProgramFolder(const std::string &value) {
  return IsFullPath(value) ? value : programFolder + value;
}

}  // namespace

const char *SystemSoundKey(SystemSound id) {
  for (const auto &e : kSystemSounds) {
    if (e.id == id) return e.key;
  }
  return "";
}

void LoadSystemSounds() {
  const std::string ini = programFolder + "kvoSound.ini";
  std::string font = ReadProfileText("MIDI", "SOUNDFONT", ini, kValueSize);
  midiSoundFont = font.empty() ? std::string() : FromProgramFolder(font);
  for (const auto &e : kSystemSounds) {
    std::string value = ReadProfileText("WAVE", e.key, ini, kValueSize);
    if (value.empty()) continue;
    LoadSound(e.id, FromProgramFolder(value));
  }
}

int PlaySystemSound(SystemSound id, int loop) {
  StopSound(id);
  RewindSound(id);
  return PlaySound(id, loop);
}

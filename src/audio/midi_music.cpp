// MIDI background music of a chart. The file is opened by path through the
// synthesiser's own API; no command text is built from the name.
#include "audio/audio.h"
#include "audio/audio_local.h"
#include "platform/midi_music.h"

bool midiOpen = false;

int OpenMidi(std::string_view path) {
  CloseMidi();
  std::string file = ResolveSoundPath(path);
  std::string font = ResolveSoundPath(midiSoundFont.empty() ? std::string(kDefaultSoundFont) : midiSoundFont);
  midiOpen = !file.empty() && !font.empty() && MidiMusicOpen(file, font);
  return midiOpen ? 1 : 0;
}

void PlayMidi() {
  if (midiOpen) MidiMusicPlay();
}

void PauseMidi() {
  if (midiOpen) MidiMusicPause();
}

void CloseMidi() {
  if (midiOpen) MidiMusicClose();
  midiOpen = false;
}

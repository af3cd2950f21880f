// MIDI music through FluidSynth. The synthesiser renders on the mixer's
// output thread; its file player advances with the samples rendered, so the
// music keeps time with what is heard. The library (and the sound servers,
// file and text libraries it brings along) is loaded the first time music is
// opened: most runs never play MIDI, and start-up need not load it.
#include "platform/midi_music.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/sound.h"

namespace {

// The library's functions used here, found by name once it is loaded.
struct FluidApi {
  decltype(&fluid_set_log_function) setLogFunction;
  decltype(&new_fluid_settings) newSettings;
  decltype(&fluid_settings_setnum) settingsSetNum;
  decltype(&fluid_settings_setint) settingsSetInt;
  decltype(&delete_fluid_settings) deleteSettings;
  decltype(&new_fluid_synth) newSynth;
  decltype(&fluid_synth_sfload) synthSoundFontLoad;
  decltype(&fluid_synth_write_float) synthWriteFloat;
  decltype(&fluid_synth_all_notes_off) synthAllNotesOff;
  decltype(&delete_fluid_synth) deleteSynth;
  decltype(&new_fluid_player) newPlayer;
  decltype(&fluid_player_add) playerAdd;
  decltype(&fluid_player_play) playerPlay;
  decltype(&fluid_player_stop) playerStop;
  decltype(&fluid_player_get_status) playerGetStatus;
  decltype(&delete_fluid_player) deletePlayer;
};

FluidApi fluid{};

template <typename T>
bool Find(void *library, const char *name, T &to) {
  to = reinterpret_cast<T>(dlsym(library, name));
  return to != nullptr;
}

// Loads the library on the first call; false (every later call too) when it
// or one of its functions is missing, and MIDI music stays silent.
bool LoadFluid() {
  static const bool loaded = [] {
    void *library = nullptr;
    for (const char *name : {"libfluidsynth.so.3", "libfluidsynth.so"})
      if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    if (!library) return false;
    FluidApi api{};
    const bool all = Find(library, "fluid_set_log_function", api.setLogFunction) &&
                     Find(library, "new_fluid_settings", api.newSettings) &&
                     Find(library, "fluid_settings_setnum", api.settingsSetNum) &&
                     Find(library, "fluid_settings_setint", api.settingsSetInt) &&
                     Find(library, "delete_fluid_settings", api.deleteSettings) &&
                     Find(library, "new_fluid_synth", api.newSynth) &&
                     Find(library, "fluid_synth_sfload", api.synthSoundFontLoad) &&
                     Find(library, "fluid_synth_write_float", api.synthWriteFloat) &&
                     Find(library, "fluid_synth_all_notes_off", api.synthAllNotesOff) &&
                     Find(library, "delete_fluid_synth", api.deleteSynth) &&
                     Find(library, "new_fluid_player", api.newPlayer) &&
                     Find(library, "fluid_player_add", api.playerAdd) &&
                     Find(library, "fluid_player_play", api.playerPlay) &&
                     Find(library, "fluid_player_stop", api.playerStop) &&
                     Find(library, "fluid_player_get_status", api.playerGetStatus) &&
                     Find(library, "delete_fluid_player", api.deletePlayer);
    if (!all) {
      dlclose(library);
      return false;
    }
    // The library stays loaded to the end: its threads and handlers may
    // outlive any one piece of music.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      api.setLogFunction(level, nullptr, nullptr);
    fluid = api;
    return true;
  }();
  return loaded;
}

// The piece of music open now. The mixer's thread reads the synthesiser
// through the stream context while it is attached.
struct MidiMusic {
  fluid_settings_t *settings = nullptr;
  fluid_synth_t *synth = nullptr;
  fluid_player_t *player = nullptr;
  bool playing = false;
};

MidiMusic music;

void Render(void *context, float *out, int frames) {
  fluid_synth_t *synth = static_cast<MidiMusic *>(context)->synth;
  // Synthesised in slices so the scratch buffers stay on the stack.
  float left[512], right[512];
  while (frames > 0) {
    int n = std::min(frames, 512);
    if (fluid.synthWriteFloat(synth, n, left, 0, 1, right, 0, 1) != FLUID_OK) return;
    for (int k = 0; k < n; ++k) {
      out[2 * k] += left[k];
      out[2 * k + 1] += right[k];
    }
    out += 2 * n;
    frames -= n;
  }
}

// A standard MIDI file: the header chunk and then a track chunk.
bool LooksLikeMidi(const std::string &path) {
  FILE *fp = OpenRegularFileStream(path);
  if (!fp) return false;
  unsigned char h[22];
  size_t n = std::fread(h, 1, sizeof h, fp);
  std::fclose(fp);
  if (n < sizeof h || std::memcmp(h, "MThd", 4) != 0) return false;
  uint32_t len = static_cast<uint32_t>(h[4]) << 24 | h[5] << 16 | h[6] << 8 | h[7];
  int tracks = h[10] << 8 | h[11];
  return len == 6 && tracks >= 1 && std::memcmp(h + 14, "MTrk", 4) == 0;
}

bool IsRegularFile(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool MidiMusicOpen(const std::string &path, const std::string &soundFont) {
  MidiMusicClose();
  if (!MixerIsOpen() || !IsRegularFile(soundFont) || !IsRegularFile(path)) return false;
  if (!LooksLikeMidi(path) || !LoadFluid()) return false;
  music.settings = fluid.newSettings();
  if (!music.settings) return false;
  fluid.settingsSetNum(music.settings, "synth.sample-rate", MixerRate());
  fluid.settingsSetInt(music.settings, "synth.threadsafe-api", 1);
  fluid.settingsSetInt(music.settings, "player.reset-synth", 1);
  music.synth = fluid.newSynth(music.settings);
  if (!music.synth || fluid.synthSoundFontLoad(music.synth, soundFont.c_str(), 1) == FLUID_FAILED) {
    MidiMusicClose();
    return false;
  }
  music.player = fluid.newPlayer(music.synth);
  if (!music.player || fluid.playerAdd(music.player, path.c_str()) != FLUID_OK) {
    MidiMusicClose();
    return false;
  }
  MixerSetStream(Render, &music);
  return true;
}

void MidiMusicPlay() {
  if (!music.player || music.playing) return;
  fluid.playerPlay(music.player);
  music.playing = true;
}

void MidiMusicPause() {
  if (!music.player || !music.playing) return;
  fluid.playerStop(music.player);
  fluid.synthAllNotesOff(music.synth, -1);
  music.playing = false;
}

void MidiMusicClose() {
  // Detach from the mixer first: this waits for a render in progress.
  if (music.synth) MixerSetStream(nullptr, nullptr);
  if (music.player) {
    fluid.playerStop(music.player);
    fluid.deletePlayer(music.player);
  }
  if (music.synth) fluid.deleteSynth(music.synth);
  if (music.settings) fluid.deleteSettings(music.settings);
  music.player = nullptr;
  music.synth = nullptr;
  music.settings = nullptr;
  music.playing = false;
}

bool MidiMusicIsOpen() { return music.player != nullptr; }
bool MidiMusicIsPlaying() {
  return music.player && music.playing && fluid.playerGetStatus(music.player) == FLUID_PLAYER_PLAYING;
}

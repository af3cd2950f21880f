// MIDI music through FluidSynth. The synthesiser renders on the mixer's
// output thread; its file player advances with the samples rendered, so the
// music keeps time with what is heard.
#include "platform/midi_music.h"

#include <fluidsynth.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/sound.h"

namespace {

fluid_settings_t *settings = nullptr;
fluid_synth_t *synth = nullptr;
fluid_player_t *player = nullptr;
bool playing = false;

void Render(void *, float *out, int frames) {
  // Synthesised in slices so the scratch buffers stay on the stack.
  float left[512], right[512];
  while (frames > 0) {
    int n = std::min(frames, 512);
    if (fluid_synth_write_float(synth, n, left, 0, 1, right, 0, 1) != FLUID_OK) return;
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
  if (!LooksLikeMidi(path)) return false;
  static bool quiet = [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
      fluid_set_log_function(level, nullptr, nullptr);
    }
    return true;
  }();
  (void)quiet;
  settings = new_fluid_settings();
  if (!settings) return false;
  fluid_settings_setnum(settings, "synth.sample-rate", MixerRate());
  fluid_settings_setint(settings, "synth.threadsafe-api", 1);
  fluid_settings_setint(settings, "player.reset-synth", 1);
  synth = new_fluid_synth(settings);
  if (!synth || fluid_synth_sfload(synth, soundFont.c_str(), 1) == FLUID_FAILED) {
    MidiMusicClose();
    return false;
  }
  player = new_fluid_player(synth);
  if (!player || fluid_player_add(player, path.c_str()) != FLUID_OK) {
    MidiMusicClose();
    return false;
  }
  MixerSetStream(Render, nullptr);
  return true;
}

void MidiMusicPlay() {
  if (!player || playing) return;
  fluid_player_play(player);
  playing = true;
}

void MidiMusicPause() {
  if (!player || !playing) return;
  fluid_player_stop(player);
  fluid_synth_all_notes_off(synth, -1);
  playing = false;
}

void MidiMusicClose() {
  // Detach from the mixer first: this waits for a render in progress.
  if (synth) MixerSetStream(nullptr, nullptr);
  if (player) {
    fluid_player_stop(player);
    delete_fluid_player(player);
  }
  if (synth) delete_fluid_synth(synth);
  if (settings) delete_fluid_settings(settings);
  player = nullptr;
  synth = nullptr;
  settings = nullptr;
  playing = false;
}

bool MidiMusicIsOpen() { return player != nullptr; }
bool MidiMusicIsPlaying() {
  return player && playing && fluid_player_get_status(player) == FLUID_PLAYER_PLAYING;
}

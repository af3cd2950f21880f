// Synthesizes the system sounds and writes kvoSound.ini naming them: looped
// title and select music, the clear and fail jingles and the short interface
// sounds.
//
// kvo_gen_sound GAME_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "image.h"
#include "synth.h"

using namespace gen;

namespace {

// Chords are taken modulo their count, so a short list repeats over the bars. Neither the list nor
// a chord may be empty, and bpm must not be zero, because LoopMusic divides by the count and the
// tempo and reads chord[0]. Notes are counted in semitones, so adding 12 raises a note by an
// octave.
struct Loop {
  int bpm;
  int bars;
  std::vector<std::vector<float>> chords;  // one per bar; the first note is the root
  bool bells;
};

// A few bars that loop without a seam: every tail that runs past the end is
// folded back onto the start.
Stereo LoopMusic(const Loop &m) {
  // The division drops any fraction of a frame. The bar and the buffer length are built from this
  // rounded beat, so the loop still ends exactly on a beat.
  const size_t beat = size_t(kRate) * 60 / size_t(m.bpm);
  const size_t bar = 4 * beat;
  Stereo s;
  // Two floats per frame, left and right. The full length is set before mixing because the fold at
  // the end depends on it.
  s.lr.assign(2 * bar * size_t(m.bars), 0.0f);
  const Wave kick = Kick(0.6f), hat = HiHat(false), snare = Clap();
  for (int b = 0; b < m.bars; b++) {
    const auto &chord = m.chords[size_t(b) % m.chords.size()];
    const size_t at = bar * size_t(b);
    // The pad outlasts its bar by 0.3 s to blend into the next chord; in the last bar that tail
    // lands on the first.
    MixInto(s, Pad(chord, double(bar) / kRate + 0.3), at, 0.35f, 0.0f, true);
    for (int e = 0; e < 8; e++) {  // eighth notes
      // Multiplying before halving keeps an odd beat length from losing half a frame on each
      // eighth.
      const size_t t = at + beat * size_t(e) / 2;
      MixInto(s, Bass(chord[0] - 12, 0.22), t, e % 2 ? 0.25f : 0.35f, 0.0f, true);
      // Steps through the chord and moves up an octave for the second half of the bar. {57, 60,
      // 64} gives 57, 60, 64, 57, 72, 76, 69, 72.
      const float note = chord[size_t(e) % chord.size()] + (e >= 4 ? 12.0f : 0.0f);
      if (m.bells)
        MixInto(s, Bell(note + 12, 0.5), t, 0.16f, e % 2 ? 0.4f : -0.4f, true);
      else
        MixInto(s, Pluck(note + 12, 0.45, uint32_t(e)), t, 0.2f, e % 2 ? 0.35f : -0.35f, true);
      // A quarter beat after each eighth puts the hat on the sixteenths in between.
      MixInto(s, hat, t + beat / 4, 0.12f, 0.2f, true);
    }
    for (int q = 0; q < 4; q++) {
      MixInto(s, kick, at + beat * size_t(q), 0.45f, 0.0f, true);
      // q is 1 and 3 here, the second and fourth beats.
      if (q % 2) MixInto(s, snare, at + beat * size_t(q), 0.22f, -0.1f, true);
    }
  }
  Limit(s, 1.1f);
  return s;
}

// Plays the notes one step apart, then the chord one step after the last note. The extra 1.8 s
// holds the 1.7 s pad: five notes at 0.14 s make 0.7 + 1.8 = 2.5 s.
Stereo Jingle(const std::vector<float> &notes, double step, const std::vector<float> &chord, bool bright) {
  Stereo s;
  const double length = step * double(notes.size()) + 1.8;
  s.lr.assign(2 * Samples(length), 0.0f);
  for (size_t i = 0; i < notes.size(); i++) {
    const size_t at = Samples(step * double(i));
    MixInto(s, bright ? Bell(notes[i], 0.9) : Pluck(notes[i], 0.9, uint32_t(i)), at, 0.35f,
            float(i % 2) * 0.4f - 0.2f);
    MixInto(s, Bass(notes[i] - 24, step * 0.9), at, 0.18f);
  }
  const size_t end = Samples(step * double(notes.size()));
  MixInto(s, Pad(chord, 1.7), end, 0.45f);
  if (bright) MixInto(s, Crash(), end, 0.25f);
  Limit(s, 1.0f);
  return s;
}

Wave Chime(float a, float b) {
  Wave w(Samples(0.35));
  MixInto(w, Bell(a, 0.3), 0, 0.6f);
  MixInto(w, Bell(b, 0.25), Samples(0.06), 0.6f);
  Normalize(w, 0.6f);
  return w;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvo_gen_sound GAME_DIR\n");
    return 2;
  }
  const std::string game = std::string(argv[1]) + "/", dir = game + "sound/";
  if (!MakeDirs(dir)) return 1;
  // The &= form does not short-circuit, so a failed file does not stop the later ones from being
  // written; the failure shows up in the exit status.
  bool ok = true;
  // A minor, F, C, G at 120 BPM; F, G, E minor, A minor at 126 BPM.
  ok &= WriteWav(dir + "title_bgm.wav", LoopMusic({120, 4, {{57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}}, false}));
  ok &= WriteWav(dir + "select_bgm.wav", LoopMusic({126, 4, {{53, 57, 60, 64}, {55, 59, 62}, {52, 55, 59}, {57, 60, 64}}, true}));
  ok &= WriteWav(dir + "clear.wav", Jingle({72, 76, 79, 84, 88}, 0.14, {60, 64, 67, 72}, true));
  ok &= WriteWav(dir + "fail.wav", Jingle({69, 65, 62, 57}, 0.3, {45, 48, 52}, false));
  ok &= WriteWav(dir + "title_move.wav", Blip(900, 1300, 0.05));
  ok &= WriteWav(dir + "title_enter.wav", Chime(76, 83));
  ok &= WriteWav(dir + "select_move.wav", Blip(1200, 1000, 0.04, 0.3f));
  ok &= WriteWav(dir + "select_mode.wav", Blip(600, 900, 0.07, 0.6f));
  ok &= WriteWav(dir + "select_enter.wav", Chime(79, 86));
  ok &= WriteWav(dir + "select_juke.wav", Sweep(0.3, true));
  ok &= WriteWav(dir + "result_key.wav", Blip(1800, 1500, 0.03, 0.8f));
  ok &= WriteWav(dir + "result_score.wav", Blip(2400, 2400, 0.018));
  ok &= WriteWav(dir + "result_enter.wav", Chime(72, 79));

  // These names must match the files written above, so rename a sound in both places.
  const char *const ini =
      "; kvo system sounds: paths are relative to the program folder\n"
      "[WAVE]\n"
      "TITLE_BGM=sound/title_bgm.wav\n"
      "TITLE_MOVE=sound/title_move.wav\n"
      "TITLE_ENTER=sound/title_enter.wav\n"
      "SELECT_BGM=sound/select_bgm.wav\n"
      "SELECT_MOVE=sound/select_move.wav\n"
      "SELECT_MODE=sound/select_mode.wav\n"
      "SELECT_ENTER=sound/select_enter.wav\n"
      "SELECT_JUKE=sound/select_juke.wav\n"
      "RESULT_CLEAR_BGM=sound/clear.wav\n"
      "RESULT_FAIL_BGM=sound/fail.wav\n"
      "RESULT_KEY=sound/result_key.wav\n"
      "RESULT_SCORE=sound/result_score.wav\n"
      "RESULT_ENTER=sound/result_enter.wav\n";
  ok &= WriteText(game + "kvoSound.ini", ini);
  if (!ok) {
    std::fprintf(stderr, "kvo_gen_sound: could not write the sounds\n");
    return 1;
  }
  return 0;
}

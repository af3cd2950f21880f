// Writes the demo jukebox: for every song of demo_songs.cpp its key sounds
// (synthesized; OGG through oggenc where the song asks for it), its pictures
// (stage picture, BGA frames in BMP and PNG, a layer and a poor picture) and
// its charts, whose notes are the song's own hits.
//
// kvo_gen_demo DEMO_DIR OGGENC FONT_FILE [MIX_DIR]
// FONT_FILE (a font with Japanese glyphs) writes the titles on the stage pictures.
// With MIX_DIR each song is also mixed as a chart would sound at its first
// tempo (MIX_DIR/<song>.wav) and its peak level printed, for checking by ear.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "demo.h"
#include "image.h"
#include "synth.h"
#include "text.h"

extern char **environ;

using namespace gen;

namespace {

// One sounding event of the song. ReadHits fills in everything but the sound, which stays 0 until
// MakeSong numbers the key sounds, so WriteChart must run after that.
struct Hit {
  int step;  // sixteenth notes from the start of measure 1
  std::string voice;
  int note;    // MIDI note, -1 for drums
  int length;  // steps the note is held
  int sound;   // key-sound id
};

// Turns a note name into its MIDI number: "a4" gives 12 * (4 + 1) + 9 = 69 and "c#5" gives 12 * 6
// + 1 = 73. A name outside a to g, or one with no octave, gives -1, the value that marks drums,
// and the octave is a single character.
int NoteNumber(const std::string &t) {
  // Semitones above c, listed from a because the letter itself is the index. a and b come out
  // highest since an octave starts at c.
  static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  if (t.empty() || t[0] < 'a' || t[0] > 'g') return -1;
  int n = kSemis[t[0] - 'a'];
  size_t i = 1;
  if (i < t.size() && t[i] == '#') n++, i++;
  if (i >= t.size()) return -1;
  return 12 * (t[i] - '0' + 1) + n;
}

std::vector<std::string> Tokens(const std::string &bar) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < bar.size()) {
    while (i < bar.size() && bar[i] == ' ') i++;
    size_t j = i;
    while (j < bar.size() && bar[j] != ' ') j++;
    // Runs of spaces count as one separator, and trailing spaces leave j equal to i, so no empty
    // token is added that would upset the count of 16.
    if (j > i) out.push_back(bar.substr(i, j - i));
    i = j;
  }
  return out;
}

// Reads the tracks one after another and then merges them by time. A step is counted over the
// whole song: bar 2, token 5 becomes step 37.
std::vector<Hit> ReadHits(const SongDesc &song) {
  std::vector<Hit> hits;
  for (const Track &track : song.tracks) {
    for (size_t b = 0; b < track.bars.size(); b++) {
      const auto tokens = Tokens(track.bars[b]);
      if (tokens.size() != 16) {
        std::fprintf(stderr, "kvo_gen_demo: %s %s bar %zu has %zu steps\n", song.folder.c_str(),
                     track.voice.c_str(), b, tokens.size());
        std::exit(1);
      }
      for (int s = 0; s < 16; s++) {
        const std::string &t = tokens[size_t(s)];
        const int step = int(b) * 16 + s;
        if (t == "-") {
          // Hits are still in track order here, so the last one is the note being held, even
          // across a bar line. The voice check stops a track that opens with "-" from lengthening
          // the last note of the track before.
          if (!hits.empty() && hits.back().voice == track.voice) hits.back().length++;
        } else if (t == "x") {
          hits.push_back({step, track.voice, -1, 1, 0});
        } else if (t != ".") {
          hits.push_back({step, track.voice, NoteNumber(t), 1, 0});
        }
      }
    }
  }
  // The sort has to be stable: hits on the same step keep the order of the song's tracks, and
  // WriteChart gives out keys in that order. It also leaves the latest hit at the back, where the
  // song's length is read.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.step < b.step; });
  return hits;
}

// Two base-36 digits, so n must lie between 0 and 1295. Sound 1 becomes "01" and 575 becomes "FZ"
// (15 * 36 + 35).
std::string Id36(int n) {
  static const char *const kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return std::string{kDigits[n / 36], kDigits[n % 36]};
}

// A slot in a chart line is two characters wide, so n must not exceed 255; a larger value would
// print three digits and shift the slots after it.
std::string Hex2(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X", n);
  return buf;
}

// The reverse of NoteNumber, for file names, with "s" in place of the sharp sign: 73 gives "cs5".
std::string NoteName(int note) {
  static const char *const kNames[12] = {"c", "cs", "d", "ds", "e", "f", "fs", "g", "gs", "a", "as", "b"};
  return std::string(kNames[note % 12]) + std::to_string(note / 12 - 1);
}

// Makes the sound of one hit before its level is set. Drums ignore the length, and a voice not
// named here is played as a lead. Plucks and bells ring on after the held time: a one-step pluck
// at 112 BPM would last 0.43 seconds and is raised to the minimum of 0.5.
Wave Render(const Hit &h, double stepSeconds) {
  const double held = stepSeconds * h.length;
  if (h.voice == "kick") return Kick();
  if (h.voice == "snare") return Snare();
  if (h.voice == "clap") return Clap();
  if (h.voice == "hat") return HiHat(false);
  if (h.voice == "ohat") return HiHat(true);
  if (h.voice == "crash") return Crash();
  if (h.voice == "bass") return Bass(float(h.note), std::max(held, 0.12));
  if (h.voice == "pluck") return Pluck(float(h.note), std::max(held + 0.3, 0.5));
  if (h.voice == "bell") return Bell(float(h.note), std::max(held + 0.4, 0.6));
  return Lead(float(h.note), held, 1.0f);
}

// Peak level of each voice's samples, so that a full mix stays below -1 dBFS
// when the game adds them up (held notes overlap the next hits in play, and
// the faster sections of a song stack more of them than this mix does).
float VoiceGain(const std::string &v) {
  // Scales the whole table at once, so the balance between voices stays as it is: the kick peaks
  // at 0.33 and a lead at about 0.25.
  constexpr float kHeadroom = 0.6f;
  if (v == "kick") return 0.55f * kHeadroom;
  if (v == "hat" || v == "ohat") return 0.26f * kHeadroom;
  if (v == "crash") return 0.3f * kHeadroom;
  if (v == "bass") return 0.45f * kHeadroom;
  return 0.42f * kHeadroom;
}

// Runs oggenc on every (wav, ogg) pair, a few at a time, and removes the WAVs.
bool EncodeOgg(const std::string &oggenc, const std::vector<std::pair<std::string, std::string>> &jobs) {
  std::vector<pid_t> running;
  bool ok = true;
  // Blocks until the given encoder ends. A failed wait, a death by signal or a non-zero exit code
  // each clear ok, and the remaining jobs still run.
  auto reap = [&](pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
  };
  for (const auto &[wav, ogg] : jobs) {
    // The fixed serial keeps the OGG files the same from run to run, where oggenc would otherwise
    // pick a random stream number.
    std::vector<std::string> args = {oggenc, "-Q", "-q", "4", "--serial", "1", "-o", ogg, wav};
    // These pointers reach into the strings of args, so args must stay alive and unchanged until
    // the spawn call returns. The list has to end with a null pointer.
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns an error number instead of -1, so anything but 0 is a failure. It does
    // not search PATH, so oggenc must be a path to the program.
    if (posix_spawn(&pid, oggenc.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    running.push_back(pid);
    // Waits for the oldest encoder, even if a later one has finished first, which holds the number
    // running below eight before the next start.
    if (running.size() >= 8) {
      reap(running.front());
      running.erase(running.begin());
    }
  }
  // The remaining encoders must end before the WAVs are removed, since they may still be reading
  // them.
  for (pid_t pid : running) reap(pid);
  for (const auto &job : jobs) std::remove(job.first.c_str());
  return ok;
}

// ------------------------------------------------------------------ pictures

Colour Hue(unsigned rgb, float f) { return Scale(Rgb(rgb), f); }

// The variant shifts the discs outward and round and changes the slope of the lines, so the three
// frames look related: variant 0 falls by 30 rows across the picture, variant 1 by 15, and variant
// 2 is level.
Image BgaFrame(unsigned hue, int variant) {
  Image img(256, 256);
  img.VGradient(0, 0, 256, 256, Hue(hue, 0.12f), Hue(hue, 0.35f));
  for (int i = 0; i < 8; i++) {
    const float r = 20.0f + 14.0f * float(i) + 6.0f * float(variant);
    const float a = 0.8f * float(i + variant) + 0.3f;
    img.Disc(128 + std::cos(a) * r, 128 + std::sin(a) * r, 10.0f + float((i + variant) % 3) * 5, Hue(hue, 0.5f + 0.06f * float(i)));
  }
  for (int k = 0; k < 5; k++) {
    const int y = 40 + 40 * k + 8 * variant;
    img.Line(0, float(y), 256, float(y + 30 - 15 * variant), 2.0f, Mix(Rgb(hue), Rgb(0xFFFFFF), 0.5f));
  }
  KeepOpaque(img, 0, 0, 256, 256);
  return img;
}

// A layer over the base: shapes on black, which is transparent.
Image Layer(unsigned hue) {
  Image img(256, 256);
  for (int i = 0; i < 4; i++) {
    const float x = 32.0f + 64.0f * float(i);
    img.Triangle(x, 200, x + 24, 150, x + 48, 200, Mix(Rgb(hue), Rgb(0xFFFFFF), 0.6f));
  }
  img.Fill(0, 220, 256, 226, Rgb(0xFFFFFF));
  return img;
}

Image Poor() {
  Image img(256, 256, Rgb(0x200508));
  img.Line(48, 48, 208, 208, 18, Rgb(0xFF4040));
  img.Line(208, 48, 48, 208, 18, Rgb(0xFF4040));
  return img;
}

// Draws back to front: gradient, scattered notes, ring, line, then the three texts, so that the
// writing is never covered.
Image Stage(const SongDesc &song, const Face &face) {
  const unsigned hue = song.hue;
  Image img(640, 480);
  img.VGradient(0, 0, 640, 480, Hue(hue, 0.1f), Hue(hue, 0.3f));
  static const unsigned kLanes[3] = {0xFF3B4E, 0xF4F6FA, 0x3D8BFF};
  for (int i = 0; i < 24; i++) {
    // The product modulo 250 scatters the notes without a random source, so the picture repeats
    // exactly. y stays within 60 to 309 and the lowest note ends at row 317, while the title box
    // starts at 330.
    const int x = 40 + 24 * i, y = 60 + (i * 131) % 250;  // above the title band
    img.RoundRect(x, y, x + 20, y + 8, 2.0f, Rgb(kLanes[i % 3]));
  }
  img.Disc(320, 240, 90, Hue(hue, 0.8f));
  // The darker disc covers the middle of the first and leaves a ring 20 pixels wide.
  img.Disc(320, 240, 70, Hue(hue, 0.2f));
  img.Fill(40, 400, 600, 404, Rgb(0xFFF4F4));
  TextLook title;
  title.top = Rgb(0xFFFFFF);
  title.bottom = Mix(Rgb(hue), Rgb(0xFFFFFF), 0.5f);
  title.outline = Rgb(0x0A0C12);
  title.outlineWidth = 2.5f;
  // Takes shownTitle and not title, whose bytes may be in another encoding meant for the chart
  // file.
  DrawTextBox(img, face, 40, 330, 600, 390, song.shownTitle, 48, title, Align::Centre, false, true);
  TextLook small;
  small.top = small.bottom = Rgb(0xE0E6F0);
  small.outline = Rgb(0x0A0C12);
  small.outlineWidth = 1.5f;
  DrawTextBox(img, face, 40, 410, 600, 440, song.artist, 20, small, Align::Centre, false, true);
  DrawTextBox(img, face, 40, 20, 600, 50, song.genre, 18, small, Align::Centre, false, true);
  KeepOpaque(img, 0, 0, 640, 480);
  return img;
}

// ------------------------------------------------------------------- charts

// Channel text per (measure, channel): 16 object ids per measure, several
// lines where background sounds coincide.
struct Grid {
  // The map is sorted by measure and then channel, which gives the order of the lines in the
  // finished chart. An id of "00" marks an empty slot.
  std::map<std::pair<int, int>, std::vector<std::vector<std::string>>> lines;
  // With stack set, an occupied slot sends the id to the next line, and a new line is added when
  // none has room: two background sounds on one step end up on two lines. Without it the first
  // line is used and a later id replaces an earlier one.
  void Put(int measure, int channel, int slot, const std::string &id, bool stack) {
    auto &ls = lines[{measure, channel}];
    for (auto &l : ls)
      if (l[size_t(slot)] == "00") {
        l[size_t(slot)] = id;
        return;
      } else if (!stack) {
        l[size_t(slot)] = id;
        return;
      }
    ls.emplace_back(16, "00");
    ls.back()[size_t(slot)] = id;
  }
};

// Channel of key k (1-7, 0 scratch) on a side.
int KeyChannel(int side, int key) {
  // Indexed by key, with the scratch first. The numbers are not in sequence: keys 6 and 7 are 18
  // and 19 because the scratch holds 16. The second side adds 10, so its key 7 is 29.
  static const int kChannels[8] = {16, 11, 12, 13, 14, 15, 18, 19};
  return kChannels[key] + 10 * side;
}

bool Member(const std::vector<std::string> &v, const std::string &s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Builds the whole chart as text. Hits must be in step order with their sounds numbered, because
// keys are given out as time moves on. The grid is filled with notes, pictures, tempos and stops
// first, and the header and data lines are written from it afterwards.
std::string WriteChart(const SongDesc &song, const ChartDesc &chart, const std::vector<Hit> &hits,
                       const std::map<int, std::string> &soundFiles, const std::string &releaseId,
                       const std::vector<std::string> &pictures) {
  Grid grid;
  // Pitch range of each melodic voice, to lay its notes out over the keys.
  std::map<std::string, std::pair<int, int>> range;
  for (const Hit &h : hits)
    if (h.note >= 0) {
      auto [it, fresh] = range.try_emplace(h.voice, h.note, h.note);
      if (!fresh) it->second = {std::min(it->second.first, h.note), std::max(it->second.second, h.note)};
    }
  std::map<std::pair<int, int>, int> busyUntil;  // (side, key) -> last step taken
  // A key is free again on the step after its last one: a long note over steps 12 to 15 leaves it
  // open for step 16.
  auto free = [&](int side, int key, int from) {
    auto it = busyUntil.find({side, key});
    return it == busyUntil.end() || it->second < from;
  };
  int notes = 0;
  for (const Hit &h : hits) {
    // The side stays -1 for a voice that is not played. In a double chart the second list is
    // checked last, so it wins for a voice named in both.
    int side = -1;
    if (Member(chart.voices1P, h.voice)) side = 0;
    if (chart.doublePlay && Member(chart.voices2P, h.voice)) side = 1;
    const int measure = 1 + h.step / 16, slot = h.step % 16;
    const std::string id = Id36(h.sound);
    int key = -1;
    if (side >= 0) {
      int want;
      if (h.voice == "crash") {
        want = 0;
      } else if (h.note >= 0) {
        const auto [lo, hi] = range[h.voice];
        // Spreads the voice's range over the keys, lowest pitch on key 1 and highest on the last.
        // A lead from 69 to 84 puts note 76 on key 1 + 7 * 6 / 15 = 3 of 7. A voice with a single
        // pitch takes the middle key, which also avoids dividing by zero.
        want = 1 + (hi > lo ? (h.note - lo) * (chart.keys - 1) / (hi - lo) : chart.keys / 2);
      } else {
        want = h.voice == "kick" ? 1 : h.voice == "hat" || h.voice == "ohat" ? chart.keys - 1 : chart.keys / 2 + 1;
      }
      // Just pitched notes held for at least four steps become long notes; drums, the scratch and
      // shorter notes are single objects.
      const bool isLong = chart.longNotes != LongNotes::None && h.note >= 0 && h.length >= 4 && want != 0;
      const int last = h.step + (isLong ? h.length - 1 : 0);
      // Tries the wanted key and then its neighbours in widening steps, right before left: for key
      // 3 the order is 3, 4, 2, 5, 1. Going to twice the key count reaches both ends from any
      // start.
      for (int d = 0; d <= 2 * chart.keys && key < 0; d++) {
        const int k = want + (d % 2 ? (d + 1) / 2 : -(d / 2));
        if (want == 0 && d > 0) break;  // the scratch takes only its own hits
        // Key 0 is the scratch, so ordinary notes may not slide down onto it.
        if (k < (want == 0 ? 0 : 1) || k > chart.keys) continue;
        if (free(side, k, h.step)) key = k;
      }
      if (key >= 0) {
        busyUntil[{side, key}] = last;
        notes++;
        const int ch = KeyChannel(side, key);
        if (!isLong) {
          grid.Put(measure, ch, slot, id, false);
        } else if (chart.longNotes == LongNotes::Type1) {
          // Long-note channels lie 40 above the ordinary ones, 11 becoming 51. This type stores
          // two objects, one at the start and one on the last step.
          grid.Put(measure, ch + 40, slot, id, false);
          grid.Put(1 + last / 16, ch + 40, last % 16, id, false);
        } else if (chart.longNotes == LongNotes::Type2) {
          // This type fills each step of the hold but leaves the last one empty. The first empty
          // slot ends the note, so it ends on the same step as in the other types.
          for (int s = h.step; s < last; s++) grid.Put(1 + s / 16, ch + 40, s % 16, id, false);
        } else {
          grid.Put(measure, ch, slot, id, false);
          // The start is an ordinary note and the release id on the same channel closes it. A long
          // note spans at least four steps, so the two cannot share a slot.
          grid.Put(1 + last / 16, ch, last % 16, releaseId, false);
        }
      }
    }
    // Catches the voices that are not played and also played hits that found no free key, so no
    // sound of the song is lost.
    if (key < 0) grid.Put(measure, 1, slot, id, true);
  }
  // Pictures: the base changes every two bars, the layer joins at bar 4, the
  // poor picture is set at the start. pictures = base..., layer, poor.
  const int bars = 1 + (hits.empty() ? 0 : hits.back().step / 16);
  // Needs at least one base picture besides the layer and the poor picture, as the next line
  // divides by this count.
  const int bases = int(pictures.size()) - 2;
  // Picture ids follow the BMP list below, which starts at 1: with three bases, bars 0, 2, 4 and 6
  // show 01, 02, 03 and 01 again.
  for (int b = 0; b < bars; b += 2) grid.Put(1 + b, 4, 0, Hex2(1 + (b / 2) % bases), false);
  grid.Put(0, 4, 0, Hex2(1), false);
  grid.Put(0, 6, 0, Hex2(bases + 2), false);
  grid.Put(5, 7, 0, Hex2(bases + 1), false);
  grid.Put(1 + bars - 2, 7, 8, Hex2(bases + 1), false);
  // Tempo changes and stops.
  int extended = 0;
  std::string bpmDefs;
  for (const auto &t : song.tempos) {
    if (t.extended) {
      extended++;
      // Cutting to six characters trims the zeros of to_string: 128.5 is written as 128.50. The
      // slot then holds the number of this definition and not the tempo itself.
      bpmDefs += "#BPM" + Hex2(extended) + " " + std::to_string(t.bpm).substr(0, 6) + "\n";
      grid.Put(1 + t.bar, 8, t.step, Hex2(extended), false);
    } else {
      grid.Put(1 + t.bar, 3, t.step, Hex2(int(t.bpm)), false);
    }
  }
  std::string stopDefs;
  for (size_t i = 0; i < song.stops.size(); i++) {
    stopDefs += "#STOP" + Hex2(int(i) + 1) + " " + std::to_string(song.stops[i].length) + "\n";
    grid.Put(1 + song.stops[i].bar, 9, song.stops[i].step, Hex2(int(i) + 1), false);
  }

  std::string out = "\n*---------------------- HEADER FIELD\n\n";
  out += "#PLAYER " + std::string(chart.doublePlay ? "3" : "1") + "\n";
  out += "#GENRE " + song.genre + "\n#TITLE " + song.title + "\n#ARTIST " + song.artist + "\n";
  char bpm[32];
  std::snprintf(bpm, sizeof bpm, "%g", song.bpm);
  out += "#BPM " + std::string(bpm) + "\n#PLAYLEVEL " + std::to_string(chart.level) + "\n";
  out += "#RANK " + std::to_string(chart.rank) + "\n";
  if (chart.total) out += "#TOTAL " + std::to_string(chart.total) + "\n";
  out += "#STAGEFILE stage.bmp\n";
  if (chart.longNotes == LongNotes::Type1) out += "#LNTYPE 1\n";
  if (chart.longNotes == LongNotes::Type2) out += "#LNTYPE 2\n";
  if (chart.longNotes == LongNotes::EndObject) out += "#LNOBJ " + releaseId + "\n";
  out += "\n";
  for (const auto &[id, file] : soundFiles) {
    // The release sound is listed just in charts whose long notes end with it.
    if (Id36(id) == releaseId && chart.longNotes != LongNotes::EndObject) continue;
    out += "#WAV" + Id36(id) + " " + file + "\n";
  }
  out += "\n";
  for (size_t i = 0; i < pictures.size(); i++) out += "#BMP" + Hex2(int(i) + 1) + " " + pictures[i] + "\n";
  out += "\n" + bpmDefs + stopDefs;
  out += "\n*---------------------- MAIN DATA FIELD\n\n";
  // Writes measure and channel and then the 16 ids without separators: key 1 in measure 1 starts
  // with 00111 before the colon.
  for (const auto &[key, lines] : grid.lines) {
    for (const auto &line : lines) {
      char head[32];
      std::snprintf(head, sizeof head, "#%03d%02d:", key.first, key.second);
      out += head;
      // Tempo, stop and picture lines need no 16 slots when only the first is used.
      for (const auto &id : line) out += id;
      out += "\n";
    }
  }
  (void)notes;
  return out;
}

// Makes one song's folder. Reading the hits comes first, then the sounds are numbered and written,
// then the pictures, and the charts last, as they name the files and ids made before them.
bool MakeSong(const std::string &demo, const SongDesc &song, const std::string &oggenc, const Face &face,
              const std::string &mixDir) {
  const std::string dir = demo + "/" + song.folder + "/";
  if (!MakeDirs(dir)) return false;
  std::vector<Hit> hits = ReadHits(song);
  // Taken from the first tempo alone, so held sounds keep that length where the song later speeds
  // up or slows down. At 140 BPM a step is about 0.107 seconds.
  const double stepSeconds = 60.0 / song.bpm / 4;
  // One key sound per distinct (voice, note, length).
  std::map<std::string, int> ids;
  std::map<int, std::string> files;
  std::map<int, Wave> waves;
  std::vector<std::pair<std::string, std::string>> oggJobs;
  const char *ext = song.ogg ? ".ogg" : ".wav";
  bool ok = true;
  for (Hit &h : hits) {
    std::string name = h.voice;
    // The length is part of the name, because a longer note is a different recording: "lead_a5_4"
    // beside "lead_a5". Drums use the voice alone, so all their hits share one file.
    if (h.note >= 0) name += "_" + NoteName(h.note) + (h.length > 1 ? "_" + std::to_string(h.length) : "");
    // The size is read before the insertion, so ids start at 1; 0 would be written as "00", an
    // empty slot.
    auto [it, fresh] = ids.try_emplace(name, int(ids.size()) + 1);
    h.sound = it->second;
    if (!fresh) continue;
    files[h.sound] = name + ext;
    Wave w = Render(h, stepSeconds);
    Normalize(w, VoiceGain(h.voice));
    if (!mixDir.empty()) waves[h.sound] = w;
    const std::string wav = dir + name + ".wav";
    ok &= WriteWav(wav, w);
    if (song.ogg) oggJobs.push_back({wav, dir + name + ".ogg"});
  }
  // The long-note end object sounds too: a soft release click.
  const int releaseId = 575;
  files[releaseId] = std::string("release") + ext;
  {
    Wave w = Blip(1500, 900, 0.03);
    Normalize(w, 0.15f);
    ok &= WriteWav(dir + "release.wav", w);
    if (song.ogg) oggJobs.push_back({dir + "release.wav", dir + "release.ogg"});
  }
  // Must come after the last WAV is written, the release click included.
  if (song.ogg && !EncodeOgg(oggenc, oggJobs)) {
    std::fprintf(stderr, "kvo_gen_demo: oggenc failed for %s\n", song.folder.c_str());
    return false;
  }

  ok &= WriteBmp(dir + "stage.bmp", Stage(song, face));
  ok &= WriteBmp(dir + "bga_a.bmp", BgaFrame(song.hue, 0));
  ok &= WriteBmp(dir + "bga_b.bmp", BgaFrame(song.hue, 1));
  ok &= WritePng(dir + "bga_c.png", BgaFrame(song.hue, 2));
  ok &= WritePng(dir + "layer.png", Layer(song.hue));
  ok &= WriteBmp(dir + "poor.bmp", Poor());
  // WriteChart counts from the end of this list: the last is the poor picture, the one before it
  // the layer, and the rest are bases.
  const std::vector<std::string> pictures = {"bga_a.bmp", "bga_b.bmp", "bga_c.png", "layer.png", "poor.bmp"};
  if (!mixDir.empty()) {
    Stereo mix;
    // Holds two values per sample, left and right, and runs 64 steps, four bars, past the last hit
    // so that its sound can die away.
    mix.lr.assign(2 * Samples(stepSeconds * (hits.back().step + 64)), 0.0f);
    for (const Hit &h : hits) MixInto(mix, waves[h.sound], Samples(stepSeconds * h.step), 1.0f);
    float peak = 0;
    size_t over = 0;
    // The comma joins both updates in one loop body, so each sample counts for the peak and for
    // the share over full scale.
    for (float v : mix.lr) peak = std::max(peak, std::fabs(v)), over += std::fabs(v) > 1.0f;
    std::printf("%s: peak %.2f, %.3f%% of samples over full scale\n", song.folder.c_str(), peak,
                100.0 * double(over) / double(mix.lr.size()));
    ok &= WriteWav(mixDir + "/" + song.folder + ".wav", mix);
  }
  for (const ChartDesc &c : song.charts)
    ok &= WriteText(dir + c.file, WriteChart(song, c, hits, files, Id36(releaseId), pictures));
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: kvo_gen_demo DEMO_DIR OGGENC FONT_FILE [MIX_DIR]\n");
    return 2;
  }
  Face face;
  if (!face.Open(argv[3])) {
    std::fprintf(stderr, "kvo_gen_demo: cannot open the font %s (install fonts-ipafont-gothic)\n", argv[3]);
    return 1;
  }
  // Checked up front, before the work of making any sounds. Exit code 1 means a failed run and 2 a
  // wrong command line.
  if (access(argv[2], X_OK) != 0) {
    std::fprintf(stderr, "kvo_gen_demo: %s cannot be run; install vorbis-tools (scripts/setup)\n", argv[2]);
    return 1;
  }
  bool ok = MakeDirs(argv[1]);
  const std::string mixDir = argc == 5 ? argv[4] : "";
  if (!mixDir.empty()) ok &= MakeDirs(mixDir);
  // The call stands to the right of &=, which does not short-circuit, so the other songs are still
  // made after one fails.
  for (const SongDesc &song : DemoSongs()) ok &= MakeSong(argv[1], song, argv[2], face, mixDir);
  if (!ok) {
    std::fprintf(stderr, "kvo_gen_demo: could not write the demo songs\n");
    return 1;
  }
  return 0;
}

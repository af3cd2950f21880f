// The three demo songs.
#include <string>
#include <vector>

#include "demo.h"

namespace gen {

namespace {

// Appends the whole list once per pass, so the result has bars.size() * times bars: the four bass
// bars taken 3 times fill a song of 12. With times at zero the result is empty.
std::vector<std::string> Repeat(const std::vector<std::string> &bars, int times) {
  std::vector<std::string> out;
  for (int i = 0; i < times; i++) out.insert(out.end(), bars.begin(), bars.end());
  return out;
}

// Strings the parts together in the order given, so the rests in front decide where a voice
// enters: 6 bars of kRest and then 6 of kBack put the first clap in bar 6.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each pattern needs exactly 16 tokens, as ReadHits ends the program on a bar of another length.
// Steps count from 0, four to a beat: kBack strikes on 4 and 12, kOff on 2, 6, 10 and 14.
const std::string kRest = ". . . . . . . . . . . . . . . .";
const std::string kFour = "x . . . x . . . x . . . x . . .";
const std::string kBack = ". . . . x . . . . . . . x . . .";
const std::string kOff = ". . x . . . x . . . x . . . x .";
const std::string kBar1 = "x . . . . . . . . . . . . . . .";

SongDesc NeonSteps() {
  SongDesc s;
  s.folder = "neon_steps";
  s.title = s.shownTitle = "Neon Steps";
  s.artist = "kvo sound team";
  s.genre = "SYNTH POP";
  s.bpm = 140;
  s.hue = 0x38C8F0;
  const std::vector<std::string> lead = {
      "e5 - . c5 . e5 . a5 - - - . g5 . e5 .", "f5 - . e5 . c5 . a4 - - - - . . c5 .",
      "e5 - . g5 . c6 . b5 - - . . g5 . e5 .", "d5 - - - . b4 . d5 . g5 - - - - - ."};
  const std::vector<std::string> bass = {"a2 . . a2 . . a2 . a2 . . a2 . . a3 .", "f2 . . f2 . . f2 . f2 . . f2 . . f3 .",
                                         "c3 . . c3 . . c3 . c3 . . c3 . . c3 .", "g2 . . g2 . . g2 . g2 . . g2 . . d3 ."};
  // Four bars of rest ahead of the lead, so it enters in bar 4, which is measure 5 of the chart.
  const std::vector<std::string> silent(4, kRest);
  s.tracks = {
      {"kick", Repeat({kFour}, 12)},
      {"hat", Repeat({kOff}, 12)},
      {"clap", Join({Repeat({kRest}, 6), Repeat({kBack}, 6)})},
      {"crash", Join({{kRest, kRest, kBar1, kRest, kRest, kRest, kBar1, kRest, kRest, kRest, kBar1, kRest}})},
      {"bass", Repeat(bass, 3)},
      {"lead", Join({silent, lead, lead})},
  };
  // Not extended, so WriteChart puts the tempo into channel 03 as a whole number in hex: 150
  // becomes 96.
  s.tempos = {{10, 0, 150, false}};
  // A voice named in neither list, such as the bass here, still sounds: WriteChart puts it among
  // the background sounds.
  s.charts = {
      {"neon_steps_5k.bms", 2, 5, false, {"lead", "crash"}, {}, LongNotes::None, 3, 0},
      {"neon_steps_7k.bml", 5, 7, false, {"lead", "clap", "kick", "crash"}, {}, LongNotes::Type1, 2, 320},
  };
  return s;
}

SongDesc Dawn() {
  SongDesc s;
  s.folder = "yoake";
  // The title in Shift-JIS, as real charts store it.
  s.title = "\x96\xe9\x96\xbe\x82\xaf\x82\xcc\x83\x8a\x83\x59\x83\x80";
  // Stage draws this string while WriteChart writes the other, so a new title has to go into both.
  // A hex escape takes in every hex digit that follows it, which matters if plain letters are
  // added.
  s.shownTitle = "\xe5\xa4\x9c\xe6\x98\x8e\xe3\x81\x91\xe3\x81\xae\xe3\x83\xaa\xe3\x82\xba\xe3\x83\xa0";
  s.artist = "kvo sound team feat. pluck";
  s.genre = "ACOUSTIC";
  s.bpm = 112;
  s.ogg = true;
  s.hue = 0xFFB347;
  const std::vector<std::string> melody = {
      "d5 . f#5 . a5 . f#5 . d5 . e5 . f#5 - - .", "b4 . d5 . g5 . f#5 . e5 - - . d5 . b4 .",
      "a4 . d5 . f#5 . a5 . b5 - . a5 . f#5 - .", "g5 . f#5 . e5 . c#5 . d5 - - - - - - ."};
  const std::vector<std::string> bells = {
      ". . . . a5 . . . . . . . d6 . . .", ". . . . g5 . . . . . . . b5 . . .",
      ". . . . f#5 . . . . . . . a5 . . .", ". . . . e5 . . . . . . . a5 - - -"};
  const std::vector<std::string> bass = {"d2 - - . . . d3 . a2 - - . . . a2 .", "g2 - - . . . g3 . d3 - - . . . d2 .",
                                         "d2 - - . . . d3 . f#2 - - . . . f#2 .", "e2 - - . . . e3 . a2 - - . a2 . c#3 ."};
  s.tracks = {
      {"kick", Join({Repeat({kRest}, 2), Repeat({"x . . . . . x . x . . . . . . ."}, 10)})},
      {"snare", Join({Repeat({kRest}, 2), Repeat({kBack}, 10)})},
      {"hat", Repeat({"x . x . x . x . x . x . x . x ."}, 12)},
      {"bass", Repeat(bass, 3)},
      {"pluck", Join({{kRest, kRest, kRest, kRest}, melody, melody})},
      {"bell", Join({bells, Repeat({kRest}, 4), bells})},
  };
  // 48 of 192 is a quarter of a measure, one beat: at 112 BPM the chart pauses for about 0.54
  // seconds at the start of bar 8.
  s.stops = {{8, 0, 48}};
  // The bell's closing a5 lasts four steps, just enough for a long note; the bass notes last three
  // at most and stay short.
  s.charts = {
      {"yoake_7k.bme", 6, 7, false, {"pluck", "bell", "snare"}, {}, LongNotes::EndObject, 2, 0},
      {"yoake_dp.bme", 9, 7, true, {"pluck", "bell"}, {"bass", "kick", "snare"}, LongNotes::EndObject, 1, 400},
  };
  return s;
}

SongDesc LowOrbit() {
  SongDesc s;
  s.folder = "low_orbit";
  s.title = s.shownTitle = "Low Orbit";
  s.artist = "kvo sound team";
  s.genre = "SYNTHWAVE";
  s.bpm = 100;
  s.hue = 0xB65CFF;
  const std::vector<std::string> lead = {
      "c5 - - - - - . . g4 . c5 . d5 - - .", "d#5 - - - - - . . d5 . c5 . a#4 - - .",
      "c5 - - - - - - - . . g5 - - - - .", "f5 - - - d#5 - - - d5 - - - - - - ."};
  const std::vector<std::string> bass = {"c2 . c3 . c2 . c3 . c2 . c3 . c2 . c3 .", "g#1 . g#2 . g#1 . g#2 . g#1 . g#2 . g#1 . g#2 .",
                                         "d#2 . d#3 . d#2 . d#3 . d#2 . d#3 . d#2 . d#3 .", "a#1 . a#2 . a#1 . a#2 . a#1 . a#2 . a#1 . a#2 ."};
  s.tracks = {
      {"kick", Repeat({"x . . . . . . . x . x . . . . ."}, 12)},
      {"snare", Repeat({kBack}, 12)},
      {"ohat", Repeat({". . x . . . x . . . x . . . x ."}, 12)},
      {"crash", Join({{kBar1, kRest, kRest, kRest, kBar1, kRest, kRest, kRest, kBar1, kRest, kRest, kRest}})},
      {"bass", Repeat(bass, 3)},
      {"lead", Join({Repeat({kRest}, 4), lead, lead})},
  };
  // The half BPM needs the extended form, since channel 03 would cut 128.5 down to 128. The second
  // change falls on step 8, halfway through bar 11.
  s.tempos = {{6, 0, 128.5, true}, {11, 8, 100, true}};
  s.charts = {
      {"low_orbit_5k.bms", 3, 5, false, {"lead", "snare"}, {}, LongNotes::Type2, 3, 0},
      {"low_orbit_7k.bme", 7, 7, false, {"lead", "snare", "kick", "bass"}, {}, LongNotes::Type2, 2, 0},
  };
  return s;
}

}  // namespace

std::vector<SongDesc> DemoSongs() { return {NeonSteps(), Dawn(), LowOrbit()}; }

}  // namespace gen

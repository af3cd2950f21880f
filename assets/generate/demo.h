// The demo songs as small score descriptions: tracks of sixteenth-note
// steps per bar, and the charts that turn some of the tracks into notes.
#pragma once
#include <string>
#include <vector>

namespace gen {

// One bar is 16 tokens separated by spaces: "." rest, "-" holds the note
// before, "x" a drum hit, or a note name such as "a4" or "c#5".
struct Track {
  std::string voice;  // kick snare clap hat ohat crash bass lead pluck bell
  std::vector<std::string> bars;  // bar 0 is measure 1 of the chart
};

enum class LongNotes { None, Type1, Type2, EndObject };

struct ChartDesc {
  std::string file;
  int level = 1;
  int keys = 7;        // 5 or 7 per side
  bool doublePlay = false;
  std::vector<std::string> voices1P, voices2P;  // voices played as notes; the rest are background sounds
  LongNotes longNotes = LongNotes::None;
  int rank = 2;
  int total = 0;  // 0: leave it to the game
};

struct TempoChange {
  int bar, step;
  double bpm;
  bool extended;  // through #BPMxx and channel 08, else channel 03
};

struct Stop {
  int bar, step;
  int length;  // in 1/192 of a measure
};

struct SongDesc {
  std::string folder;
  std::string title;  // bytes as the chart stores them
  std::string shownTitle;  // UTF-8, for the stage picture
  std::string artist, genre;
  double bpm = 120;
  bool ogg = false;   // key sounds as OGG Vorbis
  unsigned hue = 0;   // picture colour, 0xRRGGBB
  std::vector<Track> tracks;
  std::vector<TempoChange> tempos;
  std::vector<Stop> stops;
  std::vector<ChartDesc> charts;
};

std::vector<SongDesc> DemoSongs();

}  // namespace gen

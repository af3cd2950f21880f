// The bmson reader's first step: the JSON document as plain records, read
// with the JSON library's event parser so no document tree is ever built.
// Only the chart module uses it (bmson_chart.cpp builds the chart model).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Pulses count `resolution` per quarter note; every pulse is at most
// kMaxBmsonPulse, so a double holds it exactly.
constexpr uint64_t kMaxBmsonPulse = uint64_t{1} << 53;
// Notes, tempo and stop events, bar lines and picture events of one file
// together: a file of this many is far beyond any real chart, and the bound
// keeps a small file of empty objects from taking gigabytes.
constexpr size_t kMaxBmsonItems = size_t{1} << 20;
// Containers nested deeper than this are refused (the format uses four).
constexpr size_t kMaxBmsonDepth = 64;

struct BmsonNote {
  int64_t x = 0;   // lane; 0 (or absent) is a background sound
  uint64_t y = 0;  // pulse
  uint64_t l = 0;  // length in pulses; above 0 a long note
  bool c = false;  // continues the channel's sound instead of restarting it
};

struct BmsonChannel {
  std::string name;  // the sound file
  std::vector<BmsonNote> notes;
};

struct BmsonTempo {
  uint64_t y = 0;
  double bpm = 0;
};

struct BmsonStop {
  uint64_t y = 0;
  uint64_t duration = 0;  // pulses at the tempo in force
};

struct BmsonPicture {
  uint64_t id = 0;
  std::string name;
};

struct BmsonPictureEvent {
  uint64_t y = 0;
  uint64_t id = 0;
};

// The picture layers: base, upper layer, shown on a miss.
enum BmsonLayer : int { kBmsonBase = 0, kBmsonLayer = 1, kBmsonPoor = 2 };

struct BmsonInfo {
  std::string title, subtitle, artist, genre, modeHint, chartName;
  std::vector<std::string> subartists;
  std::string backImage, eyecatchImage, bannerImage, previewMusic;
  int64_t level = 0;
  double initBpm = 0;
  bool hasInitBpm = false;
  double judgeRank = 100;     // percent of the normal judgement windows
  double total = 100;         // percent of the normal gauge total
  uint64_t resolution = 240;  // pulses per quarter note
};

struct Bmson {
  std::string version;
  BmsonInfo info;
  std::vector<uint64_t> lines;  // bar lines
  std::vector<BmsonTempo> tempos;
  std::vector<BmsonStop> stops;
  std::vector<BmsonChannel> channels;
  std::vector<BmsonPicture> pictures;
  std::array<std::vector<BmsonPictureEvent>, 3> pictureEvents;  // by BmsonLayer
};

// Reads a bmson document. On failure returns false and `why` says what was
// wrong and where ("info.resolution must be ...", "not JSON at byte 120").
// Keys the format does not define are skipped, whatever they hold.
bool ReadBmson(std::string_view bytes, Bmson &out, std::string &why);

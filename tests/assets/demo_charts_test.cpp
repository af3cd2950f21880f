// Every demo chart names only key sounds and pictures that exist and decode,
// uses every sound it names, and together the demo charts show the format's
// features: 5-key, 7-key and double play, both long-note types and #LNOBJ,
// tempo changes, a stop, stage, BGA, layer and poor pictures, OGG key
// sounds and a Shift-JIS title. The generator writes the same bytes each run.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asset_files.h"

namespace {

const std::string kDemo = KVO_GAME_DIR "/demo/";

// Returns either the subfolders or the other entries of a folder, by the folders flag. The result
// is sorted because readdir promises no order; a folder that cannot be opened gives an empty list.
std::vector<std::string> List(const std::string &dir, bool folders) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const bool isDir = e->d_type == DT_DIR;
      if (isDir == folders) out.push_back(name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Extension(const std::string &name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : Lower(name.substr(dot + 1));
}

// What a tiny reader sees in a chart: header values, definitions and the
// object pairs of each channel.
struct ChartText {
  std::map<std::string, std::string> header;  // upper-case command -> value
  std::map<std::string, std::string> wav, bmp, bpm, stop;  // id (upper case) -> value
  // One object: it sits at slot / slots of the way through its measure, so lines cut into
  // different numbers of slots can still be compared.
  struct Pair {
    int measure, channel, slot, slots;
    std::string id;
  };
  std::vector<Pair> pairs;
  // Holds each channel that has a data line, even one whose pairs are all 00, so it can contain
  // channels that pairs does not.
  std::set<int> channels;
};

ChartText ReadChart(const std::string &path) {
  ChartText c;
  std::ifstream f(path, std::ios::binary);
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 2 || line[0] != '#') continue;
    const size_t colon = line.find(':'), space = line.find(' ');
    // A data line looks like #00211:01000200: three digits of measure, two of channel, then the
    // colon at index 6. Requiring a digit after the # keeps a header command with a colon in that
    // place out of stoi.
    if (colon == 6 && std::isdigit(static_cast<unsigned char>(line[1]))) {
      const int measure = std::stoi(line.substr(1, 3)), channel = std::stoi(line.substr(4, 2));
      c.channels.insert(channel);
      const std::string data = line.substr(7);
      // The pair count sets the resolution. For #00211:01000200 n is 4, which stores id 01 at slot
      // 0 and id 02 at slot 2 of measure 2, channel 11.
      const int n = int(data.size() / 2);
      for (int i = 0; i < n; i++) {
        std::string id = data.substr(size_t(2 * i), 2);
        for (char &ch : id) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        // A 00 pair is a rest: it stores nothing, yet it still counts in n and so keeps the later
        // pairs at their right positions.
        if (id != "00") c.pairs.push_back({measure, channel, i, n, id});
      }
      continue;
    }
    if (space == std::string::npos) continue;
    std::string cmd = line.substr(1, space - 1);
    for (char &ch : cmd) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const std::string value = line.substr(space + 1);
    // Takes a command only when exactly two characters follow the prefix, so WAV0A files its value
    // under 0A. It returns true once the line is stored, which lets the chain below stop at the
    // first match.
    auto def = [&](const char *prefix, std::map<std::string, std::string> &table) {
      const std::string p = prefix;
      if (cmd.size() == p.size() + 2 && cmd.compare(0, p.size(), p) == 0) {
        table[cmd.substr(p.size())] = value;
        return true;
      }
      return false;
    };
    if (def("WAV", c.wav) || def("BMP", c.bmp) || def("STOP", c.stop)) continue;
    // Plain #BPM carries no id and stays a header value, while #BPM01 goes into the table that
    // channel 8 refers to.
    if (cmd != "BPM" && def("BPM", c.bpm)) continue;
    c.header[cmd] = value;
  }
  return c;
}

// The channel number is read as decimal, so the tens digit names the side: 1x and 2x here, and 5x
// and 6x for the long notes of the same lanes.
bool IsKeyChannel(int ch) { return (ch >= 11 && ch <= 19) || (ch >= 21 && ch <= 29); }
bool IsLongChannel(int ch) { return (ch >= 51 && ch <= 59) || (ch >= 61 && ch <= 69); }

// Returns an empty string for a good file, like the readers it calls, so a test can compare with
// "" and print the reason on failure. Ogg files are decoded in full by sox, with the output thrown
// away.
std::string CheckSound(const std::string &path) {
  if (!assets_test::Exists(path)) return "missing";
  if (Extension(path) == "wav") {
    assets_test::WavInfo info;
    return assets_test::ReadWav(path, info);
  }
  if (Extension(path) == "ogg")
    return assets_test::Run("sox -q '" + path + "' -n stat 2>/dev/null") == 0 ? "" : "sox cannot decode it";
  return "unknown sound type";
}

std::string CheckPicture(const std::string &path) {
  if (!assets_test::Exists(path)) return "missing";
  if (Extension(path) == "bmp") {
    assets_test::Picture pic;
    return assets_test::ReadBmp24(path, pic);
  }
  // With -regard-warnings identify also fails on files it can read but complains about.
  if (Extension(path) == "png")
    return assets_test::Run("identify -regard-warnings '" + path + "' >/dev/null 2>&1") == 0 ? ""
                                                                                          : "identify cannot read it";
  return "unknown picture type";
}

struct Demo {
  std::vector<std::string> songs;
  std::vector<std::pair<std::string, ChartText>> charts;  // path, text
};

// The static local is built on the first call and shared by the tests after it, so the charts are
// read from disk once. It is const, so no test can disturb what another one sees.
const Demo &LoadDemo() {
  static const Demo demo = [] {
    Demo d;
    d.songs = List(kDemo, true);
    for (const auto &song : d.songs)
      for (const auto &file : List(kDemo + song, false)) {
        const std::string ext = Extension(file);
        if (ext == "bms" || ext == "bme" || ext == "bml")
          d.charts.push_back({kDemo + song + "/" + file, ReadChart(kDemo + song + "/" + file)});
      }
    return d;
  }();
  return demo;
}

std::string Folder(const std::string &path) { return path.substr(0, path.rfind('/') + 1); }

TEST(DemoCharts, ThreeSongsWithTwoChartsEach) {
  const Demo &d = LoadDemo();
  ASSERT_GE(d.songs.size(), 3u);
  for (const auto &song : d.songs) {
    int charts = 0;
    // Adds 1 for each path inside this song's folder. The slashes on both sides keep a song whose
    // name is part of another's from counting the other's charts.
    for (const auto &c : d.charts) charts += c.first.find("/" + song + "/") != std::string::npos;
    EXPECT_GE(charts, 2) << song;
  }
}

TEST(DemoCharts, EveryNamedFileExistsAndDecodes) {
  for (const auto &[path, c] : LoadDemo().charts) {
    const std::string dir = Folder(path);
    for (const auto &[id, file] : c.wav) EXPECT_EQ(CheckSound(dir + file), "") << path << " #WAV" << id << " " << file;
    for (const auto &[id, file] : c.bmp) EXPECT_EQ(CheckPicture(dir + file), "") << path << " #BMP" << id << " " << file;
    // This must be an ASSERT, since at() on the next line would throw if the key were absent.
    ASSERT_TRUE(c.header.count("STAGEFILE")) << path;
    EXPECT_EQ(CheckPicture(dir + c.header.at("STAGEFILE")), "") << path;
  }
}

// Checks both directions: each id placed on a sound, picture, tempo or stop channel needs a
// definition, and each defined sound must be placed somewhere. Channel 3 is not looked up, because
// its pairs hold the tempo itself in hex and not an id.
TEST(DemoCharts, EverySoundIsDefinedAndUsed) {
  for (const auto &[path, c] : LoadDemo().charts) {
    std::set<std::string> used;
    for (const auto &p : c.pairs) {
      if (p.channel == 1 || IsKeyChannel(p.channel) || IsLongChannel(p.channel)) {
        EXPECT_TRUE(c.wav.count(p.id)) << path << " uses undefined sound " << p.id;
        used.insert(p.id);
      }
      if (p.channel == 4 || p.channel == 6 || p.channel == 7) {
        EXPECT_TRUE(c.bmp.count(p.id)) << path << " " << p.id;
      }
      if (p.channel == 8) {
        EXPECT_TRUE(c.bpm.count(p.id)) << path << " " << p.id;
      }
      if (p.channel == 9) {
        EXPECT_TRUE(c.stop.count(p.id)) << path << " " << p.id;
      }
    }
    // The end object's id counts as used through the header alone, so its sound passes the check
    // below even if no pair carries it.
    if (c.header.count("LNOBJ")) used.insert(c.header.at("LNOBJ"));
    for (const auto &[id, file] : c.wav) EXPECT_TRUE(used.count(id)) << path << " never plays " << file;
  }
}

TEST(DemoCharts, LongNotesAreWellFormed) {
  for (const auto &[path, c] : LoadDemo().charts) {
    const std::string type = c.header.count("LNTYPE") ? c.header.at("LNTYPE") : "";
    std::map<int, int> perLane;
    for (const auto &p : c.pairs)
      if (IsLongChannel(p.channel)) perLane[p.channel]++;
    // With type 1 the objects of a lane alternate between start and end, so an odd count means the
    // last note never closes. Type 2 marks a held stretch with a run of objects, where an odd
    // count is fine.
    if (type == "1") {
      for (const auto &[ch, n] : perLane) {
        EXPECT_EQ(n % 2, 0) << path << " channel " << ch << " leaves a long note open";
      }
    }
    if (c.header.count("LNOBJ")) {
      // Each end object follows an earlier note of its lane.
      const std::string end = c.header.at("LNOBJ");
      std::vector<ChartText::Pair> keys;
      for (const auto &p : c.pairs)
        if (IsKeyChannel(p.channel)) keys.push_back(p);
      // Pairs were stored line by line, so they need sorting by time. Slot 2 of 8 and slot 1 of 4
      // in measure 3 both come out as 3.25.
      std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
        return a.measure + double(a.slot) / a.slots < b.measure + double(b.slot) / b.slots;
      });
      int ends = 0;
      // Tracks per lane whether a note waits for a possible end. A lane not seen yet reads as
      // false, so an end object that comes first, or two in a row, fails.
      std::map<int, bool> open;
      for (const auto &p : keys) {
        if (p.id == end) {
          EXPECT_TRUE(open[p.channel]) << path << " end object without a start on channel " << p.channel;
          open[p.channel] = false;
          ends++;
        } else {
          open[p.channel] = true;
        }
      }
      EXPECT_GT(ends, 0) << path;
    }
  }
}

// Each flag is or-ed over all the charts, so a feature passes when any one chart shows it. The
// header keys and the match between second-side channels and #PLAYER are checked for every chart.
TEST(DemoCharts, TogetherTheChartsShowTheFormat) {
  bool fiveKey = false, sevenKey = false, doublePlay = false, type1 = false, type2 = false, endObject = false;
  bool tempo = false, extendedTempo = false, stop = false, poor = false, layer = false, png = false, bmp = false;
  bool ogg = false, shiftJis = false;
  for (const auto &[path, c] : LoadDemo().charts) {
    for (const char *key : {"TITLE", "ARTIST", "GENRE", "RANK", "PLAYLEVEL", "BPM", "PLAYER"})
      EXPECT_TRUE(c.header.count(key)) << path << " has no #" << key;
    // Channels 18 and 19 hold the sixth and seventh key of the first side, and 58 and 59 their
    // long notes. A chart with none of them counts as 5-key.
    const bool seven = c.channels.count(18) || c.channels.count(19) || c.channels.count(58) || c.channels.count(59);
    const bool second = std::any_of(c.channels.begin(), c.channels.end(),
                                    [](int ch) { return (ch >= 21 && ch <= 29) || (ch >= 61 && ch <= 69); });
    const std::string player = c.header.count("PLAYER") ? c.header.at("PLAYER") : "";
    fiveKey |= !seven && player == "1";
    sevenKey |= seven && player == "1";
    doublePlay |= second && player == "3";
    // Works both ways: second-side channels without player 3 fail, and so does player 3 without
    // such channels.
    EXPECT_EQ(second, player == "3") << path << ": second-side channels belong to double play";
    const bool longs = std::any_of(c.channels.begin(), c.channels.end(), IsLongChannel);
    if (c.header.count("LNTYPE")) {
      // Declaring a type is not enough; the chart must also have a line on a long-note channel.
      type1 |= c.header.at("LNTYPE") == "1" && longs;
      type2 |= c.header.at("LNTYPE") == "2" && longs;
    }
    endObject |= c.header.count("LNOBJ") > 0;
    tempo |= c.channels.count(3) > 0;
    extendedTempo |= c.channels.count(8) && !c.bpm.empty();
    stop |= c.channels.count(9) && !c.stop.empty();
    poor |= c.channels.count(6) > 0;
    layer |= c.channels.count(7) > 0;
    for (const auto &[id, file] : c.bmp) png |= Extension(file) == "png", bmp |= Extension(file) == "bmp";
    for (const auto &[id, file] : c.wav) ogg |= Extension(file) == "ogg";
    const std::string &title = c.header.count("TITLE") ? c.header.at("TITLE") : "";
    for (size_t i = 0; i + 1 < title.size(); i++) {
      const auto lead = static_cast<unsigned char>(title[i]), trail = static_cast<unsigned char>(title[i + 1]);
      // A two-byte character has a lead in 81-9F or E0-FC and a trail in 40-FC other than 7F. The
      // bytes 83 5C therefore count as one character, although 5C alone is a backslash.
      if (((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && trail >= 0x40 && trail <= 0xFC &&
          trail != 0x7F) {
        shiftJis = true;
        // Steps over the trail byte, which could otherwise be taken for the lead of the next pair.
        i++;
      } else if (lead >= 0x80) {
        break;  // not Shift-JIS after all
      }
    }
  }
  EXPECT_TRUE(fiveKey);
  EXPECT_TRUE(sevenKey);
  EXPECT_TRUE(doublePlay);
  EXPECT_TRUE(type1);
  EXPECT_TRUE(type2);
  EXPECT_TRUE(endObject);
  EXPECT_TRUE(tempo);
  EXPECT_TRUE(extendedTempo);
  EXPECT_TRUE(stop);
  EXPECT_TRUE(poor);
  EXPECT_TRUE(layer);
  EXPECT_TRUE(png);
  EXPECT_TRUE(bmp);
  EXPECT_TRUE(ogg);
  EXPECT_TRUE(shiftJis);
  int totals = 0;
  for (const auto &chart : LoadDemo().charts) totals += chart.second.header.count("TOTAL") > 0;
  EXPECT_GT(totals, 0) << "no chart sets #TOTAL";
}

TEST(DemoCharts, GeneratorIsDeterministic) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/kvo_demo_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out = tmpl;
  // The shell looks up oggenc when the command runs. The quotes around the lookup keep it one
  // argument, even when nothing is found, so the font path stays in its place.
  ASSERT_EQ(assets_test::Run("'" KVO_BINARY_DIR "/assets/generate/kvo_gen_demo' '" + out +
                             "' \"$(command -v oggenc)\" '" KVO_JAPANESE_FONT "'"),
            0);
  for (const auto &[path, c] : LoadDemo().charts) {
    // Cuts off the demo folder to leave song/file, the same layout the generator writes under its
    // output folder.
    const std::string rel = path.substr(kDemo.size());
    EXPECT_EQ(assets_test::ReadAll(path), assets_test::ReadAll(out + "/" + rel)) << rel;
    for (const auto &[id, file] : c.wav) {
      const std::string dir = rel.substr(0, rel.rfind('/') + 1);
      EXPECT_EQ(assets_test::ReadAll(kDemo + dir + file), assets_test::ReadAll(out + "/" + dir + file)) << file;
    }
  }
  // Still reached after mismatches, since EXPECT failures do not leave the test.
  assets_test::Run("rm -rf '" + out + "'");
}

}  // namespace

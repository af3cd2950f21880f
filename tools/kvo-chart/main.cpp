// kvo-chart: loads a chart as the game does and prints the result as one
// JSON object, for players who inspect charts and for tools that check the
// parser. The output is stable; --help documents it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_time.h"
#include "platform/random.h"
#include "platform/text_codec.h"
#include "settings/option_block.h"
#include "settings/settings.h"
#include "json_text.h"

namespace {

const char kHelp[] =
    "Usage: kvo-chart [options] CHART\n"
    "Loads CHART (.bms, .bme, .bml, .bmson) as the game does and prints it as one\n"
    "JSON object. Any other file is refused.\n"
    "\n"
    "Options:\n"
    "  --full           full load (default): lane arrangement and final sorting\n"
    "  --quick          quick load, as the song select does with previews off\n"
    "  --play-mode N    1 single (default), 2 couple, 3 double, 4 battle, 0 not chosen\n"
    "  --key-style N    0 five keys, 1 seven keys (default)\n"
    "  --note N         lane arrangement: 0 off (default), 1 mirror, 2 random,\n"
    "                   3 random per measure, 4 random per note\n"
    "  --dp-method N    single charts in double play: 0 divide (default), 1 copy,\n"
    "                   2 copy and mirror\n"
    "  --seed N         seed of the game's random generator (default 1): #RANDOM,\n"
    "                   lane arrangement, random speeds\n"
    "  --materials DIR  materials folder for \"<dir>name\" file names\n"
    "  --modifier N=V   set byte N of the play modifiers before loading (byte 0: 1\n"
    "                   includes the scratch in the arrangement; byte 3: 1 random\n"
    "                   speed per lane, 2 per note)\n"
    "  --time N         load N times and print only\n"
    "                   {\"loads\": N, \"meanMs\": ..., \"minMs\": ...}\n"
    "  --warnings       print only what the load noticed in the chart:\n"
    "                   {\"warnings\": [{\"id\": ..., \"line\": N, \"text\": ...}, ...]}\n"
    "                   in line order (line 0: the whole file). Ids: unknown-command,\n"
    "                   malformed-channel-line, id-out-of-range, defined-twice,\n"
    "                   if-without-random, unmatched-block, blocks-too-deep,\n"
    "                   not-text, tempo-ignored, stop-clamped,\n"
    "                   measure-length-clamped, too-many-warnings (the list stops\n"
    "                   there). Warnings never change how the chart plays.\n"
    "  --help           this text\n"
    "\n"
    "Output:\n"
    "  {\"header\": {folder, filePath, player, genre, title, artist, bpm, playLevel,\n"
    "              hasScore, rank, total, stageFile, sevenKey, pictureLayers,\n"
    "              midiFile, measureCount, lnType, twoSided, hasLongNotes,\n"
    "              scorePath, playCount, clearCount},\n"
    "   \"extra\": {backPicture, videoFile, lnEndObject},\n"
    "   \"wavFile\": {\"id\": \"file\", ...}, \"bmpFile\": {...}   defined names only,\n"
    "   \"bpmValue\": {\"id\": tempo, ...}   entries other than the default 130,\n"
    "   \"stopValue\": {\"id\": 192ths, ...}  entries other than 0,\n"
    "   \"scrollValue\", \"speedValue\": {\"id\": factor, ...}  defined entries,\n"
    "   \"measureStart\": [start of measure 0 .. end of the chart],\n"
    "   \"events\": [{position, value, hidden, kind, speed, judgement, isNote,\n"
    "               mine, measure, timeMs}, ...],\n"
    "   \"longNotes\": [{start, end, value, lane, speed, startMeasure, endMeasure,\n"
    "                  startMs, endMs}, ...],\n"
    "   \"notes1P\", \"notes2P\", \"longNotes1P\", \"longNotes2P\", \"lengthMs\",\n"
    "   \"playMode\": the play mode the lists are built for (3 when a single chart\n"
    "   was converted for double play)}\n"
    "  Ids are decimal numbers (a base-36 id \"1Z\" is 71). Texts are UTF-8: bytes\n"
    "  that are not valid UTF-8 are converted from CP932, else from EUC-KR.\n"
    "  Positions count 1024 units per 4/4 measure; measure 0 starts at 1024.\n"
    "  Event kinds: 0-15 lanes, 512 background sound, 513 tempo, 514 base picture,\n"
    "  515 upper picture, 516 miss picture, 517 MIDI start, 518 long-note start\n"
    "  placeholder, 519 extended tempo, 520 stop, 521 video start, 522 scroll\n"
    "  change, 523 speed change (value: the scrollValue or speedValue id).\n"
    "  mine: 1 for a landmine on lane `kind` (value: its damage, 1-1295).\n"
    "  timeMs, startMs, endMs: ideal time in milliseconds (three decimals) from\n"
    "  position 1024, exact over the tempo changes, measure lengths and stops (a\n"
    "  stop delays everything after its own pair), without the play loop's frame\n"
    "  steps; earlier positions are negative. endMs is the tail's own time.\n"
    "  bmson charts: a continued note (c true) has the value K + i, where K is\n"
    "  the number of key-sound ids (3844): soundSlices[i] = {slot, offsetMs}.\n"
    "Exit status: 0 loaded, 1 the chart could not be read (or is no chart kvo\n"
    "plays; standard error says why), 2 bad arguments.\n";

void Json(std::string &out, std::string_view bytes) {
  out += JsonString(DisplayUtf8(bytes));
}

template <size_t N>
void JsonText(std::string &out, const std::array<char, N> &field) {
  Json(out, std::string_view(field.data(), strnlen(field.data(), N)));
}

void Num(std::string &out, int64_t v) { out += std::to_string(v); }
void Num(std::string &out, float v) {
  if (!std::isfinite(v)) {
    out += "null";  // JSON has no infinities
    return;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  out += buf;
}
void Ms(std::string &out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  out += buf;
}

// Times from position 1024, as the chart's timeline gives them.
struct Timeline {
  ChartTimeline timeline;
  double origin;
  explicit Timeline(const Chart &c)
      : timeline(BuildChartTimeline(c)), origin(TimelineMs(timeline, int64_t{kFirstMeasureStart} * kSubTicks)) {}
  double At(int64_t place) const { return TimelineMs(timeline, place) - origin; }
};

std::string WarningsJson(const Chart &c) {
  std::string o = "{\"warnings\": [";
  for (size_t i = 0; i < c.warnings.size(); ++i) {
    const ChartWarning &w = c.warnings[i];
    o += i ? ",\n  {\"id\": " : "\n  {\"id\": ";
    Json(o, w.id);
    o += ", \"line\": ";
    Num(o, int64_t{w.line});
    o += ", \"text\": ";
    Json(o, w.text);
    o += '}';
  }
  o += c.warnings.empty() ? "]}\n" : "\n]}\n";
  return o;
}

std::string ChartJson(const Chart &c) {
  const SongHeader &h = c.header;
  std::string o;
  o.reserve(1 << 16);
  o += "{\"header\": {";
  auto key = [&](const char *k) {
    if (o.back() != '{') o += ", ";
    o += '"';
    o += k;
    o += "\": ";
  };
  key("folder"), JsonText(o, h.folder);
  key("filePath"), JsonText(o, h.filePath);
  key("player"), Num(o, int64_t{h.player});
  key("genre"), JsonText(o, h.genre);
  key("title"), JsonText(o, h.title);
  key("artist"), JsonText(o, h.artist);
  key("bpm"), Num(o, h.bpm);
  key("playLevel"), Num(o, int64_t{h.playLevel});
  key("hasScore"), Num(o, int64_t{h.hasScore});
  key("rank"), Num(o, int64_t{h.rank});
  key("total"), Num(o, int64_t{h.total});
  key("stageFile"), JsonText(o, h.stageFile);
  key("sevenKey"), Num(o, int64_t{h.sevenKey});
  key("pictureLayers"), Num(o, int64_t{h.pictureLayers});
  key("midiFile"), JsonText(o, h.midiFile);
  key("measureCount"), Num(o, int64_t{h.measureCount});
  key("lnType"), Num(o, int64_t{h.lnType});
  key("twoSided"), Num(o, int64_t{h.twoSided});
  key("hasLongNotes"), Num(o, int64_t{h.hasLongNotes});
  key("scorePath"), JsonText(o, h.scorePath);
  key("playCount"), Num(o, int64_t{h.playCount});
  key("clearCount"), Num(o, int64_t{h.clearCount});
  o += "}, \"extra\": {";
  key("backPicture"), JsonText(o, c.backPicture);
  key("videoFile"), JsonText(o, c.videoFile);
  key("lnEndObject"), Num(o, int64_t{c.lnEndObject});
  o += "}, \"wavFile\": {";
  for (int i = 0; i < kKeySoundIds; ++i)
    if (!c.wavFile[i].empty()) key(std::to_string(i).c_str()), Json(o, c.wavFile[i]);
  o += "}, \"bmpFile\": {";
  for (int i = 0; i < kPictureIds; ++i)
    if (!c.bmpFile[i].empty()) key(std::to_string(i).c_str()), Json(o, c.bmpFile[i]);
  o += "}, \"bpmValue\": {";
  for (int i = 0; i < kTempoIds; ++i)
    if (c.bpmValue[i] != 130.0f) key(std::to_string(i).c_str()), Num(o, c.bpmValue[i]);
  o += "}, \"stopValue\": {";
  for (int i = 0; i < kStopIds; ++i)
    if (c.stopValue[i] != 0) key(std::to_string(i).c_str()), Num(o, int64_t{c.stopValue[i]});
  for (const auto &[name, table] : {std::pair{"scrollValue", &c.scrollValue}, std::pair{"speedValue", &c.speedValue}}) {
    o += "}, \"";
    o += name;
    o += "\": {";
    for (int i = 0; i < kKeySoundIds; ++i)
      if (!std::isnan((*table)[i])) key(std::to_string(i).c_str()), Num(o, (*table)[i]);
  }
  o += "}, \"measureStart\": [";
  const int mc = std::clamp(h.measureCount, 0, kMeasureLimit);
  for (int i = 0; i <= mc; ++i) {
    if (i) o += ", ";
    Num(o, int64_t{c.measureStart[i]});
  }
  Timeline time(c);
  o += "], \"events\": [";
  for (size_t i = 0; i < c.events.size(); ++i) {
    const ChartEvent &e = c.events[i];
    o += i ? ", {" : "{";
    key("position"), Num(o, int64_t{e.position});
    key("value"), Num(o, int64_t{e.value});
    key("hidden"), Num(o, int64_t{e.hidden});
    key("kind"), Num(o, int64_t{e.kind});
    key("speed"), Num(o, e.speed);
    key("judgement"), Num(o, int64_t{e.judgement});
    key("isNote"), Num(o, int64_t{e.isNote});
    key("mine"), Num(o, int64_t{e.mine});
    key("measure"), Num(o, int64_t{e.measure});
    key("timeMs"), Ms(o, time.At(EventPlace(e)));
    o += '}';
  }
  o += "], \"longNotes\": [";
  for (size_t i = 0; i < c.longNotes.size(); ++i) {
    const LongNote &ln = c.longNotes[i];
    o += i ? ", {" : "{";
    key("start"), Num(o, int64_t{ln.start});
    key("end"), Num(o, int64_t{ln.end});
    key("value"), Num(o, int64_t{ln.value});
    key("lane"), Num(o, int64_t{ln.lane});
    key("speed"), Num(o, ln.speed);
    key("startMeasure"), Num(o, int64_t{ln.startMeasure});
    key("endMeasure"), Num(o, int64_t{ln.endMeasure});
    key("startMs"), Ms(o, time.At(LongNoteStartPlace(ln)));
    key("endMs"), Ms(o, time.At(LongNoteEndPlace(ln)));
    o += '}';
  }
  o += ']';
  if (!c.soundSlices.empty()) {
    o += ", \"soundSlices\": [";
    for (size_t i = 0; i < c.soundSlices.size(); ++i) {
      o += i ? ", {" : "{";
      key("slot"), Num(o, int64_t{c.soundSlices[i].slot});
      key("offsetMs"), Ms(o, c.soundSlices[i].offsetMs);
      o += '}';
    }
    o += ']';
  }
  key("notes1P"), Num(o, int64_t{c.notes1P});
  key("notes2P"), Num(o, int64_t{c.notes2P});
  key("longNotes1P"), Num(o, int64_t{c.longNotes1P});
  key("longNotes2P"), Num(o, int64_t{c.longNotes2P});
  key("lengthMs"), Num(o, int64_t{c.lengthMs});
  key("playMode"), Num(o, int64_t{c.playMode});
  o += "}\n";
  return o;
}

bool ParseNumber(const char *text, long &out) {
  char *end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char **argv) {
  bool full = true, warnings = false;
  long playMode = 1, keyStyle = 1, note = 0, dpMethod = 0, seed = 1, loads = 0;
  const char *path = nullptr;
  std::vector<std::pair<long, long>> modifiers;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto number = [&](long &out) {
      if (i + 1 >= argc || !ParseNumber(argv[i + 1], out)) {
        std::fprintf(stderr, "kvo-chart: %s needs a number\n", argv[i]);
        std::exit(2);
      }
      ++i;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--full") {
      full = true;
    } else if (a == "--warnings") {
      warnings = true;
    } else if (a == "--quick") {
      full = false;
    } else if (a == "--play-mode") {
      number(playMode);
    } else if (a == "--key-style") {
      number(keyStyle);
    } else if (a == "--note") {
      number(note);
    } else if (a == "--dp-method") {
      number(dpMethod);
    } else if (a == "--seed") {
      number(seed);
    } else if (a == "--time") {
      number(loads);
      if (loads < 1) loads = 1;
    } else if (a == "--materials") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kvo-chart: --materials needs a folder\n");
        return 2;
      }
      materialsFolder = argv[++i];
      if (!materialsFolder.empty() && materialsFolder.back() != '/') materialsFolder += '/';
    } else if (a == "--modifier") {
      std::string_view v = i + 1 < argc ? argv[i + 1] : "";
      size_t eq = v.find('=');
      long n = 0, value = 0;
      if (eq == std::string_view::npos || !ParseNumber(std::string(v.substr(0, eq)).c_str(), n) ||
          !ParseNumber(std::string(v.substr(eq + 1)).c_str(), value) || n < 0 || n >= 24) {
        std::fprintf(stderr, "kvo-chart: --modifier needs N=V with N from 0 to 23\n");
        return 2;
      }
      modifiers.push_back({n, value});
      ++i;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "kvo-chart: unknown option %s (see --help)\n", argv[i]);
      return 2;
    } else {
      path = argv[i];
    }
  }
  if (!path) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  // The chart options go through the option block and modifiers, as in the game.
  auto setUp = [&] {
    options = OptionBlock{};
    options.playMode = static_cast<int8_t>(playMode);
    options.keyStyle = static_cast<int8_t>(keyStyle);
    options.gameStyle = static_cast<int8_t>(keyStyle);
    options.note = static_cast<int8_t>(note);
    options.dpMethod = static_cast<int8_t>(dpMethod);
    playModifiers = PlayModifiers{};
    for (auto [n, v] : modifiers) playModifiers.bytes[static_cast<size_t>(n)] = static_cast<uint8_t>(v);
    SeedGameRandom(static_cast<uint32_t>(seed));
    return ChartOptionsOf(options, playModifiers, "");
  };
  if (!IsChartFileName(path)) {
    std::fprintf(stderr, "kvo-chart: %s is no chart kvo reads (.bms, .bme, .bml, .bmson)\n", path);
    return 1;
  }
  if (loads > 0) {
    double sum = 0, best = 1e300;
    for (long k = 0; k < loads; ++k) {
      const ChartOptions opts = setUp();
      auto t0 = std::chrono::steady_clock::now();
      std::string why;
      Chart *c = LoadChart(path, full, opts, GameChartRandom(), &why);
      auto t1 = std::chrono::steady_clock::now();
      if (!c) {
        std::fprintf(stderr, "kvo-chart: cannot read %s: %s\n", path, why.c_str());
        return 1;
      }
      FreeChart(c);
      double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
      sum += ms;
      best = std::min(best, ms);
    }
    std::printf("{\"loads\": %ld, \"meanMs\": %.4f, \"minMs\": %.4f}\n", loads, sum / loads, best);
    return 0;
  }
  const ChartOptions opts = setUp();
  std::string why;
  Chart *c = LoadChart(path, full, opts, GameChartRandom(), &why);
  if (!c) {
    std::fprintf(stderr, "kvo-chart: cannot read %s: %s\n", path, why.c_str());
    return 1;
  }
  std::string json = warnings ? WarningsJson(*c) : ChartJson(*c);
  std::fwrite(json.data(), 1, json.size(), stdout);
  FreeChart(c);
  return 0;
}

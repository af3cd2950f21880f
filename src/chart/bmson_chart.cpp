// A bmson document as kvo's chart model: the same tables, events and long
// notes a BMS chart gives, so the play, records, replays and courses treat
// both alike.
//
// Pulses become positions at 1024 units per 4/4 measure, rounded to the
// nearest unit; bar lines become measures when they fit kvo's 1000 measures,
// else the chart is cut into equal measures. Every note of a sound channel
// plays the channel's file: a note with `c` false from its start, a note with
// `c` true from where the sound has got to since the channel last started
// (a SoundSlice); the next note of the channel cuts it, as both share the
// channel's slot.
#include <algorithm>
#include <cmath>
#include <climits>
#include <map>

#include "chart/bmson.h"
#include "chart/bmson_read.h"
#include "chart/chart_text.h"

using namespace chart_text;

namespace {

// Lanes of one mode hint: lane[x] for x 1-16, -1 where the mode has none.
struct BmsonMode {
  const char *hint;
  int8_t player;     // 1 one side, 3 both sides
  uint8_t sevenKey;  // the mode has keys 6 and 7
  std::array<int8_t, 17> lane;
};

// x 1-7 are the keys and 8 the scratch of the first side, 9-15 and 16 those
// of the second; kvo's lanes are 1-5 and 6, 7 for the keys and 0 for the
// scratch, 8 higher on the second side.
constexpr BmsonMode kModes[] = {
    {"beat-7k", 1, 1, {-1, 1, 2, 3, 4, 5, 6, 7, 0, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"beat-5k", 1, 0, {-1, 1, 2, 3, 4, 5, -1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"beat-14k", 3, 1, {-1, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8}},
    {"beat-10k", 3, 0, {-1, 1, 2, 3, 4, 5, -1, -1, 0, 9, 10, 11, 12, 13, -1, -1, 8}},
};

const BmsonMode *ModeOf(const std::string &hint) {
  if (hint.empty()) return &kModes[0];
  for (const BmsonMode &m : kModes)
    if (hint == m.hint) return &m;
  return nullptr;
}

// The largest position a bmson event may take: kvo's 1000 measures at the
// longest measure length, with room for a long note's end marker.
constexpr int64_t kMaxMeasureUnits = int64_t{1} << 20;
constexpr int64_t kMaxBmsonPosition = kFirstMeasureStart + (kMeasureLimit - 1) * kMaxMeasureUnits;

void Warn(Chart &chart, const char *id, std::string text) {
  std::vector<ChartWarning> &w = chart.warnings;
  if (w.size() >= kMaxChartWarnings) return;
  if (w.size() + 1 == kMaxChartWarnings) {
    w.push_back({kWarningTooMany, 0, "more warnings follow; only the first ones are kept"});
    return;
  }
  w.push_back({id, 0, std::move(text)});
}

// Pulses to positions and to exact chart times.
struct Timing {
  double unitsPerPulse = 256.0 / 240.0;
  double resolution = 240;
  // Tempo spans: from pulse y on, msPerPulse; ms is the time at y without
  // the stops.
  struct Span {
    uint64_t y;
    double msPerPulse, ms;
  };
  std::vector<Span> spans;
  // Stops in pulse order with the total of stop time up to and including each.
  std::vector<std::pair<uint64_t, double>> stops;

  int64_t Position(uint64_t y) const {
    const double p = std::nearbyint(static_cast<double>(y) * unitsPerPulse);
    return p > static_cast<double>(kMaxBmsonPosition) ? kMaxBmsonPosition + 1
                                                      : kFirstMeasureStart + static_cast<int64_t>(p);
  }

  const Span &SpanAt(uint64_t y) const {
    auto it =
        std::upper_bound(spans.begin(), spans.end(), y, [](uint64_t v, const Span &s) { return v < s.y; });
    return it == spans.begin() ? spans.front() : *std::prev(it);
  }

  // Chart time of pulse y: a stop at y comes after what is at y.
  double Ms(uint64_t y) const {
    const Span &s = SpanAt(y);
    double t = s.ms + static_cast<double>(y - s.y) * s.msPerPulse;
    auto it =
        std::lower_bound(stops.begin(), stops.end(), y,
                         [](const std::pair<uint64_t, double> &st, uint64_t v) { return st.first < v; });
    if (it != stops.begin()) t += std::prev(it)->second;
    return t;
  }
};

float UsableOr130(double bpm) {
  const float f = static_cast<float>(bpm);
  return UsableTempo(f) ? f : 130.0f;
}

Timing MakeTiming(const Bmson &doc, Chart *chart) {
  Timing t;
  t.resolution = static_cast<double>(doc.info.resolution);
  t.unitsPerPulse = 256.0 / t.resolution;
  auto msPerPulse = [&](float bpm) { return 60000.0 / (static_cast<double>(bpm) * t.resolution); };
  t.spans.push_back({0, msPerPulse(UsableOr130(doc.info.initBpm)), 0.0});
  std::vector<BmsonTempo> tempos = doc.tempos;
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const BmsonTempo &a, const BmsonTempo &b) { return a.y < b.y; });
  for (const BmsonTempo &e : tempos) {
    if (!UsableTempo(static_cast<float>(e.bpm))) {
      if (chart)
        Warn(*chart, kWarningTempoIgnored,
             "the tempo " + std::to_string(e.bpm) + " at pulse " + std::to_string(e.y) +
                 " is no usable tempo; the tempo before it holds");
      continue;
    }
    const Timing::Span &last = t.spans.back();
    const double ms = last.ms + static_cast<double>(e.y - last.y) * last.msPerPulse;
    if (e.y == last.y)
      t.spans.back().msPerPulse = msPerPulse(static_cast<float>(e.bpm));
    else
      t.spans.push_back({e.y, msPerPulse(static_cast<float>(e.bpm)), ms});
  }
  std::vector<BmsonStop> stops = doc.stops;
  std::stable_sort(stops.begin(), stops.end(),
                   [](const BmsonStop &a, const BmsonStop &b) { return a.y < b.y; });
  double total = 0;
  for (const BmsonStop &s : stops) {
    if (s.duration == 0) continue;
    total += static_cast<double>(s.duration) * t.SpanAt(s.y).msPerPulse;
    t.stops.push_back({s.y, total});
  }
  return t;
}

// The measures: the bar lines when kvo can hold them, else equal measures.
// Fills measureStart and measureCount so that `last` lies inside.
void LayMeasures(const Bmson &doc, const Timing &t, int64_t last, Chart &chart) {
  std::vector<int64_t> starts{kFirstMeasureStart};
  std::vector<int64_t> lines;
  for (uint64_t y : doc.lines) lines.push_back(t.Position(y));
  std::sort(lines.begin(), lines.end());
  bool fits = true;
  for (int64_t p : lines) {
    if (p <= starts.back()) continue;  // the line at 0, or lines that round together
    if (p - starts.back() > kMaxMeasureUnits || starts.size() >= static_cast<size_t>(kMeasureLimit)) {
      fits = false;
      break;
    }
    starts.push_back(p);
  }
  // 4/4 measures after the last line, up to the last event.
  while (fits && starts.back() <= last) {
    if (starts.size() > static_cast<size_t>(kMeasureLimit)) {
      fits = false;
      break;
    }
    starts.push_back(starts.back() + 1024);
  }
  if (!fits) {
    if (!doc.lines.empty())
      Warn(chart, kWarningMeasureLengthClamped,
           "the bar lines do not fit kvo's 1000 measures; equal measures are used");
    const int64_t span = last - kFirstMeasureStart + 1;
    const int64_t perMeasure = (span + (kMeasureLimit - 1)) / (kMeasureLimit - 1);
    const int64_t length = std::clamp<int64_t>((perMeasure + 1023) / 1024 * 1024, 1024, kMaxMeasureUnits);
    starts.assign(1, kFirstMeasureStart);
    while (starts.back() <= last && starts.size() <= static_cast<size_t>(kMeasureLimit - 1))
      starts.push_back(starts.back() + length);
  }
  const int32_t count = static_cast<int32_t>(std::min<size_t>(starts.size() - 1, kMeasureLimit));
  chart.header.measureCount = count;
  for (int32_t i = 0; i <= kMeasureLimit; ++i)
    chart.measureStart[static_cast<size_t>(i)] =
        static_cast<int32_t>(starts[static_cast<size_t>(std::min(i, count))]);
}

int32_t MeasureOf(const Chart &chart, int64_t position) {
  const auto begin = chart.measureStart.begin();
  const auto end = begin + chart.header.measureCount + 1;
  const auto it = std::upper_bound(begin, end, position, [](int64_t p, int32_t s) { return p < s; });
  return std::clamp(static_cast<int32_t>(it - begin) - 1, 0, std::max(chart.header.measureCount - 1, 0));
}

// The judge rank kvo keeps (#RANK + 1) for a judge_rank in percent of the
// normal windows: 100 is normal, wider ones easy, narrower hard and very hard.
int8_t RankOf(double judgeRank) {
  if (judgeRank >= 112.5) return 4;
  if (judgeRank >= 87.5) return 3;
  if (judgeRank >= 62.5) return 2;
  return 1;
}

// The header fields the document itself gives.
void FillHeader(const Bmson &doc, const BmsonMode &mode, SongHeader &h, ChartExtra *extra) {
  const BmsonInfo &info = doc.info;
  std::string title = info.title;
  if (!info.subtitle.empty()) title += (title.empty() ? "" : " ") + info.subtitle;
  CopyText(h.title, title);
  CopyText(h.artist, info.artist);
  CopyText(h.genre, info.genre);
  h.bpm = UsableOr130(info.initBpm);
  h.playLevel = static_cast<int8_t>(std::clamp<int64_t>(info.level, -128, 127));
  h.rank = RankOf(info.judgeRank);
  h.total = 0;
  CopyText(h.stageFile, info.eyecatchImage);
  h.sevenKey = mode.sevenKey;
  h.player = mode.player;
  h.twoSided = mode.player > 1 ? 1 : 0;
  h.lnType = 0;
  h.hasLongNotes = 0;
  for (const BmsonChannel &c : doc.channels)
    for (const BmsonNote &n : c.notes)
      if (n.l > 0 && n.x > 0) h.hasLongNotes = 1;
  const bool layer = !doc.pictureEvents[kBmsonLayer].empty();
  const bool base = !doc.pictureEvents[kBmsonBase].empty() || !doc.pictureEvents[kBmsonPoor].empty();
  h.pictureLayers = layer ? 2 : base ? 1 : 0;
  if (extra) CopyText(extra->backPicture, info.backImage);
}

// The last position any event of the document reaches.
int64_t LastPosition(const Bmson &doc, const Timing &t) {
  uint64_t last = 0;
  for (const BmsonChannel &c : doc.channels)
    for (const BmsonNote &n : c.notes) last = std::max(last, n.y + (n.x > 0 ? n.l : 0));
  for (const BmsonTempo &e : doc.tempos) last = std::max(last, e.y);
  for (const BmsonStop &e : doc.stops) last = std::max(last, e.y);
  for (const auto &layer : doc.pictureEvents)
    for (const BmsonPictureEvent &e : layer) last = std::max(last, e.y);
  return std::min(t.Position(std::min(last, kMaxBmsonPulse)), kMaxBmsonPosition);
}

std::string NoLayout(const std::string &hint) {
  return "the mode \"" + hint.substr(0, 40) +
         "\" has no lane layout in kvo (it plays beat-5k, beat-7k, beat-10k and beat-14k)";
}

bool ReadDocument(std::string_view bytes, Bmson &doc, const BmsonMode *&mode, std::string &why) {
  if (!ReadBmson(bytes, doc, why)) return false;
  mode = ModeOf(doc.info.modeHint);
  if (!mode) {
    why = NoLayout(doc.info.modeHint);
    return false;
  }
  return true;
}

ChartEvent MakeEvent(int64_t position, int32_t value, int32_t kind, int32_t measure) {
  ChartEvent e{};
  e.position = static_cast<int32_t>(position);
  e.value = static_cast<int16_t>(value);
  e.kind = static_cast<int16_t>(kind);
  e.measure = static_cast<int16_t>(measure);
  return e;
}

// The default gauge total for a chart of n notes, as for BMS charts.
int32_t DefaultTotal(int32_t n) {
  if (n < 400) return 200 + n / 5;
  if (n < 650) return 280 + (n - 400) / 3;
  return 380 + (n - 650) / 5;
}

class Builder {
 public:
  Builder(const Bmson &doc, const BmsonMode &mode, Chart &chart) : doc_(doc), mode_(mode), chart_(chart) {}

  void Build() {
    timing_ = MakeTiming(doc_, &chart_);
    LayMeasures(doc_, timing_, LastPosition(doc_, timing_), chart_);
    end_ = chart_.measureStart[static_cast<size_t>(chart_.header.measureCount)];
    Tempos();
    Stops();
    Sounds();
    Pictures();
    if (dropped_ > 0)
      Warn(chart_, kWarningIdOutOfRange,
           std::to_string(dropped_) + " events lie past the longest chart kvo plays; not read");
  }

 private:
  const Bmson &doc_;
  const BmsonMode &mode_;
  Chart &chart_;
  Timing timing_;
  int64_t end_ = 0;
  size_t dropped_ = 0;

  // Where an event goes, or false (counted) when it lies past the chart.
  bool Place(uint64_t y, int64_t &position, int32_t &measure) {
    position = timing_.Position(y);
    if (position >= end_) {
      ++dropped_;
      return false;
    }
    measure = MeasureOf(chart_, position);
    return true;
  }

  void Tempos() {
    std::map<float, int32_t> slots;
    for (const BmsonTempo &e : doc_.tempos) {
      const float bpm = static_cast<float>(e.bpm);
      if (!UsableTempo(bpm)) continue;  // warned about with the timing
      int64_t position;
      int32_t measure;
      if (!Place(e.y, position, measure)) continue;
      auto it = slots.find(bpm);
      int32_t slot = 0;
      if (it != slots.end()) {
        slot = it->second;
      } else if (slots.size() + 1 < static_cast<size_t>(kTempoIds)) {
        slot = static_cast<int32_t>(slots.size()) + 1;
        slots[bpm] = slot;
        chart_.bpmValue[static_cast<size_t>(slot)] = bpm;
      } else {
        // Every slot is taken: the nearest tempo already held stands in.
        auto near = slots.lower_bound(bpm);
        if (near == slots.end() ||
            (near != slots.begin() && bpm - std::prev(near)->first < near->first - bpm))
          --near;
        slot = near->second;
        Warn(chart_, kWarningIdOutOfRange,
             "more than " + std::to_string(kTempoIds - 1) + " different tempos; " + std::to_string(bpm) +
                 " plays as " + std::to_string(near->first));
      }
      chart_.events.push_back(MakeEvent(position, slot, kKindExtendedTempo, measure));
    }
  }

  void Stops() {
    std::map<int32_t, int32_t> slots;
    for (const BmsonStop &e : doc_.stops) {
      // 192 parts of a 4/4 measure are 48 of a quarter note.
      const double exact = static_cast<double>(e.duration) * 48.0 / timing_.resolution;
      if (!(exact >= 0.5)) continue;
      // Its time is bounded where it plays (StopMs); the value only has to fit.
      constexpr int32_t kLongestValue = INT32_MAX;
      int32_t value = exact > kLongestValue ? kLongestValue : static_cast<int32_t>(std::lround(exact));
      if (exact > kLongestValue)
        Warn(chart_, kWarningStopClamped,
             "the stop at pulse " + std::to_string(e.y) + " is cut to " + std::to_string(kLongestValue) + " 192ths");
      int64_t position;
      int32_t measure;
      if (!Place(e.y, position, measure)) continue;
      auto it = slots.find(value);
      int32_t slot;
      if (it != slots.end()) {
        slot = it->second;
      } else if (slots.size() + 1 < static_cast<size_t>(kStopIds)) {
        slot = static_cast<int32_t>(slots.size()) + 1;
        slots[value] = slot;
        chart_.stopValue[static_cast<size_t>(slot)] = value;
      } else {
        Warn(chart_, kWarningIdOutOfRange,
             "more than " + std::to_string(kStopIds - 1) + " different stops; the rest are not read");
        continue;
      }
      // As for BMS charts, a stop comes after the notes at its position.
      chart_.events.push_back(MakeEvent(position + 1, slot, kKindStop, measure));
    }
  }

  // Each channel's slot, and for each note the value that plays its part of
  // the channel's file.
  void Sounds() {
    size_t slicesRefused = 0, lanesRefused = 0;
    const size_t channels = doc_.channels.size();
    if (channels + 1 > static_cast<size_t>(kKeySoundIds))
      Warn(chart_, kWarningIdOutOfRange,
           std::to_string(channels) + " sound channels; kvo keeps " + std::to_string(kKeySoundIds - 1) +
               " and the notes of the others are not read");
    std::vector<uint32_t> order;
    for (size_t ci = 0; ci < channels && ci + 1 < static_cast<size_t>(kKeySoundIds); ++ci) {
      const BmsonChannel &ch = doc_.channels[ci];
      const int32_t slot = static_cast<int32_t>(ci) + 1;
      chart_.wavFile[static_cast<size_t>(slot)] = ch.name;
      order.resize(ch.notes.size());
      for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
      std::stable_sort(order.begin(), order.end(),
                       [&](uint32_t a, uint32_t b) { return ch.notes[a].y < ch.notes[b].y; });
      double restartMs = 0;  // where the channel's time line began
      for (uint32_t k : order) {
        const BmsonNote &n = ch.notes[k];
        const double ms = timing_.Ms(n.y);
        int32_t value = slot;
        if (!n.c) {
          restartMs = ms;
        } else if (ms - restartMs > 1e-6) {
          if (chart_.soundSlices.size() < static_cast<size_t>(kMaxSoundSlices)) {
            value = kSliceValueBase + static_cast<int32_t>(chart_.soundSlices.size());
            chart_.soundSlices.push_back({static_cast<int16_t>(slot), ms - restartMs});
          } else {
            ++slicesRefused;  // plays its file from the start
          }
        }
        int64_t position;
        int32_t measure;
        if (!Place(n.y, position, measure)) continue;
        int32_t lane = -1;
        if (n.x > 0) {
          lane = n.x < static_cast<int64_t>(mode_.lane.size()) ? mode_.lane[static_cast<size_t>(n.x)] : -1;
          if (lane < 0) ++lanesRefused;
        }
        if (lane < 0) {
          chart_.events.push_back(MakeEvent(position, value, kKindBackgroundSound, measure));
          continue;
        }
        if (n.l > 0) {
          int64_t endPosition;
          int32_t endMeasure;
          if (!Place(n.y + std::min(n.l, kMaxBmsonPulse - n.y), endPosition, endMeasure)) continue;
          LongNote ln{};
          ln.start = static_cast<int32_t>(position);
          ln.end = static_cast<int32_t>(std::max(endPosition, position + 1) + 1);
          ln.value = static_cast<int16_t>(value);
          ln.lane = static_cast<int16_t>(lane);
          ln.startMeasure = static_cast<int16_t>(measure);
          ln.endMeasure = static_cast<int16_t>(endMeasure);
          chart_.longNotes.push_back(ln);
          continue;
        }
        ChartEvent e = MakeEvent(position, value, lane, measure);
        e.isNote = 1;
        chart_.events.push_back(e);
      }
    }
    if (slicesRefused > 0)
      Warn(chart_, kWarningIdOutOfRange,
           std::to_string(slicesRefused) + " continued notes beyond the " + std::to_string(kMaxSoundSlices) +
               " kvo keeps play their sound from its start");
    if (lanesRefused > 0)
      Warn(chart_, kWarningIdOutOfRange,
           std::to_string(lanesRefused) + " notes in lanes the mode " + std::string(mode_.hint) +
               " does not have play as background sounds");
  }

  void Pictures() {
    std::map<uint64_t, int32_t> slots;
    for (const BmsonPicture &p : doc_.pictures) {
      auto it = slots.find(p.id);
      int32_t slot;
      if (it != slots.end()) {
        slot = it->second;
      } else if (slots.size() + 1 < static_cast<size_t>(kPictureIds)) {
        slot = static_cast<int32_t>(slots.size()) + 1;
        slots[p.id] = slot;
      } else {
        Warn(chart_, kWarningIdOutOfRange,
             "more than " + std::to_string(kPictureIds - 1) + " pictures; the rest are not read");
        break;
      }
      chart_.bmpFile[static_cast<size_t>(slot)] = p.name;
    }
    constexpr int32_t kinds[] = {kKindBgaBase, kKindBgaLayer, kKindBgaPoor};
    size_t unknown = 0;
    for (int layer = 0; layer < 3; ++layer) {
      for (const BmsonPictureEvent &e : doc_.pictureEvents[static_cast<size_t>(layer)]) {
        auto it = slots.find(e.id);
        if (it == slots.end()) {
          ++unknown;
          continue;
        }
        int64_t position;
        int32_t measure;
        if (!Place(e.y, position, measure)) continue;
        chart_.events.push_back(MakeEvent(position, it->second, kinds[layer], measure));
      }
    }
    if (unknown > 0)
      Warn(chart_, kWarningIdOutOfRange,
           std::to_string(unknown) + " picture events name no picture of bga_header");
  }
};

}  // namespace

void ScanBmsonHeader(std::string_view bytes, SongHeader &h, ChartExtra *extra) {
  Bmson doc;
  std::string why;
  if (!ReadBmson(bytes, doc, why)) {
    CopyText(h.title, "LOAD FAIL:" + why);  // listed, as an unreadable BMS chart is
    return;
  }
  const BmsonMode *mode = ModeOf(doc.info.modeHint);
  if (!mode) {
    if (extra) extra->refused = NoLayout(doc.info.modeHint);
    mode = &kModes[0];
  }
  FillHeader(doc, *mode, h, extra);
  Chart scratch;  // only the measures are laid out
  const Timing t = MakeTiming(doc, nullptr);
  LayMeasures(doc, t, LastPosition(doc, t), scratch);
  h.measureCount = scratch.header.measureCount;
}

std::unique_ptr<Chart> LoadBmsonChart(std::string_view path, std::string_view bytes, bool full,
                                      const ChartOptions &opts, ChartRandom random, std::string &why) {
  Bmson doc;
  const BmsonMode *mode = nullptr;
  if (!ReadDocument(bytes, doc, mode, why)) return nullptr;
  auto chart = std::make_unique<Chart>();
  chart->bga.fill(BgaDefinition{});
  chart->stopValue.fill(0);
  chart->bpmValue.fill(130.0f);
  chart->lnEndObject = kNoLnEndObject;
  chart->backPicture[0] = chart->videoFile[0] = '\0';
  ChartExtra extra;
  HeaderDefaults(chart->header, &extra);
  FillHeader(doc, *mode, chart->header, &extra);
  FinishHeaderFields(path, chart->header, opts.scoreFolder, nullptr);
  chart->backPicture = extra.backPicture;
  const ListPlan plan = PlanLists(*chart, opts, random);
  Builder(doc, *mode, *chart).Build();
  FinishLists(*chart, full, opts, random, plan);
  const int32_t normal = DefaultTotal(chart->notes1P);
  double total = doc.info.total;
  if (!(total > 0)) {
    Warn(*chart, kWarningTempoIgnored, "info.total must be above 0; the normal total is used");
    total = 100;
  }
  chart->header.total = static_cast<int32_t>(std::clamp(std::lround(normal * total / 100.0), 1L, 1000000L));
  chart->total = chart->header.total;  // what the gauge reads
  return chart;
}

// From measure text to the event and long-note lists: channel decoding, the
// two long-note rules and #LNOBJ, start placeholders, second-side copies,
// speeds, counts, sorting and the play length.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chart/chart.h"
#include "chart/chart_text.h"
#include "chart/chart_time.h"
#include "chart/event_order.h"
#include "chart/pair_scan.h"

using namespace chart_text;

namespace {

enum class ChannelRole { Ignored, Event, Note, Invisible, LongNote, Mine };
// Object ids in the chart's base; channel 03's tempos in hexadecimal.
enum class IdDecoding { Object, Hex };

struct ChannelInfo {
  ChannelRole role = ChannelRole::Ignored;
  int32_t kind = 0;  // event kind or lane
  IdDecoding decoding = IdDecoding::Object;
};

ChannelInfo Channel(int32_t ch) {
  auto lane = [](int32_t c) -> int32_t {  // units digit of a lane channel
    if (c >= 1 && c <= 5) return c;
    if (c == 6) return 0;
    if (c == 8) return 6;
    if (c == 9) return 7;
    return -1;
  };
  switch (ch) {
    case 1:
      return {ChannelRole::Event, kKindBackgroundSound, IdDecoding::Object};
    case 3:
      return {ChannelRole::Event, kKindTempo, IdDecoding::Hex};
    case 4:
      return {ChannelRole::Event, kKindBgaBase, IdDecoding::Object};
    case 6:
      return {ChannelRole::Event, kKindBgaPoor, IdDecoding::Object};
    case 7:
      return {ChannelRole::Event, kKindBgaLayer, IdDecoding::Object};
    case 8:
      return {ChannelRole::Event, kKindExtendedTempo, IdDecoding::Object};
    case 9:
      return {ChannelRole::Event, kKindStop, IdDecoding::Object};
    case kChannelScroll:
      return {ChannelRole::Event, kKindScroll, IdDecoding::Object};
    case kChannelSpeed:
      return {ChannelRole::Event, kKindSpeed, IdDecoding::Object};
    default:
      break;
  }
  if (ch > kChannelMine1P && ch <= kChannelMine2P + 9) {
    const int32_t l = lane(ch % 16);
    if (ch % 16 > 9 || l < 0) return {};
    return {ChannelRole::Mine, ch < kChannelMine2P ? l : l + 8, IdDecoding::Object};
  }
  int32_t tens = ch / 10, l = lane(ch % 10);
  if (ch < 11 || ch > 69 || l < 0) return {};
  switch (tens) {
    case 1:
      return {ChannelRole::Note, l, IdDecoding::Object};
    case 2:
      return {ChannelRole::Note, l + 8, IdDecoding::Object};
    case 3:
      return {ChannelRole::Invisible, l, IdDecoding::Object};
    case 4:
      return {ChannelRole::Invisible, l + 8, IdDecoding::Object};
    case 5:
      return {ChannelRole::LongNote, l, IdDecoding::Object};
    case 6:
      return {ChannelRole::LongNote, l + 8, IdDecoding::Object};
    default:
      return {};
  }
}

struct MeasureLine {
  ChannelInfo info;
  std::string_view pairs;
};

// Id of pair i, 0 for an empty pair or one that decodes to no id.
int32_t PairId(std::string_view pairs, size_t i, IdDecoding decoding, int base) {
  char a = pairs[2 * i], b = pairs[2 * i + 1];
  if (decoding == IdDecoding::Hex) {
    int id = IdHex(a, b);
    return id < 0 ? 0 : id;
  }
  return ObjectId(a, b, base);
}

// Where pair i of n in measure m lies: the tick (`position`) and 256ths of
// a tick past it, from the measure's exact start and length.
struct Place {
  int32_t position;
  uint8_t subTick;
};
// std::llround without the library call, for the load's hottest loop: half
// away from zero, exactly (x - trunc(x) is exact for x >= 0).
inline int64_t RoundPlace(double x) {
  if (!(x >= 0.0 && x < 9.0e15)) return std::llround(x);
  int64_t r = static_cast<int64_t>(x);
  if (x - static_cast<double>(r) >= 0.5) ++r;
  return r;
}
// The places of one line's n pairs, its measure's start and length read once.
struct LineGrid {
  double s0, len, n;
  Place At(size_t i) const {
    const double exact = s0 + len * static_cast<double>(i) / n;
    const int64_t place = RoundPlace(exact * kSubTicks);
    return {static_cast<int32_t>(place / kSubTicks), static_cast<uint8_t>(place % kSubTicks)};
  }
};
struct Grid {
  const Chart &chart;
  LineGrid Line(int32_t m, size_t n) const {
    const double s0 = chart.measureStartExact[m];
    return {s0, chart.measureStartExact[m + 1] - s0, static_cast<double>(n)};
  }
  Place At(int32_t m, size_t i, size_t n) const { return Line(m, n).At(i); }
};

float RandomSpeed(ChartRandom random) { return static_cast<float>(random.Next() % 4 + 1) * 0.5f; }

// A plain event: shown, not judged yet, not a note, speed 0.
ChartEvent MakeEvent(int32_t position, int32_t value, int32_t kind, int32_t measure) {
  ChartEvent e{};
  e.position = position;
  e.value = static_cast<int16_t>(value);
  e.kind = static_cast<int16_t>(kind);
  e.measure = static_cast<int16_t>(measure);
  return e;
}

void MakePlaceholder(ChartEvent &e) {
  e.kind = kKindLongNoteStart;
  e.hidden = 1;
  e.judgement = kJudgementNever;
  e.isNote = 0;
}

// The first index of sorted `v` whose value is not below `x`, searched
// outwards from index `from` in growing steps: a few looks when the answer
// is near.
size_t LowerBoundFrom(const std::vector<int32_t> &v, size_t from, int32_t x) {
  const size_t n = v.size();
  if (from > n) from = n;
  if (from < n && v[from] < x) {
    size_t lo = from + 1, hi = lo, step = 1;  // the answer is above `from`
    while (hi < n && v[hi] < x) {
      lo = hi + 1;
      hi = lo + step;
      step *= 2;
    }
    hi = std::min(hi, n);
    return static_cast<size_t>(std::lower_bound(v.begin() + static_cast<ptrdiff_t>(lo), v.begin() + static_cast<ptrdiff_t>(hi), x) - v.begin());
  }
  size_t hi = from, step = 1;  // the answer is at most `hi`
  while (hi > 0) {
    const size_t lo = hi > step ? hi - step : 0;
    if (v[lo] < x)
      return static_cast<size_t>(std::lower_bound(v.begin() + static_cast<ptrdiff_t>(lo) + 1, v.begin() + static_cast<ptrdiff_t>(hi), x) - v.begin());
    hi = lo;
    step *= 2;
  }
  return 0;
}

int32_t MirrorSecondSide(int32_t lane, bool sevenKeys) {
  if (sevenKeys) {
    if (lane >= 9 && lane <= 15) return 24 - lane;
  } else if (lane >= 9 && lane <= 13) {
    return 22 - lane;
  }
  return lane;
}

// Above this many long notes the exchange pass (quadratic) is skipped; real
// charts hold a few thousand at most.
constexpr size_t kLongNoteExchangeLimit = 8192;

// The first index k in [from, n) with start[k] >= s and end[k] <= e (the
// note (s, e) contains it); n when there is none. Four at a time where the
// processor has SSE2: the trade pass below spends its time here (untraced
// for the fuzzer, as the pass is).
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
size_t NextContained(const int32_t *start, const int32_t *end, size_t from, size_t n, int32_t s, int32_t e) {
  size_t k = from;
#if defined(__SSE2__)
  const __m128i vs = _mm_set1_epi32(s), ve = _mm_set1_epi32(e);
  for (; k + 4 <= n; k += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(start + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end + k));
    // Outside: starts before s or ends after e.
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(vs, a), _mm_cmpgt_epi32(b, ve));
    const int inside = ~_mm_movemask_ps(_mm_castsi128_ps(outside)) & 0xF;
    if (inside) return k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(inside)));
  }
#endif
  for (; k < n; ++k)
    if (start[k] >= s && end[k] <= e) return k;
  return n;
}

// Long notes a and b trade places when a contains b, for every index a in
// order and inside it every b in order. A trade only ever moves notes that
// are linked through containment, so the pass runs on each such group's own
// places alone; sorted by start (ends descending), a group is a run that no
// later note's end reaches below. The result is that of the full pass.
// The trades' comparisons tell a fuzzer nothing it can use and, traced, take
// most of a fuzz run on inputs of many long notes: they are built untraced.
#if defined(__clang__)
__attribute__((no_sanitize("coverage"), noinline))
#endif
void ExchangeContained(std::vector<LongNote> &lns) {
  const size_t n = lns.size();
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    if (lns[x].start != lns[y].start) return lns[x].start < lns[y].start;
    if (lns[x].end != lns[y].end) return lns[x].end > lns[y].end;
    return x < y;
  });
  std::vector<int32_t> laterMinEnd(n + 1, INT32_MAX);
  for (size_t k = n; k-- > 0;) laterMinEnd[k] = std::min(laterMinEnd[k + 1], lns[order[k]].end);
  // One group's (start, end, note) in place order, kept as three arrays so
  // the search for the next contained note reads starts and ends alone.
  std::vector<int32_t> starts, ends;
  std::vector<uint32_t> notes;
  std::vector<LongNote> moved;
  std::vector<uint32_t> places;
  int32_t maxEnd = INT32_MIN;
  for (size_t k = 0; k < n; ++k) {
    places.push_back(order[k]);
    maxEnd = std::max(maxEnd, lns[order[k]].end);
    if (maxEnd >= laterMinEnd[k + 1]) continue;
    if (places.size() > 1) {
      std::sort(places.begin(), places.end());
      const size_t m = places.size();
      starts.resize(m);
      ends.resize(m);
      notes.resize(m);
      for (size_t i = 0; i < m; ++i) {
        starts[i] = lns[places[i]].start;
        ends[i] = lns[places[i]].end;
        notes[i] = places[i];
      }
      for (size_t a = 0; a < m; ++a) {
        int32_t s = starts[a], e = ends[a];
        uint32_t note = notes[a];
        // Every b in order that the note in hand contains trades with it
        // (a with itself trades nothing).
        for (size_t b = NextContained(starts.data(), ends.data(), 0, m, s, e); b < m;
             b = NextContained(starts.data(), ends.data(), b + 1, m, s, e)) {
          if (b == a) continue;
          std::swap(s, starts[b]);
          std::swap(e, ends[b]);
          std::swap(note, notes[b]);
        }
        starts[a] = s;
        ends[a] = e;
        notes[a] = note;
      }
      moved.clear();
      for (size_t i = 0; i < m; ++i) moved.push_back(lns[notes[i]]);
      for (size_t i = 0; i < m; ++i) lns[places[i]] = moved[i];
    }
    places.clear();
    maxEnd = INT32_MIN;
  }
}

// A play ends kMaxPlayMs into the chart at the latest (chart.h): what lies
// beyond could never be played and is dropped, with a warning; a long note
// reaching past it ends there. Also cuts over-long stops, with theirs.
// True when the chart surely plays within kMaxPlayMs with no stop to cut:
// its whole length and every stop taken at its slowest tempo. Saves the
// timeline on nearly every load.
bool SurelyWithinPlayLength(const Chart &chart, int32_t measureCount) {
  float slowest = UsableTempo(chart.header.bpm) ? chart.header.bpm : 130.0f;
  int64_t stopUnits = 0, longestStop = 0;
  for (const ChartEvent &e : chart.events) {
    if (e.kind == kKindTempo) {
      const float bpm = static_cast<float>(e.value);
      if (UsableTempo(bpm)) slowest = std::min(slowest, bpm);
    } else if (e.kind == kKindExtendedTempo) {
      if (e.value >= 0 && e.value < kTempoIds && UsableTempo(chart.bpmValue[e.value]))
        slowest = std::min(slowest, chart.bpmValue[e.value]);
    } else if (e.kind == kKindStop && e.value >= 0 && e.value < kStopIds && chart.stopValue[e.value] > 0) {
      stopUnits += chart.stopValue[e.value];
      longestStop = std::max<int64_t>(longestStop, chart.stopValue[e.value]);
    }
  }
  const double bpm = static_cast<double>(slowest);
  if (1250.0 * static_cast<double>(longestStop) / bpm > kMaxStopMs) return false;
  const double units = static_cast<double>(chart.measureStart[measureCount]);
  const double ms = units * 240000.0 / (bpm * 1024.0) + 1250.0 * static_cast<double>(stopUnits) / bpm;
  // A margin far above the rounding of either sum.
  return ms < kMaxPlayMs - 1000.0;
}

void BoundPlayLength(Chart &chart) {
  const int32_t mc = std::clamp(chart.header.measureCount, 0, kMeasureLimit);
  if (SurelyWithinPlayLength(chart, mc)) return;
  const ChartTimeline timeline = BuildChartTimeline(chart, &chart.warnings);
  const int64_t endPlace = int64_t{chart.measureStart[mc]} * kSubTicks;
  // Counted from position 0, as the play's clock counts.
  if (TimelineMs(timeline, endPlace) <= kMaxPlayMs) return;
  const int64_t limit = TimelinePlaceAfter(timeline, kMaxPlayMs);  // the first place past it
  auto past = [&](int64_t place) { return place >= limit; };
  const size_t events = chart.events.size(), longNotes = chart.longNotes.size();
  std::erase_if(chart.events, [&](const ChartEvent &e) { return past(EventPlace(e)); });
  std::erase_if(chart.longNotes, [&](const LongNote &ln) { return past(LongNoteStartPlace(ln)); });
  for (LongNote &ln : chart.longNotes) {
    if (!past(LongNoteEndPlace(ln))) continue;
    ln.end = static_cast<int32_t>((limit - 1) / kSubTicks) + 1;
    ln.endSubTick = static_cast<uint8_t>((limit - 1) % kSubTicks);
  }
  // The counts follow what is left.
  chart.notes1P = chart.notes2P = chart.longNotes1P = chart.longNotes2P = 0;
  const bool oneSide = chart.playMode == 3;
  for (const ChartEvent &e : chart.events)
    if (e.isNote) ++(e.kind >= 8 && !oneSide ? chart.notes2P : chart.notes1P);
  for (const LongNote &ln : chart.longNotes) {
    const bool second = ln.lane >= 8 && !oneSide;
    ++(second ? chart.notes2P : chart.notes1P);
    ++(second ? chart.longNotes2P : chart.longNotes1P);
  }
  if (chart.warnings.size() < kMaxChartWarnings)
    chart.warnings.push_back({kWarningChartTooLong, 0,
                              "the chart plays longer than an hour; " +
                                  std::to_string(events - chart.events.size() + longNotes - chart.longNotes.size()) +
                                  " objects after the first hour are dropped and the play ends there"});
}

}  // namespace

ListPlan PlanLists(const Chart &chart, const ChartOptions &opts, ChartRandom random) {
  ListPlan plan;
  plan.playMode = opts.playMode;
  if (plan.playMode == 3 && chart.header.player == 1 && opts.dpMethod != 0) {
    plan.playMode = 4;
    plan.conversion = true;
  }
  for (float &s : plan.laneSpeed) s = RandomSpeed(random);
  return plan;
}

void BuildEvents(Chart &chart, bool full, const ChartOptions &opts, ChartRandom random) {
  SongHeader &h = chart.header;
  const int32_t measureCount = std::clamp(h.measureCount, 0, kMeasureLimit);
  const ListPlan plan = PlanLists(chart, opts, random);

  // Every measure's lines, split once.
  std::vector<MeasureLine> lines;
  std::vector<uint32_t> firstLine(static_cast<size_t>(measureCount) + 1, 0);
  for (int32_t m = 0; m < measureCount; ++m) {
    firstLine[m] = static_cast<uint32_t>(lines.size());
    std::string_view text = chart.measureText[m];
    while (!text.empty()) {
      size_t nl = text.find('\n');
      std::string_view line = text.substr(0, nl);
      text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
      size_t sep = line.find(':');
      if (sep == std::string_view::npos) sep = line.find(' ');
      if (sep == std::string_view::npos) continue;
      ChannelInfo info = Channel(ChannelNumber(line.substr(0, sep)));
      if (info.role == ChannelRole::Ignored) continue;
      lines.push_back({info, line.substr(sep + 1)});
    }
  }
  firstLine[measureCount] = static_cast<uint32_t>(lines.size());
  Grid grid{chart};
  std::vector<ChartEvent> &events = chart.events;
  std::vector<LongNote> &longNotes = chart.longNotes;
  events.clear();
  longNotes.clear();
  // Room for every event the lines can make, taken once: growing the list
  // would hold two copies of it for a moment.
  size_t eventRoom = 2;  // the MIDI and video starts
  for (const MeasureLine &ml : lines)
    if (ml.info.role != ChannelRole::LongNote) eventRoom += pair_scan::FilledPairs(ml.pairs);
  events.reserve(eventRoom);

  // Long-note channels, lane by lane: each lane's lines in measure order.
  // A chart's #LNTYPE chooses the rule (1 pairs, any other number runs);
  // without one the player's default does.
  const bool pairsRule = (h.lnType != 0 ? h.lnType : opts.lnTypeDefault) == kLnTypePairs;
  if (h.hasLongNotes) {
    std::array<std::vector<uint32_t>, kLanes> laneLines;
    for (uint32_t k = 0; k < lines.size(); ++k)
      if (lines[k].info.role == ChannelRole::LongNote) laneLines[lines[k].info.kind].push_back(k);
    std::vector<int32_t> measureOf(lines.size());
    for (int32_t m = 0; m < measureCount; ++m)
      for (uint32_t k = firstLine[m]; k < firstLine[m + 1]; ++k) measureOf[k] = m;
    // Room for as many long notes as the lines can make: a head and a tail
    // per note under the first rule, a run of filled pairs under the other.
    size_t longRoom = 0;
    for (const std::vector<uint32_t> &mine : laneLines) {
      size_t filled = 0;
      for (uint32_t k : mine)
        filled += pairsRule ? pair_scan::FilledPairs(lines[k].pairs) : pair_scan::FilledRuns(lines[k].pairs);
      longRoom += pairsRule ? filled / 2 : filled;
    }
    longNotes.reserve(longRoom);
    for (int32_t lane = 0; lane < kLanes; ++lane) {
      bool open = false;
      LongNote ln{};
      auto close = [&] {
        longNotes.push_back(ln);
        open = false;
      };
      const std::vector<uint32_t> &mine = laneLines[lane];
      for (size_t at = 0; at < mine.size(); ++at) {
        const MeasureLine &ml = lines[mine[at]];
        const int32_t m = measureOf[mine[at]];
        const size_t n = ml.pairs.size() / 2;
        if (pairsRule) {
          // Only filled pairs count: each head opens, the next pair closes.
          pair_scan::ForEachFilledPair(ml.pairs, [&](size_t i) {
            const int32_t id = PairId(ml.pairs, i, IdDecoding::Object, chart.idBase);
            if (id == 0) return;
            const Place at = grid.At(m, i, n);
            const int32_t pos = at.position;
            if (!open) {
              ln = LongNote{};
              ln.start = pos;
              ln.startSubTick = at.subTick;
              ln.end = chart.measureStart[measureCount] + 1;
              ln.value = id;
              ln.lane = lane;
              ln.startMeasure = m;
              ln.endMeasure = m;
              open = true;
            } else {
              ln.end = pos + 1;
              ln.endSubTick = at.subTick;
              ln.endMeasure = m;
              close();
            }
          });
        } else {
          // A run of filled pairs is one long note; an empty pair or a pair
          // that is no id ends it where its last pair is, and a measure
          // without a line of the lane ends it in that measure.
          size_t next = 0;  // the pair after the last one looked at
          pair_scan::ForEachFilledPair(ml.pairs, [&](size_t i) {
            if (open && i > next) close();
            next = i + 1;
            const int32_t id = PairId(ml.pairs, i, IdDecoding::Object, chart.idBase);
            if (id == 0) {
              if (open) close();
              return;
            }
            if (!open) {
              ln = LongNote{};
              const Place head = grid.At(m, i, n);
              ln.start = head.position;
              ln.startSubTick = head.subTick;
              ln.value = id;
              ln.lane = lane;
              ln.startMeasure = m;
              open = true;
            }
            const Place tail = grid.At(m, i + 1, n);
            ln.end = tail.position + 1;
            ln.endSubTick = tail.subTick;
            ln.endMeasure = m;
          });
          if (open && next < n) close();
          const bool lastOfMeasure = at + 1 == mine.size() || measureOf[mine[at + 1]] != m;
          const bool nextMeasureHasLine = at + 1 < mine.size() && measureOf[mine[at + 1]] == m + 1;
          if (lastOfMeasure && open && !nextMeasureHasLine && m + 1 < measureCount) {
            ln.endMeasure = m + 1;
            close();
          }
        }
      }
      // A long note still open at the end is dropped.
    }
  }

  if (h.midiFile[0] != '\0') events.push_back(MakeEvent(kFirstMeasureStart, 0, kKindMidiStart, 0));

  const bool hasVideo = chart.videoFile[0] != '\0';
  bool sawBase = false;
  for (int32_t m = 0; m < measureCount; ++m) {
    for (uint32_t k = firstLine[m]; k < firstLine[m + 1]; ++k) {
      const MeasureLine &ml = lines[k];
      if (ml.info.role == ChannelRole::LongNote) continue;
      const LineGrid places = grid.Line(m, ml.pairs.size() / 2);
      pair_scan::ForEachFilledPair(ml.pairs, [&](size_t i) {
        // A mine's damage is base 36 whatever the chart's base: ZZ (1295) is
        // the most there is.
        const int32_t id = ml.info.role == ChannelRole::Mine
                               ? Id36(ml.pairs[2 * i], ml.pairs[2 * i + 1])
                               : PairId(ml.pairs, i, ml.info.decoding, chart.idBase);
        if (id == 0) return;
        // A change to a tempo the clock cannot take is no change.
        if (ml.info.kind == kKindExtendedTempo && !UsableTempo(chart.bpmValue[id])) return;
        // So is a scroll or speed change to a factor never defined.
        if (ml.info.kind == kKindScroll && (id >= kKeySoundIds || std::isnan(chart.scrollValue[id]))) return;
        if (ml.info.kind == kKindSpeed && (id >= kKeySoundIds || std::isnan(chart.speedValue[id]))) return;
        const Place at = places.At(i);
        ChartEvent e = MakeEvent(at.position, id, ml.info.kind, m);
        e.subTick = at.subTick;
        if (ml.info.role == ChannelRole::Note) {
          e.isNote = 1;
        } else if (ml.info.role == ChannelRole::Mine) {
          e.mine = 1;
          e.judgement = kJudgementNever;
        } else if (ml.info.role == ChannelRole::Invisible) {
          e.position -= 1;
          e.hidden = 1;
          e.judgement = kJudgementNever;
        } else if (e.kind == kKindStop) {
          e.position += 1;
        } else if (e.kind == kKindBgaBase && !sawBase) {
          sawBase = true;
          if (hasVideo) {
            e.kind = kKindVideoStart;
            e.value = 0;
          }
        }
        events.push_back(e);
      });
    }
    // Nothing reads this measure's text again: its memory goes as the
    // events it made arrive.
    std::string().swap(chart.measureText[m]);
  }
  if (hasVideo && !sawBase) events.push_back(MakeEvent(kFirstMeasureStart, 0, kKindVideoStart, 0));

  // #LNOBJ: an end object closes a long note from the nearest earlier event
  // of its lane. One stack per lane holds the events still on the lane.
  if (chart.lnEndObject != kNoLnEndObject) {
    event_order::Sort(events);
    std::array<std::vector<uint32_t>, kLanes> onLane;
    for (uint32_t j = 0; j < events.size(); ++j) {
      ChartEvent &e = events[j];
      if (e.kind < 0 || e.kind >= kLanes || e.mine) continue;
      std::vector<uint32_t> &stack = onLane[e.kind];
      if (e.value == chart.lnEndObject && !stack.empty()) {
        ChartEvent &head = events[stack.back()];
        stack.pop_back();
        LongNote ln{};
        ln.start = head.position;
        ln.startSubTick = head.subTick;
        ln.end = e.position + 1;
        ln.endSubTick = e.subTick;
        ln.value = head.value;
        ln.lane = e.kind;
        ln.startMeasure = head.measure;
        ln.endMeasure = e.measure;
        longNotes.push_back(ln);
        MakePlaceholder(head);
        e.kind = kKindBackgroundSound;
        e.isNote = 0;
        e.hidden = 0;
      } else {
        stack.push_back(j);
      }
    }
  }

  // A note at the exact head of a long note of its lane becomes its
  // placeholder. A lane's notes come mostly in rising positions, so each
  // lane's search starts where its last one ended.
  if (!longNotes.empty()) {
    std::array<std::vector<int32_t>, kLanes> heads;
    for (const LongNote &ln : longNotes)
      if (ln.lane >= 0 && ln.lane < kLanes) heads[ln.lane].push_back(ln.start);
    for (std::vector<int32_t> &v : heads) std::sort(v.begin(), v.end());
    std::array<size_t, kLanes> cursor{};
    for (ChartEvent &e : events) {
      if (e.kind < 0 || e.kind >= kLanes || e.mine || heads[e.kind].empty()) continue;
      const std::vector<int32_t> &v = heads[e.kind];
      cursor[e.kind] = LowerBoundFrom(v, cursor[e.kind], e.position);
      if (cursor[e.kind] < v.size() && v[cursor[e.kind]] == e.position) MakePlaceholder(e);
    }
  }

  FinishLists(chart, full, opts, random, plan);
}

void FinishLists(Chart &chart, bool full, const ChartOptions &opts, ChartRandom random, const ListPlan &plan) {
  SongHeader &h = chart.header;
  std::vector<ChartEvent> &events = chart.events;
  std::vector<LongNote> &longNotes = chart.longNotes;
  const int playMode = plan.playMode;
  const bool conversion = plan.conversion;
  const std::array<float, kLanes> &laneSpeed = plan.laneSpeed;
  if (full) ArrangeLanes(chart, playMode, opts, random);

  // Speeds and counts, then the second side of a single chart in battle play.
  const uint8_t speedMode = opts.noteSpeeds;
  auto speedFor = [&](int32_t lane) {
    if (speedMode == 1) return laneSpeed[lane];
    if (speedMode == 2) return RandomSpeed(random);
    return 1.0f;
  };
  chart.notes1P = chart.notes2P = chart.longNotes1P = chart.longNotes2P = 0;
  for (ChartEvent &e : events) {
    if (e.kind < 0 || e.kind >= kLanes) continue;
    e.speed = speedFor(e.kind);
  }
  for (LongNote &ln : longNotes) ln.speed = speedFor(std::clamp<int32_t>(ln.lane, 0, kLanes - 1));
  for (const ChartEvent &e : events) {
    if (!e.isNote) continue;
    if (e.kind >= 8 && playMode != 3)
      ++chart.notes2P;
    else
      ++chart.notes1P;
  }
  for (const LongNote &ln : longNotes) {
    if (ln.lane >= 8 && playMode != 3) {
      ++chart.notes2P;
      ++chart.longNotes2P;
    } else {
      ++chart.notes1P;
      ++chart.longNotes1P;
    }
  }
  if (playMode == 4 && h.player == 1) {
    const bool mirror = conversion && opts.dpMethod == 2;
    const bool sevenKeys = opts.keyStyle != 0;
    // Only first-side lanes have a second-side twin; lanes 8-15 stay as they are.
    auto twin = [&](int32_t lane) { return mirror ? MirrorSecondSide(lane + 8, sevenKeys) : lane + 8; };
    size_t eventTotal = events.size(), firstSide = 0;
    for (const ChartEvent &e : events) firstSide += e.kind >= 0 && e.kind < 8;
    events.reserve(eventTotal + firstSide);
    for (size_t i = 0; i < eventTotal; ++i) {
      if (events[i].kind < 0 || events[i].kind >= 8) continue;
      ChartEvent copy = events[i];
      copy.kind = twin(copy.kind);
      if (copy.isNote) ++chart.notes2P;
      events.push_back(copy);
    }
    size_t longTotal = longNotes.size(), firstSideLong = 0;
    for (const LongNote &ln : longNotes) firstSideLong += ln.lane >= 0 && ln.lane < 8;
    longNotes.reserve(longTotal + firstSideLong);
    for (size_t i = 0; i < longTotal; ++i) {
      if (longNotes[i].lane < 0 || longNotes[i].lane >= 8) continue;
      LongNote copy = longNotes[i];
      copy.lane = twin(copy.lane);
      ++chart.notes2P;
      ++chart.longNotes2P;
      longNotes.push_back(copy);
    }
  }

  if (full) {
    event_order::Sort(events);
    if (longNotes.size() <= kLongNoteExchangeLimit) ExchangeContained(longNotes);
  }

  if (conversion) {
    chart.notes1P += chart.notes2P;
    chart.notes2P = 0;
    chart.longNotes1P += chart.longNotes2P;
    chart.longNotes2P = 0;
    h.twoSided = 1;
  }
  chart.playMode = static_cast<int8_t>(conversion ? 3 : opts.playMode);
  BoundPlayLength(chart);
  chart.eventCount = static_cast<uint32_t>(events.size());
  chart.longNoteCount = static_cast<uint32_t>(longNotes.size());
  chart.lengthMs = ChartLengthMs(chart);
}

namespace {

// Truncates a single-precision millisecond count; a value that is no number
// (a tempo of 0 or NaN) counts nothing.
int64_t TruncMs(float v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int64_t>(v);
}

// 240000 / (tempo x 1024): milliseconds per unit, in single precision.
float MsPerUnit(float tempo) {
  float t = tempo * 1024.0f;
  return 240000.0f / t;
}

}  // namespace

int32_t ChartLengthMs(const Chart &chart) {
  // The tempo changes and stops in position order (the events of a quick
  // load are not sorted). The list grows past 1023 entries as needed.
  struct Mark {
    int32_t position;
    int32_t kind;
    int32_t value;
  };
  std::vector<Mark> marks;
  for (const ChartEvent &e : chart.events)
    if (e.kind == kKindTempo || e.kind == kKindExtendedTempo || e.kind == kKindStop)
      marks.push_back({e.position, e.kind, e.value});
  const auto before = [](const Mark &a, const Mark &b) { return event_order::Before(a, b); };
  if (!std::is_sorted(marks.begin(), marks.end(), before)) std::stable_sort(marks.begin(), marks.end(), before);
  struct Tempo {
    int32_t position;
    float bpm;
  };
  std::vector<Tempo> tempos;
  tempos.push_back({0, chart.header.bpm});
  int64_t total = 0;
  double stopMs = 0.0;  // exact, as the play's clock runs them
  for (const Mark &mk : marks) {
    if (mk.kind == kKindTempo) {
      tempos.push_back({mk.position, static_cast<float>(mk.value)});
    } else if (mk.kind == kKindExtendedTempo) {
      if (mk.value >= 0 && mk.value < kTempoIds) tempos.push_back({mk.position, chart.bpmValue[mk.value]});
    } else if (mk.value >= 0 && mk.value < kStopIds) {
      stopMs += StopMs(chart.stopValue[mk.value], tempos.back().bpm);
    }
  }
  const int32_t mc = std::clamp(chart.header.measureCount, 0, kMeasureLimit);
  const int32_t end = chart.measureStart[mc];
  for (size_t i = 0; i < tempos.size(); ++i) {
    int32_t next = i + 1 < tempos.size() ? tempos[i + 1].position : end;
    int64_t len = static_cast<int64_t>(next) - tempos[i].position;
    total += TruncMs(MsPerUnit(tempos[i].bpm) * static_cast<float>(len));
  }
  total += TruncMs(240000.0f / tempos.back().bpm);
  total += static_cast<int64_t>(std::min(stopMs, 1.0e15));
  return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, kMaxPlayMs));
}

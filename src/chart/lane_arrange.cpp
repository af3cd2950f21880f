// The lane arrangement of a chart loaded for playing: the divide step of
// double play and the NOTE option (mirror, random, random per measure,
// random per note). Only lanes change; positions never do.
#include <algorithm>
#include <climits>
#include <unordered_map>

#include "chart/chart.h"

namespace {

constexpr int kFree = -1;

// The draws of one arrangement.
struct Draws {
  ChartRandom random;
  int UpTo(int n) const { return random.Below(n + 1); }  // 0 .. n inclusive
};

struct Lanes {
  int keys;  // K: highest key number of a side
  std::array<bool, kLanes> fixed{};
  bool scratchIncluded = false;
};

Lanes LaneSetup(const ChartOptions &opts) {
  Lanes l;
  l.keys = opts.keyStyle != 0 ? 7 : 5;
  if (opts.keyStyle == 0) l.fixed[6] = l.fixed[7] = l.fixed[14] = l.fixed[15] = true;
  if (!opts.scratchVariation) l.fixed[0] = l.fixed[8] = true;
  l.scratchIncluded = opts.scratchVariation;
  return l;
}

bool IsLane(int32_t kind) { return kind >= 0 && kind < kLanes; }

void ApplyTable(Chart &chart, const std::array<int, kLanes> &table) {
  for (LongNote &ln : chart.longNotes)
    if (IsLane(ln.lane) && table[ln.lane] != kFree) ln.lane = table[ln.lane];
  for (ChartEvent &e : chart.events)
    if (IsLane(e.kind) && table[e.kind] != kFree) e.kind = table[e.kind];
}

void Mirror(Chart &chart, int playMode, const Lanes &l) {
  std::array<int, kLanes> t;
  for (int i = 0; i < kLanes; ++i) t[i] = i;
  const bool seven = l.keys == 7;
  const bool scratchIncluded = l.scratchIncluded;
  if (playMode == 3) {
    if (seven) {
      for (int i = 1; i <= 7; ++i) t[i] = 16 - i;
      for (int i = 9; i <= 15; ++i) t[i] = 16 - i;
    } else {
      for (int i = 1; i <= 5; ++i) t[i] = 14 - i;
      for (int i = 9; i <= 13; ++i) t[i] = 14 - i;
    }
    t[0] = 8;
    t[8] = 0;
  } else if (!scratchIncluded) {
    for (int i = 1; i <= l.keys; ++i) t[i] = l.keys + 1 - i;
    for (int i = 9; i <= 8 + l.keys; ++i) t[i] = 17 + l.keys - i;
  } else {
    for (int i = 0; i <= l.keys; ++i) t[i] = l.keys - i;
    for (int i = 8; i <= 8 + l.keys; ++i) t[i] = 16 + l.keys - i;
  }
  ApplyTable(chart, t);
}

// Draws from `draw` until `isFree` holds. A bounded number of draws, then the
// first free candidate in order; kFree when there is none.
template <typename Draw, typename IsFree>
int DrawFree(Draw draw, IsFree isFree, int lo, int hi) {
  for (int tries = 0; tries < 64 * (hi - lo + 1); ++tries) {
    int t = draw();
    if (isFree(t)) return t;
  }
  for (int t = lo; t <= hi; ++t)
    if (isFree(t)) return t;
  return kFree;
}

void Shuffle(Chart &chart, int playMode, const Lanes &l, Draws d) {
  std::array<int, kLanes> t;
  t.fill(kFree);
  for (int i = 0; i < kLanes; ++i)
    if (l.fixed[i]) t[i] = i;
  auto place = [&](int i, int lo, int hi) {
    if (std::find(t.begin(), t.end(), i) != t.end()) return;
    int p = DrawFree([&] { return lo + d.UpTo(hi - lo); }, [&](int q) { return t[q] == kFree; }, lo, hi);
    if (p != kFree) t[p] = i;
  };
  if (playMode == 3) {
    for (int i = 0; i < kLanes; ++i) place(i, 0, 15);
  } else {
    for (int i = 0; i <= l.keys; ++i) place(i, 0, l.keys);
    for (int i = 8; i <= 8 + l.keys; ++i) place(i, 8, 8 + l.keys);
  }
  ApplyTable(chart, t);
}

void ShufflePerMeasure(Chart &chart, int playMode, const Lanes &l, Draws d) {
  // grid[target][measure] = the old lane shown on target in that measure.
  std::vector<std::array<int8_t, kLanes>> grid(kMeasureLimit);
  for (auto &row : grid) row.fill(kFree);
  for (int m = 0; m < kMeasureLimit; ++m)
    for (int f = 0; f < kLanes; ++f)
      if (l.fixed[f]) grid[m][f] = static_cast<int8_t>(f);
  auto holds = [&](int m, int src) {
    for (int t = 0; t < kLanes; ++t)
      if (grid[m][t] == src) return true;
    return false;
  };
  auto fill = [&](int t, int src, int from, int to) {
    for (int m = std::max(from, 0); m <= std::min(to, kMeasureLimit - 1); ++m)
      grid[m][t] = static_cast<int8_t>(src);
  };
  for (const LongNote &ln : chart.longNotes) {
    if (!IsLane(ln.lane)) continue;
    const int src = ln.lane;
    const int s = std::clamp<int>(ln.startMeasure, 0, kMeasureLimit - 1);
    const int e = ln.endMeasure;
    if (playMode == 3) {
      if (holds(s, src)) {
        fill(src, src, s, e);
      } else {
        int t = DrawFree([&] { return d.UpTo(15); }, [&](int q) { return grid[s][q] == kFree; }, 0, 15);
        if (t != kFree) fill(t, src, s, e);
      }
    } else if (!holds(s, src)) {
      const int base = src < 8 ? 0 : 8;
      int t = DrawFree([&] { return base + d.UpTo(l.keys); }, [&](int q) { return grid[s][q] == kFree; },
                       base, base + l.keys);
      if (t != kFree) fill(t, src, s, e + 1);
    }
  }
  const int measures = std::clamp(chart.header.measureCount, 0, kMeasureLimit);
  for (int m = 0; m < measures; ++m) {
    auto isFree = [&](int q) { return grid[m][q] == kFree; };
    if (playMode == 3) {
      for (int k = 0; k < kLanes; ++k) {
        if (holds(m, k)) continue;
        int t = DrawFree([&] { return d.UpTo(15); }, isFree, 0, 15);
        if (t != kFree) grid[m][t] = static_cast<int8_t>(k);
      }
    } else {
      for (int base : {0, 8}) {
        for (int k = base; k <= base + l.keys; ++k) {
          if (holds(m, k)) continue;
          int t = DrawFree([&] { return base + d.UpTo(l.keys); }, isFree, base, base + l.keys);
          if (t != kFree) grid[m][t] = static_cast<int8_t>(k);
        }
      }
    }
  }
  auto target = [&](int m, int lane) {
    if (m < 0 || m >= kMeasureLimit) return lane;
    for (int t = 0; t < kLanes; ++t)
      if (grid[m][t] == lane) return t;
    return lane;
  };
  for (LongNote &ln : chart.longNotes)
    if (IsLane(ln.lane)) ln.lane = target(ln.startMeasure, ln.lane);
  for (ChartEvent &e : chart.events)
    if (IsLane(e.kind)) e.kind = target(e.measure, e.kind);
}

void ShufflePerNote(Chart &chart, int playMode, const Lanes &l, Draws d) {
  auto draw = [&](int lane) {
    if (playMode == 3) {
      int side = d.UpTo(1);
      return d.UpTo(l.keys) + 8 * side;
    }
    return d.UpTo(l.keys) + (lane >= 8 ? 8 : 0);
  };
  // Long notes: refused while an earlier long note on the target overlaps.
  // "Earlier" is list order, so the placed ones are kept per lane in a
  // prefix-maximum tree over the starts of all long notes: one overlaps
  // [start, end] when some start <= end has an end >= start.
  std::vector<LongNote> &lns = chart.longNotes;
  std::vector<int32_t> starts;
  starts.reserve(lns.size());
  for (const LongNote &ln : lns) starts.push_back(ln.start);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  const size_t slots = starts.size();
  std::array<std::vector<int32_t>, kLanes> maxEnd;  // Fenwick trees, 1-based
  auto place = [&](int lane, int32_t start, int32_t end) {
    if (!IsLane(lane)) return;
    std::vector<int32_t> &tree = maxEnd[lane];
    if (tree.empty()) tree.assign(slots + 1, INT32_MIN);
    size_t i = static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), start) - starts.begin()) + 1;
    for (; i <= slots; i += i & (~i + 1)) tree[i] = std::max(tree[i], end);
  };
  // The tree slots of the starts at or before `end`, asked once a note.
  auto slotsUpTo = [&](int32_t end) {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), end) - starts.begin());
  };
  auto overlaps = [&](int lane, int32_t start, size_t upTo) {
    if (!IsLane(lane)) return false;
    const std::vector<int32_t> &tree = maxEnd[lane];
    if (tree.empty()) return false;
    size_t i = upTo;
    int32_t best = INT32_MIN;
    for (; i > 0; i -= i & (~i + 1)) best = std::max(best, tree[i]);
    return best >= start;
  };
  for (size_t i = 0; i < lns.size(); ++i) {
    LongNote &ln = lns[i];
    if (!IsLane(ln.lane) || l.fixed[ln.lane]) {
      place(ln.lane, ln.start, ln.end);
      continue;
    }
    int refused = 0;
    int next = 0;  // sequential fall-back after 200 refusals: 1, 2, ... skipping 8
    // Nothing is placed while one note draws, so each lane is asked once.
    uint32_t asked = 0, clashing = 0;
    const size_t upTo = slotsUpTo(ln.end);
    auto clashesOn = [&](int t) {
      if (!(asked >> t & 1u)) {
        asked |= 1u << t;
        if (overlaps(t, ln.start, upTo)) clashing |= 1u << t;
      }
      return (clashing >> t & 1u) != 0;
    };
    // Where every lane a draw can give refuses the note, the 200 draws are
    // refusals: a generator that can jump moves on past them at once (one
    // that cannot draws them as they come).
    auto everyDrawRefused = [&] {
      const int base = playMode == 3 || ln.lane < 8 ? 0 : 8;
      for (int side = 0; side < (playMode == 3 ? 2 : 1); ++side)
        for (int k = 0; k <= l.keys; ++k) {
          const int t = base + 8 * side + k;
          if (!clashesOn(l.fixed[t] ? ln.lane : t)) return false;
        }
      return true;
    };
    constexpr int kDrawsBeforeLooking = 16;
    for (;;) {
      int t;
      if (refused == kDrawsBeforeLooking && d.random.skip != nullptr && everyDrawRefused()) {
        d.random.skip(d.random.context, static_cast<uint64_t>(200 - refused) * (playMode == 3 ? 2 : 1));
        refused = 200;
      }
      if (refused < 200) {
        t = draw(ln.lane);
      } else {
        t = next == 0 ? 1 : next + 1;
        if (t == 8) t = 9;
        next = t;
        if (t > 15) break;
      }
      // A fixed target keeps the long note where it is, unless an earlier
      // long note now overlaps it there: two holds on one key cannot be played.
      const bool keep = l.fixed[t];
      if (keep) t = ln.lane;
      const bool clash = clashesOn(t);
      if (keep && !clash) break;
      if (clash) {
        ++refused;
        continue;
      }
      ln.lane = t;
      break;
    }
    place(ln.lane, ln.start, ln.end);
  }
  // Per lane, the long notes by start with the running highest end, to ask
  // whether one covers a position.
  struct Span {
    int32_t start, maxEnd;
  };
  std::array<std::vector<Span>, kLanes> spans;
  {
    std::array<std::vector<std::pair<int32_t, int32_t>>, kLanes> byLane;
    for (const LongNote &ln : lns)
      if (IsLane(ln.lane)) byLane[ln.lane].push_back({ln.start, ln.end});
    for (int t = 0; t < kLanes; ++t) {
      std::sort(byLane[t].begin(), byLane[t].end());
      int32_t maxEnd = INT32_MIN;
      for (auto [s, e] : byLane[t]) {
        maxEnd = std::max(maxEnd, e);
        spans[t].push_back({s, maxEnd});
      }
    }
  }
  auto covered = [&](int t, int32_t pos) {
    const std::vector<Span> &v = spans[t];
    auto it = std::upper_bound(v.begin(), v.end(), pos, [](int32_t p, const Span &s) { return p < s.start; });
    return it != v.begin() && std::prev(it)->maxEnd >= pos;
  };
  // Events: refused on a covered position or one an earlier event holds.
  std::unordered_map<int32_t, uint16_t> taken;  // position -> lanes in use
  for (ChartEvent &e : chart.events) {
    if (!IsLane(e.kind)) continue;
    if (!l.fixed[e.kind]) {
      int refused = 0;
      int next = 0;
      // Lanes held at this position, and covered ones asked once per lane.
      auto held = taken.find(e.position);
      uint32_t blocked = held != taken.end() ? held->second : 0u, asked = blocked;
      for (;;) {
        int t;
        if (refused < 100) {
          t = draw(e.kind);
        } else {
          t = next == 0 ? 1 : next + 1;
          next = t;
          if (t > 15) break;
        }
        if (l.fixed[t]) continue;
        if (!(asked >> t & 1u)) {
          asked |= 1u << t;
          if (covered(t, e.position)) blocked |= 1u << t;
        }
        const bool clash = (blocked >> t & 1u) != 0;
        if (clash) {
          ++refused;
          continue;
        }
        e.kind = t;
        break;
      }
    }
    taken[e.position] = static_cast<uint16_t>(taken[e.position] | 1u << e.kind);
  }
}

}  // namespace

void ArrangeLanes(Chart &chart, int playMode, const ChartOptions &opts, ChartRandom random) {
  const Lanes l = LaneSetup(opts);
  const Draws d{random};
  if (chart.header.twoSided == 0 && playMode == 3) {
    for (ChartEvent &e : chart.events)
      if (e.kind >= 0 && e.kind < 8 && random.Next() % 2 == 0) e.kind += 8;
    for (LongNote &ln : chart.longNotes)
      if (ln.lane >= 0 && ln.lane < 8 && random.Next() % 2 == 0) ln.lane += 8;
  }
  switch (opts.laneArrangement) {
    case 1:
      Mirror(chart, playMode, l);
      break;
    case 2:
      Shuffle(chart, playMode, l, d);
      break;
    case 3:
      ShufflePerMeasure(chart, playMode, l, d);
      break;
    case 4:
      ShufflePerNote(chart, playMode, l, d);
      break;
    default:
      break;
  }
}

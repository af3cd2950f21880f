// Chart records of replay files: writing one, reading one back with every
// count checked against the bytes that follow, the check values, and the two
// passes (the header pass before the chart is read, the full pass after).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/files.h"
#include "records/records.h"
#include "replay/replay.h"

const std::array<float, kReplaySpeeds> kReplaySpeedTable = {
    0.2f, 0.5f, 0.7f, 1.0f,  1.2f,  1.5f,  2.0f,   3.0f,   4.0f,   6.0f, 8.0f,
    12.0f, 16.0f, 24.0f, 32.0f, 64.0f, 96.0f, 128.0f, 256.0f, 5.0f, 2.5f};

uint32_t ReplaySpeedIndex(float speed) {
  for (uint32_t i = 0; i < kReplaySpeeds; ++i)
    if (kReplaySpeedTable[i] == speed) return i;
  return 1;
}

bool ValidInputCode(int code) {
  if (code >= 0 && code < kLanes) return true;
  const int action = code - kActionCodeBase;
  return action == 7 || (action >= 21 && action <= 28);
}

namespace {

// One mixing step of the check values: a multiply-xorshift over 32-bit words,
// each check started from its own seed.
uint32_t Mix(uint32_t h, uint32_t v) {
  h ^= v;
  h *= 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return h;
}

constexpr uint32_t kSeedRecord = 0x6B766F31u, kSeedEvent = 0x4E4F5445u, kSeedLong = 0x4C4F4E47u,
                   kSeedModifier = 0x4D4F4453u, kSeedInput = 0x4B455953u;

// Little-endian fields into a byte string.
struct Out {
  std::vector<uint8_t> bytes;
  void U8(uint8_t v) { bytes.push_back(v); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
};

// Little-endian fields out of the buffer; any short read marks the record bad.
struct In {
  ReplayBuffer &buffer;
  bool good = true;
  size_t Left() const { return buffer.size - std::min(buffer.cursor, buffer.size); }
  uint8_t U8() {
    uint8_t v = 0;
    good = buffer.Read(&v, 1) && good;
    return v;
  }
  uint32_t U32() {
    uint8_t b[4] = {};
    good = buffer.Read(b, 4) && good;
    return static_cast<uint32_t>(b[0]) | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    uint32_t u = U32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
};

void PutEvent(Out &o, const ChartEvent &e, int32_t judgeOffsetMs, int32_t lnRule) {
  o.I32(e.position);
  o.I32(judgeOffsetMs);  // in place of the value, which is not kept
  o.I32(lnRule);  // in place of hidden, which is not kept
  o.I32(e.kind);
  o.F32(e.speed);
  o.I32(e.judgement);
  o.I32(e.isNote);
  o.I32(e.measure);
}

ChartRecord::StoredEvent GetEvent(In &in) {
  ChartRecord::StoredEvent e{};
  e.position = in.I32();
  e.value = in.I32();
  e.hidden = in.I32();
  e.kind = in.I32();
  e.speed = in.F32();
  e.judgement = in.I32();
  e.isNote = in.I32();
  e.measure = in.I32();
  return e;
}

void PutLongNote(Out &o, const LongNote &ln, int32_t lnRule) {
  o.I32(ln.start);
  o.I32(ln.end);
  o.I32(0);  // value: not kept
  o.I32(ln.done);
  o.I32(ln.lane);
  o.F32(ln.speed);
  o.I32(ln.headState);
  o.I32(ln.judgement & 0xFF);
  o.I32(lnRule);  // a word the play never used
  o.I32(ln.startMeasure);
  o.I32(ln.endMeasure);
}

ChartRecord::StoredLongNote GetLongNote(In &in) {
  ChartRecord::StoredLongNote ln{};
  ln.start = in.I32();
  ln.end = in.I32();
  ln.value = in.I32();
  ln.done = in.I32();
  ln.lane = in.I32();
  ln.speed = in.F32();
  ln.headState = in.I32();
  ln.judgement = in.I32();
  ln.spare = in.I32();
  ln.startMeasure = in.I32();
  ln.endMeasure = in.I32();
  return ln;
}

// A note's speed factor as the chart model makes them (0.5 to 2); anything
// far outside is a damaged or made-up record.
bool SaneSpeed(float s) { return std::isfinite(s) && s > 0.0f && s <= 64.0f; }

bool SameText(const std::array<char, 256> &a, const std::array<char, 256> &b) {
  return std::strncmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

uint32_t RecordCheck(uint32_t fingerprint, uint32_t eventCount, uint32_t longNoteCount) {
  return Mix(Mix(Mix(kSeedRecord, fingerprint), eventCount), longNoteCount);
}

uint32_t EventCheck(uint32_t index, int32_t kind, int32_t position) {
  return Mix(Mix(Mix(kSeedEvent, index), static_cast<uint32_t>(kind)), static_cast<uint32_t>(position));
}

uint32_t LongNoteCheck(uint32_t index, int32_t lane, int32_t start, int32_t end) {
  uint32_t h = Mix(Mix(kSeedLong, index), static_cast<uint32_t>(lane));
  return Mix(Mix(h, static_cast<uint32_t>(start)), static_cast<uint32_t>(end));
}

uint8_t ModifierCheck(uint8_t dpMethod, uint8_t kill, uint8_t parabolic, uint8_t sVariation, uint8_t speedMode,
                      uint8_t moving) {
  // Records of the "h" form have no "moving" byte: it counts as 0 there.
  const uint32_t packed = static_cast<uint32_t>(kill) | parabolic << 8 | sVariation << 16 |
                          static_cast<uint32_t>(speedMode) << 24;
  return static_cast<uint8_t>(Mix(Mix(Mix(kSeedModifier, dpMethod), packed), moving) >> 24);
}

uint32_t InputCheck(const std::vector<InputEvent> &inputs) {
  uint32_t h = Mix(kSeedInput, static_cast<uint32_t>(inputs.size()));
  for (const InputEvent &e : inputs) h = Mix(Mix(Mix(h, e.press), e.code), e.release);
  return h;
}

uint32_t ChartFingerprint(std::string_view bytes) { return ChartContentId(bytes); }

uint32_t ChartFileFingerprint(std::string_view path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kMaxChartBytes)) return 0;
  return ChartFingerprint(bytes);
}

bool AppendChartRecord(ReplayBuffer &buffer, const Chart &chart, uint32_t fingerprint, const OptionBlock &block,
                       const PlayModifiers &modifiers, const std::vector<InputEvent> &inputs,
                       int32_t judgeOffsetMs) {
  try {
    Out o;
    o.bytes.resize(kSongHeaderBytes);
    WriteSongHeader(chart.header, o.bytes.data());
    const uint32_t eventCount = static_cast<uint32_t>(chart.events.size());
    const uint32_t longNoteCount = static_cast<uint32_t>(chart.longNotes.size());
    // The long-note rule the chart was read with when it has no #LNTYPE.
    const int32_t lnRule = block.lnTypeDefault == kLnTypeRuns ? kLnTypeRuns : kLnTypePairs;
    o.U32(fingerprint);
    o.U32(RecordCheck(fingerprint, eventCount, longNoteCount));
    o.U32(eventCount);
    o.U32(longNoteCount);
    uint32_t lanes = 0;
    for (const ChartEvent &e : chart.events) lanes += e.kind >= 0 && e.kind < kLanes;
    o.U32(lanes);
    for (uint32_t i = 0; i < eventCount; ++i) {
      const ChartEvent &e = chart.events[i];
      if (e.kind < 0 || e.kind >= kLanes) continue;
      o.U32(i);
      PutEvent(o, e, judgeOffsetMs, lnRule);
      o.U32(EventCheck(i, e.kind, e.position));
    }
    const uint32_t speed1 = ReplaySpeedIndex(block.currentSpeed1P), speed2 = ReplaySpeedIndex(block.currentSpeed2P);
    o.U32(speed1);
    o.U32(speed2);
    const uint8_t dp = static_cast<uint8_t>(block.dpMethod);
    const uint8_t kill = modifiers.bytes[kKillByte], bend = modifiers.bytes[kBendByte],
                  sVar = modifiers.bytes[kScratchVariationByte], dMode = modifiers.bytes[kDModeByte];
    // Only the "moving" and "scanner" choices: the scanner's direction bit
    // belongs to the running play.
    const uint8_t moving = modifiers.bytes[kScanFlagsByte] & (kScanScanner | kScanMoving);
    o.U8(kMarkerCurrent);
    o.U8(static_cast<uint8_t>(block.playMode));
    o.U8(dp);
    o.U8(kill);
    o.U8(bend);
    o.U8(sVar);
    o.U8(dMode);
    o.U8(ModifierCheck(dp, kill, bend, sVar, dMode, moving));
    o.U8(moving);
    o.U8(static_cast<uint8_t>(block.keyStyle));
    o.U8(static_cast<uint8_t>(block.view));
    o.U8(static_cast<uint8_t>(block.note));
    for (uint32_t i = 0; i < longNoteCount; ++i) {
      const LongNote &ln = chart.longNotes[i];
      PutLongNote(o, ln, lnRule);
      o.U32(LongNoteCheck(i, ln.lane, ln.start, ln.end));
    }
    std::vector<InputEvent> newestFirst(inputs.rbegin(), inputs.rend());
    o.U32(static_cast<uint32_t>(newestFirst.size()));
    for (const InputEvent &e : newestFirst) {
      o.U32(e.press);
      o.U8(e.code);
      o.U32(e.release);
    }
    o.U32(InputCheck(newestFirst));
    o.U8(static_cast<uint8_t>(block.view));
    o.U8(static_cast<uint8_t>(block.keyStyle));
    o.U8(static_cast<uint8_t>(block.note));
    o.U8(static_cast<uint8_t>(block.playMode));
    o.U32(speed1);
    o.U32(speed2);
    return buffer.Append(o.bytes.data(), o.bytes.size());
  } catch (const std::bad_alloc &) {
    return false;
  }
}

bool ParseChartRecord(ReplayBuffer &buffer, ChartRecord &r) {
  In in{buffer};
  try {
    if (in.Left() < kSongHeaderBytes) return false;
    std::array<uint8_t, kSongHeaderBytes> header;
    in.buffer.Read(header.data(), header.size());
    ReadSongHeader(header.data(), r.header);
    r.fingerprint = in.U32();
    r.check = in.U32();
    r.eventCount = in.U32();
    r.longNoteCount = in.U32();
    const uint32_t lanes = in.U32();
    if (!in.good || lanes > in.Left() / kReplayEventEntryBytes) return false;
    r.events.clear();
    r.events.reserve(lanes);
    for (uint32_t i = 0; i < lanes; ++i) {
      ChartRecord::Event e;
      e.index = in.U32();
      e.event = GetEvent(in);
      e.check = in.U32();
      r.events.push_back(e);
    }
    r.speedIndex = {in.U32(), in.U32()};
    const uint8_t first = in.U8();
    r.marker = 0;
    r.dpMethod = r.kill = r.parabolic = r.sVariation = r.speedMode = r.modifierCheck = r.moving = 0;
    if (first == kMarkerCurrent || first == kMarkerOld) {
      r.marker = first;
      r.playMode = in.U8();
      r.dpMethod = in.U8();
      r.kill = in.U8();
      r.parabolic = in.U8();
      r.sVariation = in.U8();
      r.speedMode = in.U8();
      r.modifierCheck = in.U8();
      if (first == kMarkerCurrent) r.moving = in.U8();
    } else {
      r.playMode = first;
    }
    r.keyStyle = in.U8();
    r.view = in.U8();
    r.note = in.U8();
    if (!in.good || r.longNoteCount > in.Left() / kReplayLongNoteEntryBytes) return false;
    r.longNotes.clear();
    r.longNotes.reserve(r.longNoteCount);
    for (uint32_t i = 0; i < r.longNoteCount; ++i) {
      ChartRecord::Long l;
      l.longNote = GetLongNote(in);
      l.check = in.U32();
      r.longNotes.push_back(l);
    }
    const uint32_t inputs = in.U32();
    if (!in.good || inputs > in.Left() / kReplayInputEventBytes) return false;
    r.inputs.clear();
    r.inputs.reserve(inputs);
    for (uint32_t i = 0; i < inputs; ++i) {
      InputEvent e;
      e.press = in.U32();
      e.code = in.U8();
      e.release = in.U32();
      r.inputs.push_back(e);
    }
    r.inputCheck = in.U32();
    r.view2 = in.U8();
    r.keyStyle2 = in.U8();
    r.note2 = in.U8();
    r.playMode2 = in.U8();
    r.speedIndex2 = {in.U32(), in.U32()};
    // Anything outside the settings' range is not an offset this game wrote.
    r.judgeOffsetMs = 0;
    if (!r.events.empty() && r.events[0].event.value >= -99 && r.events[0].event.value <= 99)
      r.judgeOffsetMs = r.events[0].event.value;
    // Older writers leave both words 0: their plays read charts by runs.
    r.lnTypeDefault = kLnTypeRuns;
    const int32_t rule = !r.events.empty() ? r.events[0].event.hidden
                         : !r.longNotes.empty() ? r.longNotes[0].longNote.spare
                                                : 0;
    if (rule == kLnTypePairs) r.lnTypeDefault = kLnTypePairs;
    return in.good;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

namespace {
// Option values a record may carry; anything else is damage, not a setting.
bool SaneOptions(uint8_t playMode, uint8_t keyStyle, uint8_t view, uint8_t note) {
  return playMode >= 1 && playMode <= 4 && keyStyle <= 1 && view <= 5 && note <= 4;
}
}  // namespace

bool ReplayHeaderPass(const ChartRecord &r, OptionBlock &block, PlayModifiers &modifiers) {
  block.replayVersionMark = 0;
  if (r.speedIndex[0] >= kReplaySpeeds || r.speedIndex[1] >= kReplaySpeeds) return false;
  if (!SaneOptions(r.playMode, r.keyStyle, r.view, r.note)) return false;
  block.speed1 = kReplaySpeedTable[r.speedIndex[0]];
  block.speed2 = kReplaySpeedTable[r.speedIndex[1]];
  bool good = true;
  if (r.marker != 0) {
    if (r.dpMethod > 2) return false;
    good = ModifierCheck(r.dpMethod, r.kill, r.parabolic, r.sVariation, r.speedMode, r.moving) == r.modifierCheck;
    block.dpMethod = static_cast<int8_t>(r.dpMethod);
    modifiers.bytes[kKillByte] = r.kill;
    modifiers.bytes[kBendByte] = r.parabolic;
    modifiers.bytes[kScratchVariationByte] = r.sVariation;
    modifiers.bytes[kDModeByte] = r.speedMode;
    modifiers.bytes[kScanFlagsByte] = r.moving & (kScanScanner | kScanMoving);
    if (r.marker == kMarkerCurrent) block.replayVersionMark = 1;
  }
  block.playMode = static_cast<int8_t>(r.playMode);
  block.lnTypeDefault = r.lnTypeDefault;
  block.keyStyle = static_cast<int8_t>(r.keyStyle);
  block.view = static_cast<int8_t>(r.view);
  block.note = static_cast<int8_t>(r.note);
  return good;
}

bool ReplayFullPass(const ChartRecord &r, Chart &chart, uint32_t fingerprint, OptionBlock &block,
                    std::vector<PlaybackEntry> &list) {
  list.clear();
  bool good = true;
  // The chart: its header texts and figures, its file, its counts.
  const SongHeader &h = chart.header;
  if (!SameText(r.header.genre, h.genre) || !SameText(r.header.title, h.title) ||
      !SameText(r.header.artist, h.artist) || r.header.playLevel != h.playLevel || r.header.rank != h.rank ||
      r.header.sevenKey != h.sevenKey || r.header.total != h.total)
    good = false;
  if (r.fingerprint != fingerprint || r.check != RecordCheck(fingerprint, r.eventCount, r.longNoteCount)) good = false;
  if (r.eventCount != chart.events.size() || r.longNoteCount != chart.longNotes.size()) good = false;
  // The lanes and speeds the play's options gave each note.
  for (const ChartRecord::Event &e : r.events) {
    if (e.check != EventCheck(e.index, e.event.kind, e.event.position)) {
      good = false;
      continue;
    }
    if (e.event.kind < 0 || e.event.kind >= kLanes || !SaneSpeed(e.event.speed)) {
      good = false;
      continue;
    }
    if (e.index >= chart.events.size()) continue;
    ChartEvent &target = chart.events[e.index];
    if (target.kind < 0 || target.kind >= kLanes) continue;  // never turn another kind into a note
    if (target.position == e.event.position || static_cast<int64_t>(target.position) == int64_t{e.event.position} + 512) {
      target.kind = e.event.kind;
      target.speed = e.event.speed;
    }
  }
  if (r.speedIndex[0] >= kReplaySpeeds || r.speedIndex[1] >= kReplaySpeeds) return false;
  block.currentSpeed1P = kReplaySpeedTable[r.speedIndex[0]];
  block.currentSpeed2P = kReplaySpeedTable[r.speedIndex[1]];
  if (r.marker == kMarkerCurrent) block.replayVersionMark = 1;
  for (uint32_t i = 0; i < r.longNotes.size(); ++i) {
    const ChartRecord::StoredLongNote &stored = r.longNotes[i].longNote;
    if (r.longNotes[i].check != LongNoteCheck(i, stored.lane, stored.start, stored.end) || i >= chart.longNotes.size() ||
        stored.lane < 0 || stored.lane >= kLanes || !SaneSpeed(stored.speed)) {
      good = false;
      continue;
    }
    LongNote &target = chart.longNotes[i];
    auto near = [](int32_t have, int32_t kept) {
      return have == kept || static_cast<int64_t>(have) == int64_t{kept} + 512;
    };
    if (near(target.start, stored.start) && near(target.end, stored.end)) {
      target.lane = stored.lane;
      target.speed = stored.speed;
    } else {
      good = false;
    }
  }
  if (!good) return false;
  // The inputs: a press and a release entry each, by position then key code.
  for (const InputEvent &e : r.inputs)
    if (!ValidInputCode(e.code)) return false;
  try {
    list.reserve(r.inputs.size() * 2);
    for (const InputEvent &e : r.inputs) {
      list.push_back({e.press, e.code, 1, 0});
      list.push_back({e.release, e.code, 0, 0});
    }
  } catch (const std::bad_alloc &) {
    list.clear();
    return false;
  }
  std::stable_sort(list.begin(), list.end(), [](const PlaybackEntry &a, const PlaybackEntry &b) {
    return a.position != b.position ? a.position < b.position : a.code < b.code;
  });
  if (r.inputCheck != InputCheck(r.inputs)) good = false;
  // The second copies go to the live settings and must agree with the first.
  if (!SaneOptions(r.playMode2, r.keyStyle2, r.view2, r.note2)) {
    list.clear();
    return false;
  }
  block.view = static_cast<int8_t>(r.view2);
  block.keyStyle = static_cast<int8_t>(r.keyStyle2);
  block.note = static_cast<int8_t>(r.note2);
  block.playMode = static_cast<int8_t>(r.playMode2);
  if (r.view2 != r.view || r.keyStyle2 != r.keyStyle || r.note2 != r.note || r.playMode2 != r.playMode) good = false;
  if (r.speedIndex2 != r.speedIndex) good = false;
  if (!good) list.clear();
  return good;
}

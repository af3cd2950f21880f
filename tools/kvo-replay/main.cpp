// kvo-replay: runs the replay codec on raw files, and prints what a replay
// file holds as one JSON object, for players and chart authors who want to
// see a replay and for checks against other readers of the format.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/text_codec.h"
#include "replay/replay.h"
#include "json_text.h"

namespace {

// Printed on stdout for --help and on stderr for bad arguments. The key names and their order here
// follow Dump and DumpRecord by hand, so a key added, renamed or moved there needs the same change
// in this text.
const char kHelp[] =
    "Usage: kvo-replay --compress IN OUT\n"
    "       kvo-replay --decompress IN OUT\n"
    "       kvo-replay --dump REPLAY\n"
    "\n"
    "  --compress IN OUT    packs the bytes of IN into one replay block in OUT\n"
    "  --decompress IN OUT  unpacks the replay block IN into OUT\n"
    "                       both print {\"input\": bytes, \"output\": bytes}\n"
    "  --dump REPLAY        prints the fields of a replay file (.RRS .RRE .RRL .RRR)\n"
    "  --help               this text\n"
    "\n"
    "Block: L (4 bytes, the data's length), P (4, the packed stream's length),\n"
    "N (4, table entries), N entries (code length n; the code in 1 byte for n <= 8,\n"
    "2 for n <= 16, else 4; the symbol: byte value << 24 | run length), then the\n"
    "stream, codes from their bit 0 packed from each byte's low bit. Little-endian.\n"
    "\n"
    "--dump output:\n"
    "  {\"magic\": \"replay_kvo\" | \"kvo_replay\" (old, uncompressed) | \"csr_replay\",\n"
    "   \"records\": [record, ...]   one for a single chart, one per chart of a course,\n"
    "   \"albumId\": \"16 hex digits\", \"chartCount\": K   courses only,\n"
    "   \"complete\": true when every record read to its end,\n"
    "   \"tail\": {keyStyle, raw: [1P, 2P], maxRaw: [1P, 2P], scoreBase,\n"
    "            counts: [PlayStats 14-25: judgement 1-6 x side], score,\n"
    "            form: \"ranked\" | \"unranked\"} or null when it does not check}\n"
    "  record: {header: {filePath, player, genre, title, artist, bpm, playLevel,\n"
    "           rank, total, sevenKey}, fingerprint, check, checkHolds,\n"
    "           eventCount, longNoteCount,\n"
    "           events: [{index, position, kind, speed, judgement, isNote, measure,\n"
    "                     checkHolds}, ...]   the lane events,\n"
    "           speedIndex: [1P, 2P], speeds: [1P, 2P],\n"
    "           marker: \"j\" | \"h\" | null, playMode, dpMethod,\n"
    "           modifiers: {sVariation, kill, dMode, bend, moving}, modifierCheckHolds,\n"
    "           keyStyle, view, note,\n"
    "           longNotes: [{start, end, lane, speed, done, headState, judgement,\n"
    "                        startMeasure, endMeasure, checkHolds}, ...],\n"
    "           inputs: [{press, code, release}, ...]   newest first; codes 0-15\n"
    "                   lanes, 127 + action for instant actions,\n"
    "           inputCheckHolds,\n"
    "           second: {view, keyStyle, note, playMode, speedIndex: [1P, 2P]}}\n"
    "  Texts are UTF-8 (bytes that are not are converted from CP932, else EUC-KR).\n"
    "Exit status: 0 done, 1 the input is not a readable block or replay, 2 bad\n"
    "arguments or a file that cannot be read or written.\n";

void Text(std::string &out, std::string_view bytes) {
  out += JsonString(DisplayUtf8(bytes));
}

template <size_t N>
void Field(std::string &out, const std::array<char, N> &field) {
  // The array need not hold a NUL: strnlen stops at N, so a full field gives all N characters, and
  // a shorter one ends at its first NUL without the padding behind it.
  Text(out, std::string_view(field.data(), strnlen(field.data(), N)));
}

// JSON has no NaN or infinity, so those become null. Nine significant digits are enough to read
// back the same 32-bit float; 0.1f prints as 0.100000001.
void Float(std::string &out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  out += buf;
}

// Appends `"key": value` pairs.
struct Obj {
  // A reference, so nested objects and plain appends all grow the one string, and the order of
  // calls is the order of the JSON. The string must outlive the object.
  std::string &out;
  bool first = true;
  // Writes the opening brace at once. Nothing closes the object by itself: End has to be called
  // once, before the enclosing object gets its next key.
  explicit Obj(std::string &o) : out(o) { out += '{'; }
  // Puts the comma in front of every key but the first, so no trailing comma can arise, and
  // returns the string for the caller to append exactly one value.
  std::string &Key(const char *key) {
    if (!first) out += ", ";
    first = false;
    out += '"';
    out += key;
    out += "\": ";
    return out;
  }
  void Int(const char *key, int64_t v) { Key(key) += std::to_string(v); }
  void Bool(const char *key, bool v) { Key(key) += v ? "true" : "false"; }
  void End() { out += '}'; }
};

// An index outside the table gives NAN instead of a read past its end, and Float then prints null
// for it.
float SpeedOf(uint32_t index) { return index < kReplaySpeeds ? kReplaySpeedTable[index] : NAN; }

// Appends one parsed record. The stored checks are computed again from the parsed fields and only
// reported as true or false, so a record that fails one is still printed in full.
void DumpRecord(std::string &out, const ChartRecord &r) {
  Obj o(out);
  {
    Obj h(o.Key("header"));
    Field(h.Key("filePath"), r.header.filePath);
    h.Int("player", r.header.player);
    Field(h.Key("genre"), r.header.genre);
    Field(h.Key("title"), r.header.title);
    Field(h.Key("artist"), r.header.artist);
    Float(h.Key("bpm"), r.header.bpm);
    h.Int("playLevel", r.header.playLevel);
    h.Int("rank", r.header.rank);
    h.Int("total", r.header.total);
    h.Int("sevenKey", r.header.sevenKey);
    h.End();
  }
  o.Int("fingerprint", r.fingerprint);
  o.Int("check", r.check);
  o.Bool("checkHolds", r.check == RecordCheck(r.fingerprint, r.eventCount, r.longNoteCount));
  o.Int("eventCount", r.eventCount);
  o.Int("longNoteCount", r.longNoteCount);
  o.Key("events") += '[';
  for (size_t i = 0; i < r.events.size(); ++i) {
    if (i) out += ", ";
    const ChartRecord::Event &e = r.events[i];
    Obj ev(out);
    ev.Int("index", e.index);
    ev.Int("position", e.event.position);
    ev.Int("kind", e.event.kind);
    Float(ev.Key("speed"), e.event.speed);
    ev.Int("judgement", e.event.judgement);
    ev.Int("isNote", e.event.isNote);
    ev.Int("measure", e.event.measure);
    // The check uses the index stored with the event, not its place in the vector.
    ev.Bool("checkHolds", e.check == EventCheck(e.index, e.event.kind, e.event.position));
    ev.End();
  }
  out += ']';
  o.Key("speedIndex") += "[" + std::to_string(r.speedIndex[0]) + ", " + std::to_string(r.speedIndex[1]) + "]";
  o.Key("speeds") += '[';
  Float(out, SpeedOf(r.speedIndex[0]));
  out += ", ";
  Float(out, SpeedOf(r.speedIndex[1]));
  out += ']';
  o.Key("marker") += r.marker == kMarkerCurrent ? "\"j\"" : r.marker == kMarkerOld ? "\"h\"" : "null";
  o.Int("playMode", r.playMode);
  o.Int("dpMethod", r.dpMethod);
  {
    Obj m(o.Key("modifiers"));
    m.Int("sVariation", r.sVariation);
    m.Int("kill", r.kill);
    m.Int("dMode", r.speedMode);
    m.Int("bend", r.parabolic);
    m.Int("moving", r.moving);
    m.End();
  }
  // With marker 0 nothing is compared and the result is true. Any other value, even one printed as
  // null above, is compared.
  o.Bool("modifierCheckHolds",
         r.marker == 0 ||
             r.modifierCheck == ModifierCheck(r.dpMethod, r.kill, r.parabolic, r.sVariation, r.speedMode, r.moving));
  o.Int("keyStyle", r.keyStyle);
  o.Int("view", r.view);
  o.Int("note", r.note);
  o.Key("longNotes") += '[';
  for (size_t i = 0; i < r.longNotes.size(); ++i) {
    if (i) out += ", ";
    const ChartRecord::StoredLongNote &ln = r.longNotes[i].longNote;
    Obj l(out);
    l.Int("start", ln.start);
    l.Int("end", ln.end);
    l.Int("lane", ln.lane);
    Float(l.Key("speed"), ln.speed);
    l.Int("done", ln.done);
    l.Int("headState", ln.headState);
    l.Int("judgement", ln.judgement);
    l.Int("startMeasure", ln.startMeasure);
    l.Int("endMeasure", ln.endMeasure);
    // Here the place in the vector goes into the check, so the long notes must not be reordered
    // before this.
    l.Bool("checkHolds", r.longNotes[i].check == LongNoteCheck(static_cast<uint32_t>(i), ln.lane, ln.start, ln.end));
    l.End();
  }
  out += ']';
  o.Key("inputs") += '[';
  for (size_t i = 0; i < r.inputs.size(); ++i) {
    if (i) out += ", ";
    Obj e(out);
    e.Int("press", r.inputs[i].press);
    e.Int("code", r.inputs[i].code);
    e.Int("release", r.inputs[i].release);
    e.End();
  }
  out += ']';
  o.Bool("inputCheckHolds", r.inputCheck == InputCheck(r.inputs));
  {
    Obj s(o.Key("second"));
    s.Int("view", r.view2);
    s.Int("keyStyle", r.keyStyle2);
    s.Int("note", r.note2);
    s.Int("playMode", r.playMode2);
    s.Key("speedIndex") += "[" + std::to_string(r.speedIndex2[0]) + ", " + std::to_string(r.speedIndex2[1]) + "]";
    s.End();
  }
  o.End();
}

int Dump(const char *path) {
  std::string bytes;
  if (!ReadReplayFile(path, bytes, "kvo-replay")) {
    std::fprintf(stderr, "kvo-replay: cannot read %s\n", PrintableText(path).c_str());
    return 2;
  }
  // A file shorter than ten bytes just gives a shorter string. Only csr_replay takes the course
  // loader; every other magic, the old kvo_replay too, goes to the single loader, which may refuse
  // it.
  const std::string magic = bytes.substr(0, 10);
  ReplayBuffer buffer;
  const bool course = magic == "csr_replay";
  const bool loaded = course ? LoadCourseReplayFile(bytes, buffer) : LoadSingleReplayFile(bytes, buffer);
  if (!loaded) {
    std::fprintf(stderr, "kvo-replay: %s is not a readable replay\n", PrintableText(path).c_str());
    return 1;
  }
  std::string out;
  Obj o(out);
  Text(o.Key("magic"), magic);
  size_t records = 1;
  if (course) {
    // A course starts with 12 bytes, low byte first: 8 for the album id and 4 for the number of
    // charts. They must be taken from the buffer before the first ParseChartRecord, which reads on
    // from there.
    uint8_t head[12] = {};
    const bool whole = buffer.Read(head, sizeof head);
    uint64_t id = 0;
    for (int i = 0; i < 8; ++i) id |= static_cast<uint64_t>(head[i]) << (8 * i);
    // The top byte is made unsigned before the shift so the whole value is unsigned: bytes 00 00
    // 00 80 give 2147483648 and not a negative int that would widen to a huge size_t. Bytes 03 00
    // 00 00 give 3.
    records = head[8] | head[9] << 8 | head[10] << 16 | static_cast<uint32_t>(head[11]) << 24;
    if (!whole) records = 0;
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(id));
    Text(o.Key("albumId"), hex);
    o.Int("chartCount", static_cast<int64_t>(records));
  }
  o.Key("records") += '[';
  bool complete = true;
  // The count comes from the file, so the loop leaves at the first record that does not parse. The
  // comma is added only after a good parse, which keeps the array valid JSON when it is cut short.
  for (size_t i = 0; i < records; ++i) {
    ChartRecord r;
    if (!ParseChartRecord(buffer, r)) {
      complete = false;
      break;
    }
    if (i) out += ", ";
    DumpRecord(out, r);
  }
  out += ']';
  o.Bool("complete", complete);
  ReplayTail tail;
  bool unranked = false;
  // The old magic skips the tail lookup altogether. The tail is read from the raw file bytes, not
  // from the buffer the records came from.
  const bool hasTail = magic != "kvo_replay" &&
                       ReadReplayTail(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), tail, &unranked);
  if (hasTail) {
    Obj t(o.Key("tail"));
    t.Int("keyStyle", tail.keyStyle);
    t.Key("raw") += "[" + std::to_string(tail.raw[0]) + ", " + std::to_string(tail.raw[1]) + "]";
    t.Key("maxRaw") += "[" + std::to_string(tail.maxRaw[0]) + ", " + std::to_string(tail.maxRaw[1]) + "]";
    t.Int("scoreBase", tail.scoreBase);
    t.Key("counts") += '[';
    for (int i = 0; i < 12; ++i) out += (i ? ", " : "") + std::to_string(tail.counts[i]);
    out += ']';
    t.Int("score", ReplayTailScore(tail));
    Text(t.Key("form"), unranked ? "unranked" : "ranked");
    t.End();
  } else {
    o.Key("tail") += "null";
  }
  o.End();
  // Output is held back until the whole object is built, so the error returns above leave stdout
  // empty. A record that fails to parse still ends in status 0, with complete false.
  std::printf("%s\n", out.c_str());
  return 0;
}

int Codec(bool compress, const char *in, const char *out) {
  std::string bytes;
  // The limit follows the direction: plain data when packing, a replay file when unpacking.
  if (!ReadWholeFile(in, bytes, compress ? kReplayDataLimit : kMaxReplayFileBytes)) {
    std::fprintf(stderr, "kvo-replay: cannot read %s (or it is too large)\n", PrintableText(in).c_str());
    return 2;
  }
  ReplayCodec codec;
  codec.SetInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  if (!(compress ? codec.Compress() : codec.Decompress())) {
    std::fprintf(stderr, "kvo-replay: %s\n", compress ? "cannot compress (memory, or a code over 32 bits)"
                                                      : "the block is damaged");
    return 1;
  }
  // Reached only after the codec succeeded, so a damaged block leaves the output file as it was.
  if (!WriteFileAtomic(out, std::string_view(reinterpret_cast<const char *>(codec.output.data()), codec.output.size()))) {
    std::fprintf(stderr, "kvo-replay: cannot write %s\n", out);
    return 2;
  }
  std::printf("{\"input\": %zu, \"output\": %zu}\n", bytes.size(), codec.output.size());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // The argument count must match exactly; a missing or extra path falls through to the help on
  // stderr and status 2.
  if ((mode == "--compress" || mode == "--decompress") && argc == 4) return Codec(mode == "--compress", argv[2], argv[3]);
  if (mode == "--dump" && argc == 3) return Dump(argv[2]);
  std::fputs(kHelp, stderr);
  return 2;
}

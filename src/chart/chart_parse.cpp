// The chart parser: definitions, random blocks, measure lengths and the raw
// channel text of every measure; BuildEvents then makes the lists.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "chart/bmson.h"
#include "chart/chart.h"
#include "chart/chart_text.h"
#include "chart/random_blocks.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/text_codec.h"
#include "settings/settings.h"

using namespace chart_text;

Chart *currentChart = nullptr;

namespace {
uint32_t DrawGameRandom(void *) { return GameRandom(); }
}  // namespace

void SkipGameRandomDraws(void *, uint64_t count) { SkipGameRandom(count); }
ChartRandom GameChartRandom() { return ChartRandom{DrawGameRandom, nullptr, SkipGameRandomDraws}; }

ChartOptions ChartOptionsOf(const OptionBlock &o, const PlayModifiers &m, std::string_view scoreFolder) {
  ChartOptions c;
  c.playMode = o.playMode;
  c.keyStyle = o.keyStyle;
  c.laneArrangement = o.note;
  c.dpMethod = o.dpMethod;
  c.scratchVariation = m.bytes[kScratchVariationByte] == 1;
  c.noteSpeeds = m.bytes[kDModeByte];
  c.lnTypeDefault = o.lnTypeDefault == kLnTypeRuns ? kLnTypeRuns : kLnTypePairs;
  if (o.scoreFolder == 1) c.scoreFolder = scoreFolder;
  return c;
}

std::string ResolveFileName(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  while (i < value.size() && value[i] == '\n') ++i;
  value.remove_prefix(i);
  if (value.empty() || value[0] != '<') return std::string(value);
  std::string out = materialsFolder;
  for (char c : value.substr(1)) out += c == '>' ? '/' : c;
  return out;
}

namespace {

// Longest measure we accept, in units (1024 measures of 4/4). Keeps every
// position of a 1000-measure chart inside 32 bits.
constexpr int32_t kMaxMeasureLength = 1 << 20;

// The exact length in units of a measure of `value` 4/4 measures.
double MeasureLengthUnits(double value) {
  const double units = value * 1024.0;
  if (!(units > 0.0)) return 0.0;  // also NaN
  return std::min(units, static_cast<double>(kMaxMeasureLength));
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The picture a #BGA names: a decimal slot number (the picture whose id
// reads as that number in hexadecimal, as charts wrote it when picture ids
// were hexadecimal), or, written with a letter, a picture id in the chart's
// base. -1 for none.
int32_t BgaPicture(int64_t number, int base) {
  if (number < 0 || number > 255) return -1;
  return static_cast<int32_t>(number / 16 * base + number % 16);
}

// "#BGAxx image x1 y1 x2 y2 dx dy": up to seven integers, missing ones 0.
void DefineBga(BgaTable &table, int id, std::string_view text, int base) {
  int64_t n[7] = {0, 0, 0, 0, 0, 0, 0};
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  int32_t picture = -2;  // -2: the first number
  if (at + 1 < text.size() && IdFits(text[at], text[at + 1], base) &&
      !(IsDecimalDigit(text[at]) && IsDecimalDigit(text[at + 1])) && (at + 2 == text.size() || IsBlank(text[at + 2]))) {
    picture = ObjectId(text[at], text[at + 1], base);
    at += 2;
  }
  for (int k = picture == -2 ? 0 : 1; k < 7; ++k) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digits) break;
    n[k] = ParseInt(text.substr(start, at - start));
  }
  if (picture == -2) picture = BgaPicture(n[0], base);
  int64_t x1 = n[1] < 0 ? 0 : n[1], y1 = n[2] < 0 ? 0 : n[2];
  int64_t x2 = n[3], y2 = n[4], dx = n[5], dy = n[6];
  // Keep the copied rectangle inside the 256 x 256 picture area.
  if (static_cast<uint32_t>(x2 - x1 + dx) > 256u) x2 = x1 - dx + 256;
  if (static_cast<uint32_t>(y2 - y1 + dy) > 256u) y2 = y1 - dy + 256;
  BgaDefinition &d = table[static_cast<size_t>(id)];
  d.defined = 1;
  d.image = picture;
  d.left = static_cast<int32_t>(x1);
  d.top = static_cast<int32_t>(y1);
  d.right = static_cast<int32_t>(static_cast<uint32_t>(x2));
  d.bottom = static_cast<int32_t>(static_cast<uint32_t>(y2));
  d.x = static_cast<int32_t>(dx);
  d.y = static_cast<int32_t>(dy);
}

// The commands the header scan reads: each keeps one value (the later one,
// but #LNTYPE keeps the first).
constexpr std::string_view kHeaderCommands[] = {"PLAYER",   "GENRE", "TITLE",   "ARTIST",   "BPM",
                                                "PLAYLEVEL", "RANK",  "TOTAL",   "STAGEFILE", "MIDIFILE",
                                                "LNTYPE",   "LNOBJ", "BACKBMP", "VIDEOFILE", "BASE"};
constexpr size_t kHeaderCommandCount = sizeof kHeaderCommands / sizeof kHeaderCommands[0];
constexpr size_t kLnTypeCommand = 10;

int HeaderCommand(std::string_view cmd) {
  for (size_t i = 0; i < kHeaderCommandCount; ++i)
    if (EqualsNoCase(cmd, kHeaderCommands[i])) return static_cast<int>(i);
  return -1;
}

// Channels whose pairs name objects (the others are ignored or, 02, a length).
bool ChannelReadsIds(int32_t ch) {
  if (ch == kChannelScroll || ch == kChannelSpeed) return true;
  if (ch > kChannelMine1P && ch <= kChannelMine2P + 9) return ch % 16 >= 1 && ch % 16 <= 9;
  if (ch == 1 || ch == 3 || ch == 4 || ch == 6 || ch == 7 || ch == 8 || ch == 9) return true;
  const int32_t tens = ch / 10, units = ch % 10;
  return tens >= 1 && tens <= 6 && units != 0 && units != 7;
}

struct ParseState {
  explicit ParseState(ChartRandom random) : blocks(random) {}
  int32_t measureCount = 0;
  std::array<double, kMeasureLimit> length{};  // exact, in units
  std::string buf;  // the line being read, changed in place
  chart_blocks::Blocks blocks;  // which lines are read
  int base = 36;  // of every object id: 36, or 62 with #BASE 62
  // Diagnostics: the line being read (from 1), where each definition was
  // first given (0: not yet).
  std::vector<ChartWarning> *warnings = nullptr;
  int32_t line = 0;
  std::array<int32_t, kKeySoundIds> wavLine{};
  std::array<int32_t, kPictureIds> bmpLine{};
  std::array<int32_t, kTempoIds> bpmLine{};
  std::array<int32_t, kStopIds> stopLine{};
  std::array<int32_t, kBgaIds> bgaLine{};
  std::array<int32_t, kKeySoundIds> scrollLine{};
  std::array<int32_t, kKeySoundIds> speedLine{};
  std::array<int32_t, kHeaderCommandCount> headerLine{};
};

// At most this much of a chart's own text is quoted in a warning.
constexpr size_t kQuoteBytes = 40;
std::string Quote(std::string_view text) {
  std::string out = "\"";
  out.append(text.substr(0, kQuoteBytes));
  if (text.size() > kQuoteBytes) out += "...";
  out += '"';
  return out;
}

void Warn(ParseState &st, const char *id, std::string text) {
  std::vector<ChartWarning> &w = *st.warnings;
  if (w.size() >= kMaxChartWarnings) return;
  if (w.size() + 1 == kMaxChartWarnings) {
    w.push_back({kWarningTooMany, st.line, "more warnings follow; only the first ones are kept"});
    return;
  }
  w.push_back({id, st.line, std::move(text)});
}

// A definition of table entry `id`; warns when it was given before.
void Defined(ParseState &st, int32_t &firstLine, std::string_view what, bool firstCounts = false) {
  if (firstLine != 0) {
    Warn(st, kWarningDefinedTwice,
         "#" + std::string(what) + " is defined again (first on line " + std::to_string(firstLine) + "); the " +
             (firstCounts ? "first" : "later") + " one counts");
    return;
  }
  firstLine = st.line;
}

// The ids a chart's base allows, for warnings.
std::string IdRange(int base) { return base == 62 ? "00 to zz (base 62)" : "00 to ZZ"; }

// The first line holding a NUL byte or bytes that no text encoding kvo reads
// (UTF-8, Shift-JIS, EUC-KR) decodes; 0 when the file is text.
int32_t FirstNonTextLine(std::string_view bytes, std::string &why) {
  // Eight bytes at a time: any byte with its high bit set, any zero byte.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  uint64_t high = 0, zero = 0;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    high |= w;
    zero |= (w - kOnes) & ~w;
  }
  for (; i < bytes.size(); ++i) {
    const uint64_t c = static_cast<uint8_t>(bytes[i]);
    high |= c;
    zero |= c == 0 ? 0x80u : 0u;
  }
  const bool nul = (zero & kHighs) != 0 && std::memchr(bytes.data(), '\0', bytes.size()) != nullptr;
  if (!nul && ((high & kHighs) == 0 || IsValidUtf8(bytes))) return 0;
  int32_t line = 0;
  int32_t found = 0;
  const char *p = bytes.data(), *end = p + bytes.size();
  while (p < end && found == 0) {
    const char *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const std::string_view text(p, static_cast<size_t>((nl ? nl : end) - p));
    ++line;
    if (text.find('\0') != std::string_view::npos) {
      why = "a NUL byte: this is not a text file";
      found = line;
    } else if (!IsValidUtf8(text) && Cp932ToUtf8(text).empty() && EucKrToUtf8(text).empty()) {
      why = "bytes that are neither UTF-8, Shift-JIS nor EUC-KR text";
      found = line;
    }
    if (!nl) break;
    p = nl + 1;
  }
  return found;
}

char At(const std::string &s, size_t i) { return i < s.size() ? s[i] : '\0'; }

// A '#' line that no reader takes.
void WarnUnknown(ParseState &st, std::string_view cmd) {
  Warn(st, kWarningUnknownCommand, Quote("#" + std::string(cmd)) + " is no command kvo reads");
}

// What the header scan reads of a command line, checked: unknown commands,
// commands given twice, unusable tempos and #LNOBJ ids.
void CheckHeaderCommand(ParseState &st, std::string_view cmd, std::string_view arg) {
  if (!cmd.empty() && IsDecimalDigit(cmd[0])) {
    Warn(st, kWarningMalformedChannel, "a channel line holds a space; it is not read");
    return;
  }
  const int k = HeaderCommand(cmd);
  if (k < 0) {
    WarnUnknown(st, cmd);
    return;
  }
  Defined(st, st.headerLine[static_cast<size_t>(k)], kHeaderCommands[k], k == static_cast<int>(kLnTypeCommand));
  if (EqualsNoCase(cmd, "BPM") && !UsableTempo(static_cast<float>(ParseDouble(arg))))
    Warn(st, kWarningTempoIgnored, "#BPM " + Quote(arg) + " is no usable tempo; the tempo before it holds");
  if (EqualsNoCase(cmd, "LNOBJ") && !IdFits(arg.size() > 0 ? arg[0] : '\0', arg.size() > 1 ? arg[1] : '\0', st.base))
    Warn(st, kWarningIdOutOfRange, "#LNOBJ " + Quote(arg) + " is no id from " + IdRange(st.base));
  if (EqualsNoCase(cmd, "BASE") && ParseInt(arg) != 36 && ParseInt(arg) != 62)
    Warn(st, kWarningIdOutOfRange, "#BASE " + Quote(arg) + " is neither 36 nor 62; ids are read in base 36");
}

// The number `text` begins with (after blanks), as strtod reads it; false
// when it begins with none.
bool ReadNumber(std::string_view text, double &v) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  char buf[64];
  const size_t n = std::min(text.size() - i, sizeof buf - 1);
  if (n > 0) std::memcpy(buf, text.data() + i, n);
  buf[n] = '\0';
  char *end = nullptr;
  v = std::strtod(buf, &end);
  return end != buf;
}

// "#SCROLLxx value" or "#SPEEDxx value" (`name` is SCROLL or SPEED): a
// factor of the fall speed, kept within kMaxScrollFactor either way; one
// that is no number is not read.
void DefineScrollFactor(ParseState &st, std::string_view cmd, std::string_view name, std::string_view value,
                        std::array<float, kKeySoundIds> &table, std::array<int32_t, kKeySoundIds> &lines) {
  const char a = cmd[name.size()], b = cmd[name.size() + 1];
  const int id = ObjectId(a, b, st.base);
  if (!IdFits(a, b, st.base) || id >= kKeySoundIds) {
    Warn(st, kWarningIdOutOfRange, Quote(cmd) + ": ids go from " + IdRange(st.base) + "; read as " + std::to_string(id));
    if (id >= kKeySoundIds) return;
  }
  // A factor that does not begin with a number would read as 0 and stop the
  // notes where they stand: like NaN, it is not read.
  double v = 0.0;
  if (!ReadNumber(value, v) || !std::isfinite(v)) {
    Warn(st, kWarningScrollIgnored, "#" + std::string(cmd) + " " + Quote(value) + " is no number; not read");
    return;
  }
  Defined(st, lines[static_cast<size_t>(id)], cmd);
  const double limit = kMaxScrollFactor;
  if (v > limit || v < -limit)
    Warn(st, kWarningScrollClamped,
         "#" + std::string(cmd) + " " + Quote(value) + " cut to " + (v < 0 ? "-" : "") + "1000");
  table[static_cast<size_t>(id)] = static_cast<float>(std::clamp(v, -limit, limit));
}

bool StartsNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

void ParseHeaderLine(Chart &chart, ParseState &st, size_t space) {
  const std::string &s = st.buf;
  std::string_view line(s);
  std::string_view cmd = line.substr(1, space - 1);
  std::string_view arg = line.substr(space + 1);
  if (cmd.size() == 8 && StartsNoCase(cmd, "SCROLL")) {
    DefineScrollFactor(st, cmd, "SCROLL", arg, chart.scrollValue, st.scrollLine);
  } else if (cmd.size() == 7 && StartsNoCase(cmd, "SPEED")) {
    DefineScrollFactor(st, cmd, "SPEED", arg, chart.speedValue, st.speedLine);
  } else if (At(s, 7) == ' ') {
    if (EqualsNoCase(Sub(line, 1, 4), "STOP")) {
      const int id = ObjectId(At(s, 5), At(s, 6), st.base);
      // Its length in time is bounded where the tempo in force is known.
      const int32_t value = ParseInt(Sub(line, 8));
      chart.stopValue[id] = std::max(value, 0);
      if (!IdFits(At(s, 5), At(s, 6), st.base))
        Warn(st, kWarningIdOutOfRange,
             Quote(cmd) + ": stop ids go from " + IdRange(st.base) + "; read as " + std::to_string(id));
      Defined(st, st.stopLine[static_cast<size_t>(id)], cmd);
      if (value < 0)
        Warn(st, kWarningStopClamped, "#" + std::string(cmd) + " " + std::to_string(value) + " is read as 0");
    } else {
      CheckHeaderCommand(st, cmd, arg);
    }
  } else if (At(s, 4) != ' ') {
    std::string_view name = Sub(line, 1, 3);
    std::string_view value = Sub(line, 7);
    char c4 = At(s, 4), c5 = At(s, 5);
    const bool definition =
        EqualsNoCase(name, "WAV") || EqualsNoCase(name, "BMP") || EqualsNoCase(name, "BPM") || EqualsNoCase(name, "BGA");
    // Every definition's id is read in the chart's base, as the channels
    // that name it are.
    const int id = ObjectId(c4, c5, st.base);
    if (definition && (!IdFits(c4, c5, st.base) || At(s, 6) != ' '))
      Warn(st, kWarningIdOutOfRange,
           Quote(cmd) + ": ids go from " + IdRange(st.base) + "; read as " + std::to_string(id));
    if (EqualsNoCase(name, "WAV")) {
      chart.wavFile[id] = ResolveFileName(value);
      Defined(st, st.wavLine[static_cast<size_t>(id)], cmd);
    } else if (EqualsNoCase(name, "BMP")) {
      chart.bmpFile[id] = ResolveFileName(value);
      Defined(st, st.bmpLine[static_cast<size_t>(id)], cmd);
    } else if (EqualsNoCase(name, "BPM")) {
      chart.bpmValue[id] = static_cast<float>(ParseDouble(value));
      Defined(st, st.bpmLine[static_cast<size_t>(id)], cmd);
      if (!UsableTempo(chart.bpmValue[id]))
        Warn(st, kWarningTempoIgnored,
             "#" + std::string(cmd) + " " + Quote(value) + " is no usable tempo; changes to it are ignored");
    } else if (EqualsNoCase(name, "BGA")) {
      DefineBga(chart.bga, id, value, st.base);
      Defined(st, st.bgaLine[static_cast<size_t>(id)], cmd);
    } else {
      CheckHeaderCommand(st, cmd, arg);
    }
  } else {
    CheckHeaderCommand(st, cmd, arg);
  }
}

// The shape of a channel line, whichever branch of a random block it is in:
// `replaced` is what character 6 was when it was no ':' (nor the ' ' some
// charts write) and the measure number put one there, else 0.
void CheckChannelLine(ParseState &st, std::string_view line, char replaced) {
  if (line.size() < 2 || !IsDecimalDigit(line[1])) {
    std::string_view cmd = line.substr(1);
    if (HeaderCommand(cmd) >= 0) return;  // a command without a value reads as nothing
    WarnUnknown(st, cmd);
    return;
  }
  if (replaced != 0) {
    Warn(st, kWarningMalformedChannel, Quote(line.substr(0, 6)) + ": no ':' after the measure and channel; " +
                                           Quote(std::string_view(&replaced, 1)) + " is read as one");
    return;
  }
  if (line.size() < 7 || line[6] != ':') {
    Warn(st, kWarningMalformedChannel, Quote(line) + ": no ':' after the measure and channel; not read");
    return;
  }
  const int32_t channel = ChannelNumber(line.substr(4, 2));
  const bool lettered = channel >= kChannelMine1P;
  for (size_t i = 1; i < (lettered ? 4 : 6); ++i) {
    if (!IsDecimalDigit(line[i])) {
      Warn(st, kWarningMalformedChannel,
           Quote(line.substr(0, 7)) + ": measure and channel are five digits (or D1-E9, SC, SP)");
      return;
    }
  }
  if (channel == 2) return;
  std::string_view pairs = line.substr(7);
  if (pairs.size() % 2 != 0)
    Warn(st, kWarningMalformedChannel,
         Quote(line.substr(0, 7)) + ": an odd number of characters; the last one is not read");
  if (!ChannelReadsIds(channel)) return;
  // Channel 03 holds tempos written in hexadecimal; every other channel
  // names objects by id.
  const bool hex = channel == 3;
  // Every character at once, without a branch (the loop runs on vectors);
  // the bad pair is looked for only when there is one.
  const uint8_t letters = hex ? 6 : 26;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(pairs.data());
  const size_t even = pairs.size() & ~size_t{1};
  uint8_t bad = 0;
  for (size_t i = 0; i < even; ++i) {
    const uint8_t digit = static_cast<uint8_t>(p[i] - '0');
    const uint8_t letter = static_cast<uint8_t>((p[i] | 0x20) - 'a');
    bad |= static_cast<uint8_t>((digit >= 10) & (letter >= letters));
  }
  if (bad == 0) return;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const bool fits = hex ? HexDigit(pairs[i]) >= 0 && HexDigit(pairs[i + 1]) >= 0
                          : IdFits(pairs[i], pairs[i + 1], st.base);
    if (!fits) {
      Warn(st, kWarningIdOutOfRange,
           Quote(line.substr(0, 7)) + ": pair " + std::to_string(i / 2 + 1) + " " + Quote(pairs.substr(i, 2)) +
               (hex ? " is no tempo from 00 to FF" : " is no id from " + IdRange(st.base)));
      return;
    }
  }
}

void ParseChannelLine(Chart &chart, ParseState &st, char replaced) {
  const std::string &s = st.buf;
  std::string_view line(s);
  CheckChannelLine(st, line, replaced);
  if (!st.blocks.Reading()) return;
  if (At(s, 6) != ':') return;
  // Compared as text, so "00A" passes and reads as measure 0.
  std::string_view digits = line.substr(1, 3);
  if (digits.compare("000") < 0 || digits.compare("999") > 0) return;
  int32_t measure = ParseInt(digits);
  if (measure < 0 || measure >= kMeasureLimit) return;
  int32_t channel = ChannelNumber(line.substr(4, 2));
  if (measure + 1 > st.measureCount) st.measureCount = measure + 1;
  if (channel == 2) {
    // The first line that gives another length than 1024 wins.
    if (st.length[measure] == 1024.0) {
      const double units = MeasureLengthUnits(ParseDouble(Sub(line, 7)));
      st.length[measure] = units;
      if (units == 0.0 || units == kMaxMeasureLength)
        Warn(st, kWarningMeasureLengthClamped,
             "measure " + std::to_string(measure) + " length " + Quote(Sub(line, 7)) +
                 (units == 0 ? " is not above 0: the measure has no length" : " cut to 1024 measures"));
    }
    return;
  }
  std::string &text = chart.measureText[measure];
  text.append(line.substr(4));
  text += '\n';
}

void BlockCommand(ParseState &st, chart_blocks::Command command, std::string_view argument) {
  switch (st.blocks.Apply(command, argument)) {
    case chart_blocks::Notice::IfWithoutRandom:
      Warn(st, kWarningIfWithoutRandom, "#IF with no #RANDOM before it: its lines are skipped");
      break;
    case chart_blocks::Notice::Unmatched:
      Warn(st, kWarningUnmatchedBlock, Quote(st.buf) + " closes or continues no block; it is not read");
      break;
    case chart_blocks::Notice::TooDeep:
      Warn(st, kWarningBlocksTooDeep,
           "blocks nest deeper than " + std::to_string(chart_blocks::kMaxDepth) + "; the lines inside are not read");
      break;
    case chart_blocks::Notice::None:
      break;
  }
}

void ParseLine(Chart &chart, ParseState &st, std::string_view raw) {
  while (!raw.empty() && IsSeparator(raw.back())) raw.remove_suffix(1);
  size_t i = 0;
  while (i < raw.size() && IsSeparator(raw[i])) ++i;
  raw.remove_prefix(i);
  if (raw.empty() || raw[0] != '#') return;
  std::string &s = st.buf;
  s.assign(raw);
  // A tab between a command and its value reads as the space it stands for.
  if (std::memchr(s.data(), '\t', s.size()) != nullptr) std::replace(s.begin(), s.end(), '\t', ' ');
  // A measure number in front: character 6 is the colon, whatever it was
  // (a line of six characters gets one where its line feed was).
  char replaced = 0;
  if (ParseInt(Sub(raw, 1, 5)) != 0) {
    if (s.size() > 6) {
      if (s[6] != ':' && s[6] != ' ') replaced = s[6];
      s[6] = ':';
    } else if (s.size() == 6) {
      s += ':';
    }
  }
  if (s.size() > 1 && !IsDecimalDigit(s[1])) {
    std::string_view argument;
    const chart_blocks::Command command = chart_blocks::CommandOf(s, argument);
    if (command != chart_blocks::Command::None) {
      BlockCommand(st, command, argument);
      return;
    }
  }
  size_t space = s.find(' ');
  if (space == std::string::npos)
    ParseChannelLine(chart, st, replaced);  // checked in any branch; read only in a taken one
  else if (st.blocks.Reading())
    ParseHeaderLine(chart, st, space);
}

}  // namespace

namespace {

// The header scan and the parser follow the random blocks with the same
// draws: the scan's draws are kept, and the parser is handed them again
// (then the generator's own, should it ask for more).
struct DrawLog {
  ChartRandom source;
  std::vector<uint32_t> values;
  size_t next = 0;
  ChartRandom Recording() {
    return ChartRandom{[](void *self) {
                         auto &log = *static_cast<DrawLog *>(self);
                         log.values.push_back(log.source.Next());
                         return log.values.back();
                       },
                       this};
  }
  ChartRandom Replaying() {
    return ChartRandom{[](void *self) {
                         auto &log = *static_cast<DrawLog *>(self);
                         return log.next < log.values.size() ? log.values[log.next++] : log.source.Next();
                       },
                       this};
  }
};

// The header scan and every line: the chart's tables and measure texts.
std::unique_ptr<Chart> ParseChartText(std::string_view path, std::string_view bytes, const ChartOptions &opts,
                                      ChartRandom random) {
  bytes = WithoutByteOrderMark(bytes);
  auto chart = std::make_unique<Chart>();
  ChartExtra extra;
  DrawLog draws{random, {}, 0};
  ScanHeaderBytes(path, bytes, chart->header, &extra, opts.scoreFolder, draws.Recording());
  chart->backPicture = extra.backPicture;
  chart->videoFile = extra.videoFile;
  chart->lnEndObject = extra.lnEndObject;
  chart->idBase = extra.idBase;
  chart->total = std::isfinite(extra.total) ? extra.total : 0.0;
  chart->bga.fill(BgaDefinition{});
  chart->stopValue.fill(0);
  chart->bpmValue.fill(130.0f);
  chart->scrollValue.fill(std::numeric_limits<float>::quiet_NaN());
  chart->speedValue.fill(std::numeric_limits<float>::quiet_NaN());
  auto st = std::make_unique<ParseState>(draws.Replaying());
  st->base = extra.idBase;
  st->length.fill(1024.0);
  st->buf.reserve(256);
  st->warnings = &chart->warnings;
  std::string notText;
  const int32_t notTextLine = FirstNonTextLine(bytes, notText);
  ForEachLine(bytes, [&](std::string_view line) {
    ++st->line;
    if (st->line == notTextLine) Warn(*st, kWarningNotText, notText);
    ParseLine(*chart, *st, line);
  });
  chart->header.measureCount = st->measureCount;
  // Exact starts, summed in double precision (units of 2^-22 at the
  // largest); the whole parts are the positions.
  chart->measureStartExact[0] = kFirstMeasureStart;
  for (int i = 1; i <= kMeasureLimit; ++i)
    chart->measureStartExact[i] = chart->measureStartExact[i - 1] + (i <= st->measureCount ? st->length[i - 1] : 0.0);
  for (int i = 0; i <= kMeasureLimit; ++i)
    chart->measureStart[i] = static_cast<int32_t>(std::floor(chart->measureStartExact[i]));
  return chart;
}

// The lists from the measure texts, which are then let go, and the total.
Chart *FinishChart(std::unique_ptr<Chart> chart, bool full, const ChartOptions &opts, ChartRandom random) {
  BuildEvents(*chart, full, opts, random);
  if (chart->header.total == 0) {
    int32_t n = chart->notes1P;
    if (n < 400)
      chart->header.total = 200 + n / 5;
    else if (n < 650)
      chart->header.total = 280 + (n - 400) / 3;
    else
      chart->header.total = 380 + (n - 650) / 5;
    chart->total = chart->header.total;
  }
  return chart.release();
}

}  // namespace

bool IsBmsonPath(std::string_view path) {
  return path.size() >= 6 && EqualsNoCase(path.substr(path.size() - 6), ".bmson");
}

bool IsChartFileName(std::string_view name) {
  if (IsBmsonPath(name)) return name.size() > 6;
  if (name.size() < 5) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  return EqualsNoCase(ext, ".bms") || EqualsNoCase(ext, ".bme") || EqualsNoCase(ext, ".bml");
}

KeySoundStart KeySoundOf(const Chart &chart, int32_t value) {
  const int64_t slice = static_cast<int64_t>(value) - kSliceValueBase;
  if (slice >= 0 && slice < static_cast<int64_t>(chart.soundSlices.size())) {
    const SoundSlice &s = chart.soundSlices[static_cast<size_t>(slice)];
    return {s.slot, s.offsetMs};
  }
  return {value, 0.0};
}

Chart *LoadChartBytes(std::string_view path, std::string_view bytes, bool full, const ChartOptions &opts,
                      ChartRandom random, std::string *why) {
  if (!path.empty() && path[0] == '*') return nullptr;
  try {
    if (IsBmsonPath(path)) {
      std::string reason;
      std::unique_ptr<Chart> chart = LoadBmsonChart(path, bytes, full, opts, random, reason);
      if (!chart && why) *why = reason;
      return chart.release();
    }
    return FinishChart(ParseChartText(path, bytes, opts, random), full, opts, random);
  } catch (const std::bad_alloc &) {
    if (why) *why = "out of memory";
    return nullptr;
  }
}

Chart *LoadChart(std::string_view path, bool full, const ChartOptions &opts, ChartRandom random, std::string *why) {
  if (!path.empty() && path[0] == '*') return nullptr;
  // Out of memory for the file or the chart's texts: no chart, nothing kept.
  try {
    std::string bytes, reason;
    if (!ReadWholeFile(path, bytes, kMaxChartBytes, &reason)) {
      if (reason == "too large")
        std::fprintf(stderr, "kvo: the chart %s is larger than 32 MB; not loaded\n", PrintableText(path).c_str());
      if (why) *why = reason.empty() ? "cannot be read" : reason;
      return nullptr;
    }
    if (IsBmsonPath(path)) {
      std::unique_ptr<Chart> chart = LoadBmsonChart(path, bytes, full, opts, random, reason);
      if (!chart && why) *why = reason;
      return chart.release();
    }
    std::unique_ptr<Chart> chart = ParseChartText(path, bytes, opts, random);
    // The measure texts hold what the lists are made of: the file goes first.
    std::string().swap(bytes);
    return FinishChart(std::move(chart), full, opts, random);
  } catch (const std::bad_alloc &) {
    if (why) *why = "out of memory";
    return nullptr;
  }
}

void FreeChart(Chart *chart) { delete chart; }

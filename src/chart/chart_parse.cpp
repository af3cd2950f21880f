// The chart parser: definitions, random blocks, measure lengths and the raw
// channel text of every measure; BuildEvents then makes the lists.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "chart/chart.h"
#include "chart/chart_text.h"
#include "platform/files.h"
#include "platform/random.h"
#include "settings/settings.h"

using namespace chart_text;

Chart *currentChart = nullptr;

namespace {
uint32_t DrawGameRandom(void *) { return GameRandom(); }
}  // namespace

ChartRandom GameChartRandom() { return ChartRandom{DrawGameRandom, nullptr}; }

ChartOptions ChartOptionsOf(const OptionBlock &o, const PlayModifiers &m, std::string_view scoreFolder) {
  ChartOptions c;
  c.playMode = o.playMode;
  c.keyStyle = o.keyStyle;
  c.laneArrangement = o.note;
  c.dpMethod = o.dpMethod;
  c.scratchVariation = m.bytes[kScratchVariationByte] == 1;
  c.noteSpeeds = m.bytes[kDModeByte];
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

// v x 100 x 1024 x 0.01, each product in single precision, truncated.
int32_t MeasureLengthUnits(double value) {
  float v = static_cast<float>(value);
  float a = v * 100.0f;
  float b = a * 1024.0f;
  float c = b * 0.01f;
  if (!(c > 0.0f)) return 0;  // also NaN
  if (c >= static_cast<float>(kMaxMeasureLength)) return kMaxMeasureLength;
  return static_cast<int32_t>(c);
}

// "#BGAxx image x1 y1 x2 y2 dx dy": up to seven integers, missing ones 0.
void DefineBga(BgaTable &table, int id, std::string_view text) {
  int64_t n[7] = {0, 0, 0, 0, 0, 0, 0};
  size_t at = 0;
  for (int k = 0; k < 7; ++k) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digits) break;
    n[k] = ParseInt(text.substr(start, at - start));
  }
  int64_t x1 = n[1] < 0 ? 0 : n[1], y1 = n[2] < 0 ? 0 : n[2];
  int64_t x2 = n[3], y2 = n[4], dx = n[5], dy = n[6];
  // Keep the copied rectangle inside the 256 x 256 picture area.
  if (static_cast<uint32_t>(x2 - x1 + dx) > 256u) x2 = x1 - dx + 256;
  if (static_cast<uint32_t>(y2 - y1 + dy) > 256u) y2 = y1 - dy + 256;
  BgaDefinition &d = table[static_cast<size_t>(id)];
  d.defined = 1;
  d.image = static_cast<int32_t>(n[0]);
  d.left = static_cast<int32_t>(x1);
  d.top = static_cast<int32_t>(y1);
  d.right = static_cast<int32_t>(static_cast<uint32_t>(x2));
  d.bottom = static_cast<int32_t>(static_cast<uint32_t>(y2));
  d.x = static_cast<int32_t>(dx);
  d.y = static_cast<int32_t>(dy);
}

struct ParseState {
  int32_t ifValue = 0;
  int32_t randomValue = 0;
  int32_t measureCount = 0;
  std::array<int32_t, kMeasureLimit> length;
  std::string buf;  // the line being read, changed in place
  ChartRandom random;
};

char At(const std::string &s, size_t i) { return i < s.size() ? s[i] : '\0'; }

void ParseHeaderLine(Chart &chart, ParseState &st, size_t space) {
  const std::string &s = st.buf;
  std::string_view line(s);
  std::string_view cmd = line.substr(1, space - 1);
  std::string_view arg = line.substr(space + 1);
  if (EqualsNoCase(cmd, "IF")) {
    st.ifValue = ParseInt(arg);
  } else if (EqualsNoCase(cmd, "RANDOM")) {
    // #RANDOM 0 (or no number) draws nothing: the last value stays.
    int32_t n = ParseInt(arg);
    if (n != 0) {
      uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
      st.randomValue = static_cast<int32_t>(st.random.Next() % range + 1u);
    }
  } else if (At(s, 7) == ' ') {
    if (EqualsNoCase(Sub(line, 1, 4), "STOP"))
      chart.stopValue[Id36(At(s, 5), At(s, 6))] = std::clamp(ParseInt(Sub(line, 8)), 0, kMaxStopValue);
  } else if (At(s, 4) != ' ') {
    std::string_view name = Sub(line, 1, 3);
    std::string_view value = Sub(line, 7);
    char c4 = At(s, 4), c5 = At(s, 5);
    if (EqualsNoCase(name, "WAV")) {
      chart.wavFile[Id36(c4, c5)] = ResolveFileName(value);
    } else if (EqualsNoCase(name, "BMP")) {
      int id = IdHex(c4, c5);
      if (id >= 0) chart.bmpFile[id] = ResolveFileName(value);
    } else if (EqualsNoCase(name, "BPM")) {
      int id = IdHex(c4, c5);
      if (id >= 0) chart.bpmValue[id] = static_cast<float>(ParseDouble(value));
    } else if (EqualsNoCase(name, "BGA")) {
      DefineBga(chart.bga, Id36(c4, c5), value);
    }
  }
}

void ParseChannelLine(Chart &chart, ParseState &st) {
  const std::string &s = st.buf;
  std::string_view line(s);
  if (EqualsNoCase(line.substr(1), "ENDIF")) {
    st.ifValue = 0;
    return;
  }
  if (st.ifValue != 0 && st.ifValue != st.randomValue) return;
  if (At(s, 6) != ':') return;
  // Compared as text, so "00A" passes and reads as measure 0.
  std::string_view digits = line.substr(1, 3);
  if (digits.compare("000") < 0 || digits.compare("999") > 0) return;
  int32_t measure = ParseInt(digits);
  if (measure < 0 || measure >= kMeasureLimit) return;
  int32_t channel = ParseInt(line.substr(4, 2));
  if (measure + 1 > st.measureCount) st.measureCount = measure + 1;
  if (channel == 2) {
    // The first line that gives another length than 1024 wins.
    if (st.length[measure] == 1024) st.length[measure] = MeasureLengthUnits(ParseDouble(Sub(line, 7)));
    return;
  }
  std::string &text = chart.measureText[measure];
  text.append(line.substr(4));
  text += '\n';
}

void ParseLine(Chart &chart, ParseState &st, std::string_view raw) {
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  raw.remove_prefix(i);
  if (raw.empty() || raw[0] != '#') return;
  std::string &s = st.buf;
  s.assign(raw);
  // A measure number in front: character 6 is the colon, whatever it was
  // (a line of six characters gets one where its line feed was).
  if (ParseInt(Sub(raw, 1, 5)) != 0) {
    if (s.size() > 6)
      s[6] = ':';
    else if (s.size() == 6)
      s += ':';
  }
  size_t space = s.find(' ');
  if (space != std::string::npos)
    ParseHeaderLine(chart, st, space);
  else
    ParseChannelLine(chart, st);
}

}  // namespace

Chart *LoadChartBytes(std::string_view path, std::string_view bytes, bool full, const ChartOptions &opts,
                      ChartRandom random) {
  if (!path.empty() && path[0] == '*') return nullptr;
  auto chart = std::make_unique<Chart>();
  ChartExtra extra;
  ScanHeaderBytes(path, bytes, chart->header, &extra, opts.scoreFolder);
  chart->backPicture = extra.backPicture;
  chart->videoFile = extra.videoFile;
  chart->lnEndObject = extra.lnEndObject;
  chart->bga.fill(BgaDefinition{});
  chart->stopValue.fill(0);
  chart->bpmValue.fill(130.0f);
  ParseState st{};
  st.random = random;
  st.length.fill(1024);
  st.buf.reserve(256);
  ForEachLine(bytes, [&](std::string_view line) { ParseLine(*chart, st, line); });
  chart->header.measureCount = st.measureCount;
  chart->measureStart[0] = kFirstMeasureStart;
  for (int i = 1; i <= kMeasureLimit; ++i)
    chart->measureStart[i] =
        i <= st.measureCount ? chart->measureStart[i - 1] + st.length[i - 1] : chart->measureStart[i - 1];
  BuildEvents(*chart, full, opts, random);
  if (chart->header.total == 0) {
    int32_t n = chart->notes1P;
    if (n < 400)
      chart->header.total = 200 + n / 5;
    else if (n < 650)
      chart->header.total = 280 + (n - 400) / 3;
    else
      chart->header.total = 380 + (n - 650) / 5;
  }
  return chart.release();
}

Chart *LoadChart(std::string_view path, bool full, const ChartOptions &opts, ChartRandom random) {
  if (!path.empty() && path[0] == '*') return nullptr;
  // Out of memory for the file or the chart's texts: no chart, nothing kept.
  try {
    std::string bytes, why;
    if (!ReadWholeFile(path, bytes, kMaxChartBytes, &why)) {
      if (why == "too large")
        std::fprintf(stderr, "kvo: the chart %.*s is larger than 32 MB; not loaded\n", static_cast<int>(path.size()),
                     path.data());
      return nullptr;
    }
    return LoadChartBytes(path, bytes, full, opts, random);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void FreeChart(Chart *chart) { delete chart; }

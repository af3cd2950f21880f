// The replay codec on the buffer of a 60-stage course replay (about 2 MB of
// chart records with their lane events and inputs), beside zlib at level 6 on
// the same bytes for reference. Counters give the sizes in bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <random>

#include "chart/chart.h"
#include "replay/replay.h"

namespace {

// 60 chart records: 600 lane notes, 20 long notes and 700 inputs each.
const std::vector<uint8_t> &CourseBuffer() {
  static std::vector<uint8_t> bytes = [] {
    std::mt19937 rng(60);
    ReplayBuffer buffer;
    uint8_t head[12] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 60, 0, 0, 0};
    buffer.Append(head, sizeof head);
    OptionBlock block{};
    block.playMode = 1;
    block.keyStyle = 1;
    block.currentSpeed1P = block.currentSpeed2P = 2.0f;
    PlayModifiers modifiers{};
    for (int stage = 0; stage < 60; ++stage) {
      auto chart = std::make_unique<Chart>();
      chart->header = SongHeader{};
      std::snprintf(chart->header.title.data(), 256, "stage %d", stage);
      int32_t at = 2048;
      for (int i = 0; i < 900; ++i) {
        ChartEvent e{};
        at += static_cast<int32_t>(rng() % 96);
        e.position = at;
        e.kind = i % 3 == 2 ? kKindBackgroundSound : static_cast<int32_t>(rng() % 8);
        e.speed = 1.0f;
        e.isNote = e.kind < kLanes;
        e.measure = (at - kFirstMeasureStart) / 1024;
        chart->events.push_back(e);
      }
      for (int i = 0; i < 20; ++i) {
        LongNote ln{};
        ln.start = 2048 + i * 2000;
        ln.end = ln.start + 300;
        ln.lane = i % 8;
        ln.speed = 1.0f;
        chart->longNotes.push_back(ln);
      }
      std::vector<InputEvent> inputs;
      uint32_t t = 2000;
      for (int i = 0; i < 700; ++i) {
        t += static_cast<uint32_t>(rng() % 120);
        inputs.push_back({t, static_cast<uint8_t>(rng() % 8), t + static_cast<uint32_t>(rng() % 60)});
      }
      AppendChartRecord(buffer, *chart, 0x12345678u + stage, block, modifiers, inputs);
    }
    return std::vector<uint8_t>(buffer.storage.begin(), buffer.storage.begin() + buffer.cursor);
  }();
  return bytes;
}

void BM_ReplayCompress(benchmark::State &state) {
  const std::vector<uint8_t> &in = CourseBuffer();
  ReplayCodec codec;
  for (auto _ : state) {
    codec.SetInput(in.data(), in.size());
    if (!codec.Compress()) state.SkipWithError("compression failed");
    benchmark::DoNotOptimize(codec.output.data());
  }
  state.counters["input"] = static_cast<double>(in.size());
  state.counters["output"] = static_cast<double>(codec.output.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_ReplayCompress)->Unit(benchmark::kMillisecond);

void BM_ReplayDecompress(benchmark::State &state) {
  const std::vector<uint8_t> &in = CourseBuffer();
  ReplayCodec codec;
  codec.SetInput(in.data(), in.size());
  codec.Compress();
  const std::vector<uint8_t> block = codec.output;
  for (auto _ : state) {
    codec.SetInput(block.data(), block.size());
    if (!codec.Decompress() || codec.output.size() != in.size()) state.SkipWithError("decompression failed");
    benchmark::DoNotOptimize(codec.output.data());
  }
  state.counters["output"] = static_cast<double>(in.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_ReplayDecompress)->Unit(benchmark::kMillisecond);

// Reference: zlib level 6 on the same bytes.
void BM_ReplayZlib6Compress(benchmark::State &state) {
  const std::vector<uint8_t> &in = CourseBuffer();
  std::vector<uint8_t> out(compressBound(in.size()));
  uLongf length = 0;
  for (auto _ : state) {
    length = out.size();
    if (compress2(out.data(), &length, in.data(), in.size(), 6) != Z_OK) state.SkipWithError("zlib failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["input"] = static_cast<double>(in.size());
  state.counters["output"] = static_cast<double>(length);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_ReplayZlib6Compress)->Unit(benchmark::kMillisecond);

void BM_ReplayZlib6Decompress(benchmark::State &state) {
  const std::vector<uint8_t> &in = CourseBuffer();
  std::vector<uint8_t> packed(compressBound(in.size()));
  uLongf packedLength = packed.size();
  compress2(packed.data(), &packedLength, in.data(), in.size(), 6);
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    uLongf length = out.size();
    if (uncompress(out.data(), &length, packed.data(), packedLength) != Z_OK) state.SkipWithError("zlib failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_ReplayZlib6Decompress)->Unit(benchmark::kMillisecond);

}  // namespace

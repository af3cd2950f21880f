#include "select_fixtures.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

void WriteText(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void WriteClick(const std::string &path, int ms) {
  const uint32_t frames = 44100u * static_cast<uint32_t>(ms) / 1000u;
  std::vector<int16_t> samples(frames);
  for (uint32_t i = 0; i < frames; ++i) samples[i] = (i / 50) % 2 ? 20000 : -20000;
  auto le = [](std::ofstream &out, uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) out.put(static_cast<char>((v >> (8 * b)) & 0xFF));
  };
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  le(out, 36 + frames * 2, 4);
  out.write("WAVEfmt ", 8);
  le(out, 16, 4);
  le(out, 1, 2);
  le(out, 1, 2);
  le(out, 44100, 4);
  le(out, 88200, 4);
  le(out, 2, 2);
  le(out, 16, 2);
  out.write("data", 4);
  le(out, frames * 2, 4);
  for (int16_t s : samples) le(out, static_cast<uint16_t>(s), 2);
}

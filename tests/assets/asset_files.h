// Small readers the asset tests use to check generated files on their own:
// WAVE headers, 24-bit BMP pixels, PNG signatures and profile-file values.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace assets_test {

std::vector<uint8_t> ReadAll(const std::string &path);
bool Exists(const std::string &path);

struct WavInfo {
  int channels = 0, rate = 0, bits = 0;
  size_t frames = 0;
  std::vector<int16_t> samples;  // interleaved, 16-bit files only
};
// "" when the file is a well-formed PCM WAVE file, else what is wrong.
std::string ReadWav(const std::string &path, WavInfo &info);

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row 0 at the top
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
// "" when the file is an uncompressed 24-bit BMP, else what is wrong.
std::string ReadBmp24(const std::string &path, Picture &pic);

// Runs a command line (fixed, test-made) and returns its exit status.
int Run(const std::string &command);

// section -> key (upper case) -> value of a key=value file.
std::map<std::string, std::map<std::string, std::string>> ReadProfile(const std::string &path);

}  // namespace assets_test

/*
 * Decodes WAVE and BMP files by hand from their little-endian bytes, so the tests can judge
 * generated files without the game's own decoders. ReadWav and ReadBmp24 load the whole file
 * through ReadAll, pick fields out with U16 and U32, and return an empty string or a short reason.
 * ReadWav fills its output as it walks the chunks, while ReadBmp24 touches its output after the
 * last check has passed. Run and ReadProfile stand apart from these and serve the tests that call
 * outside tools or read the skin file.
 */
#include "asset_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace assets_test {

// A path that cannot be opened gives an empty vector, which the size checks of both readers then
// reject.
std::vector<uint8_t> ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// Reads the least significant byte first: 24 08 00 00 gives 0x824, or 2084. There is no bounds
// check, so callers must know that o + 3 lies inside the data.
uint32_t U32(const std::vector<uint8_t> &d, size_t o) {
  return uint32_t(d[o]) | uint32_t(d[o + 1]) << 8 | uint32_t(d[o + 2]) << 16 | uint32_t(d[o + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t> &d, size_t o) { return uint16_t(d[o] | d[o + 1] << 8); }
}  // namespace

std::string ReadWav(const std::string &path, WavInfo &info) {
  const auto d = ReadAll(path);
  if (d.size() < 44) return "too short";
  if (std::string(d.begin(), d.begin() + 4) != "RIFF" || std::string(d.begin() + 8, d.begin() + 12) != "WAVE")
    return "not RIFF WAVE";
  // The stored size leaves out the first 8 bytes: a 44-byte header with 1000 bytes of samples
  // stores 1036 in a file of 1044.
  if (U32(d, 4) + 8 != d.size()) return "RIFF size does not match the file";
  size_t pos = 12;
  bool haveFmt = false;
  while (pos + 8 <= d.size()) {
    const std::string id(d.begin() + long(pos), d.begin() + long(pos) + 4);
    const uint32_t size = U32(d, pos + 4);
    if (pos + 8 + size > d.size()) return "chunk " + id + " runs past the end";
    if (id == "fmt ") {
      if (U16(d, pos + 8) != 1) return "not PCM";
      info.channels = U16(d, pos + 10);
      info.rate = int(U32(d, pos + 12));
      info.bits = U16(d, pos + 22);
      haveFmt = true;
    } else if (id == "data") {
      if (!haveFmt) return "data before fmt";
      const size_t frameBytes = size_t(info.channels) * size_t(info.bits / 8);
      // The zero test has to come first, because bits below 8 or no channels would make the modulo
      // divide by zero.
      if (frameBytes == 0 || size % frameBytes) return "data is not whole frames";
      info.frames = size / frameBytes;
      if (info.bits == 16)
        for (size_t i = 0; i < size / 2; i++) info.samples.push_back(int16_t(U16(d, pos + 8 + 2 * i)));
      return info.frames ? "" : "no frames";
    }
    // Chunks start on even offsets, so an odd size has a padding byte after it: size 5 moves on by
    // 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  return "no data chunk";
}

std::string ReadBmp24(const std::string &path, Picture &pic) {
  const auto d = ReadAll(path);
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return "not a BMP";
  const uint32_t offset = U32(d, 10);
  // The signed cast turns a top-down BMP's height negative, and the size check below then rejects
  // it.
  const int w = int(U32(d, 18)), h = int(U32(d, 22));
  if (U16(d, 28) != 24 || U32(d, 30) != 0) return "not uncompressed 24-bit";
  if (w <= 0 || h <= 0) return "bad size";
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16.
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  if (d.size() < offset + stride * size_t(h)) return "pixel data cut short";
  pic.width = w;
  pic.height = h;
  pic.pixels.resize(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // File rows run bottom to top with bytes in blue, green, red order, so y = 0 reads the last
      // stored row.
      const uint8_t *p = &d[offset + stride * size_t(h - 1 - y) + size_t(x) * 3];
      pic.pixels[size_t(y) * w + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  return "";
}

int Run(const std::string &command) {
  const int status = std::system(command.c_str());
  // A command ended by a signal has no exit status and gives -1, which no normal exit can return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only keys are upper-cased; section names and values stay as written. Keys ahead of the first
// section land under an empty name, and a repeated key keeps its last value.
std::map<std::string, std::map<std::string, std::string>> ReadProfile(const std::string &path) {
  std::map<std::string, std::map<std::string, std::string>> out;
  std::ifstream f(path);
  std::string line, section;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    out[section][key] = line.substr(eq + 1);
  }
  return out;
}

}  // namespace assets_test

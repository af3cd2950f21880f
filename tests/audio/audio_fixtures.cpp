/*
 * Makes the audio tests' sound files in one folder per process, created at the first FixtureDir
 * call and removed at exit. MakeFixture runs a shell command through RunTool and reuses the file
 * if it is already there; a failed command is only printed, so the test notices when it reads the
 * file. WriteWave16 builds a WAVE in memory, low byte first, and passes it to WriteBytes.
 */
#include "audio_fixtures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

const std::string &FixtureDir() {
  // Never destroyed, so the clean-up at exit can still read it.
  static const std::string *dir = [] {
    // The process id keeps test programs that run at the same time out of each other's folders.
    auto *d = new std::string(std::string(KVO_BINARY_DIR) + "/audio_fixtures_" + std::to_string(getpid()) + "/");
    // An earlier process with the same id may have left files, which MakeFixture would take for
    // its own.
    std::filesystem::remove_all(*d);
    std::filesystem::create_directories(*d);
    std::atexit([] { std::filesystem::remove_all(FixtureDir()); });
    return d;
  }();
  return *dir;
}

bool RunTool(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string MakeFixture(const std::string &name, const std::string &command) {
  std::string path = FixtureDir() + name;
  // Only the name is compared, so a different command needs a different name.
  if (std::filesystem::exists(path)) return path;
  std::string line = command;
  for (size_t at; (at = line.find("OUT")) != std::string::npos;) line.replace(at, 3, "'" + path + "'");
  if (!RunTool(line)) std::fprintf(stderr, "fixture command failed: %s\n", line.c_str());
  return path;
}

namespace {
void Put16(std::string &s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string &s, uint32_t v) {
  Put16(s, v & 0xffff);
  Put16(s, v >> 16);
}
}  // namespace

void WriteWave16(const std::string &path, int channels, int rate, const std::vector<int16_t> &samples) {
  std::string s = "RIFF";
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36. Ten mono frames
  // give 36 + 20 = 56.
  Put32(s, 36 + dataBytes);
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);
  Put16(s, static_cast<uint32_t>(channels));
  Put32(s, static_cast<uint32_t>(rate));
  Put32(s, static_cast<uint32_t>(rate * channels * 2));
  Put16(s, static_cast<uint32_t>(channels * 2));
  Put16(s, 16);
  s += "data";
  Put32(s, dataBytes);
  for (int16_t v : samples) Put16(s, static_cast<uint16_t>(v));
  WriteBytes(path, s);
}

void WriteBytes(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<int16_t> Ramp(int frames) {
  std::vector<int16_t> v(static_cast<size_t>(frames));
  // Starting at 1 keeps every frame distinct from silence; values stay true up to 32,767 frames.
  for (int i = 0; i < frames; ++i) v[i] = static_cast<int16_t>(i + 1);
  return v;
}

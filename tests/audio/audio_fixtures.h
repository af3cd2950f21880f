// Sound files for the audio tests, made in the test set-up by Debian's sox,
// oggenc and ffmpeg, or written sample by sample where a test needs to know
// every value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A fresh folder for this test program's files, ending with '/'.
const std::string &FixtureDir();
// Runs a shell command line of fixed tool calls; true when it exited 0.
bool RunTool(const std::string &command);
// Makes `name` in the fixture folder once with `command` (where "OUT" stands
// for the file's path) and returns its path.
std::string MakeFixture(const std::string &name, const std::string &command);

// Writes a PCM WAVE of 16-bit samples (interleaved).
void WriteWave16(const std::string &path, int channels, int rate, const std::vector<int16_t> &samples);
// Writes arbitrary bytes.
void WriteBytes(const std::string &path, const std::string &bytes);
std::string ReadBytes(const std::string &path);
// A mono 16-bit ramp 1, 2, 3, ... of `frames` frames: each output sample
// says where in the sound it came from.
std::vector<int16_t> Ramp(int frames);

// Helpers of the song-select tests: small charts and sounds on disk.
#pragma once
#include <string>

// Writes `text` to `path`, making its folders.
void WriteText(const std::string &path, const std::string &text);
// A 44.1 kHz mono 16-bit WAVE of `ms` milliseconds of a loud square wave.
void WriteClick(const std::string &path, int ms);

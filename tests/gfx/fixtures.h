// Helpers of the graphics tests: a scratch folder, running the tools that make
// fixture files, and a fresh display on the headless backend.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/surface.h"

// A new empty folder under the build directory, ending with '/'.
std::string ScratchFolder(const std::string &name);
// Runs a shell command; true when it exits with 0.
bool RunTool(const std::string &command);
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> ReadBytes(const std::string &path);
// Opens the headless display with the given HWEFFECT choice and resets the
// graphics state around it (registry, skin slots, backgrounds).
void OpenTestDisplay(bool effects);
void CloseTestDisplay();
// A surface whose every pixel tells its own position: red = x / 4 + 1,
// green = y / 2 + 1, blue = x % 4 * 64 + y % 2 * 16 + 1 (never black).
Surface *PositionSurface(int32_t width, int32_t height);
// The source position a pixel of a PositionSurface came from.
bool DecodePosition(uint32_t pixel, int32_t *x, int32_t *y);
// Writes a surface as a binary PPM (for imagemagick to turn into PNG).
void WritePpm(const std::string &path, const Surface &surface);

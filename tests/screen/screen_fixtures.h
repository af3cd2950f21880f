// Helpers of the play-screen tests: a scratch folder, shell tools for
// fixtures, the headless display with the default skin, and PNG screenshots.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "chart/chart.h"
#include "platform/surface.h"

std::string ScreenScratch(const std::string &name);
bool RunTool(const std::string &command);
// Opens the headless display (3D drawing when `effects`) with the program
// folder at the built game folder and its default skin loaded.
void OpenScreen(bool effects);
void CloseScreen();
// Writes the back buffer as PNG under build/screen_shots/<name>.png.
std::string SaveScreenshot(const std::string &name);
std::unique_ptr<Chart> EmptyChart(const std::string &folder);

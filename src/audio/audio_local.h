// Helpers shared by the audio subsystem's files only.
#pragma once
#include <string>
#include <string_view>

// Sends the three output-stage controls to the mixer.
void ApplyOutputStage();
// The existing regular file a name from a chart or settings file means
// (any letter case, '\' separators), or empty.
std::string ResolveSoundPath(std::string_view path);

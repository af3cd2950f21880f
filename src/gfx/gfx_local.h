// Shared inside the graphics subsystem only.
#pragma once
#include <string>
#include <string_view>

#include "platform/font.h"

// The program folder (ends with '/'), "./" before start-up set it.
std::string ProgramFolderOrCurrent();
// Opens `path` as given, or resolved for letter case and '\' when that fails;
// empty when neither names a file.
std::string ExistingPath(std::string_view path);

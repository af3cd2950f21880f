// Image plug-ins: *.spi shared objects that read picture formats other than
// BMP and TGA (see image_plugin_api.h for the interface they export).
#pragma once
#include <string>
#include <string_view>

#include "platform/bmp.h"

// The first plug-in of `folder` (in listing order) whose IsSupported accepts
// the image's first 2048 bytes; its path goes to *pluginPath. A file that is
// not a loadable shared object, or lacks IsSupported, is passed over.
bool FindImagePluginIn(std::string_view folder, std::string_view imagePath, std::string *pluginPath);
// The picture read by that plug-in, or nullptr (no GetPicture, the image does
// not open, the plug-in refuses it or returns a picture that does not match
// its header).
BitmapPtr LoadImageWithPluginAt(std::string_view pluginPath, std::string_view imagePath);

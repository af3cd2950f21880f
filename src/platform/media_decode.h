// Media decoding service: compressed sound files to 16-bit PCM at the file's
// own rate, mono or stereo (more channels are mixed down to stereo). OGG
// Vorbis goes through the Vorbis library, which counts samples exactly; every
// other format through the media framework.
#pragma once
#include <string>

#include "platform/sound.h"

// Decodes the whole file. A stream that breaks off in the middle keeps what
// was decoded (true when that is at least one frame). `decoder` (when given)
// names the path taken: "vorbis" or the framework's format name ("mp3", ...).
bool DecodeMediaFile(const std::string &path, SoundBuffer &out, std::string *decoder = nullptr);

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
// With `maxRate` above 0, a sound at a higher rate is resampled down to it as
// it decodes (the output's rate: a 192 kHz file then takes 44.1/192 of the
// memory, and the mixer plays it as it plays any sound of that rate).
bool DecodeMediaFile(const std::string &path, SoundBuffer &out, std::string *decoder = nullptr, int maxRate = 0);

// Resamples a decoded sound (U8, S16, S32 or F32) down to `maxRate` when its
// own rate is higher, keeping its format and channels; a S24 sound, or one
// that cannot be converted, stays as it is. Memory that runs out throws
// std::bad_alloc, as in the decoders.
void ResampleSoundDown(SoundBuffer &sound, int maxRate);

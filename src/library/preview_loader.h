// The preview's sample loader: decodes on a worker thread so that no select
// frame waits on a decoder, and hands the sounds to their slots on the game
// thread. Local to the library.
#pragma once
#include <string>

// Asks for `slot` to be decoded from `path`. False when that slot is already
// waiting for its sound (nothing new was asked).
bool RequestPreviewSound(int slot, std::string path);
// Whether a slot is waiting for its sound.
bool PreviewSoundPending(int slot);
// Puts the sounds decoded since the last call into their slots (game thread).
void CollectPreviewSounds();

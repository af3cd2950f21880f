// MIDI music service: a MIDI file played by a software synthesiser with a
// General MIDI sound font, rendered into kvo's mixer as its stream source.
#pragma once
#include <string>

// Opens `path` with the sound font at `soundFont` for the mixer's current
// rate. False (and nothing open) when the mixer is closed, the sound font or
// the file is missing, or the file is not MIDI.
bool MidiMusicOpen(const std::string &path, const std::string &soundFont);
void MidiMusicPlay();   // starts or resumes
void MidiMusicPause();  // pauses where it is; sounding notes are cut
void MidiMusicClose();
bool MidiMusicIsOpen();
bool MidiMusicIsPlaying();

// Audio subsystem: the numbered sound slots on kvo's own mixer, the two
// decoders that fill them, the system sounds, MIDI background music and the
// output stage (master volume, bass, treble). Everything here is called from
// the game thread; the mixer runs on the output's own thread behind it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sound.h"

// Slot numbers: key sounds 0-3843 (chart object ids, two digits of base 62
// at most), then the 13 system sounds.
constexpr int kKeySoundSlots = 62 * 62;
constexpr int kSystemSoundCount = 13;
constexpr int kSoundSlots = kKeySoundSlots + kSystemSoundCount;

// System sound slots. The first four are the pieces of screen music.
enum SystemSound : int {
  TITLE_BGM = kKeySoundSlots,
  SELECT_BGM,
  RESULT_CLEAR_BGM,
  RESULT_FAIL_BGM,
  TITLE_MOVE,
  TITLE_ENTER,
  SELECT_MOVE,
  SELECT_MODE,
  SELECT_ENTER,
  SELECT_JUKE,
  RESULT_KEY,
  RESULT_SCORE,
  RESULT_ENTER,
};

// Slot status values.
enum : uint8_t {
  kSlotEmpty = 0,
  kSlotLoaded = 1,   // loaded for the current chart
  kSlotKept = 2,     // loaded for an earlier chart, or asked again while failed
  kSlotFailed = 3,   // loading failed; playing it does nothing
};

struct SoundSlot {
  std::string fileName;                       // path the buffer was loaded from
  std::shared_ptr<const SoundBuffer> buffer;  // whole decoded sound, or none
  uint8_t status = kSlotEmpty;
  int32_t side = 1;         // whose volume applies (1 first player, 2 second)
  int32_t sampleRate = 0;   // the sound's own rate in Hz
  int32_t playField = 0;    // the play loop's; cleared after every play
};
extern std::array<SoundSlot, kSoundSlots> soundSlots;

// --- Sound device ----------------------------------------------------------

// The SOUND option's output format: 1 44100 Hz mono, 2 22050 Hz stereo,
// 3 22050 Hz mono, anything else 44100 Hz stereo.
void SoundFormatForOption(int sound, int &rate, int &channels);

// Device buffer in frames; 0 (the default) means 256 frames at 44.1 kHz,
// scaled to the rate. Takes effect at the next OpenSoundDevice.
void SetSoundBufferFrames(int frames);

// Opens the mixer on the sound output with this format and clears all slots.
// Returns 1 or 0. When no real output can be opened the mixer still runs on a
// silent one: *silentOutput (when given) is then set and soundOutputNote
// says why, so start-up can tell the player there is no sound output.
int OpenSoundDevice(int rate, int bits, int channels, bool *silentOutput = nullptr);
// Stops and frees every slot and closes the output. Called at shutdown.
void CloseSoundDevice();
extern std::string soundOutputNote;  // why the output is silent, or empty

// While set, LoadSound reads WAVE files only: no fallback to the compressed
// names and no media decoder. The shell sets it while song select shows.
void SetWaveOnlyLoading(bool waveOnly);

// Loads `path` into `slot` with the reuse and fallback rules of the slot
// table (.WAV missing: .MP3, then .OGG, then .FLAC, never while wave-only).
// Returns 1 loaded or 0 not. Called by chart resources and system sounds.
int LoadSound(int slot, std::string_view path);
// Decodes a key sound the way LoadSound finds it for a play (a missing .WAV
// falls back to .MP3, .OGG, .FLAC; compressed files are decoded too) without
// touching any slot or shared value, so any thread may call it. Used by the
// song select's preview worker.
std::shared_ptr<const SoundBuffer> DecodeKeySound(std::string_view path);
// Puts a sound decoded by DecodeKeySound into `slot` under the name `path`,
// as LoadSound would have: status loaded, the voice set to its rate. A null
// buffer makes the slot failed without keeping the name, so a later play
// tries the file again. Game thread only.
int InstallSound(int slot, std::string_view path, std::shared_ptr<const SoundBuffer> buffer);
// Releases one slot's buffer and name (status back to empty).
void FreeSound(int slot);
// What the last LoadSound that decoded something used: the file it opened
// and the decoder ("wave", "vorbis", "mp3", ...); empty when nothing opened.
extern std::string lastSoundPath;
extern std::string lastSoundDecoder;

// Plays from the buffer's current position; loop 1 repeats. 1 when started.
int PlaySound(int slot, int loop);
// These do nothing for a slot without a buffer and return 1 only when the
// output refused the call (never, on kvo's mixer).
int StopSound(int slot);
int RewindSound(int slot);                       // back to position 0
// Moves to `ms` into the sound (at its own rate). Returns 1 when that is
// inside the sound, 0 when it is past its end or the slot has no sound (a
// play would then start it over from the beginning, so callers play only on 1).
int SeekSound(int slot, double ms);
int SetSoundVolume(int slot, int32_t hundredthsDb);  // 0 full, -10000 silent
int SetSoundPan(int slot, int32_t pan);          // -10000 left .. 10000 right
int SetSoundFrequency(int slot, int32_t hz);     // playback rate of the sound
// True while the slot's voice is sounding (as last asked; a sound that ran
// out reads false once the mixer has reached its end).
bool IsSoundPlaying(int slot);

// Stops and rewinds the four pieces of screen music.
void StopMusicSounds();
// After a play: key-sound slots loaded for it become kept, others empty;
// all of them stop; then the MIDI music stops and closes.
void EndPlaySounds();

// --- Decoders ----------------------------------------------------------------

// A RIFF WAVE file as the device takes it (8/16/24/32-bit PCM, 32-bit float,
// and extensible records of those), sized by the bytes present. Other formats
// give none. On success the slot's sampleRate is the sound's rate.
std::shared_ptr<const SoundBuffer> DecodeWave(int slot, std::string_view path);
// Any compressed file the media decoders read (OGG Vorbis through the Vorbis
// library, MP3, FLAC, Opus, ... through the media framework), to 16-bit PCM.
std::shared_ptr<const SoundBuffer> DecodeMediaStream(int slot, std::string_view path);

// --- System sounds -------------------------------------------------------------

// Loads the 13 system sounds named in section WAVE of programFolder +
// "kvoSound.ini", and the sound font named by [MIDI] SOUNDFONT.
void LoadSystemSounds();
// Stops, rewinds and plays one system sound; loop 1 for the screen music.
int PlaySystemSound(SystemSound id, int loop);
// Key name in kvoSound.ini of a system sound ("TITLE_BGM", ...).
const char *SystemSoundKey(SystemSound id);

// --- MIDI music ----------------------------------------------------------------

// Set while a MIDI file is open for play.
extern bool midiOpen;
// Sound font used for MIDI music: [MIDI] SOUNDFONT of kvoSound.ini, or the
// system's General MIDI font when that is empty.
extern std::string midiSoundFont;
constexpr const char *kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

int OpenMidi(std::string_view path);  // 1 when open; midiOpen follows
void PlayMidi();    // starts or resumes
void PauseMidi();   // pauses where it is
void CloseMidi();   // stops and closes

// --- Mixer (output stage) ------------------------------------------------------

enum MixerControlId : int { MIXER_VOLUME = 0, MIXER_BASS = 1, MIXER_TREBLE = 2 };
// Each control ranges 0 to 65535; bass and treble are flat at 50 percent.
constexpr int32_t kMixerMin = 0;
constexpr int32_t kMixerMax = 65535;

int OpenMixer();   // 1 (kvo's own stage is always there)
void CloseMixer();
int GetMixerPercent(int control);             // rounded to the nearest
int SetMixerPercent(int control, int percent);  // 1 or 0 (unknown control)
int32_t GetMixerValue(int control);  // the control's raw value, 0..65535
// Start-up: keep the three percentages, set bass and treble to 50.
void KeepMixerPercents();
// Shutdown: put the kept percentages back.
void RestoreMixerPercents();
// Percentages read at start-up, and the ones the play screen works with.
extern int keptVolumePercent, keptBassPercent, keptTreblePercent;
extern int mixerVolumePercent, mixerBassPercent, mixerTreblePercent;

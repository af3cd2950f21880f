// The sound slots: the device, loading with reuse and fallbacks, and the
// per-slot controls, each slot being one voice of the mixer.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>

#include "audio/audio.h"
#include "audio/audio_local.h"
#include "platform/files.h"
#include "platform/load_budget.h"
#include "platform/media_decode.h"
#include "platform/wave.h"

std::array<SoundSlot, kSoundSlots> soundSlots;
std::string soundOutputNote;
std::string lastSoundPath;
std::string lastSoundDecoder;

namespace {

int bufferFramesSetting = 0;
bool waveOnlyLoading = false;

// Buffer flags kept with each sound (static, frequency, pan, volume, and for
// the WAVE reader keep-playing-without-focus). kvo's mixer ignores them.
constexpr uint32_t kWaveFlags = 0x80E2;
constexpr uint32_t kMediaFlags = 0xE2;

bool ValidSlot(int slot) { return slot >= 0 && slot < kSoundSlots; }
bool HasBuffer(int slot) { return ValidSlot(slot) && soundSlots[slot].buffer != nullptr; }

bool SameNameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

std::string Extension(std::string_view path) {
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(path.substr(dot + 1));
  for (char &c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

std::string ReplaceExtension(std::string_view path, std::string_view ext) {
  size_t dot = path.rfind('.');
  return std::string(path.substr(0, dot)) + std::string(ext);
}

int DefaultBufferFrames(int rate) {
  // 256 frames at 44.1 kHz (5.8 ms), the same time at other rates.
  int want = static_cast<int>(256LL * rate / 44100);
  int frames = 64;
  while (frames < want) frames *= 2;
  return frames;
}

void ResetSlots() {
  for (int i = 0; i < kSoundSlots; ++i) soundSlots[i] = SoundSlot{};
}

// Another key-sound slot already holding this file's decoded sound: slots
// naming one file share one buffer.
const SoundSlot *SlotHolding(int slot, std::string_view path) {
  if (slot >= kKeySoundSlots) return nullptr;
  for (int i = 0; i < kKeySoundSlots; ++i) {
    const SoundSlot &s = soundSlots[i];
    if (i != slot && s.buffer && SameNameNoCase(s.fileName, path)) return &s;
  }
  return nullptr;
}

}  // namespace

std::string ResolveSoundPath(std::string_view path) {
  if (path.empty()) return {};
  if (FileExists(path)) return std::string(path);
  std::string found = ResolvePath("", path);
  return !found.empty() && FileExists(found) ? found : std::string();
}

void SoundFormatForOption(int sound, int &rate, int &channels) {
  switch (sound) {
    case 1: rate = 44100; channels = 1; break;
    case 2: rate = 22050; channels = 2; break;
    case 3: rate = 22050; channels = 1; break;
    default: rate = 44100; channels = 2; break;
  }
}

void SetSoundBufferFrames(int frames) { bufferFramesSetting = std::clamp(frames, 0, 16384); }

void SetWaveOnlyLoading(bool waveOnly) { waveOnlyLoading = waveOnly; }

int OpenSoundDevice(int rate, int bits, int channels, bool *silentOutput) {
  CloseSoundDevice();
  if (silentOutput) *silentOutput = false;
  soundOutputNote.clear();
  if (!MixerOpen(rate, bits, channels, kSoundSlots)) return 0;
  ResetSlots();
  ApplyOutputStage();
  int frames = bufferFramesSetting > 0 ? bufferFramesSetting : DefaultBufferFrames(MixerRate());
  std::string note;
  SoundOutputResult r = SoundOutputOpen(MixerRate(), MixerBits(), MixerChannels(), frames, note);
  if (r == SoundOutputResult::Failed) {
    soundOutputNote = note;
    MixerClose();
    return 0;
  }
  if (r == SoundOutputResult::Silent) {
    soundOutputNote = note.empty() ? "no sound device" : note;
    if (silentOutput) *silentOutput = true;
  }
  return 1;
}

void CloseSoundDevice() {
  CloseMidi();
  SoundOutputClose();
  ResetSlots();
  MixerClose();
}

namespace {
// Key sounds above the output's rate are kept at it: they take no more
// memory than the output can play.
int KeySoundRateCap() { return MixerIsOpen() ? MixerRate() : 0; }
}  // namespace

std::shared_ptr<const SoundBuffer> DecodeWave(int slot, std::string_view path) {
  std::string bytes;
  if (!ReadSoundFile(std::string(path), bytes)) return nullptr;
  auto buffer = std::make_shared<SoundBuffer>();
  // A sound needs at least one whole frame, as a device buffer does.
  if (ParseWave(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), *buffer) != WaveResult::Ok ||
      buffer->Frames() == 0) {
    return nullptr;
  }
  bytes = std::string();
  const int64_t cap = MaxDecodedSoundBytes(buffer->rate, buffer->BlockAlign());
  if (static_cast<int64_t>(buffer->data.size()) > cap) {
    // Whole frames, rounded up: a sound cut by the budget keeps more than the
    // budget has left, so it cannot be charged and fails whatever its frame
    // size (ten minutes are whole frames already).
    const size_t align = static_cast<size_t>(buffer->BlockAlign());
    const size_t keep = std::min(buffer->data.size(), (static_cast<size_t>(cap) + align - 1) / align * align);
    buffer->data.resize(keep);
    buffer->data.shrink_to_fit();
  } else {
    ResampleSoundDown(*buffer, KeySoundRateCap());  // a cut sound must still fail its charge
  }
  buffer->flags = kWaveFlags;
  if (ValidSlot(slot)) soundSlots[slot].sampleRate = buffer->rate;
  return buffer;
}

std::shared_ptr<const SoundBuffer> DecodeMediaStream(int slot, std::string_view path) {
  auto buffer = std::make_shared<SoundBuffer>();
  std::string decoder;
  if (!DecodeMediaFile(std::string(path), *buffer, &decoder, KeySoundRateCap())) return nullptr;
  buffer->flags = kMediaFlags;
  lastSoundDecoder = decoder;
  if (ValidSlot(slot)) soundSlots[slot].sampleRate = buffer->rate;
  return buffer;
}

std::shared_ptr<const SoundBuffer> DecodeKeySound(std::string_view path) {
  auto media = [](const std::string &file) -> std::shared_ptr<const SoundBuffer> {
    auto buffer = std::make_shared<SoundBuffer>();
    if (!DecodeMediaFile(file, *buffer, nullptr, KeySoundRateCap())) return nullptr;
    buffer->flags = kMediaFlags;
    return buffer;
  };
  std::string found = ResolveSoundPath(path);
  if (Extension(path) != "WAV") return found.empty() ? nullptr : media(found);
  if (!found.empty()) {
    auto wave = DecodeWave(-1, found);
    return wave ? wave : media(found);
  }
  for (const char *alt : {".MP3", ".OGG", ".FLAC"}) {
    found = ResolveSoundPath(ReplaceExtension(path, alt));
    if (!found.empty()) return media(found);
  }
  return nullptr;
}

int InstallSound(int slot, std::string_view path, std::shared_ptr<const SoundBuffer> buffer) {
  if (!ValidSlot(slot)) return 0;
  SoundSlot &s = soundSlots[slot];
  s.buffer.reset();
  MixerSetBuffer(slot, nullptr);
  if (!buffer || buffer->Frames() == 0) {
    s.fileName.clear();
    s.status = kSlotFailed;
    return 0;
  }
  s.sampleRate = buffer->rate;
  s.buffer = buffer;
  MixerSetBuffer(slot, std::move(buffer));
  s.status = kSlotLoaded;
  s.fileName.assign(path);
  MixerSetFrequency(slot, s.sampleRate);
  return 1;
}

int LoadSound(int slot, std::string_view path) {
  if (!ValidSlot(slot)) return 0;
  SoundSlot &s = soundSlots[slot];
  lastSoundPath.clear();
  lastSoundDecoder.clear();
  if (path.empty()) {
    s.status = kSlotKept;
    return 0;
  }
  std::string ext = Extension(path);
  if (s.status != kSlotEmpty && SameNameNoCase(s.fileName, path)) {
    if (!s.buffer) {
      // Asked again for a file that failed: not decoded twice for one chart.
      s.status = kSlotKept;
      return 0;
    }
  } else {
    s.buffer.reset();
    MixerSetBuffer(slot, nullptr);
    if (const SoundSlot *twin = SlotHolding(slot, path)) {
      s.fileName.assign(path);
      s.sampleRate = twin->sampleRate;
      s.buffer = twin->buffer;
      MixerSetBuffer(slot, twin->buffer);
      s.status = kSlotLoaded;
      MixerSetFrequency(slot, s.sampleRate);
      return 1;
    }
    std::shared_ptr<const SoundBuffer> buffer;
    std::string found = ResolveSoundPath(path);
    // Memory that runs out while decoding fails this sound, not the program.
    try {
      if (ext == "WAV") {
        if (!found.empty()) {
          lastSoundPath = found;
          buffer = DecodeWave(slot, found);
          if (buffer) {
            lastSoundDecoder = "wave";
          } else if (!waveOnlyLoading) {
            buffer = DecodeMediaStream(slot, found);
          }
        } else if (!waveOnlyLoading) {
          // A missing .WAV: the same name as .MP3, then .OGG, then .FLAC.
          for (const char *alt : {".MP3", ".OGG", ".FLAC"}) {
            found = ResolveSoundPath(ReplaceExtension(path, alt));
            if (found.empty()) continue;
            lastSoundPath = found;
            buffer = DecodeMediaStream(slot, found);
            break;
          }
        }
      } else if (!found.empty()) {
        lastSoundPath = found;
        if (!waveOnlyLoading) buffer = DecodeMediaStream(slot, found);
      }
    } catch (const std::bad_alloc &) {
      buffer = nullptr;
    }
    // The name is kept even on failure, so a second ask for the same file
    // in the same chart does not decode it again.
    s.fileName.assign(path);
    if (!buffer) {
      s.status = kSlotFailed;
      return 0;
    }
    s.buffer = buffer;
    MixerSetBuffer(slot, std::move(buffer));
  }
  s.status = kSlotLoaded;
  s.fileName.assign(path);
  MixerSetFrequency(slot, s.sampleRate);
  return 1;
}

void FreeSound(int slot) {
  if (!ValidSlot(slot)) return;
  MixerSetBuffer(slot, nullptr);
  soundSlots[slot] = SoundSlot{};
}

int PlaySound(int slot, int loop) {
  if (!HasBuffer(slot) || !MixerIsOpen()) return 0;
  MixerPlay(slot, loop == 1);
  return 1;
}

int StopSound(int slot) {
  if (HasBuffer(slot)) MixerStop(slot);
  return 0;
}

int RewindSound(int slot) {
  if (HasBuffer(slot)) MixerRewind(slot);
  return 0;
}

int SeekSound(int slot, double ms) {
  if (!HasBuffer(slot)) return 0;
  const SoundBuffer &b = *soundSlots[slot].buffer;
  const double frame = std::floor(ms * static_cast<double>(b.rate) / 1000.0 + 1e-6);
  if (!(frame >= 0) || frame >= static_cast<double>(b.Frames())) return 0;
  MixerSeek(slot, static_cast<uint64_t>(frame));
  return 1;
}

int SetSoundVolume(int slot, int32_t hundredthsDb) {
  if (HasBuffer(slot)) MixerSetVolume(slot, hundredthsDb);
  return 0;
}

int SetSoundPan(int slot, int32_t pan) {
  if (HasBuffer(slot)) MixerSetPan(slot, pan);
  return 0;
}

int SetSoundFrequency(int slot, int32_t hz) {
  if (HasBuffer(slot)) MixerSetFrequency(slot, hz);
  return 0;
}

bool IsSoundPlaying(int slot) { return HasBuffer(slot) && MixerVoicePlaying(slot); }

void StopMusicSounds() {
  for (int id = TITLE_BGM; id <= RESULT_FAIL_BGM; ++id) {
    StopSound(id);
    RewindSound(id);
  }
}

void EndPlaySounds() {
  for (int i = 0; i < kKeySoundSlots; ++i) {
    SoundSlot &s = soundSlots[i];
    s.status = s.status == kSlotLoaded ? kSlotKept : kSlotEmpty;
    StopSound(i);
    s.playField = 0;
  }
  CloseMidi();
}

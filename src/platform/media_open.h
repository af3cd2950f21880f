// The one way the media framework opens a file: an already checked regular
// file, reached through /proc/self/fd so the framework reads that very file,
// with the file protocol alone (a name can never make it fetch an address or
// run a protocol of its own) and probing and single allocations capped, so a
// file claiming gigabytes in a header fails instead of allocating them.
#pragma once
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

// Bytes the framework may read and the time it may analyse while probing.
constexpr int kMediaProbeBytes = 1 << 20;
constexpr int kMediaAnalyseMicroseconds = 5000000;
// Largest single allocation the framework may make (a 4096 x 4096 frame of
// 32-bit pixels fits, a forged 2 GB chunk does not).
constexpr size_t kMediaMaxAlloc = size_t{128} << 20;

// Opens `fd` (which stays the caller's) into *format; false when it fails.
inline bool OpenMediaInput(AVFormatContext **format, int fd) {
  static const bool capped = [] {
    av_max_alloc(kMediaMaxAlloc);
    return true;
  }();
  (void)capped;
  AVDictionary *opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  av_dict_set_int(&opts, "probesize", kMediaProbeBytes, 0);
  av_dict_set_int(&opts, "formatprobesize", kMediaProbeBytes, 0);
  av_dict_set_int(&opts, "analyzeduration", kMediaAnalyseMicroseconds, 0);
  const std::string url = "file:/proc/self/fd/" + std::to_string(fd);
  const int rc = avformat_open_input(format, url.c_str(), nullptr, &opts);
  av_dict_free(&opts);
  return rc >= 0;
}

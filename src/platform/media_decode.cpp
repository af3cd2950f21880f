// Compressed sound decoding: libvorbisfile for OGG Vorbis, FFmpeg for the
// rest. Both give the exact sample count: Vorbis by its granule positions,
// FFmpeg by applying the skip and padding its demuxers report.
#include "platform/media_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include <vorbis/vorbisfile.h>

#include "platform/files.h"
#include "platform/load_budget.h"
#include "platform/media_open.h"

namespace {

bool LooksLikeOgg(FILE *fp) {
  char magic[4] = {};
  size_t n = std::fread(magic, 1, 4, fp);
  std::rewind(fp);
  return n == 4 && std::memcmp(magic, "OggS", 4) == 0;
}

size_t ReadFromFile(void *to, size_t size, size_t count, void *fp) {
  return std::fread(to, size, count, static_cast<FILE *>(fp));
}
int SeekInFile(void *fp, ogg_int64_t offset, int whence) {
  return fseeko(static_cast<FILE *>(fp), static_cast<off_t>(offset), whence);
}
long TellInFile(void *fp) { return static_cast<long>(ftello(static_cast<FILE *>(fp))); }

// 0 decoded, 1 not a Vorbis stream (let the framework try), 2 failed. The
// stream stays ours: the library never closes it.
// S16 frames of `channels` resampled from one rate to a lower one as they
// come, for the decoders whose output is already S16.
class S16Downsampler {
 public:
  ~S16Downsampler() { swr_free(&swr_); }
  bool Open(int channels, int inRate, int outRate) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    channels_ = channels;
    return swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_S16, outRate, &layout, AV_SAMPLE_FMT_S16, inRate, 0,
                               nullptr) >= 0 &&
           swr_init(swr_) >= 0;
  }
  // Appends the resampled form of `frames` frames (none: what is held back).
  bool Push(const uint8_t *in, int frames, std::vector<uint8_t> &out) {
    const int room = swr_get_out_samples(swr_, frames);
    if (room <= 0) return true;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(room) * 2 * channels_);
    uint8_t *dst = out.data() + at;
    const uint8_t *src[1] = {in};
    const int got = swr_convert(swr_, &dst, room, in ? src : nullptr, frames);
    out.resize(at + static_cast<size_t>(got < 0 ? 0 : got) * 2 * channels_);
    return got >= 0;
  }

 private:
  SwrContext *swr_ = nullptr;
  int channels_ = 1;
};

int DecodeVorbis(FILE *fp, SoundBuffer &out, int maxRate) {
  OggVorbis_File vf;
  const ov_callbacks callbacks{ReadFromFile, SeekInFile, nullptr, TellInFile};
  if (ov_open_callbacks(fp, &vf, nullptr, 0, callbacks) != 0) return 1;
  vorbis_info *vi = ov_info(&vf, -1);
  if (!vi || vi->channels < 1 || vi->channels > 2 || vi->rate < 100 || vi->rate > 200000) {
    ov_clear(&vf);
    return 1;
  }
  const int channels = vi->channels;
  const long rate = vi->rate;
  out.format = SampleFormat::S16;
  out.channels = channels;
  out.rate = maxRate > 0 && rate > maxRate ? maxRate : static_cast<int>(rate);
  out.data.clear();
  S16Downsampler down;
  const bool resample = out.rate != rate;
  if (resample && !down.Open(channels, static_cast<int>(rate), out.rate)) {
    ov_clear(&vf);
    return 2;
  }
  const int64_t cap = MaxDecodedSoundBytes(out.rate, 2 * channels);
  ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (!resample && total > 0 && total * 2 * channels <= cap)
    out.data.reserve(static_cast<size_t>(total) * 2 * channels);
  char chunk[16384];
  int current = -1;
  for (;;) {
    int section = 0;
    long got = ov_read(&vf, chunk, sizeof chunk, 0, 2, 1, &section);
    if (got == OV_HOLE) continue;  // a gap in the stream; decoding goes on
    if (got <= 0) break;           // end, or an error: keep what we have
    if (section != current) {
      vorbis_info *si = ov_info(&vf, section);
      if (!si || si->channels != channels || si->rate != rate) break;  // a chained stream of another shape
      current = section;
    }
    if (resample) {
      if (!down.Push(reinterpret_cast<const uint8_t *>(chunk), static_cast<int>(got / (2 * channels)), out.data))
        break;
    } else {
      out.data.insert(out.data.end(), chunk, chunk + got);
    }
    if (static_cast<int64_t>(out.data.size()) >= cap) {
      out.data.resize(static_cast<size_t>(cap));  // ten minutes, or what the budget has left
      break;
    }
  }
  ov_clear(&vf);
  if (resample && static_cast<int64_t>(out.data.size()) < cap) {
    down.Push(nullptr, 0, out.data);
    if (static_cast<int64_t>(out.data.size()) > cap) out.data.resize(static_cast<size_t>(cap));
  }
  out.data.resize(out.data.size() / out.BlockAlign() * out.BlockAlign());
  return out.data.empty() ? 2 : 0;
}

struct FormatCloser {
  AVFormatContext *fmt = nullptr;
  AVCodecContext *codec = nullptr;
  SwrContext *swr = nullptr;
  AVPacket *pkt = nullptr;
  AVFrame *frame = nullptr;
  ~FormatCloser() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    swr_free(&swr);
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
  }
};

bool AppendFrame(FormatCloser &c, const AVFrame *frame, SoundBuffer &out) {
  int outCount = swr_get_out_samples(c.swr, frame ? frame->nb_samples : 0);
  if (outCount <= 0) return true;
  size_t at = out.data.size();
  out.data.resize(at + static_cast<size_t>(outCount) * 2 * out.channels);
  uint8_t *dst = out.data.data() + at;
  int got = swr_convert(c.swr, &dst, outCount, frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr,
                        frame ? frame->nb_samples : 0);
  if (got < 0) {
    out.data.resize(at);
    return false;
  }
  out.data.resize(at + static_cast<size_t>(got) * 2 * out.channels);
  return true;
}

bool DecodeWithFramework(int fd, SoundBuffer &out, std::string *decoder, int maxRate) {
  FormatCloser c;
  if (!OpenMediaInput(&c.fmt, fd)) return false;
  if (avformat_find_stream_info(c.fmt, nullptr) < 0) return false;
  const AVCodec *codec = nullptr;
  int stream = av_find_best_stream(c.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return false;
  c.codec = avcodec_alloc_context3(codec);
  if (!c.codec) return false;
  if (avcodec_parameters_to_context(c.codec, c.fmt->streams[stream]->codecpar) < 0) return false;
  c.codec->thread_count = 1;
  if (avcodec_open2(c.codec, codec, nullptr) < 0) return false;
  if (decoder) {
    // The container's name, and inside a WAVE file also the codec's.
    *decoder = c.fmt->iformat->name;
    if (*decoder == "wav") *decoder += std::string("/") + codec->name;
  }

  c.pkt = av_packet_alloc();
  c.frame = av_frame_alloc();
  if (!c.pkt || !c.frame) return false;
  out.format = SampleFormat::S16;
  out.data.clear();
  int inRate = 0, inFormat = -1;
  AVChannelLayout inLayout{};
  bool broken = false;
  int64_t cap = 0;  // decoded bytes kept at most

  auto takeFrames = [&]() -> bool {
    for (;;) {
      int r = avcodec_receive_frame(c.codec, c.frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      if (!c.swr) {
        inRate = c.frame->sample_rate;
        inFormat = c.frame->format;
        if (av_channel_layout_copy(&inLayout, &c.frame->ch_layout) < 0) return false;
        if (inRate < 100 || inRate > 200000 || inLayout.nb_channels < 1) return false;
        out.channels = inLayout.nb_channels == 1 ? 1 : 2;
        out.rate = maxRate > 0 && inRate > maxRate ? maxRate : inRate;
        cap = MaxDecodedSoundBytes(out.rate, 2 * out.channels);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, out.channels);
        if (swr_alloc_set_opts2(&c.swr, &outLayout, AV_SAMPLE_FMT_S16, out.rate, &inLayout,
                                static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr) < 0 ||
            swr_init(c.swr) < 0) {
          return false;
        }
      } else if (c.frame->sample_rate != inRate || c.frame->format != inFormat ||
                 av_channel_layout_compare(&c.frame->ch_layout, &inLayout) != 0) {
        return false;  // the stream changed shape: keep what came before
      }
      bool ok = AppendFrame(c, c.frame, out);
      av_frame_unref(c.frame);
      if (!ok) return false;
      if (static_cast<int64_t>(out.data.size()) >= cap) {
        out.data.resize(static_cast<size_t>(cap));  // ten minutes, or what the budget has left
        return false;
      }
    }
  };

  while (!broken) {
    int r = av_read_frame(c.fmt, c.pkt);
    if (r < 0) break;
    if (c.pkt->stream_index == stream) {
      avcodec_send_packet(c.codec, c.pkt);  // a damaged packet is skipped
      if (!takeFrames()) broken = true;
    }
    av_packet_unref(c.pkt);
  }
  if (!broken) {
    avcodec_send_packet(c.codec, nullptr);
    takeFrames();
  }
  if (c.swr && static_cast<int64_t>(out.data.size()) < cap) {
    AppendFrame(c, nullptr, out);
    if (static_cast<int64_t>(out.data.size()) > cap) out.data.resize(static_cast<size_t>(cap));
  }
  av_channel_layout_uninit(&inLayout);
  if (!c.swr) return false;
  out.data.resize(out.data.size() / out.BlockAlign() * out.BlockAlign());
  return !out.data.empty();
}

}  // namespace

bool DecodeMediaFile(const std::string &path, SoundBuffer &out, std::string *decoder, int maxRate) {
  static bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
  out = SoundBuffer{};
  FILE *fp = OpenRegularFileStream(path);
  if (!fp) return false;
  if (LooksLikeOgg(fp)) {
    int r = DecodeVorbis(fp, out, maxRate);
    if (r != 1) {
      std::fclose(fp);
      if (r == 0 && decoder) *decoder = "vorbis";
      return r == 0;
    }
    out = SoundBuffer{};
  }
  const bool ok = DecodeWithFramework(fileno(fp), out, decoder, maxRate);
  std::fclose(fp);
  return ok;
}

void ResampleSoundDown(SoundBuffer &sound, int maxRate) {
  if (maxRate <= 0 || sound.rate <= maxRate || sound.channels < 1 || sound.channels > 2) return;
  AVSampleFormat format;
  switch (sound.format) {
    case SampleFormat::U8: format = AV_SAMPLE_FMT_U8; break;
    case SampleFormat::S16: format = AV_SAMPLE_FMT_S16; break;
    case SampleFormat::S32: format = AV_SAMPLE_FMT_S32; break;
    case SampleFormat::F32: format = AV_SAMPLE_FMT_FLT; break;
    default: return;
  }
  AVChannelLayout layout;
  av_channel_layout_default(&layout, sound.channels);
  SwrContext *swr = nullptr;
  if (swr_alloc_set_opts2(&swr, &layout, format, maxRate, &layout, format, sound.rate, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    return;
  }
  const size_t align = static_cast<size_t>(sound.BlockAlign());
  const int64_t frames = static_cast<int64_t>(sound.Frames());
  std::vector<uint8_t> out;
  bool ok = true;
  // In pieces, so the converter's own buffers stay small; the last call
  // (no input) takes the frames it held back.
  constexpr int64_t kPiece = 65536;
  for (int64_t at = 0; ok; at += kPiece) {
    const int n = static_cast<int>(std::clamp<int64_t>(frames - at, 0, kPiece));
    const uint8_t *src[1] = {n > 0 ? sound.data.data() + static_cast<size_t>(at) * align : nullptr};
    const int room = swr_get_out_samples(swr, n);
    if (room > 0) {
      const size_t used = out.size();
      out.resize(used + static_cast<size_t>(room) * align);
      uint8_t *dst = out.data() + used;
      const int got = swr_convert(swr, &dst, room, n > 0 ? src : nullptr, n);
      out.resize(used + static_cast<size_t>(got < 0 ? 0 : got) * align);
      ok = got >= 0;
    }
    if (n == 0) break;
  }
  swr_free(&swr);
  if (!ok || out.empty()) return;
  out.shrink_to_fit();
  sound.data.swap(out);
  sound.rate = maxRate;
}

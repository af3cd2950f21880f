// Video frames through libavformat/libavcodec. Frames come out in decoding
// order whatever their timestamps say: some MPEG-1 files start far from zero
// and end with a frame that carries none, and the caller paces frames itself.
#include "platform/video_decode.h"

#include <unistd.h>

#include "platform/files.h"
#include "platform/media_open.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

struct VideoDecoder {
  AVFormatContext *format = nullptr;
  AVCodecContext *codec = nullptr;
  SwsContext *scaler = nullptr;
  AVPacket *packet = nullptr;
  AVFrame *frame = nullptr;
  int stream = -1;
  int32_t width = 0, height = 0;
  bool inputDone = false;  // the demuxer is drained and the decoder flushed
  bool ended = false;
  int64_t frames = 0;
};

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void Free(VideoDecoder *d) {
  if (!d) return;
  sws_freeContext(d->scaler);
  av_frame_free(&d->frame);
  av_packet_free(&d->packet);
  avcodec_free_context(&d->codec);
  avformat_close_input(&d->format);
  delete d;
}

// Feeds packets of the video stream until the decoder hands out a frame.
bool ReceiveFrame(VideoDecoder *d) {
  for (;;) {
    const int got = avcodec_receive_frame(d->codec, d->frame);
    if (got == 0) return true;
    if (got != AVERROR(EAGAIN)) return false;  // end of stream or a fatal error
    if (d->inputDone) return false;
    const int read = av_read_frame(d->format, d->packet);
    if (read < 0) {
      d->inputDone = true;
      avcodec_send_packet(d->codec, nullptr);  // flush the frames still inside
      continue;
    }
    if (d->packet->stream_index == d->stream) {
      const int sent = avcodec_send_packet(d->codec, d->packet);
      // A damaged packet is skipped; the stream goes on.
      (void)sent;
    }
    av_packet_unref(d->packet);
  }
}

}  // namespace

VideoDecoder *OpenVideoDecoder(std::string_view path, std::string *error) {
  auto fail = [error](VideoDecoder *d, std::string why) -> VideoDecoder * {
    if (error) *error = std::move(why);
    Free(d);
    return nullptr;
  };
  av_log_set_level(AV_LOG_QUIET);
  std::string why;
  const int fd = OpenRegularFile(path, &why);
  if (fd < 0) {
    if (error) *error = "open: " + why;
    return nullptr;
  }
  VideoDecoder *d = new VideoDecoder;
  const bool opened = OpenMediaInput(&d->format, fd);
  close(fd);  // the framework has its own descriptor of the file
  if (!opened) return fail(d, "open: not a video the framework reads");
  int rc = avformat_find_stream_info(d->format, nullptr);
  if (rc < 0) return fail(d, "stream info: " + AvError(rc));
  const AVCodec *decoder = nullptr;
  d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (d->stream < 0 || !decoder) return fail(d, "no video stream");
  for (unsigned i = 0; i < d->format->nb_streams; ++i) {
    if (static_cast<int>(i) != d->stream) d->format->streams[i]->discard = AVDISCARD_ALL;
  }
  d->codec = avcodec_alloc_context3(decoder);
  if (!d->codec) return fail(d, "out of memory");
  rc = avcodec_parameters_to_context(d->codec, d->format->streams[d->stream]->codecpar);
  if (rc < 0) return fail(d, "codec parameters: " + AvError(rc));
  d->codec->thread_count = 0;  // as many as the machine has
  d->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  rc = avcodec_open2(d->codec, decoder, nullptr);
  if (rc < 0) return fail(d, "codec open: " + AvError(rc));
  d->width = d->codec->width;
  d->height = d->codec->height;
  if (d->width <= 0 || d->height <= 0 || d->width > 16384 || d->height > 16384) return fail(d, "bad frame size");
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->packet || !d->frame) return fail(d, "out of memory");
  return d;
}

void CloseVideoDecoder(VideoDecoder *decoder) { Free(decoder); }

int32_t VideoWidth(const VideoDecoder *decoder) { return decoder ? decoder->width : 0; }
int32_t VideoHeight(const VideoDecoder *decoder) { return decoder ? decoder->height : 0; }
int64_t VideoFramesDecoded(const VideoDecoder *decoder) { return decoder ? decoder->frames : 0; }

int DecodeNextVideoFrame(VideoDecoder *d, uint32_t *pixels, int32_t pitch) {
  if (!d || d->ended || !pixels) return 0;
  if (!ReceiveFrame(d)) {
    d->ended = true;
    return 0;
  }
  AVFrame *f = d->frame;
  // Frames may change size mid-stream; they are scaled to the opening size.
  d->scaler = sws_getCachedContext(d->scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                   d->width, d->height, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr,
                                   nullptr);
  if (!d->scaler) {
    av_frame_unref(f);
    d->ended = true;
    return 0;
  }
  uint8_t *planes[4] = {reinterpret_cast<uint8_t *>(pixels), nullptr, nullptr, nullptr};
  const int strides[4] = {pitch * 4, 0, 0, 0};
  sws_scale(d->scaler, f->data, f->linesize, 0, f->height, planes, strides);
  av_frame_unref(f);
  ++d->frames;
  return 1;
}

// Video service: reads a video file frame by frame into 32-bit XRGB pixels.
// Decoding itself runs on the decoder library's worker threads; every call
// here comes from one thread and returns when its frame is ready.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct VideoDecoder;

// Opens the first video stream of the file. nullptr on failure, with the
// reason in *error when given.
VideoDecoder *OpenVideoDecoder(std::string_view path, std::string *error);
void CloseVideoDecoder(VideoDecoder *decoder);
// Frame size in pixels.
int32_t VideoWidth(const VideoDecoder *decoder);
int32_t VideoHeight(const VideoDecoder *decoder);
// Decodes the next frame in stream order into `pixels` (width x height words,
// `pitch` words apart, the frame's own size). 1 with a frame, 0 at the end of
// the file or on an error that ends the stream.
int DecodeNextVideoFrame(VideoDecoder *decoder, uint32_t *pixels, int32_t pitch);
// Frames handed out so far.
int64_t VideoFramesDecoded(const VideoDecoder *decoder);

/*
 * Converts one decoded frame into packed 16-bit rows in a caller's buffer. Convert keeps a cached
 * scaler context and a scratch frame between calls, and both are rebuilt only when the sizes or
 * formats change. The scaler writes into the scratch frame, and the rows are then copied out one
 * by one with zero padding. The destructor frees both.
 */
#include "platform/ffmpeg/picture_convert.h"

#include <cstring>

namespace platform::ffmpeg {

PictureConverter::~PictureConverter() {
  av_.sws_freeContext(sws_);
  av_.av_frame_free(&scratch_);
}

bool PictureConverter::Convert(const AVFrame* source, int width, int height, PixelLayout layout,
                               uint8_t* out, int stride) {
  // Each output row needs two bytes a pixel, so a stride below width * 2 cannot hold a row.
  if (source == nullptr || out == nullptr || width <= 0 || height <= 0 || stride < width * 2 ||
      source->width <= 0 || source->height <= 0) {
    return false;
  }
  const AVPixelFormat target = layout == PixelLayout::kRgb565 ? AV_PIX_FMT_RGB565 : AV_PIX_FMT_RGB555;
  // The cached context is kept when every parameter matches the last call; otherwise a new one
  // takes its place.
  sws_ = av_.sws_getCachedContext(sws_, source->width, source->height,
                                  static_cast<AVPixelFormat>(source->format), width, height, target,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (sws_ == nullptr) return false;
  // A new frame is allocated only when the size or target format changes, so converting many
  // same-sized pictures allocates once.
  if (scratch_ == nullptr || scratch_->width != width || scratch_->height != height ||
      scratch_->format != target) {
    av_.av_frame_free(&scratch_);
    scratch_ = av_.av_frame_alloc();
    if (scratch_ == nullptr) return false;
    scratch_->format = target;
    scratch_->width = width;
    scratch_->height = height;
    if (av_.av_frame_get_buffer(scratch_, 0) < 0) {
      av_.av_frame_free(&scratch_);
      return false;
    }
  }
  // sws_scale returns the number of rows it wrote, so any count other than `height` means the
  // picture is incomplete.
  if (av_.sws_scale(sws_, source->data, source->linesize, 0, source->height, scratch_->data,
                    scratch_->linesize) != height) {
    return false;
  }
  const size_t row = static_cast<size_t>(width) * 2;
  // With width 100 and stride 208, row is 200 bytes and pad is 8 zero bytes per row.
  const size_t pad = static_cast<size_t>(stride) - row;
  for (int y = 0; y < height; ++y) {
    uint8_t* dst = out + static_cast<size_t>(y) * static_cast<size_t>(stride);
    std::memcpy(dst, scratch_->data[0] + static_cast<size_t>(y) * scratch_->linesize[0], row);
    if (pad != 0) std::memset(dst + row, 0, pad);
  }
  return true;
}

}  // namespace platform::ffmpeg

#pragma once
// The FFmpeg functions this folder calls, as a table of pointers that FfmpegLibrary fills from the
// libraries it loads (ffmpeg_library.h). For the .cpp files of this folder only: it names FFmpeg
// types. Calls go through the table (`av.avcodec_open2(...)`); the header's inline helpers that
// call nothing (av_q2d, av_inv_q) and the macros stay as they are.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform::ffmpeg {

// The libraries, in the order they are loaded (each after those it depends on).
enum FfmpegLib { kAvutil, kSwresample, kSwscale, kAvcodec, kAvformat, kFfmpegLibCount };

// X(library, function) for every function called.
#define TAMVIK_FFMPEG_FUNCTIONS(X)             \
  X(kAvutil, av_channel_layout_copy)           \
  X(kAvutil, av_channel_layout_default)        \
  X(kAvutil, av_channel_layout_uninit)         \
  X(kAvutil, av_frame_alloc)                   \
  X(kAvutil, av_frame_free)                    \
  X(kAvutil, av_frame_get_buffer)              \
  X(kAvutil, av_frame_make_writable)           \
  X(kAvutil, av_frame_unref)                   \
  X(kAvutil, av_freep)                         \
  X(kAvutil, av_image_alloc)                   \
  X(kAvutil, av_mallocz)                       \
  X(kAvutil, av_opt_set_int)                   \
  X(kAvutil, av_sample_fmt_is_planar)          \
  X(kAvutil, av_strerror)                      \
  X(kSwresample, swr_alloc_set_opts2)          \
  X(kSwresample, swr_convert)                  \
  X(kSwresample, swr_free)                     \
  X(kSwresample, swr_get_delay)                \
  X(kSwresample, swr_get_out_samples)          \
  X(kSwresample, swr_init)                     \
  X(kSwscale, sws_freeContext)                 \
  X(kSwscale, sws_getCachedContext)            \
  X(kSwscale, sws_getContext)                  \
  X(kSwscale, sws_scale)                       \
  X(kAvcodec, av_codec_is_decoder)             \
  X(kAvcodec, av_codec_iterate)                \
  X(kAvcodec, av_new_packet)                   \
  X(kAvcodec, av_packet_alloc)                 \
  X(kAvcodec, av_packet_free)                  \
  X(kAvcodec, av_packet_rescale_ts)            \
  X(kAvcodec, av_packet_unref)                 \
  X(kAvcodec, av_parser_close)                 \
  X(kAvcodec, av_parser_init)                  \
  X(kAvcodec, av_parser_parse2)                \
  X(kAvcodec, avcodec_alloc_context3)          \
  X(kAvcodec, avcodec_find_decoder)            \
  X(kAvcodec, avcodec_find_encoder)            \
  X(kAvcodec, avcodec_flush_buffers)           \
  X(kAvcodec, avcodec_free_context)            \
  X(kAvcodec, avcodec_get_name)                \
  X(kAvcodec, avcodec_open2)                   \
  X(kAvcodec, avcodec_parameters_from_context) \
  X(kAvcodec, avcodec_parameters_to_context)   \
  X(kAvcodec, avcodec_receive_frame)           \
  X(kAvcodec, avcodec_receive_packet)          \
  X(kAvcodec, avcodec_send_frame)              \
  X(kAvcodec, avcodec_send_packet)             \
  X(kAvformat, av_codec_get_id)                \
  X(kAvformat, av_codec_get_tag2)              \
  X(kAvformat, av_find_best_stream)            \
  X(kAvformat, av_interleaved_write_frame)     \
  X(kAvformat, av_read_frame)                  \
  X(kAvformat, av_write_trailer)               \
  X(kAvformat, avformat_alloc_context)         \
  X(kAvformat, avformat_alloc_output_context2) \
  X(kAvformat, avformat_close_input)           \
  X(kAvformat, avformat_find_stream_info)      \
  X(kAvformat, avformat_free_context)          \
  X(kAvformat, avformat_get_riff_audio_tags)   \
  X(kAvformat, avformat_new_stream)            \
  X(kAvformat, avformat_open_input)            \
  X(kAvformat, avformat_write_header)          \
  X(kAvformat, avio_closep)                    \
  X(kAvformat, avio_open)

// Pointers typed from the headers' own declarations, so a call through the table is checked as a
// direct call would be.
struct FfmpegFunctions {
#define TAMVIK_FFMPEG_POINTER(lib, name) decltype(&::name) name = nullptr;
  TAMVIK_FFMPEG_FUNCTIONS(TAMVIK_FFMPEG_POINTER)
#undef TAMVIK_FFMPEG_POINTER
};

}  // namespace platform::ffmpeg

/*
 * Builds small MPEG movies from a known picture pattern and a tone, and decodes movie files back
 * into 16-bit pictures so they can be compared. WriteTestMovie checks the shape and creates the
 * muxer. It then sets up the video encoder, and sets up a hand-described MP2 stream fed with
 * frames that EncodeSound cut from the wave codecs' output. It writes sound frames and pictures in
 * time order, then flushes the encoder and the gathered untimed tail. Writer and Reader own every
 * FFmpeg object of one pass and free them in their destructors, so each early return cleans up.
 * ConvertMoviePictures decodes each picture of the best video stream and converts it twice: once
 * through PictureConverter into a guarded buffer, and once through the scaler alone.
 */
#include "platform/ffmpeg/test_movie.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/ffmpeg/ffmpeg_functions.h"
#include "platform/ffmpeg/ffmpeg_library.h"
#include "platform/ffmpeg/ffmpeg_wave_codecs.h"
#include "platform/ffmpeg/picture_convert.h"
#include "platform/wave_codec.h"

namespace platform::ffmpeg {

namespace {

// Added to a codec's message levels, this moves its error-level messages down to debug level, so
// they stay out of a default log.
constexpr int kQuietTestLogOffset = AV_LOG_DEBUG - AV_LOG_ERROR;
// Samples per MP2 frame, used both for sound packet timestamps and for deciding when each sound
// frame is due.
constexpr int kMp2FrameSamples = 1152;

// The process's FFmpeg. WriteTestMovie and ConvertMoviePictures make sure it loaded before anything
// here calls it.
const FfmpegFunctions& Av() { return *SystemFfmpeg().Functions(); }

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Av().av_strerror(code, text, sizeof text);
  return text;
}

// Owns everything one write needs and frees it in any case.
struct Writer {
  // The I/O context is closed only after avio_open succeeded (`opened`); the context itself is
  // freed whenever it was allocated.
  ~Writer() {
    if (output != nullptr) {
      if (opened) Av().avio_closep(&output->pb);
      Av().avformat_free_context(output);
    }
    Av().avcodec_free_context(&video);
    Av().av_frame_free(&frame);
    Av().av_packet_free(&packet);
    Av().sws_freeContext(sws);
  }

  AVFormatContext* output = nullptr;
  bool opened = false;
  AVCodecContext* video = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* sound_stream = nullptr;
  // The untimed tail: the pictures from `tail_from` on gathered into one packet.
  int tail_from = -1;
  std::vector<uint8_t> tail;
  int64_t tail_pts = AV_NOPTS_VALUE;
};

// The MP2 frames of the sound, encoded by the wave codecs' encoder and cut into frames.
bool EncodeSound(const TestMovieOptions& shape, std::vector<std::vector<uint8_t>>* frames,
                 std::string* error) {
  // Example: 30 pictures at 25 fps give 1.2 seconds, which at 44100 Hz is 52920 samples per
  // channel.
  const double seconds = shape.sound_seconds >= 0 ? shape.sound_seconds
                                                  : static_cast<double>(shape.frames) / shape.fps;
  const auto count = static_cast<size_t>(std::llround(seconds * shape.sample_rate));
  std::vector<int16_t> pcm(count * static_cast<size_t>(shape.channels));
  for (size_t i = 0; i < count; ++i) {
    const int16_t v = TestMovieSample(shape, static_cast<int64_t>(i));
    // Samples are interleaved by channel, and every channel gets the same value.
    for (int c = 0; c < shape.channels; ++c) pcm[i * shape.channels + c] = v;
  }
  EncodedWave encoded;
  if (!EncodeWave(kWaveFormatMpeg, static_cast<uint16_t>(shape.channels),
                  static_cast<uint32_t>(shape.sample_rate), pcm.data(), count, 0, &encoded)) {
    *error = "the MPEG audio encoder failed";
    return false;
  }
  // The parser splits the encoder's continuous MP2 bytes into whole frames; the bare codec context
  // exists only because av_parser_parse2 needs one.
  AVCodecParserContext* parser = Av().av_parser_init(AV_CODEC_ID_MP2);
  AVCodecContext* ctx = Av().avcodec_alloc_context3(nullptr);
  bool ok = parser != nullptr && ctx != nullptr;
  std::vector<uint8_t> input(encoded.data);
  // The copy gets FFmpeg's input padding of zeros after the data, because the parser may read past
  // the last real byte.
  input.resize(encoded.data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  size_t pos = 0;
  while (ok) {
    uint8_t* data = nullptr;
    int size = 0;
    const int left = static_cast<int>(encoded.data.size() - pos);
    const int taken =
        Av().av_parser_parse2(parser, ctx, &data, &size, left > 0 ? input.data() + pos : nullptr,
                              left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (taken < 0) {
      ok = false;
      break;
    }
    pos += static_cast<size_t>(taken);
    if (size > 0) frames->emplace_back(data, data + size);
    // The loop ends only when there is no input left and the flush produced nothing more.
    if (left <= 0 && size == 0) break;
  }
  Av().av_parser_close(parser);
  Av().avcodec_free_context(&ctx);
  if (!ok) *error = "the MPEG audio could not be cut into frames";
  return ok;
}

bool WritePacket(Writer& w, AVPacket* packet, AVRational from, AVStream* stream,
                 std::string* error) {
  // Timestamps come in the caller's time base and are rescaled to the stream's, which the muxer
  // may have changed while writing the header.
  Av().av_packet_rescale_ts(packet, from, stream->time_base);
  packet->stream_index = stream->index;
  const int ret = Av().av_interleaved_write_frame(w.output, packet);
  if (ret < 0) {
    *error = "writing a packet failed: " + ErrorText(ret);
    return false;
  }
  return true;
}

bool DrainVideo(Writer& w, std::string* error) {
  for (;;) {
    const int ret = Av().avcodec_receive_packet(w.video, w.packet);
    // EAGAIN means the encoder needs another picture, and EOF means draining after the null frame
    // has finished; neither is an error.
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) {
      *error = "the MPEG video encoder failed: " + ErrorText(ret);
      return false;
    }
    // Packets from picture tail_from on are gathered rather than written, and the first one's pts
    // becomes the stamp of the whole tail.
    if (w.tail_from >= 0 && w.packet->pts >= w.tail_from) {
      if (w.tail.empty()) w.tail_pts = w.packet->pts;
      w.tail.insert(w.tail.end(), w.packet->data, w.packet->data + w.packet->size);
      Av().av_packet_unref(w.packet);
      continue;
    }
    if (!WritePacket(w, w.packet, w.video->time_base, w.video_stream, error)) return false;
  }
}

// The gathered tail as one packet stamped with its first picture's time.
bool WriteTail(Writer& w, std::string* error) {
  if (w.tail.empty()) return true;
  // The tail's bytes go out as a single packet lasting one picture, so the pictures after the
  // first carry no stamps of their own.
  if (Av().av_new_packet(w.packet, static_cast<int>(w.tail.size())) < 0) return false;
  std::copy(w.tail.begin(), w.tail.end(), w.packet->data);
  w.packet->pts = w.packet->dts = w.tail_pts;
  w.packet->duration = 1;
  // A tail starting at picture 0 begins with the first, intra-coded picture, so it is marked as a
  // key packet.
  if (w.tail_pts == 0) w.packet->flags |= AV_PKT_FLAG_KEY;
  const bool ok = WritePacket(w, w.packet, w.video->time_base, w.video_stream, error);
  Av().av_packet_unref(w.packet);
  w.tail.clear();
  return ok;
}

bool SetUpVideo(Writer& w, const TestMovieOptions& shape, std::string* error) {
  const AVCodec* codec =
      Av().avcodec_find_encoder(shape.mpeg2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO);
  if (codec == nullptr) {
    *error = "no MPEG video encoder";
    return false;
  }
  w.video = Av().avcodec_alloc_context3(codec);
  if (w.video == nullptr) return false;
  w.video->log_level_offset = kQuietTestLogOffset;
  w.video->width = shape.width;
  w.video->height = shape.height;
  // A time base of 1/fps makes each picture's pts equal to its number n, which the tail test in
  // DrainVideo compares against.
  w.video->time_base = AVRational{1, shape.fps};
  w.video->framerate = AVRational{shape.fps, 1};
  w.video->pix_fmt = AV_PIX_FMT_YUV420P;
  w.video->gop_size = 12;
  // Without B-pictures, packets leave the encoder in picture order, so each packet's pts grows
  // with its position.
  w.video->max_b_frames = 0;
  // A fixed fine quantiser: flat areas come back within a few levels.
  w.video->flags |= AV_CODEC_FLAG_QSCALE;
  // FF_QP2LAMBDA * 2 sets quantiser 2; this takes effect only together with the QSCALE flag above.
  w.video->global_quality = FF_QP2LAMBDA * 2;
  w.video->bit_rate = 2000000;
  w.video->rc_buffer_size = 4 * 1024 * 1024;  // the muxer uses it too
  w.video->rc_max_rate = 8000000;
  // Muxers that want codec headers up front get them in extradata, which
  // avcodec_parameters_from_context then copies into the stream.
  if (w.output->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int ret = Av().avcodec_open2(w.video, codec, nullptr);
  if (ret < 0) {
    *error = "cannot open the MPEG video encoder: " + ErrorText(ret);
    return false;
  }
  w.video_stream = Av().avformat_new_stream(w.output, nullptr);
  if (w.video_stream == nullptr ||
      Av().avcodec_parameters_from_context(w.video_stream->codecpar, w.video) < 0)
    return false;
  w.video_stream->time_base = w.video->time_base;
  w.frame = Av().av_frame_alloc();
  if (w.frame == nullptr) return false;
  w.frame->format = AV_PIX_FMT_YUV420P;
  w.frame->width = shape.width;
  w.frame->height = shape.height;
  if (Av().av_frame_get_buffer(w.frame, 0) < 0) return false;
  // The pictures are drawn as packed RGB24 and converted to the encoder's YUV 4:2:0 at the same
  // size.
  w.sws =
      Av().sws_getContext(shape.width, shape.height, AV_PIX_FMT_RGB24, shape.width, shape.height,
                          AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  return w.sws != nullptr;
}

bool EncodePicture(Writer& w, const TestMovieOptions& shape, int n, std::string* error) {
  std::vector<uint8_t> rgb(static_cast<size_t>(shape.width) * shape.height * 3);
  if (shape.pictures) {
    const size_t size = rgb.size();
    shape.pictures(n, rgb);
    // The callback gets a buffer of the movie's size and must not resize it; a changed size
    // rejects the picture.
    if (rgb.size() != size) {
      *error = "picture " + std::to_string(n) + " is not of the movie's size";
      return false;
    }
  } else {
    for (int y = 0; y < shape.height; ++y) {
      for (int x = 0; x < shape.width; ++x) {
        const uint32_t c = TestMoviePixel(shape, n, x, y);
        uint8_t* p = rgb.data() + (static_cast<size_t>(y) * shape.width + x) * 3;
        // 0xRRGGBB is split into red, green and blue bytes in that order, matching RGB24.
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
      }
    }
  }
  // The encoder may still hold a reference to the frame's buffers from the previous picture, so
  // they are made writable before scaling over them.
  if (Av().av_frame_make_writable(w.frame) < 0) return false;
  const uint8_t* planes[1] = {rgb.data()};
  const int strides[1] = {shape.width * 3};
  Av().sws_scale(w.sws, planes, strides, 0, shape.height, w.frame->data, w.frame->linesize);
  w.frame->pts = n;
  const int ret = Av().avcodec_send_frame(w.video, w.frame);
  if (ret < 0) {
    *error = "the MPEG video encoder refused a picture: " + ErrorText(ret);
    return false;
  }
  return DrainVideo(w, error);
}

}  // namespace

// Cycles every 32 pictures in steps of 5: picture 0 is 40, 31 is 195, and 33 is 45 again.
int TestMovieGrey(int n) { return 40 + (n % 32) * 5; }

uint32_t TestMoviePixel(const TestMovieOptions& shape, int n, int x, int y) {
  const int half_w = shape.width / 2;
  const int half_h = shape.height / 2;
  if (x >= half_w) return y < half_h ? kTestMovieRed : kTestMovieBlue;
  if (y < half_h) {
    const auto g = static_cast<uint32_t>(TestMovieGrey(n));
    return g << 16 | g << 8 | g;
  }
  // Bar k covers the k-th fifth of the left half. With width 160, half_w is 80 and x = 40 gives
  // bar 2. Picture 5 (binary 101) has bit 2 set, so that bar is white.
  const int bar = std::min(x * 5 / half_w, 4);
  return ((n >> bar) & 1) != 0 ? kTestMovieWhite : kTestMovieBlack;
}

int16_t TestMovieSample(const TestMovieOptions& shape, int64_t i) {
  const double t = static_cast<double>(i) / shape.sample_rate;
  if (t < shape.tone_start) return 0;
  // An amplitude of 8192 is a quarter of the int16 range; the tone phase is measured from sample
  // 0, not from tone_start.
  return static_cast<int16_t>(
      std::lround(8192.0 * std::sin(2.0 * std::numbers::pi * shape.tone_hz * t)));
}

bool WriteTestMovie(const std::string& path, const TestMovieOptions& shape, std::string* error) {
  std::string reason;
  std::string* why = error != nullptr ? error : &reason;
  // Rejected: negative counts; pictures under 16 x 16 or below 1 fps; sound without one or two
  // channels; a file with neither pictures nor sound; a tail not shorter than the picture count;
  // and an elementary stream with MPEG-2, sound or no pictures.
  if (shape.frames < 0 ||
      (shape.frames > 0 && (shape.width < 16 || shape.height < 16 || shape.fps < 1)) ||
      (shape.sound && (shape.channels < 1 || shape.channels > 2)) ||
      (shape.frames == 0 && !shape.sound) || shape.untimed_tail < 0 ||
      (shape.untimed_tail > 0 && shape.untimed_tail >= shape.frames) ||
      (shape.elementary && (shape.mpeg2 || shape.sound || shape.frames == 0))) {
    *why = "the movie asked for cannot be made";
    return false;
  }
  // SystemFfmpeg must have loaded before any Av() call below, since Av() dereferences its function
  // table.
  if (SystemFfmpeg().Functions() == nullptr) {
    *why = SystemFfmpeg().failure();
    return false;
  }
  Writer w;
  // Example: 30 pictures with untimed_tail 3 gives tail_from 26, so pictures 26 to 29 share the
  // packet stamped 26.
  if (shape.untimed_tail > 0) w.tail_from = shape.frames - shape.untimed_tail - 1;
  // The muxer is "mpeg1video" for a bare elementary stream, "vob" for an MPEG-2 program stream,
  // and "mpeg" for an MPEG-1 system stream.
  const char* muxer = shape.elementary ? "mpeg1video" : shape.mpeg2 ? "vob" : "mpeg";
  int ret = Av().avformat_alloc_output_context2(&w.output, nullptr, muxer, path.c_str());
  if (ret < 0 || w.output == nullptr) {
    *why = "no MPEG system stream muxer";
    return false;
  }
  if (shape.frames > 0 && !SetUpVideo(w, shape, why)) {
    // Some SetUpVideo failures set no text, so a general reason fills in for them.
    if (why->empty()) *why = "cannot set up the video";
    return false;
  }
  std::vector<std::vector<uint8_t>> sound;
  if (shape.sound) {
    if (!EncodeSound(shape, &sound, why)) return false;
    w.sound_stream = Av().avformat_new_stream(w.output, nullptr);
    if (w.sound_stream == nullptr) return false;
    // The sound is already encoded, so its stream is described by hand instead of being copied
    // from an encoder context.
    AVCodecParameters* par = w.sound_stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_MP2;
    par->sample_rate = shape.sample_rate;
    Av().av_channel_layout_default(&par->ch_layout, shape.channels);
    par->bit_rate = shape.channels == 1 ? 64000 : 128000;
    par->frame_size = kMp2FrameSamples;
    w.sound_stream->time_base = AVRational{1, shape.sample_rate};
  }
  // Every stream has to exist before the file is opened and the header written; the muxer fixes
  // its stream layout in avformat_write_header.
  ret = Av().avio_open(&w.output->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (ret < 0) {
    *why = "cannot write " + path + ": " + ErrorText(ret);
    return false;
  }
  w.opened = true;
  ret = Av().avformat_write_header(w.output, nullptr);
  if (ret < 0) {
    *why = "cannot write the stream header: " + ErrorText(ret);
    return false;
  }
  w.packet = Av().av_packet_alloc();
  if (w.packet == nullptr) return false;

  // Pictures and sound frames in time order, so that the muxer interleaves them closely.
  const AVRational sound_base{1, shape.sample_rate};
  size_t next_sound = 0;
  // Sound frame k is due once its start time, k * 1152 / sample_rate, is not after `seconds`. At
  // 44100 Hz, frames 0 and 1 (starting at 0 s and about 0.026 s) go out before picture 1 at 0.04
  // s.
  auto write_sound_until = [&](double seconds) {
    while (next_sound < sound.size() &&
           static_cast<double>(next_sound) * kMp2FrameSamples / shape.sample_rate <= seconds) {
      const std::vector<uint8_t>& data = sound[next_sound];
      if (Av().av_new_packet(w.packet, static_cast<int>(data.size())) < 0) return false;
      std::copy(data.begin(), data.end(), w.packet->data);
      // Sound timestamps count samples in a 1/sample_rate base, so frame k starts at k * 1152.
      w.packet->pts = w.packet->dts = static_cast<int64_t>(next_sound) * kMp2FrameSamples;
      w.packet->duration = kMp2FrameSamples;
      const bool ok = WritePacket(w, w.packet, sound_base, w.sound_stream, why);
      Av().av_packet_unref(w.packet);
      if (!ok) return false;
      ++next_sound;
    }
    return true;
  };
  for (int n = 0; n < shape.frames; ++n) {
    if (!write_sound_until(static_cast<double>(n) / shape.fps)) return false;
    if (!EncodePicture(w, shape, n, why)) return false;
  }
  if (shape.frames > 0) {
    // A null frame switches the encoder to draining, so the following DrainVideo collects every
    // remaining packet up to EOF before the tail is written after them.
    Av().avcodec_send_frame(w.video, nullptr);
    if (!DrainVideo(w, why) || !WriteTail(w, why)) return false;
  }
  // A bound far past any movie's length writes every sound frame not yet sent, including all of
  // them in a sound-only file.
  if (!write_sound_until(1e9)) return false;
  ret = Av().av_write_trailer(w.output);
  if (ret < 0) {
    *why = "cannot finish the file: " + ErrorText(ret);
    return false;
  }
  return true;
}

namespace {

// Copies an image's rows into a movie frame's rows.
void CopyRows(const uint8_t* data, int linesize, int width, int height, MovieFrame* out) {
  const size_t row = static_cast<size_t>(width) * 2;
  // Zero-filling the whole stride * height first leaves the bytes past width * 2 of each row at 0,
  // as Convert leaves them; linesize and stride must both be at least width * 2.
  out->pixels.assign(static_cast<size_t>(out->stride) * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    std::copy_n(data + static_cast<size_t>(y) * static_cast<size_t>(linesize), row,
                out->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out->stride));
  }
}

// Owns what one decoding pass holds.
struct Reader {
  ~Reader() {
    Av().sws_freeContext(sws);
    // av_image_alloc puts all planes in one allocation starting at image[0], so freeing that
    // pointer frees the whole image.
    Av().av_freep(&image[0]);
    Av().av_frame_free(&frame);
    Av().av_packet_free(&packet);
    Av().avcodec_free_context(&video);
    Av().avformat_close_input(&format);
  }
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  uint8_t* image[4] = {};
  int image_lines[4] = {};
};

}  // namespace

bool ConvertMoviePictures(const std::string& path, PixelLayout layout, ConvertedPictures* out,
                          std::string* error) {
  std::string reason;
  std::string* why = error != nullptr ? error : &reason;
  if (out == nullptr) return false;
  *out = ConvertedPictures{};
  if (SystemFfmpeg().Functions() == nullptr) {
    *why = SystemFfmpeg().failure();
    return false;
  }
  Reader r;
  if (Av().avformat_open_input(&r.format, path.c_str(), nullptr, nullptr) < 0 ||
      Av().avformat_find_stream_info(r.format, nullptr) < 0) {
    *why = "cannot read " + path;
    return false;
  }
  const int index = Av().av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    *why = "no video stream";
    return false;
  }
  const AVCodecParameters* par = r.format->streams[index]->codecpar;
  const AVCodec* codec = Av().avcodec_find_decoder(par->codec_id);
  r.video = codec != nullptr ? Av().avcodec_alloc_context3(codec) : nullptr;
  r.frame = Av().av_frame_alloc();
  r.packet = Av().av_packet_alloc();
  if (r.video == nullptr || r.frame == nullptr || r.packet == nullptr ||
      Av().avcodec_parameters_to_context(r.video, par) < 0) {
    *why = "cannot set up the decoder";
    return false;
  }
  r.video->log_level_offset = kQuietTestLogOffset;
  r.video->thread_count = 1;
  if (Av().avcodec_open2(r.video, codec, nullptr) < 0) {
    *why = "cannot open the decoder";
    return false;
  }
  const int w = par->width;
  const int h = par->height;
  // A stride of 0 from MovieRowStride is treated as a size that cannot be handled.
  const int stride = static_cast<int>(MovieRowStride(w, 16));
  const AVPixelFormat target =
      layout == PixelLayout::kRgb565 ? AV_PIX_FMT_RGB565 : AV_PIX_FMT_RGB555;
  if (stride == 0 || Av().av_image_alloc(r.image, r.image_lines, w, h, target, 64) < 0) {
    *why = "cannot make the reference image";
    return false;
  }
  constexpr size_t kGuard = 64;
  constexpr uint8_t kGuardByte = 0xA5;
  PictureConverter converter(Av());
  std::vector<uint8_t> buffer;
  bool ok = true;
  // Receives every picture the decoder has ready. Each one is converted by PictureConverter and
  // then by the scaler alone, and the frame is unreferenced afterwards so the next receive can
  // reuse it.
  auto take = [&]() {
    while (ok && Av().avcodec_receive_frame(r.video, r.frame) == 0) {
      MovieFrame frame;
      frame.width = w;
      frame.height = h;
      frame.layout = layout;
      frame.stride = stride;
      const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(h);
      // The 64 bytes after the picture are preset to the guard value, so any write past stride *
      // height shows up as a changed byte.
      buffer.assign(size + kGuard, kGuardByte);
      if (!converter.Convert(r.frame, w, h, layout, buffer.data(), stride)) {
        *why = "our conversion failed";
        ok = false;
        break;
      }
      for (size_t i = size; i < buffer.size(); ++i) {
        if (buffer[i] != kGuardByte) out->guard_intact = false;
      }
      frame.pixels.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
      // A copy is pushed, so the same MovieFrame, with its size fields already set, can carry the
      // reference pixels next. When the reference conversion then fails, ours holds one frame more
      // than reference.
      out->ours.push_back(frame);

      r.sws = Av().sws_getCachedContext(r.sws, r.frame->width, r.frame->height,
                                        static_cast<AVPixelFormat>(r.frame->format), w, h, target,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (r.sws == nullptr || Av().sws_scale(r.sws, r.frame->data, r.frame->linesize, 0,
                                             r.frame->height, r.image, r.image_lines) != h) {
        *why = "the reference conversion failed";
        ok = false;
        break;
      }
      CopyRows(r.image[0], r.image_lines[0], w, h, &frame);
      out->reference.push_back(std::move(frame));
      Av().av_frame_unref(r.frame);
    }
  };
  while (ok && Av().av_read_frame(r.format, r.packet) >= 0) {
    // Packets of other streams, and packets the decoder refuses, are dropped without stopping the
    // read.
    if (r.packet->stream_index == index && Av().avcodec_send_packet(r.video, r.packet) >= 0) take();
    Av().av_packet_unref(r.packet);
  }
  if (ok) {
    // A null packet starts draining, so the final take collects the pictures the decoder still
    // held.
    Av().avcodec_send_packet(r.video, nullptr);
    take();
  }
  return ok;
}

}  // namespace platform::ffmpeg

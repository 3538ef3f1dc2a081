/*
 * Decodes audio attachments into interleaved 32-bit samples and encodes them back, entirely in
 * memory, through the FFmpeg libraries when the audio extra is built. find_audio_format maps an
 * extension or MIME subtype to a demuxer, a muxer and an encoder name. decode_audio demuxes and
 * decodes the bytes and feeds each frame through SampleSink into one DecodedAudio. export_audio
 * converts those samples into what the chosen encoder accepts, queues them in a FIFO up to the
 * encoder's frame size and muxes the packets into a byte buffer. export_audio_within exports and
 * decodes repeatedly, trimming the source, until the clip fits a duration. Without the extra,
 * every entry point throws ImportError.
 */
#include "tazu/inference/schema/content_policy/detail/audio_codec.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tazu/inference/media_extras.hpp"

#if TAZU_WITH_AUDIO
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}
#endif

namespace tazu::inference::schema::content_policy::detail {

namespace {

// One lookup name and the format it stands for; several aliases map to the same format, so "mpeg"
// and "mp3" decode and encode the same way.
struct FormatEntry {
  std::string_view name;
  AudioFormat format;
};

// Lossless formats leave `encoder` empty: PCM in the source's sample width.
constexpr FormatEntry kAudioFormats[] = {
    {"wav", {"wav", "wav", ""}},
    {"wave", {"wav", "wav", ""}},
    {"x-wav", {"wav", "wav", ""}},
    {"vnd.wave", {"wav", "wav", ""}},
    {"mp3", {"mp3", "mp3", "libmp3lame"}},
    {"mpeg", {"mp3", "mp3", "libmp3lame"}},
    {"mpeg3", {"mp3", "mp3", "libmp3lame"}},
    {"x-mpeg-3", {"mp3", "mp3", "libmp3lame"}},
    {"x-mp3", {"mp3", "mp3", "libmp3lame"}},
    {"mpga", {"mp3", "mp3", "libmp3lame"}},
    {"flac", {"flac", "flac", "flac"}},
    {"x-flac", {"flac", "flac", "flac"}},
    {"ogg", {"ogg", "ogg", "libvorbis"}},
    {"oga", {"ogg", "ogg", "libvorbis"}},
    {"vorbis", {"ogg", "ogg", "libvorbis"}},
    {"opus", {"ogg", "opus", "libopus"}},
    {"aac", {"aac", "adts", "aac"}},
    {"x-aac", {"aac", "adts", "aac"}},
    {"aacp", {"aac", "adts", "aac"}},
    {"m4a", {"mov", "ipod", "aac"}},
    {"x-m4a", {"mov", "ipod", "aac"}},
    {"mp4", {"mov", "mp4", "aac"}},
    {"webm", {"matroska", "webm", "libopus"}},
    {"aiff", {"aiff", "aiff", ""}},
    {"aif", {"aiff", "aiff", ""}},
    {"x-aiff", {"aiff", "aiff", ""}},
};

}  // namespace

std::optional<AudioFormat> find_audio_format(std::string_view name) {
  // A linear search with an exact, case-sensitive match, so callers must pass lower case: "MP3" is
  // not found.
  for (const auto& entry : kAudioFormats) {
    if (entry.name == name) return entry.format;
  }
  return std::nullopt;
}

std::int64_t DecodedAudio::frames() const {
  // The samples are interleaved, so frames are samples per channel; zero channels give zero
  // instead of a division by zero.
  return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0;
}

std::int64_t DecodedAudio::length_ms() const {
  if (sample_rate <= 0) return 0;
  // Rounded to the nearest millisecond: 44100 frames at 44100 Hz give 1000, while 22 frames give
  // 0.4989, which rounds to 0.
  return std::llround(static_cast<double>(frames()) * 1000.0 / sample_rate);
}

std::int64_t DecodedAudio::frames_at_ms(std::int64_t ms) const {
  if (ms <= 0) return 0;
  // A 128-bit product keeps ms × sample_rate from overflowing. The division truncates, so 1 ms at
  // 44100 Hz gives frame 44, and any time past the end clamps to frames().
  const __int128 frame = static_cast<__int128>(ms) * sample_rate / 1000;
  return frame >= frames() ? frames() : static_cast<std::int64_t>(frame);
}

DecodedAudio DecodedAudio::slice_frames(std::int64_t start, std::int64_t end) const {
  const std::int64_t total = frames();
  // Both ends are clamped into [0, total], with end never before start, so reversed or
  // out-of-range indices give an empty or shorter slice instead of failing.
  start = std::clamp<std::int64_t>(start, 0, total);
  end = std::clamp<std::int64_t>(end, start, total);
  // Every field is copied, so the slice keeps the rate, channels, mask and PCM width; only the
  // samples are replaced.
  DecodedAudio out = *this;
  out.samples.assign(samples.begin() + start * channels, samples.begin() + end * channels);
  return out;
}

#if TAZU_WITH_AUDIO

namespace {

// FFmpeg writes its notes and warnings to stderr; a library call should not.
// Quietened once, and only when the program left FFmpeg's default level.
void quiet_ffmpeg_logs() {
  static const bool quiet = [] {
    // Runs once per process, and a log level the program has already changed is left alone.
    if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_ERROR);
    return true;
  }();
  (void)quiet;
}

std::string av_message(int error) {
  // The buffer has the library's maximum error-text size and starts zeroed, so the returned text
  // is always terminated.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof(text));
  return text;
}

[[noreturn]] void fail_decode(std::string_view format, std::string_view why) {
  // A decode failure is a ValueError, meaning the input bytes were bad; an encode failure below is
  // a RuntimeError.
  throw core::ValueError("Cannot decode audio as '" + std::string(format) + "': " + std::string(why) + ".");
}

[[noreturn]] void fail_encode(std::string_view format, std::string_view why) {
  throw core::RuntimeError("Cannot encode audio as '" + std::string(format) + "': " + std::string(why) + ".");
}

// Demuxers and muxers read and write only the attachment's bytes: every
// other file or URL a container names is refused.
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  // Installed as io_open on both contexts, so any attempt to open a second resource fails with
  // EPERM.
  return AVERROR(EPERM);
}

struct MemoryReader {
  const std::uint8_t* data = nullptr;
  std::int64_t size = 0;
  std::int64_t pos = 0;
};

int read_memory(void* opaque, std::uint8_t* buffer, int buffer_size) {
  auto* reader = static_cast<MemoryReader*>(opaque);
  const std::int64_t left = reader->size - reader->pos;
  // At the end of the data this returns AVERROR_EOF rather than 0, following the read callback's
  // contract; otherwise it copies at most buffer_size bytes from pos.
  if (left <= 0) return AVERROR_EOF;
  const int count = static_cast<int>(std::min<std::int64_t>(left, buffer_size));
  std::memcpy(buffer, reader->data + reader->pos, static_cast<std::size_t>(count));
  reader->pos += count;
  return count;
}

struct MemoryWriter {
  Bytes data;
  std::int64_t pos = 0;
};

int write_memory(void* opaque, std::uint8_t* buffer, int buffer_size) {
  auto* writer = static_cast<MemoryWriter*>(opaque);
  // A muxer may seek back and patch bytes it has already written, so the buffer grows only when a
  // write passes its current end; writes in the middle overwrite in place.
  const auto end = static_cast<std::size_t>(writer->pos + buffer_size);
  if (end > writer->data.size()) writer->data.resize(end);
  std::memcpy(writer->data.data() + writer->pos, buffer, static_cast<std::size_t>(buffer_size));
  writer->pos += buffer_size;
  return buffer_size;
}

std::int64_t seek_position(std::int64_t pos, std::int64_t size, std::int64_t offset, int whence) {
  // AVSEEK_SIZE asks for the total length rather than a move; the callers leave pos unchanged for
  // it.
  if (whence & AVSEEK_SIZE) return size;
  // AVSEEK_FORCE is only a hint, so it is cleared before whence is matched.
  whence &= ~AVSEEK_FORCE;
  std::int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = pos;
  } else if (whence == SEEK_END) {
    base = size;
  } else if (whence != SEEK_SET) {
    return AVERROR(EINVAL);
  }
  const std::int64_t target = base + offset;
  // Targets before 0 or beyond the end are refused: with size 100, SEEK_END with offset 10 gives
  // 110 and returns EINVAL.
  if (target < 0 || target > size) return AVERROR(EINVAL);
  return target;
}

std::int64_t seek_reader(void* opaque, std::int64_t offset, int whence) {
  auto* reader = static_cast<MemoryReader*>(opaque);
  const std::int64_t target = seek_position(reader->pos, reader->size, offset, whence);
  if (target >= 0 && !(whence & AVSEEK_SIZE)) reader->pos = target;
  return target;
}

std::int64_t seek_writer(void* opaque, std::int64_t offset, int whence) {
  auto* writer = static_cast<MemoryWriter*>(opaque);
  const std::int64_t target =
      seek_position(writer->pos, static_cast<std::int64_t>(writer->data.size()), offset, whence);
  if (target >= 0 && !(whence & AVSEEK_SIZE)) writer->pos = target;
  return target;
}

// The size of the buffer each custom I/O context gets.
constexpr int kIoBufferSize = 1 << 16;

struct IoContextDeleter {
  void operator()(AVIOContext* io) const {
    if (io == nullptr) return;
    // The library may replace the context's buffer during I/O, so the buffer is freed through the
    // context's own pointer before the context itself.
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;

IoContextPtr make_io(void* opaque, bool write) {
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) throw std::bad_alloc();
  AVIOContext* io = write ? avio_alloc_context(buffer, kIoBufferSize, 1, opaque, nullptr, write_memory, seek_writer)
                          : avio_alloc_context(buffer, kIoBufferSize, 0, opaque, read_memory, nullptr, seek_reader);
  if (io == nullptr) {
    // No deleter owns the buffer yet, so it is freed here by hand.
    av_free(buffer);
    throw std::bad_alloc();
  }
  return IoContextPtr(io);
}

struct InputDeleter {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputDeleter {
  void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerDeleter {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FifoDeleter {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct LayoutGuard {
  // Zero-initialised, so uninit is valid even when no layout was ever set.
  AVChannelLayout layout{};
  ~LayoutGuard() { av_channel_layout_uninit(&layout); }
};

using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerDeleter>;

PacketPtr make_packet() {
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  return packet;
}

FramePtr make_frame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw std::bad_alloc();
  return frame;
}

// A layout FFmpeg can convert: the given one, or the default for its channel count.
void usable_layout(AVChannelLayout& out, const AVChannelLayout& in) {
  // An unspecified or invalid layout is replaced by the default layout for its channel count, with
  // at least one channel; two unordered channels become standard stereo.
  if (in.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&in) == 0) {
    av_channel_layout_default(&out, std::max(in.nb_channels, 1));
  } else {
    av_channel_layout_copy(&out, &in);
  }
}

void layout_of(AVChannelLayout& out, const DecodedAudio& audio) {
  // The layout is rebuilt from the saved mask only when the mask gives the same channel count;
  // otherwise, or when there is no mask, the default layout for the channel count is used.
  if (audio.channel_mask != 0) {
    av_channel_layout_from_mask(&out, audio.channel_mask);
    if (out.nb_channels == audio.channels) return;
    av_channel_layout_uninit(&out);
  }
  av_channel_layout_default(&out, audio.channels);
}

void source_width(const AVCodecParameters& parameters, DecodedAudio& audio) {
  // Records the source's sample width so that lossless re-export can keep it. Lossy codecs and
  // every other codec fall to 16 bits, and FLAC counts as 24 bits only when its raw samples are
  // wider than 16.
  switch (parameters.codec_id) {
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S8:
      audio.pcm_bits = 8;
      break;
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
      audio.pcm_bits = 24;
      break;
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE:
      audio.pcm_bits = 32;
      break;
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
      audio.pcm_bits = 32;
      audio.pcm_float = true;
      break;
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_F64BE:
      audio.pcm_bits = 64;
      audio.pcm_float = true;
      break;
    case AV_CODEC_ID_FLAC:
      audio.pcm_bits = parameters.bits_per_raw_sample > 16 ? 24 : 16;
      break;
    default:
      audio.pcm_bits = 16;
      break;
  }
}

// Appends one decoded frame as interleaved 32-bit samples.
class SampleSink {
 public:
  SampleSink(DecodedAudio& audio, std::string_view format) : audio_(audio), format_(format) {}

  void append(const AVFrame& frame) {
    // The first frame fixes the rate, the channels and the input format for the whole stream.
    if (!resampler_) start(frame);
    // Later frames must match the first one; a change in the middle of the stream fails instead of
    // being resampled.
    if (frame.sample_rate != rate_ || frame.ch_layout.nb_channels != audio_.channels ||
        frame.format != input_format_) {
      fail_decode(format_, "the stream changes its sample rate, channels or sample format");
    }
    // This is an upper bound for the frame plus any samples the converter still holds. The vector
    // grows to it before conversion and shrinks to the converted count afterwards.
    const int capacity = swr_get_out_samples(resampler_.get(), frame.nb_samples);
    if (capacity < 0) fail_decode(format_, av_message(capacity));
    const auto offset = audio_.samples.size();
    const auto wanted = offset + static_cast<std::size_t>(capacity) * static_cast<std::size_t>(audio_.channels);
    // The size limit is checked before resizing, so an oversized stream fails before the memory is
    // allocated.
    if (static_cast<std::int64_t>(wanted) > kMaxDecodedSamples) {
      throw core::ValueError("Audio decodes to more than " + std::to_string(kMaxDecodedSamples) +
                             " samples, the most this library processes.");
    }
    audio_.samples.resize(wanted);
    // The converter writes straight into the vector at its old end, one packed 32-bit value per
    // channel per frame.
    auto* out = reinterpret_cast<std::uint8_t*>(audio_.samples.data() + offset);
    const int converted = swr_convert(resampler_.get(), &out, capacity,
                                      const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (converted < 0) fail_decode(format_, av_message(converted));
    audio_.samples.resize(offset + static_cast<std::size_t>(converted) * static_cast<std::size_t>(audio_.channels));
  }

 private:
  void start(const AVFrame& frame) {
    LayoutGuard layout;
    usable_layout(layout.layout, frame.ch_layout);
    audio_.sample_rate = frame.sample_rate;
    audio_.channels = layout.layout.nb_channels;
    audio_.channel_mask = layout.layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.layout.u.mask : 0;
    rate_ = frame.sample_rate;
    input_format_ = frame.format;
    SwrContext* context = nullptr;
    // Input and output share the rate and layout, so only the sample format changes here; no
    // resampling happens at decode time.
    int error = swr_alloc_set_opts2(&context, &layout.layout, AV_SAMPLE_FMT_S32, frame.sample_rate,
                                    &layout.layout, static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                                    nullptr);
    // The context is owned before the error check, so a failed init still frees it.
    resampler_.reset(context);
    if (error >= 0) error = swr_init(context);
    if (error < 0) fail_decode(format_, av_message(error));
  }

  DecodedAudio& audio_;
  std::string_view format_;
  ResamplerPtr resampler_;
  int rate_ = 0;
  int input_format_ = -1;
};

void drain_decoder(AVCodecContext* decoder, AVFrame* frame, SampleSink& sink, std::string_view format) {
  while (true) {
    const int error = avcodec_receive_frame(decoder, frame);
    // EAGAIN means the decoder needs more input and EOF means it is fully flushed; either one ends
    // this drain.
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
    if (error < 0) fail_decode(format, av_message(error));
    sink.append(*frame);
    // The frame is released so the next receive can reuse it.
    av_frame_unref(frame);
  }
}

bool is_lossless(const AVCodec& codec) {
  // Losslessness comes from the codec descriptor's properties; a codec with no descriptor counts
  // as lossy.
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.id);
  return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSLESS) != 0;
}

std::string pcm_encoder(std::string_view muxer, const DecodedAudio& audio) {
  // AIFF stores PCM big-endian and WAV little-endian, and 8-bit PCM is signed in AIFF but unsigned
  // in WAV. A 24-bit integer source written to aiff gives pcm_s24be.
  const bool big_endian = muxer == "aiff";
  const std::string order = big_endian ? "be" : "le";
  if (audio.pcm_float) return audio.pcm_bits == 64 ? "pcm_f64" + order : "pcm_f32" + order;
  switch (audio.pcm_bits) {
    case 8:
      return big_endian ? "pcm_s8" : "pcm_u8";
    case 24:
      return "pcm_s24" + order;
    case 32:
      return "pcm_s32" + order;
    default:
      return "pcm_s16" + order;
  }
}

std::int64_t parse_bitrate(const std::string& text) {
  // Only digits followed by "k", 2 to 12 characters long, are accepted: "64k" gives 64000 bits per
  // second, while "64", "k" and "6.4k" fail. The length cap keeps kbps × 1000 within int64.
  if (text.size() < 2 || text.back() != 'k' || text.size() > 12) {
    throw core::ValueError("Invalid audio bitrate '" + text + "'.");
  }
  std::int64_t kbps = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') throw core::ValueError("Invalid audio bitrate '" + text + "'.");
    kbps = kbps * 10 + (text[i] - '0');
  }
  return kbps * 1000;
}

int pick_sample_rate(const AVCodec& codec, int rate) {
  // Returns the rate itself when the codec supports it (or lists no rates), else the smallest
  // supported rate above it, else the largest. A codec offering 8000, 16000 and 48000 maps 44100
  // to 48000 and 96000 to 48000.
  if (codec.supported_samplerates == nullptr) return rate;
  int best_above = 0;
  int largest = 0;
  for (const int* r = codec.supported_samplerates; *r != 0; ++r) {
    if (*r == rate) return rate;
    if (*r > rate && (best_above == 0 || *r < best_above)) best_above = *r;
    largest = std::max(largest, *r);
  }
  return best_above != 0 ? best_above : largest;
}

AVSampleFormat pick_sample_format(const AVCodec& codec, const DecodedAudio& audio) {
  if (codec.sample_fmts == nullptr) return AV_SAMPLE_FMT_S16;
  // Prefers 32-bit samples for sources wider than 16 bits and 16-bit otherwise, in packed or
  // planar form; failing both, the codec's first format is used.
  const AVSampleFormat wanted = audio.pcm_bits > 16 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = codec.sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == wanted || *f == av_get_planar_sample_fmt(wanted)) return *f;
  }
  return codec.sample_fmts[0];
}

void pick_layout(AVChannelLayout& out, const AVCodec& codec, const AVChannelLayout& source) {
  if (codec.ch_layouts == nullptr) {
    av_channel_layout_copy(&out, &source);
    return;
  }
  const AVChannelLayout* same_count = nullptr;
  const AVChannelLayout* stereo = nullptr;
  // An exact match wins; otherwise the first layout with the same channel count, then the first
  // stereo layout, then the codec's first. A 5.1 source for a stereo-only codec is mixed down
  // later by the resampler.
  for (const AVChannelLayout* l = codec.ch_layouts; l->nb_channels != 0; ++l) {
    if (av_channel_layout_compare(l, &source) == 0) {
      av_channel_layout_copy(&out, l);
      return;
    }
    if (!same_count && l->nb_channels == source.nb_channels) same_count = l;
    if (!stereo && l->nb_channels == 2) stereo = l;
  }
  const AVChannelLayout* chosen = same_count ? same_count : (stereo ? stereo : codec.ch_layouts);
  av_channel_layout_copy(&out, chosen);
}

class Encoder {
 public:
  Encoder(AVFormatContext* output, AVCodecContext* codec, AVStream* stream, std::string_view format)
      : output_(output), codec_(codec), stream_(stream), format_(format), packet_(make_packet()) {}

  void send(AVFrame* frame) {
    // A null frame puts the encoder into flush mode; the loop then collects every packet that is
    // ready.
    int error = avcodec_send_frame(codec_, frame);
    if (error < 0) fail_encode(format_, av_message(error));
    while (true) {
      error = avcodec_receive_packet(codec_, packet_.get());
      if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
      if (error < 0) fail_encode(format_, av_message(error));
      packet_->stream_index = stream_->index;
      // Packets carry codec time-base timestamps and are moved to the stream's time base. The
      // interleaved write takes the packet's data, which leaves the packet blank for the next
      // receive.
      av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
      error = av_interleaved_write_frame(output_, packet_.get());
      if (error < 0) fail_encode(format_, av_message(error));
    }
  }

 private:
  AVFormatContext* output_;
  AVCodecContext* codec_;
  AVStream* stream_;
  std::string_view format_;
  PacketPtr packet_;
};

}  // namespace

// With the audio extra built, the codec is always present, so this check does nothing.
void require_audio_codec() {}

std::shared_ptr<const DecodedAudio> decode_audio(const Bytes& data, std::string_view format) {
  quiet_ffmpeg_logs();
  const auto entry = find_audio_format(format);
  const AVInputFormat* input =
      entry ? av_find_input_format(std::string(entry->demuxer).c_str()) : nullptr;
  // Only names in the table whose demuxer exists in this build are decoded; every other name fails
  // before any parsing.
  if (input == nullptr) throw core::ValueError("Unsupported audio format '" + std::string(format) + "'.");

  MemoryReader reader{data.data(), static_cast<std::int64_t>(data.size()), 0};
  IoContextPtr io = make_io(&reader, false);
  AVFormatContext* raw = avformat_alloc_context();
  if (raw == nullptr) throw std::bad_alloc();
  raw->pb = io.get();
  // The custom-I/O flag stops context teardown from freeing pb, which io owns; io is declared
  // first, so it is destroyed after the context.
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  raw->io_open = refuse_nested_open;
  AVDictionary* options = nullptr;
  // The whitelist limits probing to the chosen demuxer, so the bytes are never read as another
  // container.
  av_dict_set(&options, "format_whitelist", std::string(entry->demuxer).c_str(), 0);
  int error = avformat_open_input(&raw, nullptr, input, &options);
  av_dict_free(&options);
  if (error < 0) fail_decode(format, av_message(error));  // raw is freed on failure
  std::unique_ptr<AVFormatContext, InputDeleter> context(raw);

  error = avformat_find_stream_info(context.get(), nullptr);
  if (error < 0) fail_decode(format, av_message(error));
  const AVCodec* decoder = nullptr;
  // Picks the best audio stream and its decoder; the loop below drops packets from every other
  // stream.
  const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (index < 0 || decoder == nullptr) fail_decode(format, "no decodable audio stream");
  const AVCodecParameters& parameters = *context->streams[index]->codecpar;

  std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(decoder));
  if (!codec) throw std::bad_alloc();
  error = avcodec_parameters_to_context(codec.get(), &parameters);
  if (error >= 0) error = avcodec_open2(codec.get(), decoder, nullptr);
  if (error < 0) fail_decode(format, av_message(error));

  auto audio = std::make_shared<DecodedAudio>();
  // The stream parameters give starting values; SampleSink overwrites them from the first decoded
  // frame, so they remain only when no frame decodes.
  source_width(parameters, *audio);
  {
    LayoutGuard layout;
    usable_layout(layout.layout, parameters.ch_layout);
    audio->sample_rate = parameters.sample_rate;
    audio->channels = layout.layout.nb_channels;
    audio->channel_mask = layout.layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.layout.u.mask : 0;
  }
  SampleSink sink(*audio, format);
  PacketPtr packet = make_packet();
  FramePtr frame = make_frame();
  while ((error = av_read_frame(context.get(), packet.get())) >= 0) {
    if (packet->stream_index == index) {
      const int sent = avcodec_send_packet(codec.get(), packet.get());
      // The packet is released right after the send so av_read_frame can reuse it.
      av_packet_unref(packet.get());
      if (sent < 0) fail_decode(format, av_message(sent));
      drain_decoder(codec.get(), frame.get(), sink, format);
    } else {
      av_packet_unref(packet.get());
    }
  }
  // The read loop stops on any negative code; only EOF is a normal end.
  if (error != AVERROR_EOF) fail_decode(format, av_message(error));
  // A null packet puts the decoder into draining mode, so its buffered frames still come out; EOF
  // here means it was already flushed.
  error = avcodec_send_packet(codec.get(), nullptr);
  if (error < 0 && error != AVERROR_EOF) fail_decode(format, av_message(error));
  drain_decoder(codec.get(), frame.get(), sink, format);
  // A stream that decodes no frames still passes when its parameters gave a rate and channels, and
  // the clip is then empty.
  if (audio->sample_rate <= 0 || audio->channels <= 0) fail_decode(format, "no sample rate or channels");
  return audio;
}

Bytes export_audio(const DecodedAudio& audio, std::string_view format, const std::optional<std::string>& bitrate) {
  quiet_ffmpeg_logs();
  const auto entry = find_audio_format(format);
  if (!entry) throw core::ValueError("Unsupported audio format '" + std::string(format) + "'.");
  if (audio.sample_rate <= 0 || audio.channels <= 0) throw core::ValueError("Audio has no sample rate or channels.");
  // An absent bitrate becomes 0, which leaves the encoder's own default bit rate.
  const std::int64_t bit_rate = bitrate ? parse_bitrate(*bitrate) : 0;

  // Table entries without an encoder get a PCM encoder that matches the source's width and the
  // muxer's byte order.
  const std::string encoder_name = entry->encoder.empty() ? pcm_encoder(entry->muxer, audio) : std::string(entry->encoder);
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoder_name.c_str());
  if (encoder == nullptr) throw AudioEncodeError("No " + encoder_name + " encoder in this build.");
  // A bit-rate target with a lossless encoder is refused before any work is done.
  if (bitrate && is_lossless(*encoder)) {
    throw AudioEncodeError("The lossless " + encoder_name + " encoder cannot target a bit rate.");
  }

  // The muxer is released before the buffer it writes into.
  MemoryWriter writer;
  IoContextPtr io = make_io(&writer, true);
  AVFormatContext* raw = nullptr;
  int error = avformat_alloc_output_context2(&raw, nullptr, std::string(entry->muxer).c_str(), nullptr);
  if (error < 0 || raw == nullptr) throw AudioEncodeError("No " + std::string(entry->muxer) + " muxer in this build.");
  std::unique_ptr<AVFormatContext, OutputDeleter> output(raw);
  output->pb = io.get();
  // As in decoding, the custom-I/O flag leaves pb to io; writer and io are declared before output,
  // so both outlive it.
  output->flags |= AVFMT_FLAG_CUSTOM_IO;
  output->io_open = refuse_nested_open;

  std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(encoder));
  if (!codec) throw std::bad_alloc();
  LayoutGuard source_layout;
  layout_of(source_layout.layout, audio);
  pick_layout(codec->ch_layout, *encoder, source_layout.layout);
  codec->sample_rate = pick_sample_rate(*encoder, audio.sample_rate);
  codec->sample_fmt = pick_sample_format(*encoder, audio);
  // FLAC keeps a 24-bit depth for sources wider than 16 bits.
  if (encoder->id == AV_CODEC_ID_FLAC && audio.pcm_bits > 16) codec->bits_per_raw_sample = 24;
  if (bit_rate > 0) codec->bit_rate = bit_rate;
  // A time base of one sample, so pts counts samples.
  codec->time_base = AVRational{1, codec->sample_rate};
  // Containers that need codec headers up front get them as extradata.
  if (output->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  error = avcodec_open2(codec.get(), encoder, nullptr);
  if (error < 0) throw AudioEncodeError("The " + encoder_name + " encoder refused the settings: " + av_message(error));

  AVStream* stream = avformat_new_stream(output.get(), nullptr);
  if (stream == nullptr) throw std::bad_alloc();
  error = avcodec_parameters_from_context(stream->codecpar, codec.get());
  if (error < 0) fail_encode(format, av_message(error));
  stream->time_base = codec->time_base;
  error = avformat_write_header(output.get(), nullptr);
  if (error < 0) throw AudioEncodeError("The " + std::string(entry->muxer) + " muxer refused the stream: " + av_message(error));

  SwrContext* resampler_raw = nullptr;
  // Converts from packed 32-bit samples at the source layout and rate into the encoder's layout,
  // rate and format; any downmix or resampling happens here.
  error = swr_alloc_set_opts2(&resampler_raw, &codec->ch_layout, codec->sample_fmt, codec->sample_rate,
                              &source_layout.layout, AV_SAMPLE_FMT_S32, audio.sample_rate, 0, nullptr);
  ResamplerPtr resampler(resampler_raw);
  if (error >= 0) error = swr_init(resampler.get());
  if (error < 0) fail_encode(format, av_message(error));

  // Codecs without a fixed frame size get 4096-sample frames, and the rest get exactly their
  // frame_size, so a codec with frame_size 1024 gets 1024-sample frames.
  const bool any_frame_size = codec->frame_size <= 0 || (encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
  const int frame_size = any_frame_size ? 4096 : codec->frame_size;
  const int out_channels = codec->ch_layout.nb_channels;
  std::unique_ptr<AVAudioFifo, FifoDeleter> fifo(av_audio_fifo_alloc(codec->sample_fmt, out_channels, frame_size));
  if (!fifo) throw std::bad_alloc();

  Encoder sink(output.get(), codec.get(), stream, format);
  FramePtr frame = make_frame();
  std::int64_t pts = 0;
  const auto encode_from_fifo = [&](bool last) {
    // Sends every full frame in the FIFO, and on the last call also the remainder.
    while (av_audio_fifo_size(fifo.get()) >= frame_size || (last && av_audio_fifo_size(fifo.get()) > 0)) {
      const int available = std::min(av_audio_fifo_size(fifo.get()), frame_size);
      // A short last frame is padded with silence to frame_size unless the encoder accepts
      // variable or small last frames. Leftovers of 300 samples with frame_size 1024 become 1024
      // samples, 724 of them silent.
      const bool pad = available < frame_size && !any_frame_size &&
                       !(encoder->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
      av_frame_unref(frame.get());
      frame->nb_samples = pad ? frame_size : available;
      frame->format = codec->sample_fmt;
      frame->sample_rate = codec->sample_rate;
      av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
      int status = av_frame_get_buffer(frame.get(), 0);
      if (status < 0) fail_encode(format, av_message(status));
      if (pad) {
        av_samples_set_silence(frame->extended_data, 0, frame_size, out_channels, codec->sample_fmt);
      }
      status = av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->extended_data), available);
      if (status < 0) fail_encode(format, av_message(status));
      frame->pts = pts;
      // pts advances by nb_samples, so padding counts as playing time.
      pts += frame->nb_samples;
      sink.send(frame.get());
    }
  };

  // Converts the clip in chunks into the encoder's layout, rate and sample format.
  constexpr std::int64_t kChunk = 8192;
  const std::int64_t total = audio.frames();
  const auto convert = [&](const std::int32_t* input, int count) {
    const int capacity = swr_get_out_samples(resampler.get(), count);
    if (capacity < 0) fail_encode(format, av_message(capacity));
    // There is nothing to emit this time, for example on a final flush with no delayed samples.
    if (capacity == 0) return;
    std::uint8_t** buffers = nullptr;
    int status = av_samples_alloc_array_and_samples(&buffers, nullptr, out_channels, capacity, codec->sample_fmt, 0);
    if (status < 0) fail_encode(format, av_message(status));
    const auto* in = reinterpret_cast<const std::uint8_t*>(input);
    // A null input flushes the samples the resampler still holds.
    const int converted = swr_convert(resampler.get(), buffers, capacity, input ? &in : nullptr, count);
    if (converted > 0) status = av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(buffers), converted);
    // The temporary buffers are freed before the error checks, so a failed conversion does not
    // keep them.
    av_freep(&buffers[0]);
    av_freep(&buffers);
    if (converted < 0) fail_encode(format, av_message(converted));
    if (status < 0) fail_encode(format, av_message(status));
  };
  // Works through the source 8192 frames at a time and encodes each full frame as soon as the FIFO
  // holds it, which keeps the temporary buffers small.
  for (std::int64_t start = 0; start < total; start += kChunk) {
    const auto count = static_cast<int>(std::min(kChunk, total - start));
    convert(audio.samples.data() + start * audio.channels, count);
    encode_from_fifo(false);
  }
  // Flushes in order: the resampler, then the last FIFO samples as the final frames, then the
  // encoder with a null frame.
  convert(nullptr, 0);
  encode_from_fifo(true);
  sink.send(nullptr);

  // The trailer may seek back to patch sizes; writer.data is moved out only after the flush.
  error = av_write_trailer(output.get());
  if (error < 0) fail_encode(format, av_message(error));
  avio_flush(io.get());
  return std::move(writer.data);
}

// Exports the whole clip first and trims only when its decoded length is above max_ms. The excess
// is measured at the decoded rate and converted to source frames, rounding up: 441 excess frames
// decoded at 44100 Hz from a 48000 Hz source give a cut of 480 frames. At least one frame is cut
// per pass; keep_end moves start, otherwise end moves. After four passes the last export is
// returned as it is.
Bytes export_audio_within(const DecodedAudio& audio, std::string_view format, std::int64_t max_ms,
                          bool keep_end) {
  // Each pass removes at least the measured excess; a frame-coded format
  // settles within one or two passes.
  constexpr int kPasses = 4;
  std::int64_t start = 0;
  std::int64_t end = audio.frames();
  Bytes data = export_audio(audio, format);
  // Stops early once the kept range is empty.
  for (int pass = 0; pass < kPasses && end > start; ++pass) {
    const auto decoded = decode_audio(data, format);
    if (decoded->length_ms() <= max_ms) break;
    const std::int64_t excess = decoded->frames() - decoded->frames_at_ms(max_ms);
    const auto cut = static_cast<std::int64_t>(
        (static_cast<__int128>(excess) * audio.sample_rate + decoded->sample_rate - 1) / decoded->sample_rate);
    const std::int64_t kept = std::max<std::int64_t>(0, end - start - std::max<std::int64_t>(cut, 1));
    if (keep_end) {
      start = end - kept;
    } else {
      end = start + kept;
    }
    data = export_audio(audio.slice_frames(start, end), format);
  }
  return data;
}

#else  // built without the optional extra "audio"

// Without the extra, every entry point fails here with ImportError.
void require_audio_codec() { throw core::ImportError("FFmpeg cannot be found: this build has no audio codec."); }

std::shared_ptr<const DecodedAudio> decode_audio(const Bytes&, std::string_view) {
  require_audio_codec();
  // require_audio_codec always throws here, so this return is never reached.
  return nullptr;
}

Bytes export_audio(const DecodedAudio&, std::string_view, const std::optional<std::string>&) {
  require_audio_codec();
  return {};
}

Bytes export_audio_within(const DecodedAudio&, std::string_view, std::int64_t, bool) {
  require_audio_codec();
  return {};
}

#endif

}  // namespace tazu::inference::schema::content_policy::detail

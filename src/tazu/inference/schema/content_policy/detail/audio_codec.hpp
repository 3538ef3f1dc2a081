// The audio codec behind the audio constraint, over the FFmpeg libraries.
// Clips are decoded from memory under an explicit format name, only through
// the demuxer of that audio format, and never open another file or URL; they
// are re-encoded in memory under a format name, optionally at a bit rate:
//   auto clip = detail::decode_audio(attachment.data, "mp3");
//   Bytes first_ten = detail::export_audio(clip->slice_frames(0, clip->frames_at_ms(10'000)), "mp3");
//   Bytes smaller = detail::export_audio(*clip, "mp3", "64k");
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/json.hpp"

namespace tazu::inference::schema::content_policy::detail {

// Clips that decode to more samples (over all channels) than this are refused:
// 1 GiB of decoded audio, about 46 minutes of 48 kHz stereo.
inline constexpr std::int64_t kMaxDecodedSamples = std::int64_t{1} << 28;

// The encoder refused the format or the bit rate (a lossless format cannot
// target a bit rate at all).
class AudioEncodeError : public core::RuntimeError {
 public:
  using RuntimeError::RuntimeError;
  std::string_view type_name() const noexcept override { return "AudioEncodeError"; }
};

// Raises core::ImportError naming FFmpeg when this build has no audio codec
// (the optional extra "audio" was left out).
void require_audio_codec();

// Decoded PCM: interleaved signed 32-bit samples.
struct DecodedAudio {
  std::vector<std::int32_t> samples;
  int sample_rate = 0;
  int channels = 0;
  // FFmpeg's channel mask; 0 for the default layout of `channels`.
  std::uint64_t channel_mask = 0;
  // The PCM sample width of the source (8, 16, 24, 32 or 64 bits, `pcm_float`
  // for floating point), kept by lossless exports; 16 for compressed sources.
  int pcm_bits = 16;
  bool pcm_float = false;

  std::int64_t frames() const;
  // The playing time in whole milliseconds (rounded).
  std::int64_t length_ms() const;
  // The frame at a position in milliseconds (truncated), at most frames().
  std::int64_t frames_at_ms(std::int64_t ms) const;
  // Frames [start, end) as a new clip; bounds are clamped.
  DecodedAudio slice_frames(std::int64_t start, std::int64_t end) const;
};

// The container of a format name (the lower-case name an attachment's
// extension or MIME subtype gives): "wav", "mp3", "flac", "ogg", "opus",
// "aac", "m4a", "mp4", "webm", "aiff" and their usual MIME spellings
// ("x-wav", "mpeg", "x-flac", ...). Nothing for any other name.
struct AudioFormat {
  std::string_view demuxer;
  std::string_view muxer;
  std::string_view encoder;  // empty: PCM in the source's sample width
};
std::optional<AudioFormat> find_audio_format(std::string_view name);

// core::ValueError for a format name with no entry, data that does not decode
// in that format, or a clip above kMaxDecodedSamples.
std::shared_ptr<const DecodedAudio> decode_audio(const Bytes& data, std::string_view format);

// The whole encoded file. `bitrate` is kilobits per second followed by "k"
// ("72k"). AudioEncodeError when the encoder rejects the format or the bit
// rate; core::ValueError for a format name with no entry; core::RuntimeError
// for other encoding failures.
Bytes export_audio(const DecodedAudio& audio, std::string_view format,
                   const std::optional<std::string>& bitrate = std::nullopt);

// The clip encoded under a format name with its default settings, shortened
// until the result decodes to at most `max_ms`: at the start when `keep_end`,
// else at the end. Codecs that code whole frames after priming samples (AAC)
// decode a cut clip longer than it was, by more than the container trims
// (ADTS trims nothing, MP4 only the priming); the clip is cut by the excess
// and encoded again. Errors as export_audio.
Bytes export_audio_within(const DecodedAudio& audio, std::string_view format, std::int64_t max_ms,
                          bool keep_end);

}  // namespace tazu::inference::schema::content_policy::detail

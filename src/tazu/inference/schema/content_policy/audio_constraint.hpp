// The content-policy constraint for audio attachments: bounds the playing time
// in seconds or the encoded length in bytes. When it transforms it keeps the
// first (or last) max_size seconds, or re-encodes the whole clip at a bit rate
// computed to fit the byte limit, in the attachment's own format:
//   AudioConstraint minute({.max_size = 60, .unit = AudioUnit::SECONDS});
//   AudioConstraint upload({.max_size = 20'000'000, .unit = "bytes"});
#pragma once
#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tazu/inference/schema/content_policy/constraint.hpp"
#include "tazu/inference/schema/content_policy/detail/audio_codec.hpp"
#include "tazu/inference/schema/content_policy/detail/enum_arg.hpp"
#include "tazu/inference/schema/enums.hpp"

namespace tazu::inference::schema::attachment {
class Attachment;
}

namespace tazu::inference::schema::content_policy {

// The unit of an audio constraint.
enum class AudioUnit { SECONDS, BYTES };

}  // namespace tazu::inference::schema::content_policy

TAZU_STRING_ENUM(tazu::inference::schema::content_policy::AudioUnit,
                 {tazu::inference::schema::content_policy::AudioUnit::SECONDS, "seconds"},
                 {tazu::inference::schema::content_policy::AudioUnit::BYTES, "bytes"});

namespace tazu::inference::schema::content_policy {

// Fixed tuning of the byte-limit compression.
struct DefaultAudioCompressionConfig {
  DefaultAudioCompressionConfig() = delete;
  // Lowest bit rate used; a lower target is an error.
  static constexpr int MIN_BITRATE_KBPS = 8;
  // Highest bit rate used; a higher target is lowered to it.
  static constexpr int MAX_BITRATE_KBPS = 320;
  // Factor applied to the bit rate that would exactly fill the byte limit.
  static constexpr double SAFETY_MARGIN = 0.9;
};

class AudioConstraint : public BaseConstraint {
 public:
  struct Params {
    std::optional<std::int64_t> max_size;  // at least 1 when given
    std::optional<std::int64_t> min_size;  // at least 1 when given
    detail::EnumArg<OnViolation> on_violation = OnViolation::TRANSFORM;
    TransformFunc transform_func;
    // Required.
    std::optional<detail::EnumArg<AudioUnit>> unit;
    // None cuts like RIGHT.
    std::optional<detail::EnumArg<TruncateSide>> truncate_side = TruncateSide::RIGHT;
  };

  // Raises ValidationError for a bound below 1 or a missing or unknown
  // enumeration, then core::ValueError when no bound is set or min_size > max_size.
  explicit AudioConstraint(Params params);
  // The same fields from the mapping form; other keys are ignored.
  static AudioConstraint from_json(const Json& data);
  Json to_json() const override;

  std::optional<std::int64_t> max_size;
  std::optional<std::int64_t> min_size;
  AudioUnit unit = AudioUnit::SECONDS;
  std::optional<TruncateSide> truncate_side = TruncateSide::RIGHT;

  std::string_view class_name() const override { return "AudioConstraint"; }
  std::string_view unit_text() const override { return core::to_string(unit); }

  // Checks the optional extra "audio", then decodes the data under the
  // attachment's format name (a std::shared_ptr<const detail::DecodedAudio>).
  std::any _load(const ContentItem& item) const override;
  // SECONDS: the decoded length in milliseconds / 1000, a real number.
  // BYTES: the length of the data; never decodes.
  Measure _measure(const ContentItem& item, LazyLoad& loaded) const override;
  // Without max_size the item itself; otherwise a copy with new data: the
  // first (RIGHT, None) or last (LEFT) max_size seconds re-exported with the
  // format's default settings (a little less where the format codes whole
  // frames, so that the result decodes to at most max_size seconds), or the
  // whole clip compressed to max_size bytes.
  ContentItem _default_transform(const ContentItem& item, LazyLoad& loaded) const override;

  // The attachment's extension, else its MIME subtype, in lower case.
  static std::string _resolve_audio_format(const attachment::Attachment& item);
  // The integer part of max_bytes x 8 / seconds / 1000 x SAFETY_MARGIN.
  static std::int64_t _calculate_target_bitrate_kbps(std::int64_t max_bytes, std::int64_t duration_ms);
  // One encoding of the whole clip at the target bit rate (clamped to
  // MAX_BITRATE_KBPS). core::ValueError for a zero-length clip, a target below
  // MIN_BITRATE_KBPS, an encoder that refuses the format or bit rate, or a
  // result larger than max_bytes.
  Bytes _resize_bytes(const detail::DecodedAudio& audio, const std::string& audio_format,
                      std::int64_t max_bytes) const;

 protected:
  std::optional<std::int64_t> _max_bound() const override { return max_size; }
  std::optional<std::int64_t> _min_bound() const override { return min_size; }
};

}  // namespace tazu::inference::schema::content_policy

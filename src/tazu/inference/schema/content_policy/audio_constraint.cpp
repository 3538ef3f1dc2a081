/*
 * Implements a length limit on audio attachments, measured either in seconds of decoded audio or
 * in bytes of stored data. The constructor and from_json validate the bounds and enums. _load
 * decodes an attachment and requires FFmpeg. _measure reports the size in the chosen unit, using
 * that lazily loaded decoding only for seconds. _default_transform shortens the audio to max_size,
 * either by cutting it to a duration or by re-encoding it at a lower bitrate. Items that are not
 * attachments raise TypeError.
 */
#include "tazu/inference/schema/content_policy/audio_constraint.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/optional_packages.hpp"
#include "tazu/inference/constants.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/content_policy/detail/record_fields.hpp"

namespace tazu::inference::schema::content_policy {

namespace {

constexpr std::string_view kRecord = "AudioConstraint";

using AudioPtr = std::shared_ptr<const detail::DecodedAudio>;

// A non-attachment item and a null attachment pointer both raise TypeError.
const attachment::Attachment& attachment_of(const ContentItem& item) {
  const auto* attachment = std::get_if<AttachmentPtr>(&item);
  if (!attachment || !*attachment) throw core::TypeError("AudioConstraint applies to attachments only.");
  return **attachment;
}

}  // namespace

AudioConstraint::AudioConstraint(Params p) : max_size(p.max_size), min_size(p.min_size) {
  detail::check_bound_field(kRecord, "max_size", max_size);
  detail::check_bound_field(kRecord, "min_size", min_size);
  on_violation = detail::resolve_enum(kRecord, "on_violation", p.on_violation);
  transform_func = std::move(p.transform_func);
  // unit has no default, so a constraint without one is rejected, whether it was built from Params
  // or from a mapping without the key.
  if (!p.unit) throw ValidationError(kRecord, "unit", "Field required");
  unit = detail::resolve_enum(kRecord, "unit", *p.unit);
  // An unset truncate_side makes _default_transform keep the start of the audio, since only LEFT
  // keeps the end.
  if (p.truncate_side) {
    truncate_side = detail::resolve_enum(kRecord, "truncate_side", *p.truncate_side);
  } else {
    truncate_side.reset();
  }
  // Runs after every field is set, so it sees the resolved values.
  _validate_bounds();
}

AudioConstraint AudioConstraint::from_json(const Json& data) {
  Params p{.max_size = detail::bound_from_json(kRecord, "max_size", data),
           .min_size = detail::bound_from_json(kRecord, "min_size", data)};
  if (auto it = data.find("on_violation"); it != data.end()) {
    p.on_violation = detail::enum_from_json<OnViolation>(kRecord, "on_violation", *it);
  }
  if (auto it = data.find("unit"); it != data.end()) {
    p.unit = detail::enum_from_json<AudioUnit>(kRecord, "unit", *it);
  }
  // An explicit null and an absent key both leave truncate_side unset.
  if (auto it = data.find("truncate_side"); it != data.end()) {
    if (it->is_null()) {
      p.truncate_side.reset();
    } else {
      p.truncate_side = detail::enum_from_json<TruncateSide>(kRecord, "truncate_side", *it);
    }
  }
  return AudioConstraint(std::move(p));
}

Json AudioConstraint::to_json() const {
  return Json{{"max_size", max_size ? Json(*max_size) : Json()},
              {"min_size", min_size ? Json(*min_size) : Json()},
              {"on_violation", std::string(core::to_string(on_violation))},
              {"unit", std::string(core::to_string(unit))},
              {"truncate_side", truncate_side ? Json(std::string(core::to_string(*truncate_side))) : Json()}};
}

// The extension wins when set. Otherwise the MIME subtype is used, so audio/MPEG with no extension
// gives mpeg, and a MIME type without a slash is used whole. The result is lower-cased before it
// is used as the format name.
std::string AudioConstraint::_resolve_audio_format(const attachment::Attachment& item) {
  std::string name = item.extension;
  if (name.empty()) {
    const auto slash = item.mime_type.rfind('/');
    name = slash == std::string::npos ? item.mime_type : item.mime_type.substr(slash + 1);
  }
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

std::any AudioConstraint::_load(const ContentItem& item) const {
  const auto& attachment = attachment_of(item);
  // FFmpeg is checked only when the audio must actually be decoded.
  core::check_optional_packages("ffmpeg", "audio", "FFmpeg is required to process audio attachments");
  return detail::decode_audio(attachment.data, _resolve_audio_format(attachment));
}

Measure AudioConstraint::_measure(const ContentItem& item, LazyLoad& loaded) const {
  if (unit == AudioUnit::SECONDS) {
    // The decoded length in milliseconds is divided by SECONDS_TO_MILLISECONDS as a double, so
    // fractional seconds survive.
    const auto& audio = loaded.get_as<AudioPtr>();
    return static_cast<double>(audio->length_ms()) / SECONDS_TO_MILLISECONDS;
  }
  // Byte units measure the stored data directly and never touch the decoded audio.
  return static_cast<std::int64_t>(attachment_of(item).data.size());
}

ContentItem AudioConstraint::_default_transform(const ContentItem& item, LazyLoad& loaded) const {
  const auto& source = attachment_of(item);
  // With no upper bound there is nothing to shrink to, so the item is returned unchanged before
  // any decoding happens.
  if (!max_size) return item;
  const auto& audio = loaded.get_as<AudioPtr>();
  const std::string audio_format = _resolve_audio_format(source);

  Bytes data;
  if (unit == AudioUnit::SECONDS) {
    constexpr auto kTop = std::numeric_limits<std::int64_t>::max();
    // The limit in seconds is turned into milliseconds, with the product clamped to the int64
    // maximum so that a huge bound cannot overflow.
    const std::int64_t max_duration_ms =
        *max_size > kTop / SECONDS_TO_MILLISECONDS ? kTop : *max_size * SECONDS_TO_MILLISECONDS;
    const std::int64_t length_ms = audio->length_ms();
    // LEFT truncation cuts from the left and keeps the end; RIGHT or an unset side keeps the
    // start.
    const bool keep_end = truncate_side == TruncateSide::LEFT;
    // Audio already within the limit is still exported, so the output always comes from the
    // encoder.
    if (length_ms <= max_duration_ms) {
      data = detail::export_audio_within(*audio, audio_format, max_duration_ms, keep_end);
    } else if (keep_end) {
      // For keep-end, the slice starts at the frame for length minus limit and runs to the last
      // frame. For example, 10000 ms of audio with a 4000 ms limit starts at the 6000 ms frame.
      const auto start = audio->frames_at_ms(length_ms - max_duration_ms);
      data = detail::export_audio_within(audio->slice_frames(start, audio->frames()), audio_format, max_duration_ms,
                                         keep_end);
    } else {
      // For keep-start, the slice runs from frame zero up to the frame at the limit.
      data = detail::export_audio_within(audio->slice_frames(0, audio->frames_at_ms(max_duration_ms)), audio_format,
                                         max_duration_ms, keep_end);
    }
  } else {
    data = _resize_bytes(*audio, audio_format, *max_size);
  }

  // The result is a copy of the source attachment with only data replaced, so the original item
  // stays untouched.
  auto copy = std::make_shared<attachment::Attachment>(source);
  copy->data = std::move(data);
  return AttachmentPtr(std::move(copy));
}

// Gives the bitrate that spends max_bytes over the whole duration: bytes to bits, divided by
// seconds and by BITS_PER_KBIT, then scaled by SAFETY_MARGIN. The byte count is widened to 128
// bits before the multiply so a huge limit cannot overflow. A result at or beyond the int64
// maximum, including infinity or NaN, is clamped to that maximum.
std::int64_t AudioConstraint::_calculate_target_bitrate_kbps(std::int64_t max_bytes, std::int64_t duration_ms) {
  const double duration_seconds = static_cast<double>(duration_ms) / SECONDS_TO_MILLISECONDS;
  const auto bits = static_cast<double>(static_cast<__int128>(max_bytes) * BITS_PER_BYTE);
  const double value =
      bits / duration_seconds / BITS_PER_KBIT * DefaultAudioCompressionConfig::SAFETY_MARGIN;
  constexpr auto kTop = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  if (!(value < kTop)) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(value);
}

Bytes AudioConstraint::_resize_bytes(const detail::DecodedAudio& audio, const std::string& audio_format,
                                     std::int64_t max_bytes) const {
  const std::int64_t duration_ms = audio.length_ms();
  // A zero duration would divide by zero in the bitrate formula, so it is rejected first.
  if (duration_ms == 0) throw core::ValueError("Cannot compress zero-duration audio to a byte limit.");
  std::int64_t target = _calculate_target_bitrate_kbps(max_bytes, duration_ms);
  // A bitrate that is too low is an error, not a clamp; one that is too high is capped at
  // MAX_BITRATE_KBPS just below.
  if (target < DefaultAudioCompressionConfig::MIN_BITRATE_KBPS) {
    throw core::ValueError("The byte limit of " + std::to_string(max_bytes) +
                           " bytes requires a bitrate below the supported minimum of " +
                           std::to_string(DefaultAudioCompressionConfig::MIN_BITRATE_KBPS) +
                           "kbps for this audio's duration.");
  }
  target = std::min<std::int64_t>(target, DefaultAudioCompressionConfig::MAX_BITRATE_KBPS);
  Bytes encoded;
  try {
    // The encoder receives the bitrate as text with a k suffix, for example 96k.
    encoded = detail::export_audio(audio, audio_format, std::to_string(target) + "k");
  } catch (const detail::AudioEncodeError&) {
    // Reported in the caller's terms; the encoder's own error is not carried.
    throw core::ValueError("The format '" + audio_format + "' does not support bitrate '" + std::to_string(target) +
                           "k' and cannot be compressed to " + std::to_string(max_bytes) + " bytes.");
  }
  // The bitrate only estimates the encoded size, so the real result is checked, and going over the
  // limit raises instead of returning data that is too large.
  if (static_cast<std::int64_t>(encoded.size()) > max_bytes) {
    throw core::ValueError("Could not reduce audio below " + std::to_string(max_bytes) +
                           " bytes using the default transform.");
  }
  return encoded;
}

}  // namespace tazu::inference::schema::content_policy

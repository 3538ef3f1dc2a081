// The content-policy constraint for image attachments: bounds the pixel size
// (width and height each on its own) or the encoded length in bytes. When it
// transforms it resizes into the pixel bounds (Lanczos) or downscales and
// re-encodes until the file fits the byte budget, in the image's own format:
//   ImageConstraint pixels({.max_size = 2048, .unit = ImageUnit::PIXELS});
//   ImageConstraint box({.max_size = std::pair{1920, 1080}, .min_size = 64, .unit = "pixels"});
//   ImageConstraint bytes({.max_size = 5'000'000, .unit = ImageUnit::BYTES});
#pragma once
#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tazu/inference/schema/content_policy/constraint.hpp"
#include "tazu/inference/schema/content_policy/detail/enum_arg.hpp"
#include "tazu/inference/schema/content_policy/detail/image_codec.hpp"

namespace tazu::inference::schema::content_policy {

// The unit of an image constraint.
enum class ImageUnit { PIXELS, BYTES };

}  // namespace tazu::inference::schema::content_policy

TAZU_STRING_ENUM(tazu::inference::schema::content_policy::ImageUnit,
                 {tazu::inference::schema::content_policy::ImageUnit::PIXELS, "pixels"},
                 {tazu::inference::schema::content_policy::ImageUnit::BYTES, "bytes"});

namespace tazu::inference::schema::content_policy {

// Fixed tuning of the byte-budget compression.
struct DefaultImageCompressionConfig {
  DefaultImageCompressionConfig() = delete;
  // Fraction of the byte budget each downscaling step aims at.
  static constexpr double BYTE_RESIZE_SAFETY_FACTOR = 0.85;
  // The most downscale-and-re-encode attempts.
  static constexpr int MAX_BYTE_RESIZE_ATTEMPTS = 5;
};

// An image bound: one number for both axes, or a (width, height) pair.
using ImageBound = std::variant<std::int64_t, std::pair<std::int64_t, std::int64_t>>;
// A bound per axis: (width bound, height bound), each possibly absent.
using AxisBounds = std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>;

class ImageConstraint : public BaseConstraint {
 public:
  struct Params {
    std::optional<ImageBound> max_size;
    std::optional<ImageBound> min_size;
    detail::EnumArg<OnViolation> on_violation = OnViolation::TRANSFORM;
    TransformFunc transform_func;
    // Required.
    std::optional<detail::EnumArg<ImageUnit>> unit;
  };

  // Raises ValidationError for a missing or unknown unit or on_violation, then
  // core::ValueError for the bound rules (no bound, a number below 1, a pair
  // under BYTES, a lower bound above the upper one on an axis).
  explicit ImageConstraint(Params params);
  // The same fields from the mapping form (a pair as a two-element list);
  // other keys are ignored.
  static ImageConstraint from_json(const Json& data);
  Json to_json() const override;

  std::optional<ImageBound> max_size;
  std::optional<ImageBound> min_size;
  ImageUnit unit = ImageUnit::PIXELS;

  std::string_view class_name() const override { return "ImageConstraint"; }
  std::string_view unit_text() const override { return core::to_string(unit); }
  // An integer as digits, a pair as "(w, h)", absent as "None".
  std::string _max_size_text() const override;
  std::string _min_size_text() const override;

  static AxisBounds _as_pair(const std::optional<ImageBound>& value);

  // PIXELS: decodes (through `loaded`) and checks each axis; the size text is
  // "<width>x<height>". BYTES: the base check of the data length.
  InitialCheck _initial_check(const ContentItem& item, LazyLoad& loaded) const override;
  // PIXELS: decodes the transformed image afresh and checks each axis.
  void _post_transformation_check(const ContentItem& transformed) const override;
  // PIXELS: names both bounds; BYTES: the base message.
  [[noreturn]] void _raise_violation(const std::string& size, bool violates_max) const override;
  std::pair<bool, bool> _check_dimension_bounds(std::int64_t width, std::int64_t height) const;
  // Checks the optional extra "image", then decodes the data (format detected
  // from the bytes) into a detail::CodecImage.
  std::any _load(const ContentItem& item) const override;
  // The length of the attachment's data; never decodes.
  Measure _measure(const ContentItem& item, LazyLoad& loaded) const override;

  // Resizes into the pixel bounds or compresses under max_size bytes, in the
  // decoded format (else the extension's format, else PNG); returns the item
  // itself when nothing changes, else a copy with new data. The copy's MIME
  // type and extension are set to the written format's when they named
  // another format.
  ContentItem _default_transform(const ContentItem& item, LazyLoad& loaded) const override;
  // The resized image, or nothing when no axis is out of bounds. Sizes are
  // computed with exact fractions, truncated toward zero.
  std::optional<detail::CodecImage> _resize_pixel(const detail::CodecImage& image) const;
  static std::int64_t _clamp_axis(std::int64_t length, std::optional<std::int64_t> min_bound,
                                  std::optional<std::int64_t> max_bound);
  // Downscales and re-encodes at most MAX_BYTE_RESIZE_ATTEMPTS times; returns
  // the last encoding, which may still be larger than `target_size`.
  Bytes _resize_bytes(const detail::CodecImage& image, const std::string& image_format,
                      std::int64_t target_size) const;
  // Encodes; when the format cannot store the image as it is, converts it to
  // RGB and encodes again.
  Bytes _encode_image(const detail::CodecImage& image, const std::string& image_format) const;

 protected:
  std::optional<std::int64_t> _max_bound() const override;
  std::optional<std::int64_t> _min_bound() const override;
  void _validate_bounds() const;
};

}  // namespace tazu::inference::schema::content_policy

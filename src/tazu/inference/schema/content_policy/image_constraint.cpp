/*
 * Enforces an image constraint on attachments in one of two modes, chosen by unit. In PIXELS mode
 * the checks open the attachment as a detail::CodecImage and compare width and height against
 * per-axis bounds, and the default transform resizes into those bounds using exact ratios. In
 * BYTES mode the base class checks the data length, and the transform downscales and re-encodes
 * until the file fits max_size. The constructor validates the bounds once, and later methods read
 * them through _as_pair or single. A transformed item is a new attachment copy whose MIME type and
 * extension are corrected to the written format.
 */
#include "tazu/inference/schema/content_policy/image_constraint.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/optional_packages.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/content_policy/detail/record_fields.hpp"

namespace tazu::inference::schema::content_policy {

namespace {

constexpr std::string_view kRecord = "ImageConstraint";

using detail::CodecImage;

// Throws TypeError for a non-attachment item and for a null attachment pointer.
const attachment::Attachment& attachment_of(const ContentItem& item) {
  const auto* attachment = std::get_if<AttachmentPtr>(&item);
  if (!attachment || !*attachment) throw core::TypeError("ImageConstraint applies to attachments only.");
  return **attachment;
}

std::string render(const std::optional<ImageBound>& bound) {
  if (!bound) return "None";
  if (const auto* one = std::get_if<std::int64_t>(&*bound)) return std::to_string(*one);
  const auto& pair = std::get<std::pair<std::int64_t, std::int64_t>>(*bound);
  return "(" + std::to_string(pair.first) + ", " + std::to_string(pair.second) + ")";
}

// Gives the base class a number only for a single-number bound; a pair yields nullopt, so the base
// class sees no single bound.
std::optional<std::int64_t> single(const std::optional<ImageBound>& bound) {
  if (!bound) return std::nullopt;
  if (const auto* one = std::get_if<std::int64_t>(&*bound)) return *one;
  return std::nullopt;
}

// A two-element array becomes a (width, height) pair whose items must be JSON integers, so
// [1920.0, 1080] is refused even though detail::bound_from_json accepts a lone whole float.
std::optional<ImageBound> bound_from_json(std::string_view field, const Json& data) {
  auto it = data.find(field);
  if (it == data.end() || it->is_null()) return std::nullopt;
  if (it->is_array()) {
    if (it->size() != 2 || !(*it)[0].is_number_integer() || !(*it)[1].is_number_integer()) {
      throw ValidationError(kRecord, field, "Tuple should have 2 integer items");
    }
    return std::pair{(*it)[0].get<std::int64_t>(), (*it)[1].get<std::int64_t>()};
  }
  return detail::bound_from_json(kRecord, field, data);
}

Json bound_to_json(const std::optional<ImageBound>& bound) {
  if (!bound) return Json();
  if (const auto* one = std::get_if<std::int64_t>(&*bound)) return *one;
  const auto& pair = std::get<std::pair<std::int64_t, std::int64_t>>(*bound);
  return Json::array({pair.first, pair.second});
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A scale factor as an exact fraction, so that a size derived from a bound
// lands on the bound and not one pixel short of it.
struct Ratio {
  std::int64_t num = 1;
  std::int64_t den = 1;

  // Cross-multiplies in 128 bits, where any product of two int64 values fits.
  bool operator>(const Ratio& other) const {
    return static_cast<__int128>(num) * other.den > static_cast<__int128>(other.num) * den;
  }
  bool operator<(const Ratio& other) const { return other > *this; }
  // The integer part of length x ratio, at least 1.
  std::int64_t scale(std::int64_t length) const {
    // Multiplies before dividing so the result is exact: 1000 x 300/1000 gives 300, not 299. The
    // lower clamp keeps a thin axis alive: a 1x10000 image scaled by 100/10000 gives 0 across,
    // which is raised to 1.
    const __int128 value = static_cast<__int128>(length) * num / den;
    constexpr auto kTop = static_cast<__int128>(INT64_MAX);
    return static_cast<std::int64_t>(std::clamp<__int128>(value, 1, kTop));
  }
};

}  // namespace

// Fields resolve in order: on_violation, then unit (a missing one gives "Field required"), then
// the bound rules; the first failure is the one raised.
ImageConstraint::ImageConstraint(Params p) : max_size(p.max_size), min_size(p.min_size) {
  on_violation = detail::resolve_enum(kRecord, "on_violation", p.on_violation);
  transform_func = std::move(p.transform_func);
  if (!p.unit) throw ValidationError(kRecord, "unit", "Field required");
  unit = detail::resolve_enum(kRecord, "unit", *p.unit);
  _validate_bounds();
}

ImageConstraint ImageConstraint::from_json(const Json& data) {
  if (!data.is_object()) throw ValidationError(kRecord, "__root__", "Input should be a valid dictionary");
  Params p{.max_size = bound_from_json("max_size", data), .min_size = bound_from_json("min_size", data)};
  if (auto it = data.find("on_violation"); it != data.end()) {
    p.on_violation = detail::enum_from_json<OnViolation>(kRecord, "on_violation", *it);
  }
  if (auto it = data.find("unit"); it != data.end()) {
    p.unit = detail::enum_from_json<ImageUnit>(kRecord, "unit", *it);
  }
  return ImageConstraint(std::move(p));
}

Json ImageConstraint::to_json() const {
  return Json{{"max_size", bound_to_json(max_size)},
              {"min_size", bound_to_json(min_size)},
              {"on_violation", std::string(core::to_string(on_violation))},
              {"unit", std::string(core::to_string(unit))}};
}

std::string ImageConstraint::_max_size_text() const { return render(max_size); }
std::string ImageConstraint::_min_size_text() const { return render(min_size); }
std::optional<std::int64_t> ImageConstraint::_max_bound() const { return single(max_size); }
std::optional<std::int64_t> ImageConstraint::_min_bound() const { return single(min_size); }

void ImageConstraint::_validate_bounds() const {
  if (!max_size && !min_size) {
    throw core::ValueError("At least one of `max_size` or `min_size` must be set.");
  }
  const auto positive = [](std::int64_t number) {
    if (number < 1) throw core::ValueError("Expected a positive int, got " + std::to_string(number) + ".");
  };
  for (const auto* bound : {&min_size, &max_size}) {
    if (!*bound) continue;
    if (const auto* one = std::get_if<std::int64_t>(&**bound)) {
      positive(*one);
    } else {
      const auto& pair = std::get<std::pair<std::int64_t, std::int64_t>>(**bound);
      positive(pair.first);
      positive(pair.second);
    }
  }
  if (unit == ImageUnit::BYTES) {
    const auto is_pair = [](const std::optional<ImageBound>& bound) {
      return bound && std::holds_alternative<std::pair<std::int64_t, std::int64_t>>(*bound);
    };
    if (is_pair(min_size) || is_pair(max_size)) {
      throw core::ValueError("`min_size`/`max_size` must be a single int when `unit=BYTES`.");
    }
    _validate_axis_bounds(single(min_size), single(max_size));
    return;
  }
  // In PIXELS mode each axis is checked on its own: min_size=64 with max_size=(1920, 1080)
  // compares 64 with 1920 for width and 64 with 1080 for height.
  const auto [min_w, min_h] = _as_pair(min_size);
  const auto [max_w, max_h] = _as_pair(max_size);
  _validate_axis_bounds(min_w, max_w, "width");
  _validate_axis_bounds(min_h, max_h, "height");
}

AxisBounds ImageConstraint::_as_pair(const std::optional<ImageBound>& value) {
  if (!value) return {std::nullopt, std::nullopt};
  if (const auto* one = std::get_if<std::int64_t>(&*value)) return {*one, *one};
  const auto& pair = std::get<std::pair<std::int64_t, std::int64_t>>(*value);
  return {pair.first, pair.second};
}

// Both flags can be true together: with max_size=(1920, 1080) and min_size=64, a 3000x32 image is
// too wide and too short.
std::pair<bool, bool> ImageConstraint::_check_dimension_bounds(std::int64_t width, std::int64_t height) const {
  const auto [min_w, min_h] = _as_pair(min_size);
  const auto [max_w, max_h] = _as_pair(max_size);
  const bool violates_max = (max_w && width > *max_w) || (max_h && height > *max_h);
  const bool violates_min = (min_w && width < *min_w) || (min_h && height < *min_h);
  return {violates_max, violates_min};
}

// Opens through `loaded`, which caches the image, so a following transform reuses it; width and
// height come from the header alone.
InitialCheck ImageConstraint::_initial_check(const ContentItem& item, LazyLoad& loaded) const {
  if (unit != ImageUnit::PIXELS) return BaseConstraint::_initial_check(item, loaded);
  const auto& image = loaded.get_as<CodecImage>();
  const auto [violates_max, violates_min] = _check_dimension_bounds(image.width(), image.height());
  return {violates_max, violates_min, std::to_string(image.width()) + "x" + std::to_string(image.height())};
}

// BYTES uses the base class's message; PIXELS reports both bounds, since either axis may be the
// one out of range.
void ImageConstraint::_raise_violation(const std::string& size, bool violates_max) const {
  if (unit != ImageUnit::PIXELS) BaseConstraint::_raise_violation(size, violates_max);
  throw core::ValueError("Content violates " + std::string(class_name()) + " constraint: min_size=" +
                         render(min_size) + ", max_size=" + render(max_size) + " (" + std::string(unit_text()) +
                         "), actual size=" + size + ".");
}

void ImageConstraint::_post_transformation_check(const ContentItem& transformed) const {
  if (unit != ImageUnit::PIXELS) {
    BaseConstraint::_post_transformation_check(transformed);
    return;
  }
  // Opens the transformed data afresh, so the check sees the size the new bytes hold, read from
  // their header.
  const auto image = std::any_cast<CodecImage>(_load(transformed));
  const auto [violates_max, violates_min] = _check_dimension_bounds(image.width(), image.height());
  if (!violates_max && !violates_min) return;
  throw core::ValueError("Size is now " + std::to_string(image.width()) + "x" + std::to_string(image.height()) +
                         " (" + std::string(unit_text()) + "), still outside [min_size=" + render(min_size) +
                         ", max_size=" + render(max_size) + "].");
}

std::any ImageConstraint::_load(const ContentItem& item) const {
  const auto& attachment = attachment_of(item);
  core::check_optional_packages("vips", "image", "libvips is required to process image attachments");
  return CodecImage::open(attachment.data);
}

Measure ImageConstraint::_measure(const ContentItem& item, LazyLoad&) const {
  return static_cast<std::int64_t>(attachment_of(item).data.size());
}

ContentItem ImageConstraint::_default_transform(const ContentItem& item, LazyLoad& loaded) const {
  const auto& source = attachment_of(item);
  // Called before `loaded` is used, so a build without libvips raises its ImportError here.
  detail::require_image_codec();
  const auto& image = loaded.get_as<CodecImage>();
  std::string image_format = image.format();
  // An empty format falls back to the extension's format (".JPG" is lower-cased to ".jpg", giving
  // JPEG), else to PNG.
  if (image_format.empty()) {
    image_format = detail::format_for_extension("." + lower(source.extension)).value_or("PNG");
  }

  Bytes data;
  if (unit == ImageUnit::PIXELS) {
    auto resized = _resize_pixel(image);
    if (!resized) return item;
    data = _encode_image(*resized, image_format);
  } else {
    const auto target = single(max_size);
    // _resize_bytes only shrinks, so with no byte maximum there is nothing to compress towards and
    // the item is kept.
    if (!target) return item;
    data = _resize_bytes(image, image_format, *target);
  }

  auto copy = std::make_shared<attachment::Attachment>(source);
  copy->data = std::move(data);
  // The data is now in `image_format`: a MIME type or an extension that names
  // another format would describe it wrongly.
  if (detail::format_for_mime_type(copy->mime_type) != image_format) {
    // For example, "image/png" over JPEG data becomes "image/jpeg", while "image/jpg" stays
    // because it already maps to JPEG; a type that maps to no format is replaced too.
    if (auto mime = detail::mime_type_for_format(image_format)) copy->mime_type = *mime;
  }
  if (detail::format_for_extension("." + lower(copy->extension)) != image_format) {
    if (auto extension = detail::extension_for_format(image_format)) copy->extension = *extension;
  }
  return AttachmentPtr(std::move(copy));
}

std::optional<CodecImage> ImageConstraint::_resize_pixel(const CodecImage& image) const {
  const std::int64_t width = image.width();
  const std::int64_t height = image.height();
  const auto [min_w, min_h] = _as_pair(min_size);
  const auto [max_w, max_h] = _as_pair(max_size);

  // Ratio{} is 1/1. `up` keeps only factors above 1 (the largest that a lower bound demands), and
  // `down` keeps only those below 1 (the smallest that an upper bound allows). With max_size=300,
  // a 1000x500 image gives down=300/1000 and becomes 300x150.
  Ratio up;
  if (min_w && Ratio{*min_w, width} > up) up = {*min_w, width};
  if (min_h && Ratio{*min_h, height} > up) up = {*min_h, height};
  Ratio down;
  if (max_w && Ratio{*max_w, width} < down) down = {*max_w, width};
  if (max_h && Ratio{*max_h, height} < down) down = {*max_h, height};
  const bool scale_up = up > Ratio{};
  const bool scale_down = down < Ratio{};

  std::int64_t new_width = width;
  std::int64_t new_height = height;
  if (scale_up && scale_down) {
    // One axis below its lower bound, one above its upper bound: no single
    // factor satisfies both, so each axis is clamped on its own.
    new_width = _clamp_axis(width, min_w, max_w);
    // This gives up the aspect ratio: 3000x32 with max_size=(1920, 1080) and min_size=64 becomes
    // 1920x64.
    new_height = _clamp_axis(height, min_h, max_h);
  } else if (scale_up) {
    // One factor on both axes keeps the aspect ratio, and the binding axis lands exactly on its
    // bound.
    new_width = up.scale(width);
    new_height = up.scale(height);
  } else if (scale_down) {
    new_width = down.scale(width);
    new_height = down.scale(height);
  } else {
    return std::nullopt;
  }
  return image.resize(new_width, new_height);
}

std::int64_t ImageConstraint::_clamp_axis(std::int64_t length, std::optional<std::int64_t> min_bound,
                                          std::optional<std::int64_t> max_bound) {
  if (min_bound && length < *min_bound) return *min_bound;
  if (max_bound && length > *max_bound) return *max_bound;
  return length;
}

Bytes ImageConstraint::_resize_bytes(const CodecImage& image, const std::string& image_format,
                                     std::int64_t target_size) const {
  // Encodes at full size first; if that already fits, the loop exits at once and this encoding is
  // returned.
  Bytes encoded = _encode_image(image, image_format);
  CodecImage current = image;
  for (int attempt = 0; attempt < DefaultImageCompressionConfig::MAX_BYTE_RESIZE_ATTEMPTS; ++attempt) {
    if (static_cast<std::int64_t>(encoded.size()) <= target_size) break;
    // The factor applies to each side, so the pixel count (width times height) shrinks by the byte
    // ratio times the safety factor. A target of 1,000,000 against 4,000,000 bytes gives
    // sqrt(0.2125) ≈ 0.461, so 2000x1000 becomes 921x460.
    const double scale = std::pow(static_cast<double>(target_size) *
                                      DefaultImageCompressionConfig::BYTE_RESIZE_SAFETY_FACTOR /
                                      static_cast<double>(encoded.size()),
                                  0.5);
    const std::int64_t new_width =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(current.width()) * scale));
    const std::int64_t new_height =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(current.height()) * scale));
    // Stops when truncation leaves the size unchanged, as with a 1x1 image, since another attempt
    // would encode the same pixels.
    if (new_width == current.width() && new_height == current.height()) break;
    current = current.resize(new_width, new_height);
    encoded = _encode_image(current, image_format);
  }
  return encoded;
}

Bytes ImageConstraint::_encode_image(const CodecImage& image, const std::string& image_format) const {
  try {
    return image.encode(image_format);
  } catch (const detail::ImageEncodeError&) {
    // The format cannot store the image's colour mode (an alpha channel in JPEG).
  }
  // Only ImageEncodeError triggers this RGB retry; other failures propagate. The retry drops
  // alpha, so the written image loses its transparency.
  return image.to_rgb().encode(image_format);
}

}  // namespace tazu::inference::schema::content_policy

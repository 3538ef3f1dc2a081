// The image codec behind the image constraint, over libvips. Decoding reads
// only formats a model provider takes (JPEG, PNG, WebP, GIF, TIFF, HEIF/AVIF),
// checks the pixel count from the header before any pixel is decoded, and
// keeps everything in memory:
//   auto image = detail::CodecImage::open(attachment.data);
//   Bytes smaller = image.resize(image.width() / 2, image.height() / 2).encode(image.format());
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/json.hpp"

namespace tazu::inference::schema::content_policy::detail {

// Images with more pixels than this are refused before their pixels are decoded.
inline constexpr std::int64_t kMaxImagePixels = 100'000'000;

// The encoder cannot store the image as it is (for example an alpha channel
// in JPEG); converting the image to RGB may help.
class ImageEncodeError : public core::OSError {
 public:
  using OSError::OSError;
  std::string_view type_name() const noexcept override { return "ImageEncodeError"; }
};

// Raises core::ImportError naming libvips when this build has no image codec
// (the optional extra "image" was left out).
void require_image_codec();

// A decoded image: immutable and cheap to copy. Pixels are decoded on first
// use, once; every operation returns a new image.
class CodecImage {
 public:
  // Detects the format from the bytes and reads the header. core::ValueError
  // for data no allowed decoder recognises, an image above kMaxImagePixels, or
  // a broken header; broken pixel data fails when the pixels are first used.
  static CodecImage open(const Bytes& data);

  int width() const;
  int height() const;
  // "JPEG", "PNG", "WEBP", "GIF", "TIFF", "HEIF" or "AVIF"; empty for an image
  // made in memory.
  const std::string& format() const;
  bool has_alpha() const;

  // Exactly width x height, Lanczos resampling (alpha premultiplied meanwhile).
  // core::ValueError when the result would exceed kMaxImagePixels.
  CodecImage resize(std::int64_t width, std::int64_t height) const;
  // Three 8-bit sRGB bands; an alpha channel is dropped, not blended.
  CodecImage to_rgb() const;
  // The whole encoded file under a format name (any case) with the encoder's
  // default settings. ImageEncodeError when the format cannot store the image
  // as it is; core::ValueError for a format name with no encoder.
  Bytes encode(std::string_view format) const;

  struct Impl;

 private:
  explicit CodecImage(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// The format name of a file extension written with its dot in lower case
// (".jpg" -> "JPEG"), or nothing.
std::optional<std::string> format_for_extension(std::string_view dotted_extension);
// The MIME type and extension of a format name ("JPEG" -> "image/jpeg", "jpg").
std::optional<std::string> mime_type_for_format(std::string_view format);
std::optional<std::string> extension_for_format(std::string_view format);
// The format name a MIME type stands for ("image/jpg" -> "JPEG"), or nothing.
std::optional<std::string> format_for_mime_type(std::string_view mime_type);

}  // namespace tazu::inference::schema::content_policy::detail

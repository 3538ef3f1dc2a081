/*
 * Maps image format names to MIME types and extensions and, when built with libvips, wraps images
 * behind CodecImage. open sniffs the bytes, accepts only the decoders listed in format_of_loader,
 * checks the pixel count from the header, and keeps the bytes together with a header-only image.
 * The first resize, to_rgb or encode then decodes the pixels once under a mutex and releases the
 * bytes. resize and to_rgb return new images over in-memory pixels with an empty format. Without
 * libvips, open, resize, to_rgb and encode raise core::ImportError.
 */
#include "tazu/inference/schema/content_policy/detail/image_codec.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

#include "tazu/inference/media_extras.hpp"

#if TAZU_WITH_IMAGE
#include <vips/vips8>
#endif

namespace tazu::inference::schema::content_policy::detail {

namespace {

// A writable format: the upper-case name that find_format matches, the MIME type and extension
// reported for it, and whether encode may keep an alpha channel in it.
struct FormatInfo {
  std::string_view name;
  std::string_view mime_type;
  std::string_view extension;
  // The suffix that selects the libvips saver.
  std::string_view saver_suffix;
  bool stores_alpha;
};

// Every name that the alias tables and format_of_loader return has an entry here, so their results
// can be encoded and mapped back to a MIME type or extension.
constexpr std::array<FormatInfo, 7> kFormats = {{
    {"JPEG", "image/jpeg", "jpg", ".jpg", false},
    {"PNG", "image/png", "png", ".png", true},
    {"WEBP", "image/webp", "webp", ".webp", true},
    {"GIF", "image/gif", "gif", ".gif", true},
    {"TIFF", "image/tiff", "tiff", ".tif", true},
    {"HEIF", "image/heif", "heic", ".heic", true},
    {"AVIF", "image/avif", "avif", ".avif", true},
}};

struct Alias {
  std::string_view key;
  std::string_view format;
};

// Keys match exactly, so callers lower-case the extension and add the dot first; ".JPEG" finds
// nothing.
constexpr Alias kExtensions[] = {
    {".jpg", "JPEG"}, {".jpeg", "JPEG"}, {".jpe", "JPEG"}, {".jfif", "JPEG"}, {".png", "PNG"},
    {".webp", "WEBP"}, {".gif", "GIF"},  {".tif", "TIFF"}, {".tiff", "TIFF"}, {".heic", "HEIF"},
    {".heif", "HEIF"}, {".avif", "AVIF"},
};

constexpr Alias kMimeTypes[] = {
    {"image/jpeg", "JPEG"}, {"image/jpg", "JPEG"},  {"image/pjpeg", "JPEG"}, {"image/png", "PNG"},
    {"image/x-png", "PNG"}, {"image/webp", "WEBP"}, {"image/gif", "GIF"},    {"image/tiff", "TIFF"},
    {"image/heic", "HEIF"}, {"image/heif", "HEIF"}, {"image/avif", "AVIF"},
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// Upper-cases the name first, so "webp" and "WebP" both find WEBP; an unknown name gives nullptr.
const FormatInfo* find_format(std::string_view name) {
  const std::string key = upper(name);
  for (const auto& info : kFormats) {
    if (info.name == key) return &info;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> format_for_extension(std::string_view dotted_extension) {
  for (const auto& alias : kExtensions) {
    if (alias.key == dotted_extension) return std::string(alias.format);
  }
  return std::nullopt;
}

std::optional<std::string> mime_type_for_format(std::string_view format) {
  if (const auto* info = find_format(format)) return std::string(info->mime_type);
  return std::nullopt;
}

std::optional<std::string> extension_for_format(std::string_view format) {
  if (const auto* info = find_format(format)) return std::string(info->extension);
  return std::nullopt;
}

// Cuts any parameters after ';' and any trailing spaces, then lower-cases: "Image/JPEG ; q=1"
// becomes "image/jpeg" and maps to JPEG. Leading spaces stay, so " image/png" finds nothing.
std::optional<std::string> format_for_mime_type(std::string_view mime_type) {
  std::string key = lower(mime_type.substr(0, mime_type.find(';')));
  while (!key.empty() && key.back() == ' ') key.pop_back();
  for (const auto& alias : kMimeTypes) {
    if (alias.key == key) return std::string(alias.format);
  }
  return std::nullopt;
}

#if TAZU_WITH_IMAGE

namespace {

using vips::VError;
using vips::VImage;

// A function-local static runs its initialiser once, even with concurrent callers. A failed start
// is remembered, so every later call throws without retrying, and the error buffer is cleared so
// its text does not reach a later message.
void start_vips() {
  static const bool started = [] {
    if (VIPS_INIT("tazu_inference") != 0) {
      vips_error_clear();
      return false;
    }
    return true;
  }();
  if (!started) throw core::RuntimeError("libvips could not be started.");
}

// Trims the trailing newline that libvips puts on its messages so they fit inside the wrapping
// exception text; an empty message becomes a generic one.
std::string vips_message(const VError& error) {
  std::string text = error.what();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? std::string("invalid image data") : text;
}

// The format a decoder class stands for, when it is one of the allowed decoders.
std::optional<std::string> format_of_loader(std::string_view loader) {
  // Buffer loader class names as vips_foreign_find_load_buffer reports them; open refuses as
  // unsupported any data whose loader is not listed.
  constexpr Alias loaders[] = {
      {"VipsForeignLoadJpegBuffer", "JPEG"}, {"VipsForeignLoadPngBuffer", "PNG"},
      {"VipsForeignLoadSpngBuffer", "PNG"},  {"VipsForeignLoadWebpBuffer", "WEBP"},
      {"VipsForeignLoadNsgifBuffer", "GIF"}, {"VipsForeignLoadGifBuffer", "GIF"},
      {"VipsForeignLoadTiffBuffer", "TIFF"}, {"VipsForeignLoadHeifBuffer", "HEIF"},
  };
  for (const auto& alias : loaders) {
    if (alias.key == loader) return std::string(alias.format);
  }
  return std::nullopt;
}

// The value for fully opaque: 65535 for 16-bit RGB or grey interpretations, else 255. premultiply
// and unpremultiply scale colour by alpha over this range.
double max_alpha(const VImage& image) {
  const auto kind = image.interpretation();
  return kind == VIPS_INTERPRETATION_RGB16 || kind == VIPS_INTERPRETATION_GREY16 ? 65535.0 : 255.0;
}

}  // namespace

// Shared by every copy of a CodecImage. The size, alpha flag and format are fixed at creation; the
// mutable members move once, under the mutex, from encoded form to decoded pixels, so a const
// image can decode.
struct CodecImage::Impl {
  std::string format;
  int width = 0;
  int height = 0;
  bool alpha = false;

  mutable std::mutex mutex;
  // Until the pixels are decoded: the encoded bytes and the header-only image over them.
  mutable std::shared_ptr<const Bytes> source;
  mutable std::optional<VImage> lazy;
  mutable std::optional<VImage> pixels;

  // Wraps pixels already in memory, so decoded() returns them at once; the format defaults to
  // empty, which is why resize and to_rgb results carry none.
  static std::shared_ptr<const Impl> of(VImage image, std::string format = {}) {
    auto impl = std::make_shared<Impl>();
    impl->format = std::move(format);
    impl->width = image.width();
    impl->height = image.height();
    impl->alpha = image.has_alpha();
    impl->pixels = std::move(image);
    return impl;
  }

  // The pixels in memory, decoded on first use.
  VImage decoded() const {
    std::lock_guard lock(mutex);
    if (!pixels) {
      try {
        // copy_memory runs the whole decode now, so a broken pixel stream surfaces here as
        // ValueError rather than in open.
        pixels = lazy->copy_memory();
      } catch (const VError& e) {
        throw core::ValueError("Cannot decode image data: " + vips_message(e));
      }
      // Released only after a successful decode; on failure both stay, so a later call tries
      // again.
      lazy.reset();
      source.reset();
    }
    return *pixels;
  }
};

void require_image_codec() {}

CodecImage CodecImage::open(const Bytes& data) {
  start_vips();
  // Copied into shared storage because the header image reads from these bytes until decoding, and
  // the caller's buffer may be gone by then.
  auto source = std::make_shared<const Bytes>(data);
  const char* loader = vips_foreign_find_load_buffer(source->data(), source->size());
  if (loader == nullptr) {
    vips_error_clear();
    throw core::ValueError("Cannot identify image data.");
  }
  auto format = format_of_loader(loader);
  if (!format) {
    throw core::ValueError("Unsupported image format; accepted formats are JPEG, PNG, WEBP, GIF, TIFF, HEIF and AVIF.");
  }
  auto impl = std::make_shared<Impl>();
  try {
    // Sequential access streams the decode once into memory; nothing spills to disk.
    VImage header = VImage::new_from_buffer(
        source->data(), source->size(), "",
        VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR));
    impl->width = header.width();
    impl->height = header.height();
    impl->alpha = header.has_alpha();
    // libvips reads both HEIC and AVIF with one HEIF loader, and the compression field tells them
    // apart. get_typeof is 0 when the field is absent, which keeps HEIF.
    if (*format == "HEIF" && header.get_typeof("heif-compression") != 0 &&
        std::string_view(header.get_string("heif-compression")) == "av1") {
      format = "AVIF";
    }
    impl->lazy = std::move(header);
  } catch (const VError& e) {
    throw core::ValueError("Cannot decode image data: " + vips_message(e));
  }
  // Widened before multiplying: 50000 x 50000 is 2.5e9, beyond the int range, and would wrap. Only
  // header sizes are used, so an oversized image is refused before any pixel is decoded.
  if (static_cast<std::int64_t>(impl->width) * impl->height > kMaxImagePixels) {
    throw core::ValueError("Image of " + std::to_string(impl->width) + "x" + std::to_string(impl->height) +
                           " pixels exceeds the limit of " + std::to_string(kMaxImagePixels) + " pixels.");
  }
  impl->format = std::move(*format);
  impl->source = std::move(source);
  return CodecImage(std::move(impl));
}

int CodecImage::width() const { return impl_->width; }
int CodecImage::height() const { return impl_->height; }
const std::string& CodecImage::format() const { return impl_->format; }
bool CodecImage::has_alpha() const { return impl_->alpha; }

CodecImage CodecImage::resize(std::int64_t width, std::int64_t height) const {
  // Each side is checked before the product is taken, so the product is at most 1e8 x 1e8 and
  // cannot overflow int64.
  if (width < 1 || height < 1 || width > kMaxImagePixels || height > kMaxImagePixels ||
      width * height > kMaxImagePixels) {
    throw core::ValueError("Resizing to " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels exceeds the limit of " + std::to_string(kMaxImagePixels) + " pixels.");
  }
  const VImage in = impl_->decoded();
  try {
    const bool alpha = in.has_alpha();
    const double top = max_alpha(in);
    // Premultiplying makes fully transparent pixels, whose colour is arbitrary, add nothing to
    // their visible neighbours during resampling.
    VImage work = alpha ? in.premultiply(VImage::option()->set("max_alpha", top)) : in;
    VImage out = work.resize(static_cast<double>(width) / in.width(),
                             VImage::option()
                                 ->set("vscale", static_cast<double>(height) / in.height())
                                 ->set("kernel", VIPS_KERNEL_LANCZOS3));
    // unpremultiply yields floating-point pixels; the cast restores the input's band format.
    if (alpha) out = out.unpremultiply(VImage::option()->set("max_alpha", top)).cast(in.format());
    // Rounding inside resize can leave a side one pixel off; embed pads or crops to exactly width
    // x height, copying edge pixels into any new margin.
    if (out.width() != width || out.height() != height) {
      out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    return CodecImage(Impl::of(out.copy_memory()));
  } catch (const VError& e) {
    throw core::RuntimeError("Cannot resize image: " + vips_message(e));
  }
}

CodecImage CodecImage::to_rgb() const {
  VImage out = impl_->decoded();
  try {
    // Alpha is the last band, so keeping the first bands()-1 drops it without blending.
    if (out.has_alpha()) out = out.extract_band(0, VImage::option()->set("n", out.bands() - 1));
    out = out.colourspace(VIPS_INTERPRETATION_sRGB);
    // Any bands beyond three left after conversion are cut, and wider samples are cast to 8 bits.
    if (out.bands() > 3) out = out.extract_band(0, VImage::option()->set("n", 3));
    if (out.format() != VIPS_FORMAT_UCHAR) out = out.cast(VIPS_FORMAT_UCHAR);
    return CodecImage(Impl::of(out.copy_memory()));
  } catch (const VError& e) {
    throw core::RuntimeError("Cannot convert image to RGB: " + vips_message(e));
  }
}

Bytes CodecImage::encode(std::string_view format) const {
  const FormatInfo* info = find_format(format);
  if (info == nullptr) throw core::ValueError("Unknown image format '" + std::string(format) + "'.");
  const VImage in = impl_->decoded();
  // JPEG is the only listed format without alpha. The distinct ImageEncodeError lets the caller
  // convert to RGB and retry.
  if (!info->stores_alpha && in.has_alpha()) {
    throw ImageEncodeError("Cannot write an image with an alpha channel as " + std::string(info->name) + ".");
  }
  void* buffer = nullptr;
  std::size_t length = 0;
  try {
    in.write_to_buffer(std::string(info->saver_suffix).c_str(), &buffer, &length);
  } catch (const VError& e) {
    throw ImageEncodeError("Cannot write image as " + std::string(info->name) + ": " + vips_message(e));
  }
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  Bytes out(bytes, bytes + length);
  // The saver allocates with glib, so the buffer is freed with g_free once it has been copied into
  // Bytes.
  g_free(buffer);
  return out;
}

#else  // built without the optional extra "image"

struct CodecImage::Impl {};

void require_image_codec() { throw core::ImportError("libvips cannot be found: this build has no image codec."); }

CodecImage CodecImage::open(const Bytes&) {
  require_image_codec();
  return CodecImage(nullptr);
}
int CodecImage::width() const { return 0; }
int CodecImage::height() const { return 0; }
const std::string& CodecImage::format() const {
  static const std::string none;
  return none;
}
bool CodecImage::has_alpha() const { return false; }
CodecImage CodecImage::resize(std::int64_t, std::int64_t) const {
  require_image_codec();
  return *this;
}
CodecImage CodecImage::to_rgb() const {
  require_image_codec();
  return *this;
}
Bytes CodecImage::encode(std::string_view) const {
  require_image_codec();
  return {};
}

#endif

}  // namespace tazu::inference::schema::content_policy::detail

#include "tazu/inference/schema/content_policy/image_constraint.hpp"

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/media_extras.hpp"
#include "tazu/inference/schema/validation_error.hpp"
#include "tests/inference/schema/content_policy/error_of.hpp"
#include "tests/inference/schema/content_policy/media_fixtures.hpp"

namespace tazu::inference::schema::content_policy {
namespace {

using Pair = std::pair<std::int64_t, std::int64_t>;

ImageConstraint pixels(std::optional<ImageBound> max, std::optional<ImageBound> min = std::nullopt,
                       OnViolation on_violation = OnViolation::TRANSFORM) {
  return ImageConstraint({.max_size = max, .min_size = min, .on_violation = on_violation, .unit = ImageUnit::PIXELS});
}

ImageConstraint bytes(std::optional<std::int64_t> max, std::optional<std::int64_t> min = std::nullopt,
                      OnViolation on_violation = OnViolation::TRANSFORM) {
  std::optional<ImageBound> upper, lower;
  if (max) upper = *max;
  if (min) lower = *min;
  return ImageConstraint({.max_size = upper, .min_size = lower, .on_violation = on_violation, .unit = ImageUnit::BYTES});
}

TEST(ImageConstraint, BoundValidation) {
  struct Case {
    std::string name;
    std::function<void()> build;
    std::string expected;
  };
  const Case cases[] = {
      {"no bound", [] { pixels(std::nullopt); }, "At least one of `max_size` or `min_size` must be set."},
      {"no unit", [] { ImageConstraint({.max_size = 10}); }, "ValidationError:unit"},
      {"unknown unit", [] { ImageConstraint({.max_size = 10, .unit = "megapixels"}); }, "ValidationError:unit"},
      {"zero max", [] { pixels(0); }, "Expected a positive int, got 0."},
      {"negative in a pair", [] { pixels(std::nullopt, Pair{640, -1}); }, "Expected a positive int, got -1."},
      {"min tested first", [] { pixels(Pair{0, 5}, -2); }, "Expected a positive int, got -2."},
      {"pair under bytes", [] { ImageConstraint({.max_size = Pair{1000, 1000}, .unit = "bytes"}); },
       "`min_size`/`max_size` must be a single int when `unit=BYTES`."},
      {"zero in a pair under bytes", [] { ImageConstraint({.max_size = Pair{0, 1000}, .unit = "bytes"}); },
       "Expected a positive int, got 0."},
      {"bytes min above max", [] { bytes(1000, 5000); }, "min_size (5000) cannot be greater than max_size (1000)."},
      {"width min above max", [] { pixels(Pair{600, 1000}, Pair{800, 100}); },
       "min_size width (800) cannot be greater than max_size width (600)."},
      {"height min above max", [] { pixels(Pair{1000, 400}, 500); },
       "min_size height (500) cannot be greater than max_size height (400)."},
      {"int min under a pair max", [] { pixels(Pair{1920, 1080}, 100); }, "<none>"},
      {"max alone", [] { pixels(512); }, "<none>"},
      {"min alone", [] { pixels(std::nullopt, 64); }, "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.build), c.expected) << c.name;

  EXPECT_EQ(ImageConstraint({.max_size = 5, .unit = "pixels"}).unit, ImageUnit::PIXELS);
}

TEST(ImageConstraint, PairsAxisChecksAndClamp) {
  EXPECT_EQ(ImageConstraint::_as_pair(512), AxisBounds(512, 512));
  EXPECT_EQ(ImageConstraint::_as_pair(Pair{640, 480}), AxisBounds(640, 480));
  EXPECT_EQ(ImageConstraint::_as_pair(std::nullopt), AxisBounds(std::nullopt, std::nullopt));

  EXPECT_EQ(pixels(1024)._check_dimension_bounds(1024, 768), std::make_pair(false, false));
  EXPECT_EQ(pixels(1024)._check_dimension_bounds(1025, 768), std::make_pair(true, false));
  EXPECT_EQ(pixels(std::nullopt, 768)._check_dimension_bounds(1024, 768), std::make_pair(false, false));
  EXPECT_EQ(pixels(1000, Pair{100, 100})._check_dimension_bounds(2000, 50), std::make_pair(true, true));

  EXPECT_EQ(ImageConstraint::_clamp_axis(50, 100, 300), 100);
  EXPECT_EQ(ImageConstraint::_clamp_axis(400, 100, 300), 300);
  EXPECT_EQ(ImageConstraint::_clamp_axis(200, 100, 300), 200);
  EXPECT_EQ(ImageConstraint::_clamp_axis(5, std::nullopt, std::nullopt), 5);
}

TEST(ImageConstraint, MappingForm) {
  const auto parsed = ImageConstraint::from_json({{"max_size", {1920, 1080}}, {"min_size", 64}, {"unit", "pixels"}});
  EXPECT_EQ(parsed.max_size, ImageBound(Pair{1920, 1080}));
  EXPECT_EQ(parsed.min_size, ImageBound(std::int64_t{64}));
  EXPECT_EQ(parsed.to_json(),
            (Json{{"max_size", {1920, 1080}}, {"min_size", 64}, {"on_violation", "transform"}, {"unit", "pixels"}}));
  EXPECT_EQ(error_of([] { ImageConstraint::from_json({{"max_size", 10}}); }), "ValidationError:unit");
  EXPECT_EQ(error_of([] { ImageConstraint::from_json({{"max_size", {1, 2, 3}}, {"unit", "pixels"}}); }),
            "ValidationError:max_size");
  EXPECT_EQ(error_of([] { ImageConstraint::from_json({{"max_size", 0}, {"unit", "pixels"}}); }),
            "Expected a positive int, got 0.");
}

// Byte bounds that hold, or that reject, never decode: any bytes will do.
TEST(ImageConstraint, ByteMeasureNeverDecodes) {
  const auto junk = media::attachment(Bytes(2048, 0x42), "image/png", "png");
  EXPECT_EQ(std::get<AttachmentPtr>(bytes(4096).enforce(junk)), junk);
  EXPECT_EQ(error_of([&] { bytes(1000, std::nullopt, OnViolation::RAISE).enforce(junk); }),
            "Content violates ImageConstraint constraint: max_size=1000 (bytes), actual size=2048.");
}

#if TAZU_WITH_IMAGE

struct ResizeCase {
  std::string name;
  int width, height;
  std::optional<ImageBound> max, min;
  std::pair<int, int> expected;  // {0, 0}: fails with `error`
  std::string error;
};

TEST(ImageConstraint, PixelTransformTable) {
  const ResizeCase cases[] = {
      {"downscale", 400, 200, 100, std::nullopt, {100, 50}, ""},
      {"upscale", 50, 80, std::nullopt, 100, {100, 160}, ""},
      {"conflict clamps each axis", 50, 400, 300, 100, {100, 300}, ""},
      {"box bound", 800, 600, Pair{400, 400}, std::nullopt, {400, 300}, ""},
      // An exact fraction: 7 x 61/7 is 61, not 60.99999999999999.
      {"upscale lands on the bound", 7, 7, std::nullopt, 61, {61, 61}, ""},
      {"equal bounds", 300, 300, 100, 100, {100, 100}, ""},
      {"uniform upscale overshoots", 100, 250, 300, 150, {0, 0},
       "Size is now 150x375 (pixels), still outside [min_size=150, max_size=300]."},
  };
  for (const auto& c : cases) {
    const auto item = media::attachment(media::image(c.width, c.height), "image/png", "png", "in.png");
    const auto constraint = pixels(c.max, c.min);
    if (c.expected.first == 0) {
      EXPECT_EQ(error_of([&] { constraint.enforce(item); }), c.error) << c.name;
      continue;
    }
    const auto out = std::get<AttachmentPtr>(constraint.enforce(item));
    ASSERT_NE(out, item) << c.name;
    EXPECT_EQ(media::image_size(out->data), c.expected) << c.name;
    EXPECT_EQ(media::image_info(out->data).loader, "pngload_buffer") << c.name;
    EXPECT_EQ(out->filename, "in.png");
    EXPECT_EQ(out->mime_type, "image/png");
    EXPECT_EQ(out->extension, "png");
    EXPECT_EQ(media::image_size(item->data), std::make_pair(c.width, c.height)) << "input untouched";
  }
}

TEST(ImageConstraint, WithinPixelBoundsReturnsTheSameAttachment) {
  const auto item = media::attachment(media::image(1024, 768), "image/png", "png");
  EXPECT_EQ(std::get<AttachmentPtr>(pixels(1024, 768).enforce(item)), item);
}

TEST(ImageConstraint, PixelRaiseNamesBothBounds) {
  const auto item = media::attachment(media::image(2000, 50), "image/png", "png");
  EXPECT_EQ(error_of([&] { pixels(1000, Pair{100, 100}, OnViolation::RAISE).enforce(item); }),
            "Content violates ImageConstraint constraint: min_size=(100, 100), max_size=1000 (pixels), "
            "actual size=2000x50.");
}

TEST(ImageConstraint, ByteBudget) {
  // An uncompressed PNG whose first re-encoding already fits: same pixels, fewer bytes.
  const Bytes raw = media::image(300, 200, ".png[compression=0]");
  const auto big = media::attachment(raw, "image/png", "png");
  const auto fitted = std::get<AttachmentPtr>(bytes(static_cast<std::int64_t>(raw.size()) - 1).enforce(big));
  EXPECT_LT(fitted->data.size(), raw.size());
  EXPECT_EQ(media::image_size(fitted->data), std::make_pair(300, 200));

  // Noise compresses badly: it takes downscaling, in the same format.
  const Bytes noisy = media::image(400, 400, ".jpg", false, true);
  const auto limit = static_cast<std::int64_t>(noisy.size() / 4);
  const auto photo = media::attachment(noisy, "image/jpeg", "jpeg", "photo.jpeg");
  const auto smaller = std::get<AttachmentPtr>(bytes(limit).enforce(photo));
  EXPECT_LE(static_cast<std::int64_t>(smaller->data.size()), limit);
  const auto info = media::image_info(smaller->data);
  EXPECT_LT(info.width, 400);
  EXPECT_EQ(info.width, info.height);
  EXPECT_EQ(info.loader, "jpegload_buffer");
  EXPECT_EQ(smaller->mime_type, "image/jpeg");
  EXPECT_EQ(smaller->extension, "jpeg");  // an extension of the same format is kept
  EXPECT_EQ(smaller->filename, "photo.jpeg");
}

TEST(ImageConstraint, ByteBudgetThatCannotBeMet) {
  // A 1x1 image cannot shrink: the first attempt keeps its size and stops.
  const auto dot = media::attachment(media::image(1, 1), "image/png", "png");
  const std::string message = error_of([&] { bytes(10).enforce(dot); });
  EXPECT_TRUE(message.starts_with("Size is now ")) << message;
  EXPECT_TRUE(message.ends_with(" (bytes), still outside [min_size=None, max_size=10].")) << message;

  // A lower byte bound is never repaired: the image comes back unchanged and fails the re-check.
  const auto small = media::attachment(media::image(4, 4), "image/png", "png");
  const auto size = std::to_string(small->data.size());
  EXPECT_EQ(error_of([&] { bytes(std::nullopt, 100000).enforce(small); }),
            "Size is now " + size + " (bytes), still outside [min_size=100000, max_size=None].");
}

TEST(ImageConstraint, ReEncodedImageGetsTheMimeTypeOfItsData) {
  // JPEG data labelled as PNG: after re-encoding the label matches the data.
  const auto mislabelled = media::attachment(media::image(400, 200, ".jpg"), "image/png", "png", "cat.png");
  const auto out = std::get<AttachmentPtr>(pixels(100).enforce(mislabelled));
  EXPECT_EQ(media::image_info(out->data).loader, "jpegload_buffer");
  EXPECT_EQ(out->mime_type, "image/jpeg");
  EXPECT_EQ(out->extension, "jpg");
  EXPECT_EQ(out->filename, "cat.png");

  // A spelling of the right type is kept as the caller gave it.
  const auto alias = media::attachment(media::image(400, 200, ".jpg"), "image/jpg", "JPG");
  const auto kept = std::get<AttachmentPtr>(pixels(100).enforce(alias));
  EXPECT_EQ(kept->mime_type, "image/jpg");
  EXPECT_EQ(kept->extension, "JPG");
}

TEST(ImageConstraint, AlphaIsDroppedWhenTheFormatCannotStoreIt) {
  const auto constraint = pixels(100);
  const auto image = detail::CodecImage::open(media::image(8, 8, ".png", /*alpha=*/true));
  ASSERT_TRUE(image.has_alpha());
  EXPECT_THROW(image.encode("JPEG"), detail::ImageEncodeError);
  const Bytes jpeg = constraint._encode_image(image, "JPEG");
  const auto info = media::image_info(jpeg);
  EXPECT_EQ(info.loader, "jpegload_buffer");
  EXPECT_EQ(info.bands, 3);
  EXPECT_EQ(media::image_info(constraint._encode_image(image, "PNG")).bands, 4);  // PNG keeps it
}

TEST(ImageConstraint, RefusesUnsafeOrUnknownData) {
  const auto constraint = pixels(100);
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"></svg>)";
  const auto vector_image = media::attachment(Bytes(svg.begin(), svg.end()), "image/svg+xml", "svg");
  EXPECT_TRUE(error_of([&] { constraint.enforce(vector_image); }).starts_with("Unsupported image format"));
  const auto junk = media::attachment(Bytes(64, 0x42), "image/png", "png");
  EXPECT_EQ(error_of([&] { constraint.enforce(junk); }), "Cannot identify image data.");
  const auto empty = media::attachment(Bytes{}, "image/png", "png");
  EXPECT_EQ(error_of([&] { constraint.enforce(empty); }), "Cannot identify image data.");
  // A readable header over cut-off pixel data fails when the pixels are decoded.
  Bytes cut = media::image(400, 200, ".jpg", false, true);
  cut.resize(cut.size() / 2);
  const auto truncated = media::attachment(cut, "image/jpeg", "jpg");
  EXPECT_TRUE(error_of([&] { constraint.enforce(truncated); }).starts_with("Cannot decode image data: "));
}

// A PNG header that announces 20000 x 20000 pixels, with no pixel data at all.
Bytes huge_png_header() {
  const auto crc32 = [](const Bytes& data, std::size_t from) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i) {
      crc ^= data[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
  };
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto be32 = [&out](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  be32(13);
  const std::size_t type_at = out.size();
  out.insert(out.end(), {'I', 'H', 'D', 'R'});
  be32(20000);
  be32(20000);
  out.insert(out.end(), {8, 2, 0, 0, 0});
  be32(crc32(out, type_at));
  // The first bytes of a zlib stream: the header ends here, the pixels never come.
  be32(2);
  const std::size_t data_at = out.size();
  out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x9C});
  be32(crc32(out, data_at));
  be32(0);
  out.insert(out.end(), {'I', 'E', 'N', 'D'});
  be32(0xAE426082u);
  return out;
}

TEST(ImageConstraint, RefusesImagesAboveThePixelLimitBeforeDecoding) {
  const auto bomb = media::attachment(huge_png_header(), "image/png", "png");
  EXPECT_EQ(error_of([&] { pixels(100).enforce(bomb); }),
            "Image of 20000x20000 pixels exceeds the limit of 100000000 pixels.");
  // An upscale that would exceed the limit is refused as well.
  const auto dot = media::attachment(media::image(1, 1), "image/png", "png");
  EXPECT_EQ(error_of([&] { pixels(std::nullopt, 20000).enforce(dot); }),
            "Resizing to 20000x20000 pixels exceeds the limit of 100000000 pixels.");
}

TEST(ImageConstraint, CallersTransformNeedsNoDecodeForBytes) {
  auto constraint = bytes(10);
  constraint.transform_func = [](const ContentItem&) -> ContentItem {
    return media::attachment(Bytes(5, 0), "image/png", "png");
  };
  const auto junk = media::attachment(Bytes(64, 0x42), "image/png", "png");
  EXPECT_EQ(std::get<AttachmentPtr>(constraint.enforce(junk))->data.size(), 5u);
}

#else

// Built without the optional extra "image": decoding names the extra's library.
TEST(ImageConstraint, WithoutTheImageExtra) {
  const auto junk = media::attachment(Bytes(64, 0x42), "image/png", "png");
  try {
    pixels(100).enforce(junk);
    ADD_FAILURE() << "no error";
  } catch (const core::ImportError& e) {
    EXPECT_STREQ(e.what(), "libvips is required to process image attachments");
  }
  // Byte bounds measure without decoding; their transform finds no codec.
  EXPECT_EQ(std::get<AttachmentPtr>(bytes(100).enforce(junk)), junk);
  try {
    bytes(10).enforce(junk);
    ADD_FAILURE() << "no error";
  } catch (const core::ImportError& e) {
    EXPECT_STREQ(e.what(), "libvips cannot be found: this build has no image codec.");
  }
}

#endif

TEST(ImageFormats, Tables) {
  EXPECT_EQ(detail::format_for_extension(".jpg"), "JPEG");
  EXPECT_EQ(detail::format_for_extension(".jpeg"), "JPEG");
  EXPECT_EQ(detail::format_for_extension(".JPG"), std::nullopt);  // callers lower-case first
  EXPECT_EQ(detail::format_for_extension(".bmp"), std::nullopt);
  EXPECT_EQ(detail::mime_type_for_format("webp"), "image/webp");
  EXPECT_EQ(detail::format_for_mime_type("image/JPEG; q=1"), "JPEG");
  EXPECT_EQ(detail::format_for_mime_type("image/svg+xml"), std::nullopt);
}

}  // namespace
}  // namespace tazu::inference::schema::content_policy

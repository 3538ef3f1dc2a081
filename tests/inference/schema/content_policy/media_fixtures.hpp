// Small images and audio clips made in memory for the content policy tests:
// patterned images through libvips, PCM WAV files written by hand (a ramp, so
// a cut shows which end was kept), other audio formats through the codec.
//   Bytes png = media::image(400, 200, ".png");
//   Bytes wav = media::wav(12'500);                 // 12.5 s, 8 kHz mono 16-bit
//   auto [w, h] = media::image_size(attachment->data);
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tazu/core/json.hpp"
#include "tazu/inference/media_extras.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/content_policy/detail/audio_codec.hpp"
#include "tazu/inference/schema/type_alias.hpp"

#if TAZU_WITH_IMAGE
#include <vips/vips8>
#endif

namespace tazu::inference::schema::content_policy::media {

inline AttachmentPtr attachment(Bytes data, std::string mime_type, std::string extension,
                                std::string filename = "fixture") {
  return std::make_shared<attachment::Attachment>(std::move(data), std::move(filename), std::move(mime_type),
                                                  std::move(extension));
}

#if TAZU_WITH_IMAGE

inline void start_vips() {
  static const bool started = VIPS_INIT("tazu_inference_tests") == 0;
  (void)started;
}

// A gradient image (noise when `noisy`, which compresses badly) with 3 bands,
// or 4 when `alpha`, encoded under a libvips suffix (".png", ".jpg", ...).
inline Bytes image(int width, int height, const char* suffix = ".png", bool alpha = false, bool noisy = false) {
  start_vips();
  using vips::VImage;
  VImage rgb;
  if (noisy) {
    rgb = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 60.0)->set("mean", 128.0));
    rgb = rgb.bandjoin(VImage::gaussnoise(width, height, VImage::option()->set("sigma", 60.0)->set("mean", 128.0)))
              .bandjoin(VImage::gaussnoise(width, height, VImage::option()->set("sigma", 60.0)->set("mean", 128.0)));
  } else {
    VImage xy = VImage::xyz(width, height);
    VImage x = xy.extract_band(0) * (255.0 / std::max(width, 1));
    VImage y = xy.extract_band(1) * (255.0 / std::max(height, 1));
    rgb = x.bandjoin(y).bandjoin((x + y) / 2);
  }
  rgb = rgb.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  if (alpha) rgb = rgb.bandjoin(128);
  void* buffer = nullptr;
  std::size_t length = 0;
  rgb.write_to_buffer(suffix, &buffer, &length);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  Bytes out(bytes, bytes + length);
  g_free(buffer);
  return out;
}

struct ImageInfo {
  int width = 0;
  int height = 0;
  int bands = 0;
  std::string loader;
};

inline ImageInfo image_info(const Bytes& data) {
  start_vips();
  auto img = vips::VImage::new_from_buffer(data.data(), data.size(), "");
  return {img.width(), img.height(), img.bands(), img.get_string("vips-loader")};
}

inline std::pair<int, int> image_size(const Bytes& data) {
  const auto info = image_info(data);
  return {info.width, info.height};
}

#endif

// A PCM WAV of `ms` milliseconds whose 16-bit samples count up from 0 (mod
// 32768), so a sample's value tells its position.
inline Bytes wav(std::int64_t ms, int rate = 8000, int channels = 1) {
  const std::int64_t frames = ms * rate / 1000;
  const std::uint32_t data_size = static_cast<std::uint32_t>(frames * channels * 2);
  Bytes out;
  const auto put = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
  };
  const auto text = [&out](const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
  };
  text("RIFF");
  put(36 + data_size, 4);
  text("WAVE");
  text("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(static_cast<std::uint32_t>(channels), 2);
  put(static_cast<std::uint32_t>(rate), 4);
  put(static_cast<std::uint32_t>(rate * channels * 2), 4);
  put(static_cast<std::uint32_t>(channels * 2), 2);
  put(16, 2);
  text("data");
  put(data_size, 4);
  for (std::int64_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) put(static_cast<std::uint32_t>(f % 32768), 2);
  }
  return out;
}

// The first 16-bit sample of a WAV's data and its number of frames (mono).
inline std::pair<int, std::int64_t> wav_first_sample_and_frames(const Bytes& data) {
  // Find the "data" chunk.
  for (std::size_t pos = 12; pos + 8 <= data.size();) {
    const std::string tag(data.begin() + static_cast<std::ptrdiff_t>(pos),
                          data.begin() + static_cast<std::ptrdiff_t>(pos + 4));
    const std::uint32_t size = data[pos + 4] | (data[pos + 5] << 8) | (data[pos + 6] << 16) |
                               (static_cast<std::uint32_t>(data[pos + 7]) << 24);
    if (tag == "data") {
      const int first = size >= 2 ? static_cast<std::int16_t>(data[pos + 8] | (data[pos + 9] << 8)) : -1;
      return {first, size / 2};
    }
    pos += 8 + size + (size % 2);
  }
  return {-1, -1};
}

#if TAZU_WITH_AUDIO
// A sine tone encoded under a format name through the library's codec.
inline Bytes tone(std::int64_t ms, const std::string& format, const std::optional<std::string>& bitrate = std::nullopt,
                  int rate = 44100) {
  detail::DecodedAudio audio;
  audio.sample_rate = rate;
  audio.channels = 1;
  const std::int64_t frames = ms * rate / 1000;
  audio.samples.resize(static_cast<std::size_t>(frames));
  for (std::int64_t f = 0; f < frames; ++f) {
    audio.samples[static_cast<std::size_t>(f)] =
        static_cast<std::int32_t>(std::sin(2.0 * M_PI * 440.0 * f / rate) * 0.5 * 2147483647.0);
  }
  return detail::export_audio(audio, format, bitrate);
}
#endif

}  // namespace tazu::inference::schema::content_policy::media

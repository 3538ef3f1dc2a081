// The content policy's image path on a photo-sized input: a generated
// 4000x3000 JPEG brought within a 2048-pixel cap (decode, Lanczos downscale,
// re-encode, re-check), and within a 1 MB byte budget. libvips computes on its
// own threads, so the figures are wall-clock time.
#include <benchmark/benchmark.h>

#include <memory>

#include <vips/vips8>

#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/content_policy/content_policy.hpp"

namespace {

using namespace tazu::inference::schema;
using namespace tazu::inference::schema::content_policy;

// A gradient with noise, so the JPEG is about as large as a camera picture.
const tazu::Bytes& photo() {
  static const tazu::Bytes data = [] {
    VIPS_INIT("content_policy_image_bench");
    using vips::VImage;
    VImage xy = VImage::xyz(4000, 3000);
    VImage base = (xy.extract_band(0) * (255.0 / 4000)).bandjoin(xy.extract_band(1) * (255.0 / 3000));
    base = base.bandjoin((xy.extract_band(0) + xy.extract_band(1)) * (255.0 / 7000));
    VImage noise = VImage::gaussnoise(4000, 3000, VImage::option()->set("sigma", 25.0)->set("mean", 0.0));
    VImage rgb = (base + noise).cast(VIPS_FORMAT_UCHAR).copy(
        VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    void* buffer = nullptr;
    std::size_t length = 0;
    rgb.write_to_buffer(".jpg", &buffer, &length);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    tazu::Bytes out(bytes, bytes + length);
    g_free(buffer);
    return out;
  }();
  return data;
}

void run(benchmark::State& state, const ContentPolicy& policy) {
  // The transform's info line per iteration would drown the figures.
  tazu::core::LoggerManager::set_level(tazu::core::LogLevel::Warning);
  const AttachmentPtr item = std::make_shared<attachment::Attachment>(photo(), "photo.jpg", "image/jpeg", "jpg");
  std::size_t output_bytes = 0;
  for (auto _ : state) {
    const ContentItem out = policy.enforce(item);
    output_bytes = std::get<AttachmentPtr>(out)->data.size();
    benchmark::DoNotOptimize(output_bytes);
  }
  state.counters["input_bytes"] = static_cast<double>(photo().size());
  state.counters["output_bytes"] = static_cast<double>(output_bytes);
}

void BM_DownscaleJpegToPixelCap(benchmark::State& state) {
  const ContentPolicy policy({.image = ImageConstraints{std::make_shared<const ImageConstraint>(
                                  ImageConstraint::Params{.max_size = 2048, .unit = ImageUnit::PIXELS})}});
  run(state, policy);
}
BENCHMARK(BM_DownscaleJpegToPixelCap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompressJpegToByteBudget(benchmark::State& state) {
  const ContentPolicy policy({.image = ImageConstraints{std::make_shared<const ImageConstraint>(
                                  ImageConstraint::Params{.max_size = 1'000'000, .unit = ImageUnit::BYTES})}});
  run(state, policy);
}
BENCHMARK(BM_CompressJpegToByteBudget)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

#include "tazu/inference/observability/tracing.hpp"

#include <string>

#include "tazu/core/version.hpp"
#include "tazu/otel/tracer_provider.hpp"

namespace tazu::inference::observability {
namespace {
// The version is fixed when the library is built; an empty one reads "0.0.0".
std::string tracer_version() {
  return core::kVersion.empty() ? std::string("0.0.0") : std::string(core::kVersion);
}
}  // namespace

const std::shared_ptr<otel::Tracer>& get_tracer() {
  // Function-local static: created once, under the compiler's thread-safe
  // initialisation; a throwing creation leaves it unset for the next call.
  static const std::shared_ptr<otel::Tracer> tracer =
      otel::get_tracer(kInstrumentationName, tracer_version());
  return tracer;
}

}  // namespace tazu::inference::observability

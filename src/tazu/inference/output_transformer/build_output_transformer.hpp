// The older way to make one output transformer straight from its type, with
// its own event emitter. Deprecated: use OutputTransformerConfig::from_config()
// and build(). It builds only the identity, JSON and think-tag types:
//   auto json = build_output_transformer("json", emitter);  // logs a deprecation warning once
#pragma once
#include <array>
#include <memory>
#include <string_view>

#include "tazu/core/json.hpp"
#include "tazu/inference/output_transformer/output_transformer.hpp"
#include "tazu/inference/schema/enums.hpp"

namespace tazu::inference::output_transformer {

// The only types build_output_transformer still builds.
inline constexpr std::array<schema::OutputTransformerType, 3> LEGACY_OUTPUT_TRANSFORMER_TYPES = {
    schema::OutputTransformerType::IDENTITY, schema::OutputTransformerType::JSON,
    schema::OutputTransformerType::THINK_TAG};

// A new transformer of `type` with `event_emitter` and the further keyword
// arguments `kwargs` (a JSON object). Raises core::ValueError "Invalid output
// transformer type: ..." for an unregistered type, core::ValueError "Newer
// output transformer type ... is not supported by `build_output_transformer()`.
// ..." for a registered type that is not a legacy one, and the constructor's
// errors. Each call goes through the deprecation notice first.
[[deprecated("Use OutputTransformerConfig::from_config() instead.")]]
std::shared_ptr<BaseOutputTransformer> build_output_transformer(schema::OutputTransformerType type,
                                                                EventEmitterPtr event_emitter = nullptr,
                                                                const Json& kwargs = Json::object());
[[deprecated("Use OutputTransformerConfig::from_config() instead.")]]
std::shared_ptr<BaseOutputTransformer> build_output_transformer(std::string_view type,
                                                                EventEmitterPtr event_emitter = nullptr,
                                                                const Json& kwargs = Json::object());

}  // namespace tazu::inference::output_transformer

/*
 * Builds a legacy output transformer from an enum or a string type. Each overload first logs the
 * deprecation notice, then looks the type up in the transformer registry. It passes the entry and
 * a quoted type name to build_registered, which checks in turn that the type is registered, that
 * it is a legacy type and that kwargs is an object. Only then does it call the entry's
 * constructor.
 */
#include "tazu/inference/output_transformer/build_output_transformer.hpp"

#include <algorithm>
#include <string>

#include "tazu/core/deprecated.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/inference/output_transformer/output_transformer_config.hpp"

namespace tazu::inference::output_transformer {

namespace {

constexpr core::DeprecationInfo kDeprecation{
    .deprecated_in = "0.6",
    .removed_in = "0.7",
    .details = "Use `OutputTransformerConfig.from_config()` instead.",
};

std::shared_ptr<BaseOutputTransformer> build_registered(const OutputTransformerClass* entry, const std::string& quoted,
                                                        EventEmitterPtr event_emitter, const Json& kwargs) {
  // An unregistered type fails here first, so "nonsense" gets the invalid-type message rather than
  // the newer-type one.
  if (entry == nullptr) throw core::ValueError(detail::invalid_type_message(quoted));
  if (std::find(LEGACY_OUTPUT_TRANSFORMER_TYPES.begin(), LEGACY_OUTPUT_TRANSFORMER_TYPES.end(), entry->type) ==
      LEGACY_OUTPUT_TRANSFORMER_TYPES.end()) {
    throw core::ValueError("Newer output transformer type " + quoted +
                           " is not supported by `build_output_transformer()`. Please use "
                           "`OutputTransformerConfig.from_config()` instead.");
  }
  // Checked only after both type checks, so a bad type is reported ahead of malformed kwargs.
  if (!kwargs.is_object()) {
    throw core::TypeError("build_output_transformer() keyword arguments must be a mapping");
  }
  return entry->construct(kwargs, event_emitter);
}

}  // namespace

std::shared_ptr<BaseOutputTransformer> build_output_transformer(schema::OutputTransformerType type,
                                                                EventEmitterPtr event_emitter, const Json& kwargs) {
  // The notice is issued before the lookup, so a call that goes on to throw still produces it.
  core::warn_deprecated("build_output_transformer", kDeprecation);
  return build_registered(find_output_transformer_class(type), detail::quoted_type(type), std::move(event_emitter),
                          kwargs);
}

std::shared_ptr<BaseOutputTransformer> build_output_transformer(std::string_view type, EventEmitterPtr event_emitter,
                                                                const Json& kwargs) {
  core::warn_deprecated("build_output_transformer", kDeprecation);
  return build_registered(find_output_transformer_class(type), detail::quoted_type(type), std::move(event_emitter),
                          kwargs);
}

}  // namespace tazu::inference::output_transformer

/*
 * The base constructor gets a logger named after the concrete class and stores that name. The base
 * transform only raises NotImplementedError.
 */
#include "tazu/inference/input_transformer/input_transformer.hpp"

#include "tazu/core/exceptions.hpp"

namespace tazu::inference::input_transformer {

BaseInputTransformer::BaseInputTransformer(std::string_view class_name)
    : _logger(core::LoggerManager().get_logger(class_name)), class_name_(class_name) {}

std::vector<schema::Message> BaseInputTransformer::transform(std::vector<schema::Message>) {
  // transform is pure virtual yet defined, so only an explicit call up from a subclass reaches
  // this throw.
  throw core::NotImplementedError("");
}

}  // namespace tazu::inference::input_transformer

/*
 * Turns a dotted class path into a model through the registry's factory, and reads a built model
 * back into a name and a short class path. That path keeps only the first segment of the module
 * name: module "langchain_openai.chat_models.base" with class "ChatOpenAI" gives
 * "langchain_openai.ChatOpenAI".
 */
#include "tazu/inference/utils/langchain_loading.hpp"

#include <string>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/optional_packages.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/exceptions/detail/json_truth.hpp"

namespace tazu::inference::utils {

std::shared_ptr<LangChainModel> load_langchain_model(std::string_view model_class_path, std::string_view model_name,
                                                     const Json& model_kwargs) {
  // The split is at the last dot, so "a.b.C" gives package "a.b" and class "C".
  const auto dot = model_class_path.rfind('.');
  if (dot == std::string_view::npos) {
    throw core::ValueError("Invalid format: " + core::py::repr(model_class_path) + ". Expected '<package>.<class>'.");
  }
  const std::string package(model_class_path.substr(0, dot));
  const std::string class_name(model_class_path.substr(dot + 1));
  // The package check runs before the registry lookup, so anything it raises comes ahead of a
  // registry KeyError.
  core::check_optional_packages(package);
  const auto factory = LangChainModelRegistry::instance().find(package, class_name);

  Json settings = Json::object();
  // "model" is set first, and a "model" key in the kwargs is rejected rather than allowed to
  // overwrite it. A non-object `model_kwargs` is ignored.
  settings["model"] = std::string(model_name);
  if (model_kwargs.is_object()) {
    for (const auto& [key, value] : model_kwargs.items()) {
      if (key == "model") {
        throw core::TypeError(class_name + "() got multiple values for keyword argument 'model'");
      }
      settings[key] = value;
    }
  }
  return factory(settings);
}

Json parse_model_data(const LangChainModel& model) {
  const Json settings = model.model_dump();
  Json name;
  bool found = false;
  for (auto key : MODEL_NAME_KEYS) {
    // A non-object dump has no keys to read, so the loop ends and the ValueError below is raised.
    if (!settings.is_object()) break;
    auto it = settings.find(std::string(key));
    if (it == settings.end() || !exceptions::detail::truthy(*it)) continue;
    name = *it;
    found = true;
    break;
  }
  if (!found) throw core::ValueError("The model name is not found in the model data.");

  const std::string_view module = model.module_name();
  // For a module without a dot, find returns npos and substr keeps the whole name.
  const std::string_view top = module.substr(0, module.find('.'));
  return Json{{"name", name}, {"path", std::string(top) + "." + std::string(model.class_name())}};
}

}  // namespace tazu::inference::utils

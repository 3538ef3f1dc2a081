// What the library needs of a LangChain chat or embeddings model, and the
// closed registry that builds one from a class path. Model classes become
// loadable only when compiled-in code registers a factory for them; nothing
// named by configuration is ever loaded.
//   utils::LangChainModelRegistry::instance().add("langchain_openai", "ChatOpenAI", make_chat_openai);
//   auto model = utils::load_langchain_model("langchain_openai.ChatOpenAI", "gpt-4.1", {{"temperature", 0}});
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tazu/core/json.hpp"

namespace tazu::inference::utils {

// A LangChain model (a chat model or an embeddings model).
class LangChainModel {
 public:
  virtual ~LangChainModel() = default;
  // The model's settings, by setting name.
  virtual Json model_dump() const = 0;
  // The model class's own name ("ChatOpenAI").
  virtual std::string_view class_name() const = 0;
  // The dotted name of the module that defines the class
  // ("langchain_openai.chat_models.base").
  virtual std::string_view module_name() const = 0;
};

// Builds a model from its named settings (a JSON object). May throw what the
// model's own constructor throws.
using LangChainModelFactory = std::function<std::shared_ptr<LangChainModel>(const Json& settings)>;

// Package name and class name to factory. Thread-safe.
class LangChainModelRegistry {
 public:
  static LangChainModelRegistry& instance();
  // Registers (or replaces) the factory of `package`.`class_name`.
  void add(std::string package, std::string class_name, LangChainModelFactory factory);
  // The factory; raises core::KeyError when the package or the class is not known.
  LangChainModelFactory find(std::string_view package, std::string_view class_name) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::pair<std::string, std::string>, LangChainModelFactory>> factories_;
};

}  // namespace tazu::inference::utils

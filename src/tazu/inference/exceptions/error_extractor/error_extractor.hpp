// An error extractor turns any exception raised in a provider call into one
// invoker error: it asks its strategies in order and falls back to
// InvokerRuntimeError. make_provider_extractor makes the extractor "class" of
// a provider from its strategy classes (the common strategy is appended):
//   auto cls = make_provider_extractor({strategy_class<OpenAIExtractionStrategy>()});
//   auto extractor = cls->create();                       // cls->name() == "OpenAIErrorExtractor"
//   std::exception_ptr e = extractor->resolve(raw, "OpenAILMInvoker");
#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::error_extractor {

using extractor_strategy::BaseExtractionStrategy;

class ExtractorClass;

// Holds no mutable state after construction: one extractor serves concurrent
// calls from any thread.
class BaseErrorExtractor {
 public:
  static constexpr std::string_view kClassName = "BaseErrorExtractor";

  // The strategies that resolve() asks, in order; stored unchecked, may be empty.
  explicit BaseErrorExtractor(std::vector<std::shared_ptr<const BaseExtractionStrategy>> provider_strategy);
  virtual ~BaseErrorExtractor() = default;

  virtual std::string_view class_name() const { return kClassName; }

  // An invoker error comes back as the same object; otherwise the first
  // strategy result, else a new InvokerRuntimeError({.class_name, .error}).
  // Never null. A failure while an error is built passes through.
  std::exception_ptr resolve(const std::exception_ptr& error, const std::string& class_name) const;

  const std::vector<std::shared_ptr<const BaseExtractionStrategy>>& _extractors() const noexcept {
    return extractors_;
  }
  // The class this extractor was made from; nullptr for hand-built ones.
  const ExtractorClass* extractor_class() const noexcept { return class_; }

 protected:
  BaseErrorExtractor(std::vector<std::shared_ptr<const BaseExtractionStrategy>> provider_strategy,
                     const ExtractorClass* extractor_class);

 private:
  std::vector<std::shared_ptr<const BaseExtractionStrategy>> extractors_;
  const ExtractorClass* class_ = nullptr;
};

// A strategy class as a value: its name and a constructor without arguments.
struct StrategyClass {
  std::string name;
  std::function<std::shared_ptr<const BaseExtractionStrategy>()> construct;
};

// The strategy class T. A T that does not derive from BaseExtractionStrategy,
// or cannot be built without arguments, does not compile.
template <typename T>
StrategyClass strategy_class() {
  static_assert(std::is_base_of_v<BaseExtractionStrategy, T>, "the class must inherit from BaseExtractionStrategy.");
  static_assert(std::is_default_constructible_v<T>, "the class must be instantiable with no arguments.");
  return {std::string(T::kClassName), [] { return std::make_shared<const T>(); }};
}

// An extractor class: a name, its strategy classes, and construction without
// arguments that builds fresh strategies each time. Every class is its own
// object, also when two carry the same name and strategies.
class ExtractorClass : public std::enable_shared_from_this<ExtractorClass> {
 public:
  using Construct = std::function<std::unique_ptr<BaseErrorExtractor>(const ExtractorClass&)>;

  ExtractorClass(std::string name, std::vector<StrategyClass> strategy_classes, Construct construct);

  const std::string& name() const noexcept { return name_; }
  const std::vector<StrategyClass>& strategy_classes() const noexcept { return strategy_classes_; }
  // A new extractor with new strategy instances.
  std::unique_ptr<BaseErrorExtractor> create() const { return construct_(*this); }

 private:
  std::string name_;
  std::vector<StrategyClass> strategy_classes_;
  Construct construct_;
};

// Validates the strategy classes (none empty, each constructible, the first
// named "...ExtractionStrategy"), appends the common strategy unless one of
// them already is or derives from it, and returns a new extractor class named
// after the first strategy with "ExtractionStrategy" replaced by
// "ErrorExtractor". Raises core::ValueError / core::TypeError as documented.
std::shared_ptr<const ExtractorClass> make_provider_extractor(std::vector<StrategyClass> strategy_classes);
std::shared_ptr<const ExtractorClass> make_provider_extractor(StrategyClass strategy_class);

}  // namespace tazu::inference::exceptions::error_extractor

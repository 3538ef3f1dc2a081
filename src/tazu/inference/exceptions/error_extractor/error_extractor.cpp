/*
 * Turns a raw error into an invoker error and builds extractor classes from strategy classes.
 * resolve passes an error that already belongs to the invoker family straight through. Otherwise
 * it asks each strategy in list order and takes the first non-null result, falling back to
 * InvokerRuntimeError, which carries the raw error. make_provider_extractor checks the strategy
 * classes, appends the common strategy when none is present, and names the extractor after the
 * first class. Its factory gives each new extractor fresh strategy instances and a pointer to the
 * class record.
 */
#include "tazu/inference/exceptions/error_extractor/error_extractor.hpp"

#include <utility>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/exceptions/error_cast.hpp"
#include "tazu/inference/exceptions/error_catalogue.hpp"
#include "tazu/inference/exceptions/extractor_strategy/common_strategy.hpp"

namespace tazu::inference::exceptions::error_extractor {

namespace {

// An extractor made by make_provider_extractor: named after its class.
class GeneratedErrorExtractor final : public BaseErrorExtractor {
 public:
  GeneratedErrorExtractor(std::vector<std::shared_ptr<const BaseExtractionStrategy>> strategies,
                          const ExtractorClass& cls)
      : BaseErrorExtractor(std::move(strategies), &cls), name_(cls.name()) {}
  std::string_view class_name() const override { return name_; }

 private:
  std::string name_;
};

// The search resumes after the inserted text, so a replacement is never scanned again; for example
// "FooExtractionStrategy" becomes "FooErrorExtractor".
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// The size check keeps substr in range, and an empty suffix matches any text.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

BaseErrorExtractor::BaseErrorExtractor(std::vector<std::shared_ptr<const BaseExtractionStrategy>> provider_strategy)
    : extractors_(std::move(provider_strategy)) {}

BaseErrorExtractor::BaseErrorExtractor(std::vector<std::shared_ptr<const BaseExtractionStrategy>> provider_strategy,
                                       const ExtractorClass* extractor_class)
    : extractors_(std::move(provider_strategy)), class_(extractor_class) {}

std::exception_ptr BaseErrorExtractor::resolve(const std::exception_ptr& error, const std::string& class_name) const {
  // An error of the family is returned as is rather than rewrapped, so it keeps the class name and
  // code of the original raise.
  if (error_cast<BaseInvokerError>(error)) return error;
  for (const auto& strategy : extractors_) {
    // Null entries are skipped. A strategy returning null means "not mine", so the next one is
    // tried.
    if (!strategy) continue;
    if (auto result = strategy->parse(error, class_name)) return result;
  }
  // No strategy recognised the error, so it becomes an InvokerRuntimeError; the raw error goes
  // into debug_info.
  return std::make_exception_ptr(InvokerRuntimeError({.class_name = class_name, .error = error}));
}

ExtractorClass::ExtractorClass(std::string name, std::vector<StrategyClass> strategy_classes, Construct construct)
    : name_(std::move(name)), strategy_classes_(std::move(strategy_classes)), construct_(std::move(construct)) {}

std::shared_ptr<const ExtractorClass> make_provider_extractor(StrategyClass strategy_class) {
  return make_provider_extractor(std::vector<StrategyClass>{std::move(strategy_class)});
}

std::shared_ptr<const ExtractorClass> make_provider_extractor(std::vector<StrategyClass> strategy_classes) {
  if (strategy_classes.empty()) throw core::ValueError("strategy_classes cannot be empty.");
  for (const auto& cls : strategy_classes) {
    if (!cls.construct) throw core::TypeError(cls.name + " must be a class, got NoneType.");
    // Each class is built once here just to prove it can be made with no arguments. A TypeError is
    // rethrown with the original as its cause, and any other exception propagates unchanged.
    try {
      (void)cls.construct();
    } catch (const core::TypeError&) {
      throw core::TypeError(cls.name + " must be instantiable with no arguments.", std::current_exception());
    }
  }
  const std::string primary = strategy_classes.front().name;
  // Only the first class's name is checked, because it alone gives the extractor its name.
  if (!ends_with(primary, "ExtractionStrategy")) {
    throw core::ValueError(primary + " must end with 'ExtractionStrategy' for proper naming convention.");
  }
  bool has_common = false;
  for (const auto& cls : strategy_classes) {
    auto instance = cls.construct();
    // Detection uses dynamic_cast on a fresh instance, so a subclass of the common strategy also
    // counts and stops the append.
    if (dynamic_cast<const extractor_strategy::CommonExtractionStrategy*>(instance.get())) {
      has_common = true;
      break;
    }
  }
  // When appended, the common strategy comes last, so provider-specific strategies get the first
  // chance to match.
  if (!has_common) strategy_classes.push_back(strategy_class<extractor_strategy::CommonExtractionStrategy>());

  // Every occurrence is replaced, not just the suffix; for example "OpenAIExtractionStrategy"
  // gives "OpenAIErrorExtractor".
  std::string name = replace_all(primary, "ExtractionStrategy", "ErrorExtractor");
  return std::make_shared<const ExtractorClass>(
      std::move(name), std::move(strategy_classes), [](const ExtractorClass& cls) -> std::unique_ptr<BaseErrorExtractor> {
        std::vector<std::shared_ptr<const BaseExtractionStrategy>> strategies;
        strategies.reserve(cls.strategy_classes().size());
        // Strategies are rebuilt from the record passed in, in list order. The extractor keeps a
        // pointer to cls, so the record must outlive it.
        for (const auto& strategy : cls.strategy_classes()) strategies.push_back(strategy.construct());
        return std::make_unique<GeneratedErrorExtractor>(std::move(strategies), cls);
      });
}

}  // namespace tazu::inference::exceptions::error_extractor

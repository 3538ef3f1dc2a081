// The strategy every provider shares: transport failures by their qualified
// type name ("httpx.ConnectError", "httpx.ReadTimeout", ...) and any error
// that carries an HTTP reply, by its status. It runs last in every extractor.
//   std::exception_ptr e = CommonExtractionStrategy().parse(raw, "OpenAILMInvoker");
#pragma once
#include "tazu/inference/exceptions/extractor_strategy/extractor_strategy.hpp"

namespace tazu::inference::exceptions::extractor_strategy {

// Ten rows, qualified transport type name to error class: remote protocol,
// connect, read, write, close and proxy errors to APIConnectionError; connect,
// read, write and pool time-outs to APITimeoutError. Read-only.
const ErrorMapping& HTTP_ERROR_MAPPING();

// Stateless; one instance serves concurrent calls.
class CommonExtractionStrategy : public BaseExtractionStrategy {
 public:
  static constexpr std::string_view kClassName = "CommonExtractionStrategy";
  std::string_view class_name() const override { return kClassName; }

  // Its own copy of HTTP_ERROR_MAPPING().
  const ErrorMapping& exception_mapping() const override;
  // The status of the reply a core::LibraryError (transport or provider
  // error) carries, unchanged; nullopt when it carries none.
  std::optional<int> _extract_status_code(const std::exception_ptr& error) const override;
};

}  // namespace tazu::inference::exceptions::extractor_strategy

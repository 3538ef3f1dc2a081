// Token usage of one model call, or of several calls added together, with the
// optional breakdowns of the input (prompt cache) and output (reasoning) totals.
// Providers' figures become a usage through from_token_details; a tool loop sums:
//   auto usage = TokenUsage::from_token_details(100, 40, /*cached=*/30);
//   TokenUsage total = first + second;   // breakdowns kept only when both have them
//   std::string text = total.repr();
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema {

// Breakdown of the input tokens by prompt-cache behaviour. Plain value; copies
// are independent, so it is safe to share across threads while unchanged.
struct InputTokenDetails {
  struct Params {
    std::int64_t cache_write_tokens = 0;
    std::int64_t cached_tokens = 0;
    std::int64_t uncached_tokens = 0;
  };

  InputTokenDetails() = default;
  // Raises core::ValueError naming the field when a count is below 0.
  explicit InputTokenDetails(Params params);

  std::int64_t cache_write_tokens = 0;  // written to the provider's prompt cache
  std::int64_t cached_tokens = 0;       // read from the cache
  std::int64_t uncached_tokens = 0;     // neither read from nor written to the cache

  std::int64_t total() const { return cache_write_tokens + cached_tokens + uncached_tokens; }
  // Debug text form: InputTokenDetails(cache_write_tokens=0, cached_tokens=0, uncached_tokens=0).
  std::string repr() const;
  Json to_json() const;
  static InputTokenDetails from_json(const Json& data);

  friend InputTokenDetails operator+(const InputTokenDetails& a, const InputTokenDetails& b);
  friend bool operator==(const InputTokenDetails&, const InputTokenDetails&) = default;
};

// Breakdown of the output tokens into reasoning and visible response.
struct OutputTokenDetails {
  struct Params {
    std::int64_t thinking_tokens = 0;
    std::int64_t response_tokens = 0;
  };

  OutputTokenDetails() = default;
  // Raises core::ValueError naming the field when a count is below 0.
  explicit OutputTokenDetails(Params params);

  std::int64_t thinking_tokens = 0;
  std::int64_t response_tokens = 0;

  std::int64_t total() const { return thinking_tokens + response_tokens; }
  std::string repr() const;
  Json to_json() const;
  static OutputTokenDetails from_json(const Json& data);

  friend OutputTokenDetails operator+(const OutputTokenDetails& a, const OutputTokenDetails& b);
  friend bool operator==(const OutputTokenDetails&, const OutputTokenDetails&) = default;
};

// Usage of one call or of a sum of calls. Construction checks that a present
// breakdown adds up to its total (input first). Plain value type.
struct TokenUsage {
  struct Params {
    std::int64_t input_tokens = 0;
    std::int64_t output_tokens = 0;
    std::optional<InputTokenDetails> input_token_details;
    std::optional<OutputTokenDetails> output_token_details;
  };

  TokenUsage() = default;
  // Raises core::ValueError for a negative total, or with "Input token details
  // must sum to input tokens." / "Output token details must sum to output tokens.".
  explicit TokenUsage(Params params);

  std::int64_t input_tokens = 0;
  std::int64_t output_tokens = 0;
  std::optional<InputTokenDetails> input_token_details;
  std::optional<OutputTokenDetails> output_token_details;

  // The reconciliation run by the constructor; returns *this when it holds.
  const TokenUsage& validate_token_details() const;

  // Both breakdowns derived from provider figures; an absent count is 0.
  // Raises core::ValueError when cached + cache-write exceed the input total, or
  // thinking exceeds the output total (the input check first).
  static TokenUsage from_token_details(std::optional<std::int64_t> input_tokens = std::nullopt,
                                       std::optional<std::int64_t> output_tokens = std::nullopt,
                                       std::optional<std::int64_t> cached_tokens = std::nullopt,
                                       std::optional<std::int64_t> cache_write_tokens = std::nullopt,
                                       std::optional<std::int64_t> thinking_tokens = std::nullopt);

  // TokenUsage(input_tokens=10, output_tokens=5, input_token_details=None, output_token_details=None)
  std::string repr() const;
  std::string str() const { return repr(); }
  Json to_json() const;
  static TokenUsage from_json(const Json& data);

  // Totals add up; a breakdown is kept only when both operands carry one.
  friend TokenUsage operator+(const TokenUsage& a, const TokenUsage& b);
  friend bool operator==(const TokenUsage&, const TokenUsage&) = default;
};

}  // namespace tazu::inference::schema

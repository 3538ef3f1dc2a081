/*
 * Builds token-usage records and keeps their counts consistent. Each constructor rejects negative
 * counts, and TokenUsage also requires any breakdown it carries to total its matching count.
 * from_json, from_token_details and the addition operators all finish by calling these
 * constructors, so every record they return has passed the same checks. read_count and check_count
 * are the shared helpers that turn JSON fields into counts and report a bad one as a
 * ValidationError naming the record and the field.
 */
#include "tazu/inference/schema/token_usage.hpp"

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {
namespace {

// Shared lower bound for every count; zero is allowed.
void check_count(std::string_view record, std::string_view field, std::int64_t value) {
  if (value < 0) {
    throw ValidationError(record, field, "Input should be greater than or equal to 0");
  }
}

// A missing field reads as 0, so {} parses to an all-zero record. A field that is present must be
// a JSON integer, so null, 3.0 or "3" raise. The object check runs on every call, so a non-object
// fails on the first field read.
std::int64_t read_count(const Json& data, std::string_view record, const char* field) {
  if (!data.is_object()) {
    throw ValidationError(record, "", "Input should be a valid dictionary");
  }
  auto it = data.find(field);
  if (it == data.end()) return 0;
  if (!it->is_number_integer()) {
    throw ValidationError(record, field, "Input should be a valid integer");
  }
  return it->get<std::int64_t>();
}

}  // namespace

InputTokenDetails::InputTokenDetails(Params p)
    : cache_write_tokens(p.cache_write_tokens),
      cached_tokens(p.cached_tokens),
      uncached_tokens(p.uncached_tokens) {
  // Fields are checked in declaration order, so when several counts are negative the error names
  // cache_write_tokens first.
  check_count("InputTokenDetails", "cache_write_tokens", cache_write_tokens);
  check_count("InputTokenDetails", "cached_tokens", cached_tokens);
  check_count("InputTokenDetails", "uncached_tokens", uncached_tokens);
}

std::string InputTokenDetails::repr() const {
  return "InputTokenDetails(cache_write_tokens=" + std::to_string(cache_write_tokens) +
         ", cached_tokens=" + std::to_string(cached_tokens) +
         ", uncached_tokens=" + std::to_string(uncached_tokens) + ")";
}

Json InputTokenDetails::to_json() const {
  return Json{{"cache_write_tokens", cache_write_tokens},
              {"cached_tokens", cached_tokens},
              {"uncached_tokens", uncached_tokens}};
}

InputTokenDetails InputTokenDetails::from_json(const Json& data) {
  return InputTokenDetails({.cache_write_tokens = read_count(data, "InputTokenDetails", "cache_write_tokens"),
                            .cached_tokens = read_count(data, "InputTokenDetails", "cached_tokens"),
                            .uncached_tokens = read_count(data, "InputTokenDetails", "uncached_tokens")});
}

// Adds field by field; the sum goes through the checking constructor again.
InputTokenDetails operator+(const InputTokenDetails& a, const InputTokenDetails& b) {
  return InputTokenDetails({.cache_write_tokens = a.cache_write_tokens + b.cache_write_tokens,
                            .cached_tokens = a.cached_tokens + b.cached_tokens,
                            .uncached_tokens = a.uncached_tokens + b.uncached_tokens});
}

OutputTokenDetails::OutputTokenDetails(Params p)
    : thinking_tokens(p.thinking_tokens), response_tokens(p.response_tokens) {
  check_count("OutputTokenDetails", "thinking_tokens", thinking_tokens);
  check_count("OutputTokenDetails", "response_tokens", response_tokens);
}

std::string OutputTokenDetails::repr() const {
  return "OutputTokenDetails(thinking_tokens=" + std::to_string(thinking_tokens) +
         ", response_tokens=" + std::to_string(response_tokens) + ")";
}

Json OutputTokenDetails::to_json() const {
  return Json{{"thinking_tokens", thinking_tokens}, {"response_tokens", response_tokens}};
}

// Same reading rules as the input breakdown; absent fields become 0.
OutputTokenDetails OutputTokenDetails::from_json(const Json& data) {
  return OutputTokenDetails({.thinking_tokens = read_count(data, "OutputTokenDetails", "thinking_tokens"),
                             .response_tokens = read_count(data, "OutputTokenDetails", "response_tokens")});
}

OutputTokenDetails operator+(const OutputTokenDetails& a, const OutputTokenDetails& b) {
  return OutputTokenDetails({.thinking_tokens = a.thinking_tokens + b.thinking_tokens,
                             .response_tokens = a.response_tokens + b.response_tokens});
}

TokenUsage::TokenUsage(Params p)
    : input_tokens(p.input_tokens),
      output_tokens(p.output_tokens),
      input_token_details(std::move(p.input_token_details)),
      output_token_details(std::move(p.output_token_details)) {
  check_count("TokenUsage", "input_tokens", input_tokens);
  check_count("TokenUsage", "output_tokens", output_tokens);
  // The details were validated when they were built; a field changed since
  // then is checked again here, as the record facility would.
  if (input_token_details) InputTokenDetails({input_token_details->cache_write_tokens,
                                              input_token_details->cached_tokens,
                                              input_token_details->uncached_tokens});
  if (output_token_details) OutputTokenDetails({output_token_details->thinking_tokens,
                                                output_token_details->response_tokens});
  // Runs last, so a negative count in a total or in a breakdown is reported before any sum
  // mismatch.
  validate_token_details();
}

const TokenUsage& TokenUsage::validate_token_details() const {
  // A missing breakdown is not checked. Example: input_tokens 100 with cached 30, cache write 0
  // and uncached 60 totals 90, so it raises. The input check runs before the output one.
  if (input_token_details && input_token_details->total() != input_tokens) {
    throw ValidationError("TokenUsage", "", "Value error, Input token details must sum to input tokens.");
  }
  if (output_token_details && output_token_details->total() != output_tokens) {
    throw ValidationError("TokenUsage", "", "Value error, Output token details must sum to output tokens.");
  }
  return *this;
}

TokenUsage TokenUsage::from_token_details(std::optional<std::int64_t> input_tokens,
                                          std::optional<std::int64_t> output_tokens,
                                          std::optional<std::int64_t> cached_tokens,
                                          std::optional<std::int64_t> cache_write_tokens,
                                          std::optional<std::int64_t> thinking_tokens) {
  // Missing figures count as 0, so a call with no arguments yields zero totals and two all-zero
  // breakdowns rather than none.
  const std::int64_t input = input_tokens.value_or(0);
  const std::int64_t output = output_tokens.value_or(0);
  const std::int64_t cached = cached_tokens.value_or(0);
  const std::int64_t cache_write = cache_write_tokens.value_or(0);
  const std::int64_t thinking = thinking_tokens.value_or(0);
  // The remainder must not go negative. With input 100, cached 30 and cache write 80, the sum 110
  // > 100 raises here, with all three numbers in the message.
  if (cached + cache_write > input) {
    throw core::ValueError("Cached tokens (" + std::to_string(cached) + ") plus cache write tokens (" +
                           std::to_string(cache_write) + ") cannot be greater than input tokens (" +
                           std::to_string(input) + ").");
  }
  if (thinking > output) {
    throw core::ValueError("Thinking tokens (" + std::to_string(thinking) +
                           ") cannot be greater than output tokens (" + std::to_string(output) + ").");
  }
  // Uncached is whatever input remains. For (100, 40, 30): cache write 0, cached 30, uncached 70.
  // The output side gives thinking 0 and response 40, so both breakdowns total their counts and
  // the constructor accepts them.
  InputTokenDetails input_details({.cache_write_tokens = cache_write,
                                   .cached_tokens = cached,
                                   .uncached_tokens = input - cached - cache_write});
  OutputTokenDetails output_details({.thinking_tokens = thinking, .response_tokens = output - thinking});
  return TokenUsage({.input_tokens = input,
                     .output_tokens = output,
                     .input_token_details = input_details,
                     .output_token_details = output_details});
}

// An absent breakdown prints as None.
std::string TokenUsage::repr() const {
  return "TokenUsage(input_tokens=" + std::to_string(input_tokens) +
         ", output_tokens=" + std::to_string(output_tokens) +
         ", input_token_details=" + (input_token_details ? input_token_details->repr() : "None") +
         ", output_token_details=" + (output_token_details ? output_token_details->repr() : "None") + ")";
}

// An absent breakdown is written as JSON null, which from_json reads back as absent, so the pair
// round-trips.
Json TokenUsage::to_json() const {
  return Json{{"input_tokens", input_tokens},
              {"output_tokens", output_tokens},
              {"input_token_details", input_token_details ? input_token_details->to_json() : Json()},
              {"output_token_details", output_token_details ? output_token_details->to_json() : Json()}};
}

TokenUsage TokenUsage::from_json(const Json& data) {
  Params p{.input_tokens = read_count(data, "TokenUsage", "input_tokens"),
           .output_tokens = read_count(data, "TokenUsage", "output_tokens")};
  // Unknown keys are ignored. A null or absent breakdown stays empty, while any other value must
  // be an object of integer counts.
  if (auto it = data.find("input_token_details"); it != data.end() && !it->is_null()) {
    p.input_token_details = InputTokenDetails::from_json(*it);
  }
  if (auto it = data.find("output_token_details"); it != data.end() && !it->is_null()) {
    p.output_token_details = OutputTokenDetails::from_json(*it);
  }
  return TokenUsage(std::move(p));
}

TokenUsage operator+(const TokenUsage& a, const TokenUsage& b) {
  TokenUsage::Params p{.input_tokens = a.input_tokens + b.input_tokens,
                       .output_tokens = a.output_tokens + b.output_tokens};
  // Example: a has 10 input tokens with details {0,0,10}, and b has 5 without details. The result
  // has 15 input tokens and no input breakdown, since a's breakdown alone could not total 15.
  if (a.input_token_details && b.input_token_details) {
    p.input_token_details = *a.input_token_details + *b.input_token_details;
  }
  if (a.output_token_details && b.output_token_details) {
    p.output_token_details = *a.output_token_details + *b.output_token_details;
  }
  return TokenUsage(std::move(p));
}

}  // namespace tazu::inference::schema

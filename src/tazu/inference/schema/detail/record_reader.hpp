// Reads the fields of a record from its mapping form, with the record rules:
// missing required fields and values of the wrong type raise ValidationError
// naming the field; keys that are no field are ignored.
//   detail::RecordReader in("ToolCall", j);
//   call.id = in.required_string("id");
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tazu/core/json.hpp"

namespace tazu::inference::schema::detail {

class RecordReader {
 public:
  // Raises ValidationError when `input` is not a mapping.
  RecordReader(std::string_view record, const Json& input);

  bool has(std::string_view field) const;
  // The raw value of a present field (null when absent).
  const Json& raw(std::string_view field) const;

  std::string required_string(std::string_view field) const;
  std::string string_or(std::string_view field, std::string fallback) const;
  // Absent or null gives none.
  std::optional<std::string> optional_string(std::string_view field) const;

  Json required_object(std::string_view field) const;
  // A new empty mapping when absent; null is rejected.
  Json object_or_empty(std::string_view field) const;

  // Bytes are a JSON binary value or a text (its UTF-8 bytes).
  std::optional<Bytes> optional_bytes(std::string_view field) const;
  Bytes bytes_or_empty(std::string_view field) const;

  std::optional<std::int64_t> optional_int(std::string_view field) const;

  [[noreturn]] void fail(std::string_view field, std::string_view problem) const;

 private:
  std::string record_;
  const Json& input_;
};

// Bytes as a JSON binary value.
Json bytes_to_json(const Bytes& bytes);

}  // namespace tazu::inference::schema::detail

/*
 * Implements the field readers over a borrowed JSON mapping. Each reader finds its field through
 * has and raw, checks the type, and on a mismatch calls fail, which throws ValidationError naming
 * the record and field. The reader keeps only a reference to the input, so the Json must outlive
 * it.
 */
#include "tazu/inference/schema/detail/record_reader.hpp"

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema::detail {

namespace {
// A shared null lets raw return a reference even for an absent field, so callers treat an absent
// field and an explicit null alike.
const Json& null_json() {
  static const Json value;
  return value;
}
}  // namespace

RecordReader::RecordReader(std::string_view record, const Json& input)
    : record_(record), input_(input) {
  if (!input_.is_object()) {
    throw ValidationError(record_, "__root__", "Input should be a valid dictionary");
  }
}

bool RecordReader::has(std::string_view field) const {
  return input_.find(field) != input_.end();
}

const Json& RecordReader::raw(std::string_view field) const {
  auto it = input_.find(field);
  return it == input_.end() ? null_json() : *it;
}

void RecordReader::fail(std::string_view field, std::string_view problem) const {
  throw ValidationError(record_, field, problem);
}

std::string RecordReader::required_string(std::string_view field) const {
  if (!has(field)) fail(field, "Field required");
  const Json& v = raw(field);
  if (!v.is_string()) fail(field, "Input should be a valid string");
  return v.get<std::string>();
}

std::string RecordReader::string_or(std::string_view field, std::string fallback) const {
  if (!has(field)) return fallback;
  const Json& v = raw(field);
  if (!v.is_string()) fail(field, "Input should be a valid string");
  return v.get<std::string>();
}

std::optional<std::string> RecordReader::optional_string(std::string_view field) const {
  const Json& v = raw(field);
  // An absent field and an explicit null both give none here, while required_string rejects both.
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) fail(field, "Input should be a valid string");
  return v.get<std::string>();
}

Json RecordReader::required_object(std::string_view field) const {
  if (!has(field)) fail(field, "Field required");
  const Json& v = raw(field);
  if (!v.is_object()) fail(field, "Input should be a valid dictionary");
  return v;
}

Json RecordReader::object_or_empty(std::string_view field) const {
  if (!has(field)) return Json::object();
  const Json& v = raw(field);
  if (!v.is_object()) fail(field, "Input should be a valid dictionary");
  return v;
}

std::optional<Bytes> RecordReader::optional_bytes(std::string_view field) const {
  const Json& v = raw(field);
  if (v.is_null()) return std::nullopt;
  // A binary value is copied byte for byte; a text gives its raw UTF-8 bytes with no decoding.
  if (v.is_binary()) return Bytes(v.get_binary().begin(), v.get_binary().end());
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    return Bytes(s.begin(), s.end());
  }
  // fail never returns, so the function needs no return after this line.
  fail(field, "Input should be a valid bytes");
}

Bytes RecordReader::bytes_or_empty(std::string_view field) const {
  if (!has(field)) return {};
  const Json& v = raw(field);
  // An explicit null is rejected here even though optional_bytes accepts it; past this check
  // optional_bytes always holds a value, so the dereference is safe to rely on.
  if (v.is_null()) fail(field, "Input should be a valid bytes");
  return *optional_bytes(field);
}

std::optional<std::int64_t> RecordReader::optional_int(std::string_view field) const {
  const Json& v = raw(field);
  if (v.is_null()) return std::nullopt;
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // A float with no fractional part is accepted: 3.0 gives 3, while 3.5 raises.
    if (d == static_cast<double>(static_cast<std::int64_t>(d))) return static_cast<std::int64_t>(d);
    fail(field, "Input should be a valid integer, got a number with a fractional part");
  }
  fail(field, "Input should be a valid integer");
}

Json bytes_to_json(const Bytes& bytes) { return Json::binary(bytes); }

}  // namespace tazu::inference::schema::detail

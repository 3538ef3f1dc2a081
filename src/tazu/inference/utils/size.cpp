/*
 * Measures a value by running nlohmann's MessagePack writer into an adapter that only counts
 * bytes, so the encoded form is never stored in a buffer.
 */
#include "tazu/inference/utils/size.hpp"

#include <cmath>
#include <cstdint>
#include <iterator>

#include "tazu/core/exceptions.hpp"

namespace tazu::inference::utils {

namespace {
// Counts the bytes written without keeping them.
struct CountingAdapter : nlohmann::detail::output_adapter_protocol<std::uint8_t> {
  std::size_t count = 0;
  void write_character(std::uint8_t) override { ++count; }
  void write_characters(const std::uint8_t*, std::size_t length) override { count += length; }
};
}  // namespace

double get_size(const Json& obj, SizeUnit unit) {
  core::validate_enum<SizeUnit>(unit);
  std::size_t bytes = 0;
  try {
    auto adapter = std::make_shared<CountingAdapter>();
    nlohmann::detail::binary_writer<Json, std::uint8_t>(adapter).write_msgpack(obj);
    bytes = adapter->count;
  } catch (const std::exception& e) {
    throw core::ValueError(std::string("Failed to get the MessagePack-serialized size of the object: ") + e.what(),
                           std::current_exception());
  }
  // For example, 3,145,728 bytes with MB are divided by 1024^2, which gives 3.0.
  return static_cast<double>(bytes) / std::pow(1024.0, static_cast<int>(unit));
}

}  // namespace tazu::inference::utils

// libFuzzer target for the lenient JSON reader: any input either repairs to a
// value that serialises, or raises JsonRepairError; valid JSON reads as the
// strict parser reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tazu/json/json_repair.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    tazu::Json value = tazu::json::repair_json(text);
    (void)value.dump();  // throws on invalid UTF-8: every string must be clean
    tazu::Json strict = tazu::Json::parse(text, nullptr, false);
    if (!strict.is_discarded() && strict != value) std::abort();
  } catch (const tazu::json::JsonRepairError&) {
  }
  return 0;
}

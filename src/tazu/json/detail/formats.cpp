#include "tazu/json/detail/formats.hpp"

namespace tazu::json::detail {

bool check_format(std::string_view, const Json&) { return true; }

}  // namespace tazu::json::detail

// A credential (API key, token, client secret) that never prints in the clear.
// Its text form is masked; only an explicit reveal() gives the value, at the
// one place that puts it into a header or a signed payload.
//   core::Secret key{std::getenv("OPENAI_API_KEY")};
//   request.set("Authorization", "Bearer " + key.reveal());
#pragma once
#include <ostream>
#include <string>
#include <string_view>

namespace tazu::core {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string value) : value_(std::move(value)) {}
  explicit Secret(const char* value) : value_(value ? value : "") {}

  // The real value. Call only where it goes onto the wire.
  const std::string& reveal() const noexcept { return value_; }
  bool empty() const noexcept { return value_.empty(); }
  // The masked form shown in logs, messages and debug dumps.
  std::string masked() const { return value_.empty() ? "" : "**********"; }

  friend bool operator==(const Secret& a, const Secret& b) noexcept { return a.value_ == b.value_; }
  friend std::ostream& operator<<(std::ostream& os, const Secret& s) { return os << s.masked(); }

 private:
  std::string value_;
};

}  // namespace tazu::core

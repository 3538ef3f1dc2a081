// A certificate authority made at test time: a CA key and certificate, and
// leaf certificates for any host names, signed by it (EC P-256, one day).
// Fake servers present a leaf; clients trust the CA through its PEM file.
//   const auto& ca = testing::TestCa::instance();
//   auto leaf = ca.issue({"api.openai.com"});           // leaf.cert_pem, leaf.key_pem
//   opts.ca_file = ca.ca_file();
#pragma once
#include <string>
#include <vector>

namespace tazu::testing {

struct TestCertificate {
  std::string cert_pem;
  std::string key_pem;
};

class TestCa {
 public:
  // A fresh CA (used for "untrusted" cases).
  TestCa();
  // The process-wide CA that test clients trust.
  static const TestCa& instance();

  // A leaf certificate for these DNS names (or IP literals).
  TestCertificate issue(const std::vector<std::string>& hosts) const;
  const std::string& ca_pem() const noexcept { return ca_.cert_pem; }
  // A PEM file holding the CA certificate, written once and kept for the
  // life of the process.
  const std::string& ca_file() const;

 private:
  TestCertificate ca_;
  mutable std::string ca_file_;
};

}  // namespace tazu::testing

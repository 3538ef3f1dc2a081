/*
 * Builds a throwaway certificate authority with OpenSSL. The constructor makes a self-signed EC
 * P-256 CA and keeps its certificate and key as PEM text. issue() parses both back to sign a fresh
 * leaf, and ca_file() writes the CA certificate to a temporary file once.
 */
#include "test_ca.hpp"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace tazu::testing {
namespace {

// One overload per OpenSSL type, so Ptr<T> frees each object with its matching free function, even
// when check() throws.
struct Deleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
template <class T>
using Ptr = std::unique_ptr<T, Deleter>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

Ptr<EVP_PKEY> make_key() {
  Ptr<EVP_PKEY> key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

std::string pem(X509* cert) {
  Ptr<BIO> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  char* data;
  // data points into the BIO's own buffer, which is freed with bio, so the bytes are copied into
  // the string first.
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, n);
}

std::string pem(EVP_PKEY* key) {
  Ptr<BIO> bio(BIO_new(BIO_s_mem()));
  // No cipher or passphrase, so the key is written unencrypted and read_key can parse it with null
  // password arguments.
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, n);
}

Ptr<X509> read_cert(const std::string& text) {
  Ptr<BIO> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  return Ptr<X509>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

Ptr<EVP_PKEY> read_key(const std::string& text) {
  Ptr<BIO> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  return Ptr<EVP_PKEY>(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// issuer is passed so values such as "keyid:always" can read the issuer's subject key identifier.
void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  Ptr<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext.get(), -1);
}

Ptr<X509> make_cert(EVP_PKEY* key, const std::string& cn, X509* issuer) {
  Ptr<X509> cert(X509_new());
  X509_set_version(cert.get(), 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the 64-bit serial positive as a DER INTEGER.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Valid from one hour ago to one day ahead, so small clock skew doesn't make a fresh certificate
  // not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // With no issuer the certificate names itself as issuer, which makes the CA self-signed.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

}  // namespace

TestCa::TestCa() {
  auto key = make_key();
  auto cert = make_cert(key.get(), "tazu test CA", nullptr);
  add_ext(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_ext(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_ext(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "CA signature");
  ca_.cert_pem = pem(cert.get());
  ca_.key_pem = pem(key.get());
}

const TestCa& TestCa::instance() {
  static const TestCa ca;
  return ca;
}

TestCertificate TestCa::issue(const std::vector<std::string>& hosts) const {
  // The CA is stored only as PEM, so each call parses it again.
  auto ca_cert = read_cert(ca_.cert_pem);
  auto ca_key = read_key(ca_.key_pem);
  auto key = make_key();
  // An empty host list falls back to "localhost", matching the SAN fallback below.
  auto cert = make_cert(key.get(), hosts.empty() ? "localhost" : hosts.front(), ca_cert.get());
  std::string san;
  for (const auto& h : hosts) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(h, ec);
    if (!san.empty()) san += ",";
    san += (ec ? "DNS:" : "IP:") + h;
  }
  if (san.empty()) san = "DNS:localhost";
  add_ext(cert.get(), ca_cert.get(), NID_subject_alt_name, san);
  add_ext(cert.get(), ca_cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_ext(cert.get(), ca_cert.get(), NID_ext_key_usage, "serverAuth");
  // Copies the CA's subject key identifier, which needs both the issuer set in add_ext and the
  // "hash" identifier added by the constructor.
  add_ext(cert.get(), ca_cert.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(cert.get(), ca_key.get(), EVP_sha256()) > 0, "leaf signature");
  return {pem(cert.get()), pem(key.get())};
}

const std::string& TestCa::ca_file() const {
  // One mutex shared by every TestCa, guarding the lazy fill of the mutable ca_file_.
  static std::mutex m;
  std::lock_guard lock(m);
  if (ca_file_.empty()) {
    char path[] = "/tmp/tazu-test-ca-XXXXXX";
    int fd = ::mkstemp(path);
    check(fd >= 0, "CA file");
    ::close(fd);
    std::ofstream(path) << ca_.cert_pem;
    ca_file_ = path;
    // Removed when the process ends.
    static struct Remover {
      std::string file;
      ~Remover() { if (!file.empty()) std::remove(file.c_str()); }
    } remover;
    // remover is a single function-static object, so it keeps the first path written in this
    // process and deletes that file at exit.
    if (remover.file.empty()) remover.file = ca_file_;
  }
  return ca_file_;
}

}  // namespace tazu::testing

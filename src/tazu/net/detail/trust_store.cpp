#include "tazu/net/detail/trust_store.hpp"

#include <cstdlib>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace tazu::net::detail {
namespace {

// Loaded on first use (thread-safe) from the default file and directory, or
// from SSL_CERT_FILE / SSL_CERT_DIR; never freed. Verification only reads it.
X509_STORE* shared_system_store() {
  static X509_STORE* const store = [] {
    X509_STORE* s = X509_STORE_new();
    // A missing bundle leaves the store empty: verification then fails closed.
    if (s) X509_STORE_set_default_paths(s);
    return s;
  }();
  return store;
}

X509_STORE* copy_of(X509_STORE* source) {
  X509_STORE* copy = X509_STORE_new();
  if (!copy) return nullptr;
  if (source && X509_STORE_lock(source)) {
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(source);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
      X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
      if (X509_OBJECT_get_type(object) == X509_LU_X509) X509_STORE_add_cert(copy, X509_OBJECT_get0_X509(object));
    }
    X509_STORE_unlock(source);
  }
  // The hashed directory is read at verification time, as the shared store does.
  const char* dir = std::getenv(X509_get_default_cert_dir_env());
  if (!dir) dir = X509_get_default_cert_dir();
  if (X509_LOOKUP* lookup = X509_STORE_add_lookup(copy, X509_LOOKUP_hash_dir())) {
    X509_LOOKUP_add_dir(lookup, dir, X509_FILETYPE_PEM);
  }
  return copy;
}

}  // namespace

void install_system_trust(SSL_CTX* ctx, bool private_copy) {
  if (private_copy) {
    if (X509_STORE* store = copy_of(shared_system_store())) SSL_CTX_set_cert_store(ctx, store);  // takes ownership
    return;
  }
  if (X509_STORE* store = shared_system_store()) SSL_CTX_set1_cert_store(ctx, store);  // adds a reference
}

}  // namespace tazu::net::detail

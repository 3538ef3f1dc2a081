// The system's trusted certificates for TLS clients, parsed once per process:
// parsing the system bundle costs far more than a request, so clients share it.
//   install_system_trust(ssl_ctx, /*private_copy=*/!options.ca_file.empty());
#pragma once
#include <openssl/ssl.h>

namespace tazu::net::detail {

// Puts the system trust store on `ctx`. With `private_copy` the context gets
// its own store holding the same certificates (and the same hashed-directory
// lookup), so that certificates added later to it stay private to that client.
void install_system_trust(SSL_CTX* ctx, bool private_copy);

}  // namespace tazu::net::detail

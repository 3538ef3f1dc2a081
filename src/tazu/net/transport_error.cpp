/*
 * Maps each transport failure kind to the chain of qualified type names that error tables match it
 * by, most-derived first and, for every kind but InvalidUrl, ending at one shared root name.
 * TransportError's constructor passes this list to core::LibraryError. Each chain is a
 * function-local static, built once on first use, and is returned by reference, so callers may
 * keep the reference for the life of the program.
 */
#include "tazu/net/transport_error.hpp"

namespace tazu::net {

const std::vector<std::string>& transport_type_names(TransportErrorKind kind) {
  using K = TransportErrorKind;
  // Base chains of the HTTP client library whose names the error tables use.
  static const std::vector<std::string> connect_error{"httpx.ConnectError", "httpx.NetworkError",
                                                      "httpx.TransportError", "httpx.RequestError",
                                                      "httpx.HTTPError"};
  static const std::vector<std::string> read_error{"httpx.ReadError", "httpx.NetworkError",
                                                   "httpx.TransportError", "httpx.RequestError",
                                                   "httpx.HTTPError"};
  static const std::vector<std::string> write_error{"httpx.WriteError", "httpx.NetworkError",
                                                    "httpx.TransportError", "httpx.RequestError",
                                                    "httpx.HTTPError"};
  static const std::vector<std::string> close_error{"httpx.CloseError", "httpx.NetworkError",
                                                    "httpx.TransportError", "httpx.RequestError",
                                                    "httpx.HTTPError"};
  // The four timeout kinds share TimeoutException as their parent instead of NetworkError, so one
  // entry for that name covers all of them. These are the same four kinds that
  // TransportError::is_timeout() tests.
  static const std::vector<std::string> connect_timeout{
      "httpx.ConnectTimeout", "httpx.TimeoutException", "httpx.TransportError",
      "httpx.RequestError", "httpx.HTTPError"};
  static const std::vector<std::string> read_timeout{"httpx.ReadTimeout", "httpx.TimeoutException",
                                                     "httpx.TransportError", "httpx.RequestError",
                                                     "httpx.HTTPError"};
  static const std::vector<std::string> write_timeout{
      "httpx.WriteTimeout", "httpx.TimeoutException", "httpx.TransportError",
      "httpx.RequestError", "httpx.HTTPError"};
  static const std::vector<std::string> pool_timeout{"httpx.PoolTimeout", "httpx.TimeoutException",
                                                     "httpx.TransportError", "httpx.RequestError",
                                                     "httpx.HTTPError"};
  // Both protocol-error kinds share ProtocolError as a parent, which lets a table treat a
  // malformed reply and an unsendable request alike.
  static const std::vector<std::string> remote_protocol{
      "httpx.RemoteProtocolError", "httpx.ProtocolError", "httpx.TransportError",
      "httpx.RequestError", "httpx.HTTPError"};
  static const std::vector<std::string> local_protocol{
      "httpx.LocalProtocolError", "httpx.ProtocolError", "httpx.TransportError",
      "httpx.RequestError", "httpx.HTTPError"};
  // Proxy and unsupported-scheme failures have no middle parent and sit directly under
  // TransportError.
  static const std::vector<std::string> proxy_error{"httpx.ProxyError", "httpx.TransportError",
                                                    "httpx.RequestError", "httpx.HTTPError"};
  static const std::vector<std::string> unsupported{"httpx.UnsupportedProtocol",
                                                    "httpx.TransportError", "httpx.RequestError",
                                                    "httpx.HTTPError"};
  // Decoding and redirect failures are not under TransportError. A table entry for that name
  // leaves them out, and only RequestError or the root name reaches them.
  static const std::vector<std::string> decoding{"httpx.DecodingError", "httpx.RequestError",
                                                 "httpx.HTTPError"};
  static const std::vector<std::string> redirects{"httpx.TooManyRedirects", "httpx.RequestError",
                                                  "httpx.HTTPError"};
  // The chain holds only its own name and shares none with the other kinds, so no base-name entry
  // ever covers an invalid URL.
  static const std::vector<std::string> invalid_url{"httpx.InvalidURL"};
  // The switch has no default and names all fifteen kinds. A kind added to the enum without a case
  // here can then draw a compiler warning instead of falling through unnoticed.
  switch (kind) {
    case K::ConnectError: return connect_error;
    case K::ConnectTimeout: return connect_timeout;
    case K::ReadTimeout: return read_timeout;
    case K::WriteTimeout: return write_timeout;
    case K::PoolTimeout: return pool_timeout;
    case K::ReadError: return read_error;
    case K::WriteError: return write_error;
    case K::CloseError: return close_error;
    case K::RemoteProtocolError: return remote_protocol;
    case K::LocalProtocolError: return local_protocol;
    case K::ProxyError: return proxy_error;
    case K::UnsupportedProtocol: return unsupported;
    case K::DecodingError: return decoding;
    case K::TooManyRedirects: return redirects;
    case K::InvalidUrl: return invalid_url;
  }
  // Reached only for a value outside the enumerators, such as an integer cast to the enum. It
  // still returns a valid reference.
  return connect_error;
}

}  // namespace tazu::net

/*
 * Checks every TransportErrorKind for its chain of httpx-style type names, most derived first, and
 * for whether it counts as a timeout. It also checks that what() returns the given message
 * unchanged and that no response is attached.
 */
#include "tazu/net/transport_error.hpp"

#include <gtest/gtest.h>

namespace tazu::net {
namespace {

TEST(TransportError, EveryKindCarriesItsTypeNamesMostDerivedFirst) {
  using K = TransportErrorKind;
  struct Case {
    K kind;
    std::vector<std::string> names;
    bool timeout;
  };
  // These are shorthands for the shared base names, so each row lists its own leaf name and then
  // its bases. In this table, InvalidUrl is the only kind whose list holds its leaf name alone.
  const std::string T = "httpx.TransportError", R = "httpx.RequestError", H = "httpx.HTTPError";
  const std::string N = "httpx.NetworkError", O = "httpx.TimeoutException", P = "httpx.ProtocolError";
  for (const auto& c : std::vector<Case>{
           {K::ConnectError, {"httpx.ConnectError", N, T, R, H}, false},
           {K::ReadError, {"httpx.ReadError", N, T, R, H}, false},
           {K::WriteError, {"httpx.WriteError", N, T, R, H}, false},
           {K::CloseError, {"httpx.CloseError", N, T, R, H}, false},
           {K::ConnectTimeout, {"httpx.ConnectTimeout", O, T, R, H}, true},
           {K::ReadTimeout, {"httpx.ReadTimeout", O, T, R, H}, true},
           {K::WriteTimeout, {"httpx.WriteTimeout", O, T, R, H}, true},
           {K::PoolTimeout, {"httpx.PoolTimeout", O, T, R, H}, true},
           {K::RemoteProtocolError, {"httpx.RemoteProtocolError", P, T, R, H}, false},
           {K::LocalProtocolError, {"httpx.LocalProtocolError", P, T, R, H}, false},
           {K::ProxyError, {"httpx.ProxyError", T, R, H}, false},
           {K::UnsupportedProtocol, {"httpx.UnsupportedProtocol", T, R, H}, false},
           {K::DecodingError, {"httpx.DecodingError", R, H}, false},
           {K::TooManyRedirects, {"httpx.TooManyRedirects", R, H}, false},
           {K::InvalidUrl, {"httpx.InvalidURL"}, false},
       }) {
    TransportError e(c.kind, "Connection refused.");
    SCOPED_TRACE(c.names.front());
    EXPECT_EQ(e.library_types(), c.names);
    EXPECT_EQ(e.qualified_type_name(), c.names.front());
    // type_name() is the qualified name without its six-character "httpx." prefix, so
    // "httpx.ReadError" gives "ReadError".
    EXPECT_EQ(e.type_name(), c.names.front().substr(6));
    EXPECT_EQ(e.is_timeout(), c.timeout);
    EXPECT_STREQ(e.what(), "Connection refused.");
    EXPECT_FALSE(e.response().has_value());
  }
}

}  // namespace
}  // namespace tazu::net

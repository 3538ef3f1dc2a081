// Percent-encoding for the parts of a URL the library builds from values:
// a path segment (a model name, a resource id) or a query key or value.
//   std::string path = "/model/" + net::encode_path_segment(model_id) + "/converse";
//   std::string q = "key=" + net::encode_query_value(v);
//   std::string body = net::form_urlencode({{"grant_type", "client_credentials"}});
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tazu::net {

// Encodes every byte except the unreserved set A-Z a-z 0-9 - . _ ~ so that
// '/', ':', '?' and '#' in a value never change the URL's structure.
std::string encode_path_segment(std::string_view value);
// Like encode_path_segment (space is "%20"); safe for query keys and values.
std::string encode_query_value(std::string_view value);
// Decodes %XX escapes; invalid escapes are kept as they are. '+' stays '+'.
std::string percent_decode(std::string_view text);
// application/x-www-form-urlencoded: "k=v&k2=v2", spaces as '+'.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace tazu::net

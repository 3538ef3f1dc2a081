// A Beast body type that only collects the bytes parsed since the caller last
// took them: the streamed reply reader moves them out after every read, so a
// body of any length is held one read at a time, never reserved up front.
//   http::response_parser<detail::ChunkBody> parser;
//   std::string bytes = std::exchange(parser.get().body(), {});
#pragma once
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <string>

namespace tazu::net::detail {

struct ChunkBody {
  using value_type = std::string;

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
    void init(const boost::optional<std::uint64_t>&, boost::system::error_code& ec) { ec = {}; }
    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
      std::size_t n = boost::asio::buffer_size(buffers);
      std::size_t old = body_.size();
      body_.resize(old + n);
      boost::asio::buffer_copy(boost::asio::buffer(body_.data() + old, n), buffers);
      ec = {};
      return n;
    }
    void finish(boost::system::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

}  // namespace tazu::net::detail

// The server-sent-events decoder every streaming client uses: feed it the
// body in pieces of any size; it calls back once per complete event (event
// name, data lines joined by '\n', last event id). Comments are skipped; CR,
// LF and CRLF all end lines; finish() delivers an event the stream ended
// without a blank line after. A data line inside one piece is passed as a
// view, without a copy; views are valid only during the callback.
//   net::SseDecoder sse;
//   while (auto p = co_await stream.next()) sse.feed(*p, [&](const net::SseEventView& e) { use(e.data); });
//   sse.finish([&](const net::SseEventView& e) { use(e.data); });
// Not thread-safe: one decoder per stream.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tazu::net {

struct SseEventView {
  std::string_view event;  // the "event:" field; empty when none was given
  std::string_view data;   // the "data:" lines joined by '\n'
  std::string_view id;     // the last event id the stream set (it persists)

  // The event type: its name, or "message" when it has none.
  std::string_view type() const noexcept { return event.empty() ? std::string_view("message") : event; }
};

// An event that owns its text.
struct SseEvent {
  std::string event;
  std::string data;
  std::string id;

  std::string_view type() const noexcept { return event.empty() ? std::string_view("message") : event; }
  friend bool operator==(const SseEvent&, const SseEvent&) = default;
  friend std::ostream& operator<<(std::ostream& os, const SseEvent& e) {
    return os << "{event='" << e.event << "' data='" << e.data << "' id='" << e.id << "'}";
  }
};

class SseDecoder {
 public:
  // Decodes one piece of the stream, calling on_event(const SseEventView&)
  // for each event it completes.
  template <class F>
  void feed(std::string_view piece, F&& on_event) {
    feed_impl(piece, &on_event, &call<std::remove_reference_t<F>>);
  }
  // Ends the stream: a last line without a line end is taken as a line, and
  // an event still open (no blank line after it) is delivered.
  template <class F>
  void finish(F&& on_event) {
    finish_impl(&on_event, &call<std::remove_reference_t<F>>);
  }

  // Owning conveniences.
  std::vector<SseEvent> feed(std::string_view piece);
  std::vector<SseEvent> finish();

  const std::string& last_event_id() const noexcept { return last_id_; }
  // The reconnection time in milliseconds the stream asked for with "retry:".
  std::optional<std::int64_t> retry() const noexcept { return retry_; }

 private:
  using Callback = void (*)(void*, const SseEventView&);
  template <class F>
  static void call(void* f, const SseEventView& e) {
    (*static_cast<F*>(f))(e);
  }

  void feed_impl(std::string_view piece, void* ctx, Callback cb);
  void finish_impl(void* ctx, Callback cb);
  void line(std::string_view text, bool transient, void* ctx, Callback cb);
  void dispatch(void* ctx, Callback cb);
  void keep_pending();

  std::string partial_;       // an unfinished line from earlier pieces
  bool skip_lf_ = false;      // the last piece ended with CR: a leading LF belongs to it
  bool started_ = false;      // past a possible byte-order mark
  std::size_t bom_matched_ = 0;
  std::string_view data_;     // view into the piece being fed, or into data_own_
  std::string data_own_;
  bool data_owned_ = false;
  std::size_t data_lines_ = 0;
  std::string_view event_;
  std::string event_own_;
  bool event_owned_ = false;
  std::string last_id_;
  std::optional<std::int64_t> retry_;
};

}  // namespace tazu::net

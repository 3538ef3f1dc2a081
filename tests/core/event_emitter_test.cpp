/*
 * Tests EventEmitter. emit awaits the handlers one after another, in the order they were given. A
 * handler's failure stops the chain and reaches the caller as thrown. with_print_handler builds an
 * emitter that prints each event as JSON on its own line.
 */
#include "tazu/core/event_emitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tazu/core/exceptions.hpp"
#include "async_test_support.hpp"

namespace tazu::core {
namespace {

using testing::run_async;

TEST(EventEmitter, EmitAwaitsEveryHandlerInOrder) {
  std::vector<std::string> seen;
  auto recorder = [&](std::string tag) -> EventHandler {
    return [&seen, tag](const Event& e) -> Awaitable<void> {
      // Each handler suspends before recording, so the a-then-b order for each event shows emit
      // waits for one handler to finish before starting the next.
      co_await testing::pause_ms(0);
      seen.push_back(tag + ":" + e.value.get<std::string>());
    };
  };
  EventEmitter emitter({recorder("a"), recorder("b")});
  run_async([&]() -> Awaitable<void> {
    // Named first: g++ 12 destroys a braced aggregate temporary inside a
    // co_await expression twice.
    Event first{.value = "1"};
    Event second{.value = "2"};
    co_await emitter.emit(first);
    co_await emitter.emit(second);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a:1", "b:1", "a:2", "b:2"}));
}

TEST(EventEmitter, HandlerFailureReachesTheCallerUnchanged) {
  int later = 0;
  EventEmitter emitter;
  emitter.add_handler([](const Event&) -> Awaitable<void> { throw KeyError("handler"); co_return; });
  emitter.add_handler([&](const Event&) -> Awaitable<void> { ++later; co_return; });
  EXPECT_THROW(run_async([&] { return emitter.emit(Event{}); }), KeyError);
  // The failing handler was added first, so later staying 0 shows the remaining handlers were
  // skipped.
  EXPECT_EQ(later, 0);
}

TEST(EventEmitter, PrintHandlerWritesEachEventToStdout) {
  auto emitter = EventEmitter::with_print_handler();
  ASSERT_EQ(emitter.handlers().size(), 1u);
  ::testing::internal::CaptureStdout();
  run_async([&] { return emitter.emit(Event{.type = "thinking_start", .value = "hmm"}); });
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\"type\":\"thinking_start\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"value\":\"hmm\""), std::string::npos) << out;
  // The output ends with a newline, so each event takes its own line.
  EXPECT_EQ(out.back(), '\n');
}

}  // namespace
}  // namespace tazu::core

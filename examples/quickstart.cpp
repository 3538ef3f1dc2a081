// The main example: runs one asynchronous operation on an event loop and logs
// its result through a named logger.
#include <iostream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/core/version.hpp"

tazu::core::Awaitable<std::string> greet() { co_return "hello from tazu_inference"; }

int main() {
  boost::asio::io_context loop;
  auto result = boost::asio::co_spawn(loop, greet(), boost::asio::use_future);
  loop.run();
  auto log = tazu::core::LoggerManager().get_logger("quickstart");
  log.info(result.get());
  std::cout << "tazu_inference " << tazu::core::kVersion << "\n";
  return 0;
}

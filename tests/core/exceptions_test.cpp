/*
 * Checks the exception kinds. Each keeps its message, an optional cause and a type name, and
 * NotImplementedError is both a NotImplemented and a std::exception. is_cancellation accepts
 * CancelledError and aborted asio operations, and rejects other asio errors, time-outs and null.
 */
#include "tazu/core/exceptions.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

namespace tazu::core {
namespace {

TEST(Exceptions, KindsKeepMessageCauseAndName) {
  auto cause = std::make_exception_ptr(std::runtime_error("inner"));
  ValueError e("bad value", cause);
  EXPECT_STREQ(e.what(), "bad value");
  EXPECT_EQ(e.type_name(), "ValueError");
  EXPECT_EQ(exception_message(e.cause()), "inner");
  NotImplementedError ni("nope");
  EXPECT_NE(dynamic_cast<const NotImplemented*>(&ni), nullptr);
  EXPECT_NE(dynamic_cast<const std::exception*>(&ni), nullptr);
}

TEST(Exceptions, RecognisesCancellation) {
  EXPECT_TRUE(is_cancellation(std::make_exception_ptr(CancelledError("c"))));
  EXPECT_TRUE(is_cancellation(std::make_exception_ptr(
      boost::system::system_error(boost::asio::error::operation_aborted))));
  EXPECT_FALSE(is_cancellation(std::make_exception_ptr(
      boost::system::system_error(boost::asio::error::connection_reset))));
  // A time-out is kept apart from cancellation.
  EXPECT_FALSE(is_cancellation(std::make_exception_ptr(TimeoutError("t"))));
  EXPECT_FALSE(is_cancellation(nullptr));
}

}  // namespace
}  // namespace tazu::core

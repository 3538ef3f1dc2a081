/*
 * Maps any captured exception onto the library's Python-like vocabulary: whether it counts as a
 * cancellation, which kind name to show, and what its message is. Each helper answers a null
 * pointer first, then rethrows the exception_ptr inside a try block and lets the order of the
 * catch clauses pick the answer.
 */
#include "tazu/core/exceptions.hpp"

#include <new>
#include <stdexcept>
#include <typeinfo>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

namespace tazu::core {

// The first collected error becomes the cause, so the group chains to one real failure; an empty
// list leaves the cause null.
ErrorGroup::ErrorGroup(std::string message, std::vector<std::exception_ptr> errors)
    : Exception(std::move(message), errors.empty() ? nullptr : errors.front()),
      errors_(std::move(errors)) {}

bool is_cancellation(const std::exception_ptr& error) noexcept {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancelledError&) {
    return true;
  } catch (const boost::system::system_error& e) {
    return e.code() == boost::asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

std::string exception_type_name(const std::exception_ptr& error) {
  if (!error) return "None";
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return std::string(e.type_name());
  } catch (const std::invalid_argument&) {
    return "ValueError";
  } catch (const std::out_of_range&) {
    return "IndexError";
  } catch (const std::bad_alloc&) {
    return "MemoryError";
  } catch (const boost::system::system_error&) {
    // This clause must stay above the runtime_error one, because boost::system::system_error
    // derives from std::runtime_error and would otherwise report RuntimeError.
    return "OSError";
  } catch (const std::runtime_error&) {
    return "RuntimeError";
  } catch (...) {
    return "Exception";
  }
}

std::string exception_message(const std::exception_ptr& error) {
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace tazu::core

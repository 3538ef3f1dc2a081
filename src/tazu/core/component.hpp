// Base of runnable components: a logger for the subclass, and run(), which
// awaits the method the subclass registered as its entry ("main") with the
// caller's named arguments.
//   class Summarizer : public core::Component {
//    public: Summarizer() : Component("Summarizer") { register_main(&Summarizer::summarize); }
//     core::Awaitable<Json> summarize(const Json& kwargs); };
#pragma once
#include <functional>
#include <string_view>
#include <type_traits>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/json.hpp"
#include "tazu/core/logger_manager.hpp"

namespace tazu::core {

// Thread safety: run() is as safe as the registered method; register the
// entry method in the constructor, before the component is shared.
class Component {
 public:
  virtual ~Component() = default;

  // Awaits the entry method with `kwargs` (a JSON object of argument names to
  // values; null means none) and returns its result. Raises TypeError when
  // `kwargs` is not an object and NotImplementedError when no entry method
  // was registered; failures of the entry method reach the caller unchanged.
  Awaitable<Json> run(Json kwargs = Json::object());

 protected:
  // `logger_name` names `_logger`; subclasses pass their own name.
  explicit Component(std::string_view logger_name = "Component");
  Component(const Component&) = default;
  Component& operator=(const Component&) = default;

  // The entry method, called on the component that run() was called on (so a
  // copied component runs its own state).
  using MainMethod = std::function<Awaitable<Json>(Component& self, const Json& kwargs)>;
  void register_main(MainMethod method);
  // Registers a member function of the subclass as the entry method; it stays
  // callable under its own name.
  template <typename C>
    requires std::is_base_of_v<Component, C>
  void register_main(Awaitable<Json> (C::*method)(const Json&)) {
    register_main([method](Component& self, const Json& kwargs) {
      return (static_cast<C&>(self).*method)(kwargs);
    });
  }

  Logger _logger;

 private:
  MainMethod main_;
};

}  // namespace tazu::core

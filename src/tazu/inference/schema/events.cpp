/*
 * Builds the streaming event records: ActivityEvent wraps one activity's JSON mapping, and the
 * block factories and validating constructors set the `type`, `value` and `id` fields inherited
 * from core::Event. A factory starts from the record's default type, which is empty for
 * BlockBasedEvent and the base type for a typed record, and may append a START or END suffix. The
 * direct constructors of ResponseEvent, ThinkingEvent and CodeEvent first fill every field and
 * then reject a type outside allowed_types().
 */
#include "tazu/inference/schema/events.hpp"

#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema {

ActivityEvent::ActivityEvent(Json value, std::optional<std::string> id) {
  if (!value.is_object()) throw ValidationError("ActivityEvent", "value", "Input should be a valid dictionary");
  this->id = std::move(id);
  // The type is fixed to the activity text whatever the mapping holds, and value_type records that
  // `value` is a mapping.
  this->type = std::string(core::to_string(core::EventType::ACTIVITY));
  this->value = std::move(value);
  this->value_type = "dict";
}

ActivityEvent ActivityEvent::from_activity(std::optional<std::string> id_, const std::optional<Activity>& activity) {
  return ActivityEvent(activity ? activity->to_json() : Json::object(), std::move(id_));
}

BlockBasedEvent BlockBasedEvent::start(std::optional<std::string> id_) {
  BlockBasedEvent event;
  event.id = std::move(id_);
  // The default constructor left `type` empty, so the result is the bare suffix text; content
  // events keep the empty type.
  event.type += std::string(core::to_string(core::EventTypeSuffix::START));
  return event;
}

BlockBasedEvent BlockBasedEvent::content(std::optional<std::string> id_, std::string value) {
  BlockBasedEvent event;
  event.id = std::move(id_);
  event.value = std::move(value);
  return event;
}

BlockBasedEvent BlockBasedEvent::end(std::optional<std::string> id_) {
  BlockBasedEvent event;
  event.id = std::move(id_);
  event.type += std::string(core::to_string(core::EventTypeSuffix::END));
  return event;
}

template <typename Self, core::EventType Base>
void TypedBlockEvent<Self, Base>::check(std::string_view record) const {
  if (!is_valid_type(type)) {
    const auto allowed = allowed_types();
    throw ValidationError(record, "type",
                          "Input should be '" + allowed[0] + "', '" + allowed[1] + "' or '" + allowed[2] + "'");
  }
}

namespace {
template <typename E>
void fill(E& event, std::string type, std::string value, std::optional<std::string> id) {
  event.type = std::move(type);
  event.value = std::move(value);
  event.id = std::move(id);
}
}  // namespace

ResponseEvent::ResponseEvent(std::string type, std::string value, std::optional<std::string> id) {
  // The fields are assigned before check() runs, so validation sees the caller's type rather than
  // the base default set by the protected constructor.
  fill(*this, std::move(type), std::move(value), std::move(id));
  check("ResponseEvent");
}

ThinkingEvent::ThinkingEvent(std::string type, std::string value, std::optional<std::string> id) {
  fill(*this, std::move(type), std::move(value), std::move(id));
  check("ThinkingEvent");
}

CodeEvent::CodeEvent(std::string type, std::string value, std::optional<std::string> id) {
  fill(*this, std::move(type), std::move(value), std::move(id));
  check("CodeEvent");
}

// check() is defined in this file rather than in the header, so these explicit instantiations are
// what let the three records link; a new typed record needs its own line here.
template struct TypedBlockEvent<ResponseEvent, core::EventType::RESPONSE>;
template struct TypedBlockEvent<ThinkingEvent, core::EventType::THINKING>;
template struct TypedBlockEvent<CodeEvent, core::EventType::CODE>;

}  // namespace tazu::inference::schema

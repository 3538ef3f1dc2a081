// The default text form of a message, as error messages quote it: each field
// as name=value, separated by blanks. Attachment URLs appear redacted.
//   detail::message_text(Message::user("  "));
//   // role=<MessageRole.USER: 'user'> contents=['  '] metadata={}
#pragma once
#include <string>

#include "tazu/inference/schema/message.hpp"

namespace tazu::inference::input_transformer::detail {

std::string message_text(const schema::Message& message);

}  // namespace tazu::inference::input_transformer::detail

// What a language model invoker accepts: a list of messages, a list of message
// contents, or a plain text (the last two become one user message):
//   LMInput prompt = std::string("Hello");
//   LMInput chat = std::vector<Message>{Message::system("Be brief."), Message::user("Hi")};
#pragma once
#include <string>
#include <variant>
#include <vector>

#include "tazu/inference/schema/message.hpp"

namespace tazu::inference::schema {

using LMInput = std::variant<std::vector<Message>, std::vector<MessageContent>, std::string>;

}  // namespace tazu::inference::schema

// The string enumerations the library exchanges: roles, attachment kinds,
// output item kinds, native tool kinds, batch states, transformer kinds and more.
// Each member equals its text; members of two enumerations with the same text
// are equal too; lookups by text are exact and case-sensitive:
//   core::from_string<AttachmentType>("image") == AttachmentType::IMAGE;
//   InputTransformerType::IDENTITY == OutputTransformerType::IDENTITY;
#pragma once
#include <concepts>
#include <string_view>

#include "tazu/core/string_enum.hpp"

namespace tazu::inference::schema {

// The comparison with text and the streaming of every string enumeration stay
// visible next to the operators declared in this namespace.
using ::operator==;
using ::operator<<;

// Members of two different string enumerations compare by their texts.
template <core::StringEnum A, core::StringEnum B>
  requires(!std::same_as<A, B>)
constexpr bool operator==(A a, B b) {
  return core::to_string(a) == core::to_string(b);
}

// Defines valid attachment types.
enum class AttachmentType { AUDIO, DOCUMENT, IMAGE, VIDEO };
// Defines the status of a batch job.
enum class BatchStatus { IN_PROGRESS, FINISHED, FAILED, CANCELING, EXPIRED, UNKNOWN };
// Defines valid types for native tools.
enum class NativeToolType {
  CODE_INTERPRETER,
  DATA_STORE,
  IMAGE_GENERATION,
  MCP_CONNECTOR,
  MCP_SERVER,
  SKILL,
  WEB_SEARCH
};
// Defines valid types for language model outputs.
enum class LMOutputType {
  TEXT,
  STRUCTURED,
  ATTACHMENT,
  TOOL_CALL,
  THINKING,
  CITATION,
  CODE_EXEC_RESULT,
  MCP_CALL
};
// Defines valid decision model question and answer types.
enum class DMQuestionType { NOUL, CHOICE, SCORE };
// Defines valid types for input transformers.
enum class InputTransformerType { FILTER_EMPTY, IDENTITY };
// Defines valid types for output transformers.
enum class OutputTransformerType { EVENT_FILTER, IDENTITY, JSON, THINK_TAG, VALIDATION };
// Defines valid modes for validation output transformers.
enum class ValidationOutputMode { ALL, ANY };
// Defines valid operation types.
enum class OperationType { BATCH, DATA_STORE, FILE, SKILL };
// Defines valid activity types.
enum class ActivityType { FIND_IN_PAGE, MCP_CALL, MCP_LIST_TOOLS, OPEN_PAGE, SEARCH, WEB_SEARCH };
// Defines valid message roles.
enum class MessageRole { SYSTEM, USER, ASSISTANT };
// Defines valid types for vector fusers.
enum class VectorFuserType { AVERAGE, SUM };
// Enumeration for truncation sides. Values are upper case: "RIGHT", "LEFT".
enum class TruncateSide { RIGHT, LEFT };
// Enumeration for Jinja environment types.
enum class JinjaEnvType { JINJA_DEFAULT, RESTRICTED };
// Defines valid web search keys.
enum class WebSearchKey { PATTERN, QUERY, SOURCES, TYPE, URL };
// Defines the lifecycle of an invoker's underlying provider client.
enum class ClientLifecycle { EPHEMERAL, PERSISTENT };

}  // namespace tazu::inference::schema


TAZU_STRING_ENUM(tazu::inference::schema::AttachmentType,
                 {tazu::inference::schema::AttachmentType::AUDIO, "audio"},
                 {tazu::inference::schema::AttachmentType::DOCUMENT, "document"},
                 {tazu::inference::schema::AttachmentType::IMAGE, "image"},
                 {tazu::inference::schema::AttachmentType::VIDEO, "video"});
TAZU_STRING_ENUM(tazu::inference::schema::BatchStatus,
                 {tazu::inference::schema::BatchStatus::IN_PROGRESS, "in_progress"},
                 {tazu::inference::schema::BatchStatus::FINISHED, "finished"},
                 {tazu::inference::schema::BatchStatus::FAILED, "failed"},
                 {tazu::inference::schema::BatchStatus::CANCELING, "canceling"},
                 {tazu::inference::schema::BatchStatus::EXPIRED, "expired"},
                 {tazu::inference::schema::BatchStatus::UNKNOWN, "unknown"});
TAZU_STRING_ENUM(tazu::inference::schema::NativeToolType,
                 {tazu::inference::schema::NativeToolType::CODE_INTERPRETER, "code_interpreter"},
                 {tazu::inference::schema::NativeToolType::DATA_STORE, "data_store"},
                 {tazu::inference::schema::NativeToolType::IMAGE_GENERATION, "image_generation"},
                 {tazu::inference::schema::NativeToolType::MCP_CONNECTOR, "mcp_connector"},
                 {tazu::inference::schema::NativeToolType::MCP_SERVER, "mcp_server"},
                 {tazu::inference::schema::NativeToolType::SKILL, "skill"},
                 {tazu::inference::schema::NativeToolType::WEB_SEARCH, "web_search"});
TAZU_STRING_ENUM(tazu::inference::schema::LMOutputType,
                 {tazu::inference::schema::LMOutputType::TEXT, "text"},
                 {tazu::inference::schema::LMOutputType::STRUCTURED, "structured"},
                 {tazu::inference::schema::LMOutputType::ATTACHMENT, "attachment"},
                 {tazu::inference::schema::LMOutputType::TOOL_CALL, "tool_call"},
                 {tazu::inference::schema::LMOutputType::THINKING, "thinking"},
                 {tazu::inference::schema::LMOutputType::CITATION, "citation"},
                 {tazu::inference::schema::LMOutputType::CODE_EXEC_RESULT, "code_exec_result"},
                 {tazu::inference::schema::LMOutputType::MCP_CALL, "mcp_call"});
TAZU_STRING_ENUM(tazu::inference::schema::DMQuestionType,
                 {tazu::inference::schema::DMQuestionType::NOUL, "noul"},
                 {tazu::inference::schema::DMQuestionType::CHOICE, "choice"},
                 {tazu::inference::schema::DMQuestionType::SCORE, "score"});
TAZU_STRING_ENUM(tazu::inference::schema::InputTransformerType,
                 {tazu::inference::schema::InputTransformerType::FILTER_EMPTY, "filter_empty"},
                 {tazu::inference::schema::InputTransformerType::IDENTITY, "identity"});
TAZU_STRING_ENUM(tazu::inference::schema::OutputTransformerType,
                 {tazu::inference::schema::OutputTransformerType::EVENT_FILTER, "event_filter"},
                 {tazu::inference::schema::OutputTransformerType::IDENTITY, "identity"},
                 {tazu::inference::schema::OutputTransformerType::JSON, "json"},
                 {tazu::inference::schema::OutputTransformerType::THINK_TAG, "think_tag"},
                 {tazu::inference::schema::OutputTransformerType::VALIDATION, "validation"});
TAZU_STRING_ENUM(tazu::inference::schema::ValidationOutputMode,
                 {tazu::inference::schema::ValidationOutputMode::ALL, "all"},
                 {tazu::inference::schema::ValidationOutputMode::ANY, "any"});
TAZU_STRING_ENUM(tazu::inference::schema::OperationType,
                 {tazu::inference::schema::OperationType::BATCH, "batch"},
                 {tazu::inference::schema::OperationType::DATA_STORE, "data_store"},
                 {tazu::inference::schema::OperationType::FILE, "file"},
                 {tazu::inference::schema::OperationType::SKILL, "skill"});
TAZU_STRING_ENUM(tazu::inference::schema::ActivityType,
                 {tazu::inference::schema::ActivityType::FIND_IN_PAGE, "find_in_page"},
                 {tazu::inference::schema::ActivityType::MCP_CALL, "mcp_call"},
                 {tazu::inference::schema::ActivityType::MCP_LIST_TOOLS, "mcp_list_tools"},
                 {tazu::inference::schema::ActivityType::OPEN_PAGE, "open_page"},
                 {tazu::inference::schema::ActivityType::SEARCH, "search"},
                 {tazu::inference::schema::ActivityType::WEB_SEARCH, "web_search"});
TAZU_STRING_ENUM(tazu::inference::schema::MessageRole,
                 {tazu::inference::schema::MessageRole::SYSTEM, "system"},
                 {tazu::inference::schema::MessageRole::USER, "user"},
                 {tazu::inference::schema::MessageRole::ASSISTANT, "assistant"});
TAZU_STRING_ENUM(tazu::inference::schema::VectorFuserType,
                 {tazu::inference::schema::VectorFuserType::AVERAGE, "average"},
                 {tazu::inference::schema::VectorFuserType::SUM, "sum"});
TAZU_STRING_ENUM(tazu::inference::schema::TruncateSide,
                 {tazu::inference::schema::TruncateSide::RIGHT, "RIGHT"},
                 {tazu::inference::schema::TruncateSide::LEFT, "LEFT"});
TAZU_STRING_ENUM(tazu::inference::schema::JinjaEnvType,
                 {tazu::inference::schema::JinjaEnvType::JINJA_DEFAULT, "jinja_default"},
                 {tazu::inference::schema::JinjaEnvType::RESTRICTED, "restricted"});
TAZU_STRING_ENUM(tazu::inference::schema::WebSearchKey,
                 {tazu::inference::schema::WebSearchKey::PATTERN, "pattern"},
                 {tazu::inference::schema::WebSearchKey::QUERY, "query"},
                 {tazu::inference::schema::WebSearchKey::SOURCES, "sources"},
                 {tazu::inference::schema::WebSearchKey::TYPE, "type"},
                 {tazu::inference::schema::WebSearchKey::URL, "url"});
TAZU_STRING_ENUM(tazu::inference::schema::ClientLifecycle,
                 {tazu::inference::schema::ClientLifecycle::EPHEMERAL, "ephemeral"},
                 {tazu::inference::schema::ClientLifecycle::PERSISTENT, "persistent"});

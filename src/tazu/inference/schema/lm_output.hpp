// The result of every language model call: ordered typed items (texts,
// structured outputs, attachments, tool calls, reasoning, citations, code runs,
// MCP calls) with token usage, duration, finish details and metadata:
//   LMOutput out;
//   out.add_thinking(thinking).add_text("Paris.").add_tool_call(call);
//   std::string answer = out.text();  auto calls = out.tool_calls();
#pragma once
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "tazu/core/chunk.hpp"
#include "tazu/core/json.hpp"
#include "tazu/inference/schema/code_exec_result.hpp"
#include "tazu/inference/schema/enums.hpp"
#include "tazu/inference/schema/mcp.hpp"
#include "tazu/inference/schema/thinking.hpp"
#include "tazu/inference/schema/token_usage.hpp"
#include "tazu/inference/schema/tool_call.hpp"
#include "tazu/inference/schema/type_alias.hpp"

namespace tazu::inference::schema {

// A structured output given as a record: the record type's name and its fields.
struct StructuredRecord {
  std::string type_name;
  Json fields = Json::object();
  bool operator==(const StructuredRecord&) const = default;
};

// The value one output item holds. A Json alternative must be a mapping.
using LMOutputData = std::variant<std::string, Json, StructuredRecord, AttachmentPtr, ToolCall, Thinking, core::Chunk,
                                  CodeExecResult, MCPCall>;

// One typed entry of an output. Plain value record.
struct LMOutputItem {
  // The text of an LMOutputType member ("text", "tool_call", ...); not matched
  // against the kind of `output`.
  std::string type;
  LMOutputData output;

  // Raises ValidationError on `output` for a Json that is no mapping or an empty attachment.
  LMOutputItem(std::string type, LMOutputData output);

  // LMOutputItem(type='text', output='Hello')
  virtual std::string repr() const;
  std::string str() const { return repr(); }
  virtual ~LMOutputItem() = default;
  LMOutputItem(const LMOutputItem&) = default;
  LMOutputItem& operator=(const LMOutputItem&) = default;
  LMOutputItem(LMOutputItem&&) = default;
  LMOutputItem& operator=(LMOutputItem&&) = default;
};

// The output of one invocation. Plain value record: the builders change
// `outputs` in place; views walk the items on every access. Not thread-safe
// while being built.
struct LMOutput {
  std::vector<LMOutputItem> outputs;
  std::optional<TokenUsage> token_usage;
  std::optional<double> duration;  // seconds
  Json finish_details = Json::object();
  Json metadata = Json::object();

  // The first "text" item's value (a non-text value in its plain text form), or "".
  std::string text() const;
  // The first "structured" item's value (a record as its fields), or none.
  std::optional<Json> structured_output() const;

  std::vector<std::string> texts() const;
  std::vector<Json> structured_outputs() const;
  std::vector<AttachmentPtr> attachments() const;
  std::vector<ToolCall> tool_calls() const;
  std::vector<Thinking> thinkings() const;
  std::vector<core::Chunk> citations() const;
  std::vector<CodeExecResult> code_exec_results() const;
  std::vector<MCPCall> mcp_calls() const;

  // Builders: one value, or a list (std::vector, or a JSON array) whose
  // elements are added in order. All items are built before any is appended,
  // so a bad value leaves `outputs` unchanged. They return *this.
  template <typename T>
  LMOutput& add_text(T&& text) { return _add_output(LMOutputType::TEXT, std::forward<T>(text)); }
  template <typename T>
  LMOutput& add_structured(T&& structured) { return _add_output(LMOutputType::STRUCTURED, std::forward<T>(structured)); }
  template <typename T>
  LMOutput& add_attachment(T&& attachment) { return _add_output(LMOutputType::ATTACHMENT, std::forward<T>(attachment)); }
  template <typename T>
  LMOutput& add_tool_call(T&& tool_call) { return _add_output(LMOutputType::TOOL_CALL, std::forward<T>(tool_call)); }
  template <typename T>
  LMOutput& add_thinking(T&& thinking) { return _add_output(LMOutputType::THINKING, std::forward<T>(thinking)); }
  template <typename T>
  LMOutput& add_citation(T&& citation) { return _add_output(LMOutputType::CITATION, std::forward<T>(citation)); }
  template <typename T>
  LMOutput& add_code_exec_result(T&& result) { return _add_output(LMOutputType::CODE_EXEC_RESULT, std::forward<T>(result)); }
  template <typename T>
  LMOutput& add_mcp_call(T&& mcp_call) { return _add_output(LMOutputType::MCP_CALL, std::forward<T>(mcp_call)); }

  template <typename T>
  LMOutput& _add_output(LMOutputType type, T&& output) {
    std::vector<LMOutputData> values;
    collect(values, std::forward<T>(output));
    return _add_items(type, std::move(values));
  }
  LMOutput& _add_items(LMOutputType type, std::vector<LMOutputData> values);

  // The multi-line debug text form (see the worked example in the tests);
  // "LMOutput()" when nothing is set. Attachment URLs appear redacted.
  std::string repr() const;
  std::string str() const { return repr(); }

 private:
  template <typename T>
  static void collect(std::vector<LMOutputData>& values, T&& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, Json>) {
      if (value.is_array()) {
        for (const auto& element : value) collect(values, element);
      } else if (value.is_string()) {
        values.emplace_back(std::in_place_type<std::string>, value.template get<std::string>());
      } else {
        values.emplace_back(std::in_place_type<Json>, std::forward<T>(value));
      }
    } else if constexpr (std::is_convertible_v<T, std::string_view> && !std::is_same_v<V, LMOutputData>) {
      values.emplace_back(std::in_place_type<std::string>, std::string(std::string_view(value)));
    } else if constexpr (requires { typename V::value_type; value.begin(); } && !std::is_same_v<V, std::string>) {
      for (auto&& element : value) collect(values, element);
    } else if constexpr (std::is_base_of_v<attachment::Attachment, typename PointeeOf<V>::type>) {
      values.emplace_back(std::in_place_type<AttachmentPtr>, AttachmentPtr(std::forward<T>(value)));
    } else {
      values.emplace_back(std::forward<T>(value));
    }
  }

  template <typename P>
  struct PointeeOf {
    using type = void;
  };
  template <typename P>
  struct PointeeOf<std::shared_ptr<P>> {
    using type = P;
  };
};

}  // namespace tazu::inference::schema

/*
 * Tests LMSpanAttributeSetter, which writes LM request and response details onto tracing span
 * attributes. Each fixture test runs setter calls on a fresh client span inside record and reads
 * back the attributes captured by the in-memory exporter. Content attributes are switched on per
 * kind by LMTraceContentConfig and serialized as compact JSON, with an optional byte limit. A part
 * that cannot be serialized or exceeds the limit is skipped with a warning. A whole attribute that
 * fails is dropped with an error log rather than throwing. Token usage and response metadata take
 * no content config.
 */
#include "tazu/inference/observability/lm_span_attribute_setter.hpp"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/observability/tracing.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/attachment/uploaded_attachment.hpp"
#include "tazu/inference/schema/attachment/url_attachment.hpp"
#include "tazu/otel/in_memory_exporter.hpp"
#include "tazu/otel/tracer_provider.hpp"

namespace tazu::inference::observability {
namespace {

namespace records = inference::schema;
namespace att = inference::schema::attachment;
using records::Message;

// The message every size-limit failure carries; tests match it both in thrown errors and in skip
// warnings.
const std::string kLimitMessage = "Serialized trace content exceeds the configured attribute size limit.";

// Runs `record` against a fresh span and returns the attributes it ended with.
class SpanSetterTest : public ::testing::Test {
 protected:
  // The exporter is attached to the provider once per test, so every span the provider finishes
  // lands in it.
  void SetUp() override { provider_->add_span_processor(exporter_); }

  otel::Attributes record(const std::function<void(otel::Span&)>& steps) {
    // Cleared first so that at(0) below is this call's span, even when one test records several
    // times.
    exporter_->clear();
    {
      auto span = provider_->get_tracer("test")->start_span("chat m", {.kind = otel::SpanKind::Client});
      // The inner scope releases the span, and so finishes it, before finished_spans is read.
      steps(*span);
    }
    return exporter_->finished_spans().at(0).attributes;
  }

  static std::string text_of(const otel::Attributes& attributes, std::string_view key) {
    const auto* value = attributes.find(key);
    // Returns "<unset>" for a missing key, so a failed comparison shows a readable value instead
    // of dereferencing null.
    return value ? std::get<std::string>(*value) : std::string("<unset>");
  }

  // Wraps the given switches with an empty JSON object and an optional system instruction; nullopt
  // means no instruction was given.
  static LMTraceContext context(LMTraceContentConfig config, std::optional<std::string> system = std::nullopt) {
    return LMTraceContext(Json::object(), config, std::move(system));
  }

  LMSpanAttributeSetter setter{core::LoggerManager().get_logger("tazu.test.span_setter")};
  std::shared_ptr<otel::TracerProvider> provider_ = std::make_shared<otel::TracerProvider>();
  std::shared_ptr<otel::InMemorySpanExporter> exporter_ = std::make_shared<otel::InMemorySpanExporter>();
};

// Turns on each input-side switch only, leaving the output switches at their defaults.
LMTraceContentConfig all_input() {
  return {.system_instructions = true,
          .tool_definitions = true,
          .input_text = true,
          .input_tool_calls = true,
          .input_tool_results = true,
          .input_attachments = true};
}

LMTraceContentConfig all_output() {
  return {.output_text = true,
          .output_structured = true,
          .output_thinking = true,
          .output_tool_calls = true,
          .output_attachments = true,
          .output_citations = true,
          .output_code_exec_results = true,
          .output_mcp_calls = true};
}

std::shared_ptr<att::Attachment> in_memory(std::string bytes, std::string mime_type) {
  // Builds an attachment whose bytes are held in memory, the kind exported as a base64 blob; the
  // other constructor arguments are fixed because no test reads them.
  return std::make_shared<att::Attachment>(Bytes(bytes.begin(), bytes.end()), "f", std::move(mime_type), "bin");
}

// --- serialization and the failure-proof write ---

TEST(LMSpanSerialization, CompactOrderedRawUtf8WithExactByteLimit) {
  const Json part = Json::array({{{"type", "text"}, {"content", "caf\xc3\xa9 \"q\""}}});
  // The expected text has no spaces, keeps key insertion order, and writes the accented character
  // as raw UTF-8 rather than as an escape.
  const std::string expected = R"([{"type":"text","content":"café \"q\""}])";
  EXPECT_EQ(LMSpanAttributeSetter::_serialize_json(part), expected);

  struct Case {
    Json content;
    std::size_t limit;
    bool fits;
  };
  // "é" counts two bytes and "€" three: the limit is on UTF-8 bytes, not characters.
  const std::vector<Case> cases = {
      {part, expected.size(), true},
      {part, expected.size() - 1, false},
      {Json::array({"\xe2\x82\xac"}), 7, true},   // ["€"] is 2 + 3 + 2 bytes
      {Json::array({"\xe2\x82\xac"}), 6, false},
      {Json::array({"\xc3\xa9"}), 6, true},
      {Json::array({"\xc3\xa9"}), 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.dump() + " limit " + std::to_string(c.limit));
    if (c.fits) {
      EXPECT_NO_THROW(LMSpanAttributeSetter::_serialize_json(c.content, c.limit));
    } else {
      try {
        LMSpanAttributeSetter::_serialize_json(c.content, c.limit);
        ADD_FAILURE() << "no error";
      } catch (const core::ValueError& e) {
        // Over the limit the error is a ValueError with the fixed message; no truncated string is
        // returned.
        EXPECT_EQ(std::string(e.what()), kLimitMessage);
      }
    }
  }
  // With no limit argument the string serializes whole: 100000 characters plus 4 bytes for the
  // brackets and quotes.
  EXPECT_EQ(LMSpanAttributeSetter::_serialize_json(Json::array({std::string(100000, 'x')})).size(), 100004u);
  // Key order follows insertion, booleans and null are written literally, and 0.1 keeps its short
  // form.
  EXPECT_EQ(LMSpanAttributeSetter::_serialize_json(Json{{"b", true}, {"n", nullptr}, {"f", 0.1}, {"i", -3}}),
            R"({"b":true,"n":null,"f":0.1,"i":-3})");
  // Binary values have no JSON text form and raise TypeError, while NaN is not valid JSON and
  // raises ValueError.
  EXPECT_THROW(LMSpanAttributeSetter::_serialize_json(Json::array({Json::binary({1})})), core::TypeError);
  EXPECT_THROW(LMSpanAttributeSetter::_serialize_json(Json::array({std::nan("")})), core::ValueError);
}

TEST_F(SpanSetterTest, ContentAttributeIsWrittenAtTheLimitAndDroppedWithAnErrorOneByteOver) {
  const Json content = Json::array({{{"type", "text"}, {"content", "hi"}}});
  // size is the exact serialized length, so a limit of size is the largest that fails and size - 1
  // the first that fails is wrong; size fits and size - 1 is the smallest limit that fails.
  const std::size_t size = LMSpanAttributeSetter::_serialize_json(content).size();
  core::LogCapture logs;
  auto at_limit = record([&](otel::Span& span) {
    setter._set_content_attribute(span, SpanAttribute::INPUT_MESSAGES, {{.max_attribute_bytes = size}}, content);
  });
  EXPECT_EQ(text_of(at_limit, SpanAttribute::INPUT_MESSAGES), R"([{"type":"text","content":"hi"}])");
  // Writing at exactly the limit logs nothing.
  EXPECT_TRUE(logs.records().empty());

  auto over = record([&](otel::Span& span) {
    setter._set_content_attribute(span, SpanAttribute::INPUT_MESSAGES, {{.max_attribute_bytes = size - 1}}, content);
    // An empty array writes no attribute and logs nothing, so the single error below belongs to
    // the oversized input.
    setter._set_content_attribute(span, SpanAttribute::OUTPUT_MESSAGES, {}, Json::array());
  });
  // Over the limit the attribute is left unset instead of being truncated.
  EXPECT_EQ(over.size(), 0u);
  ASSERT_EQ(logs.records().size(), 1u);
  // The failure is logged at Error level with the attribute key, and the write never throws into
  // the caller.
  EXPECT_EQ(logs.records()[0].level, core::LogLevel::Error);
  EXPECT_NE(logs.records()[0].message.find("Failed to serialize optional LM trace content for gen_ai.input.messages."),
            std::string::npos);

  // A nullopt limit disables the check: 200000 characters plus 4 JSON bytes come through whole.
  auto unlimited = record([&](otel::Span& span) {
    setter._set_content_attribute(span, SpanAttribute::INPUT_MESSAGES, {{.max_attribute_bytes = std::nullopt}},
                                  Json::array({std::string(200000, 'x')}));
  });
  EXPECT_EQ(text_of(unlimited, SpanAttribute::INPUT_MESSAGES).size(), 200004u);
}

// --- attachment parts ---

TEST(LMSpanAttachmentPart, ModalityKeysAndNoSecrets) {
  struct Case {
    std::string mime_type;
    std::string expected;
  };
  // Modality follows the MIME type's top-level part and is matched case-sensitively, so
  // "Image/PNG" falls back to document, as do application and text types. A bare "video" still
  // maps to video, and an empty MIME type omits the mime_type key.
  const std::vector<Case> cases = {
      {"image/png", R"({"type":"blob","content":"AAEC","modality":"image","mime_type":"image/png"})"},
      {"application/pdf", R"({"type":"blob","content":"AAEC","modality":"document","mime_type":"application/pdf"})"},
      {"text/plain; charset=utf-8",
       R"({"type":"blob","content":"AAEC","modality":"document","mime_type":"text/plain; charset=utf-8"})"},
      {"video", R"({"type":"blob","content":"AAEC","modality":"video","mime_type":"video"})"},
      {"Image/PNG", R"({"type":"blob","content":"AAEC","modality":"document","mime_type":"Image/PNG"})"},
      {"", R"({"type":"blob","content":"AAEC","modality":"document"})"},
  };
  for (const auto& c : cases) {
    auto blob = in_memory(std::string("\x00\x01\x02", 3), c.mime_type);
    blob->url = "https://files.example.com/secret?token=abc";  // never exported for bytes held in memory
    EXPECT_EQ(LMSpanAttributeSetter::_serialize_json(LMSpanAttributeSetter::_format_attachment(*blob)), c.expected);
  }
  // Zero bytes give an empty content string rather than an omitted key.
  EXPECT_EQ(LMSpanAttributeSetter::_format_attachment(*in_memory("", "audio/wav"))["content"], "");

  att::UploadedAttachment uploaded("file-123", "openai");
  // An uploaded attachment is exported by file id only; its loaded bytes are not inlined and no
  // mime_type key appears.
  uploaded.data = Bytes{1, 2, 3};
  EXPECT_EQ(LMSpanAttributeSetter::_serialize_json(LMSpanAttributeSetter::_format_attachment(uploaded)),
            R"({"type":"file","file_id":"file-123","modality":"document"})");

  // A presigned URL carries its credentials in the query: only the log-safe form is exported.
  att::URLAttachment remote({.url = "https://user:pw@bucket.example.com/clips/v.mp4?X-Amz-Signature=s3cr3t#t=1",
                             .mime_type = "video/mp4",
                             .extension = ".mp4"});
  // The expected uri keeps the scheme, host and path, masks the user info as ***, and drops the
  // query and fragment.
  const Json part = LMSpanAttributeSetter::_format_attachment(remote);
  EXPECT_EQ(LMSpanAttributeSetter::_serialize_json(part),
            R"({"type":"uri","uri":"https://***@bucket.example.com/clips/v.mp4","modality":"video","mime_type":"video/mp4"})");
  // Formatting the same attachment twice gives an equal part.
  EXPECT_EQ(LMSpanAttributeSetter::_format_attachment(remote), part);
}

// --- input capture ---

TEST_F(SpanSetterTest, NothingIsRecordedWithEverySwitchOff) {
  const std::vector<Message> messages = {Message::user("hello")};
  auto attributes = record([&](otel::Span& span) {
    // Every switch is off even though a system instruction is present.
    auto ctx = context({}, "be brief");
    setter.set_system_instructions(span, ctx, messages);
    setter.set_tool_definitions(span, ctx, {records::NativeTool::web_search()});
    setter.set_input_content(span, ctx, messages);
  });
  // No attribute at all: the switches gate each content writer, including system instructions and
  // tool definitions.
  EXPECT_EQ(attributes.size(), 0u);
}

TEST_F(SpanSetterTest, ToolDefinitionsNeverCarryNativeOptionsAndSkipOversizedOnes) {
  core::Tool with_description{.name = "add", .description = "Adds.", .input_schema = {{"type", "object"}}};
  core::Tool empty_description{.name = "noop", .description = "", .input_schema = Json::object()};
  // Its schema alone exceeds the 400-byte limit set below, so it is the only tool skipped.
  core::Tool big{.name = "big", .description = "", .input_schema = {{"enum", std::string(500, 'x')}}};
  // The native tool's options carry a credential that must reach neither the span nor the logs; a
  // plain string names a native tool.
  const std::vector<records::LMTool> tools = {
      with_description, big, empty_description,
      records::NativeTool::web_search({{"api_key", "sk-secret-value"}}), std::string("code_interpreter")};
  core::LogCapture logs;
  auto attributes = record([&](otel::Span& span) {
    auto config = LMTraceContentConfig{.tool_definitions = true};
    config.max_attribute_bytes = 400;
    setter.set_tool_definitions(span, context(config), tools);
  });
  // Function tools export type, name, parameters and description, including an empty description.
  // Native tools export only type and name, and the input order is kept with big removed.
  EXPECT_EQ(text_of(attributes, SpanAttribute::TOOL_DEFINITIONS),
            R"([{"type":"function","name":"add","parameters":{"type":"object"},"description":"Adds."},)"
            R"({"type":"function","name":"noop","parameters":{},"description":""},)"
            R"({"type":"web_search","name":"web_search"},{"type":"code_interpreter","name":"code_interpreter"}])");
  EXPECT_TRUE(logs.contains("Skipping tool definition 'big': " + kLimitMessage));
  // The credential must also be absent from every log line, including the skip warning.
  EXPECT_EQ(logs.text().find("sk-secret"), std::string::npos);
}

TEST_F(SpanSetterTest, InputMessagesSplitToolResultsAndKeepOnlySwitchedKinds) {
  records::ToolCall call{.id = "c1", .name = "add", .args = {{"x", 1}}};
  records::ToolResult result{.id = "c1", .output = "2"};
  records::Thinking thought{.thinking = "hmm"};
  const std::vector<Message> messages = {
      Message::system("be brief"),
      Message::user({std::string("hi"), in_memory("\x01", "image/png")}),
      Message::assistant({std::string("calling"), thought, call}),
      Message::user({result, std::string("thanks")}),
      Message::user(result),
  };
  // A copy kept to prove that the setter leaves the caller's messages untouched.
  const auto before = messages;

  struct Case {
    const char* name;
    LMTraceContentConfig config;
    std::string expected;
  };
  // With all switches on, tool results are split out of user messages into separate "tool"
  // messages placed before the remaining user text. The thinking part never appears in the input.
  // With only text on, result-only messages vanish and the system text stays in the history.
  const std::vector<Case> cases = {
      {"all",
       all_input(),
       R"([{"role":"system","parts":[{"type":"text","content":"be brief"}]},)"
       R"({"role":"user","parts":[{"type":"text","content":"hi"},{"type":"blob","content":"AQ==","modality":"image","mime_type":"image/png"}]},)"
       R"({"role":"assistant","parts":[{"type":"text","content":"calling"},{"type":"tool_call","id":"c1","name":"add","arguments":{"x":1}}]},)"
       R"({"role":"tool","parts":[{"type":"tool_call_response","id":"c1","response":"2"}]},)"
       R"({"role":"user","parts":[{"type":"text","content":"thanks"}]},)"
       R"({"role":"tool","parts":[{"type":"tool_call_response","id":"c1","response":"2"}]}])"},
      {"text only",
       {.input_text = true},
       R"([{"role":"system","parts":[{"type":"text","content":"be brief"}]},)"
       R"({"role":"user","parts":[{"type":"text","content":"hi"}]},)"
       R"({"role":"assistant","parts":[{"type":"text","content":"calling"}]},)"
       R"({"role":"user","parts":[{"type":"text","content":"thanks"}]}])"},
      {"tool calls only",
       {.input_tool_calls = true},
       R"([{"role":"assistant","parts":[{"type":"tool_call","id":"c1","name":"add","arguments":{"x":1}}]}])"},
  };
  core::LogCapture logs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto attributes = record([&](otel::Span& span) {
      auto ctx = context(c.config, "be brief");
      setter.set_system_instructions(span, ctx, messages);
      setter.set_input_content(span, ctx, messages);
    });
    EXPECT_EQ(text_of(attributes, SpanAttribute::INPUT_MESSAGES), c.expected);
    // The system message is still in the history, so it is recorded there only.
    EXPECT_FALSE(attributes.contains(SpanAttribute::SYSTEM_INSTRUCTIONS));
  }
  // No warnings: kinds that are switched off are filtered silently.
  EXPECT_TRUE(logs.records().empty());
  EXPECT_EQ(messages.size(), before.size());
  for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_TRUE(messages[i] == before[i]);
}

TEST_F(SpanSetterTest, SystemInstructionTakenOutOfTheHistoryIsRecordedOnItsOwn) {
  auto config = all_input();
  // The provider turned a lone system message into a user message with its text.
  auto lone = record([&](otel::Span& span) {
    auto ctx = context(config, "be brief");
    const std::vector<Message> effective = {Message::user("be brief")};
    // The instruction no longer appears as a system message here, so set_system_instructions
    // writes it as its own attribute.
    setter.set_system_instructions(span, ctx, effective);
    setter.set_input_content(span, ctx, effective);
  });
  EXPECT_EQ(text_of(lone, SpanAttribute::SYSTEM_INSTRUCTIONS), R"([{"type":"text","content":"be brief"}])");
  // The user message carrying the same text is left out of INPUT_MESSAGES, so it is not recorded
  // twice.
  EXPECT_FALSE(lone.contains(SpanAttribute::INPUT_MESSAGES));

  auto empty_instruction = record([&](otel::Span& span) {
    const std::vector<Message> effective = {Message::user("hi")};
    // An empty instruction string and no instruction at all both write nothing.
    setter.set_system_instructions(span, context(config, ""), effective);
    setter.set_system_instructions(span, context(config), effective);
  });
  EXPECT_FALSE(empty_instruction.contains(SpanAttribute::SYSTEM_INSTRUCTIONS));
}

TEST_F(SpanSetterTest, OneUnrepresentableOrOversizedInputPartIsSkippedWithAWarning) {
  // The binary argument cannot be serialized, so this tool call is the unrepresentable part.
  records::ToolCall bad{.id = "c1", .name = "f", .args = {{"raw", Json::binary({1, 2})}}};
  // The 300 raw bytes grow further once base64-encoded, which puts this attachment over the
  // 300-byte limit set below.
  const std::vector<Message> messages = {
      Message::assistant({std::string("ok"), bad}),
      Message::user({in_memory(std::string(300, 'x'), "image/png"), std::string("small")}),
  };
  core::LogCapture logs;
  auto attributes = record([&](otel::Span& span) {
    auto config = all_input();
    config.max_attribute_bytes = 300;
    setter.set_input_content(span, context(config), messages);
  });
  // Each bad part is dropped alone, and the neighbouring text parts in the same messages survive.
  EXPECT_EQ(text_of(attributes, SpanAttribute::INPUT_MESSAGES),
            R"([{"role":"assistant","parts":[{"type":"text","content":"ok"}]},)"
            R"({"role":"user","parts":[{"type":"text","content":"small"}]}])");
  // Each warning names the part's kind; only the prefix is checked for the tool call.
  EXPECT_TRUE(logs.contains("Skipping input part 'ToolCall': "));
  EXPECT_TRUE(logs.contains("Skipping input part 'Attachment': " + kLimitMessage));
}

// --- output capture ---

TEST_F(SpanSetterTest, OutputMessageHasOrderedPartsAndAFinishReason) {
  records::LMOutput text_reply;
  text_reply.add_text("Paris.");
  auto attributes = record([&](otel::Span& span) {
    setter.set_output_content(span, context({.output_text = true}), text_reply);
  });
  // A plain text reply gets finish_reason "stop" when the provider gave no reason.
  EXPECT_EQ(text_of(attributes, SpanAttribute::OUTPUT_MESSAGES),
            R"([{"role":"assistant","parts":[{"type":"text","content":"Paris."}],"finish_reason":"stop"}])");

  records::LMOutput rich;
  // Mixes every output kind, including an empty text that must still count as a part.
  rich.add_thinking(records::Thinking{.id = "t", .thinking = "let me see", .type = "thinking", .data = "sig"})
      .add_text("")
      .add_tool_call(records::ToolCall{.id = "c1", .name = "f", .args = Json::object()})
      .add_structured(Json{{"a", 1}})
      .add_structured(records::StructuredRecord{.type_name = "Answer", .fields = {{"b", 2}}})
      .add_citation(core::Chunk{.id = "k", .content = "src", .metadata = {{"type", "web"}}})
      .add_code_exec_result(records::CodeExecResult{
          .id = "e1", .code = "x = 1", .output = {std::string("1\n"), in_memory("png", "image/png")}})
      .add_mcp_call(records::MCPCall{.id = "m", .server_name = "s", .tool_name = "t", .args = {{"q", 1}}})
      .add_attachment(in_memory("\x01", "audio/wav"));
  auto all = record([&](otel::Span& span) { setter.set_output_content(span, context(all_output()), rich); });
  // Parts keep the order they were added in. Thinking becomes "reasoning" with only its text, both
  // structured forms export just their content, and code-exec attachments are replaced by
  // "<attachment>". finish_reason is "tool_call" because a call exists and no provider reason was
  // set.
  EXPECT_EQ(text_of(all, SpanAttribute::OUTPUT_MESSAGES),
            R"([{"role":"assistant","parts":[{"type":"reasoning","content":"let me see"},)"
            R"({"type":"text","content":""},{"type":"tool_call","id":"c1","name":"f","arguments":{}},)"
            R"({"type":"structured","content":{"a":1}},{"type":"structured","content":{"b":2}},)"
            R"({"id":"k","content":"src","metadata":{"type":"web"},"score":null,"type":"citation"},)"
            R"({"type":"code_exec_result","id":"e1","code":"x = 1","output":["1\n","<attachment>"]},)"
            R"({"id":"m","server_name":"s","tool_name":"t","args":{"q":1},"output":null,"type":"mcp_call"},)"
            R"({"type":"blob","content":"AQ==","modality":"audio","mime_type":"audio/wav"}],"finish_reason":"tool_call"}])");

  // With the tool-call switch off the finish reason still looks at the output's calls.
  auto no_calls = record([&](otel::Span& span) { setter.set_output_content(span, context({.output_text = true}), rich); });
  // Only the empty text part is captured, yet the finish reason is unchanged.
  EXPECT_EQ(text_of(no_calls, SpanAttribute::OUTPUT_MESSAGES),
            R"([{"role":"assistant","parts":[{"type":"text","content":""}],"finish_reason":"tool_call"}])");
}

TEST_F(SpanSetterTest, NoOutputMessageWithoutACapturedPart) {
  records::LMOutput output;
  output.add_text("hi");
  // A citation item whose payload is not a citation record, so switching citations on yields no
  // part from it.
  output.outputs.push_back(records::LMOutputItem("citation", Json{{"not", "a record"}}));
  output.token_usage = records::TokenUsage({.input_tokens = 3, .output_tokens = 0});
  core::LogCapture logs;
  auto off = record([&](otel::Span& span) {
    auto ctx = context({});
    setter.set_output_content(span, ctx, output);
    // set_usage writes even with every content switch off, and a zero output count is still
    // written.
    setter.set_usage(span, output);
  });
  EXPECT_FALSE(off.contains(SpanAttribute::OUTPUT_MESSAGES));
  EXPECT_EQ(std::get<std::int64_t>(*off.find(SpanAttribute::USAGE_OUTPUT_TOKENS)), 0);
  auto other_kind = record([&](otel::Span& span) {
    // Neither switched kind yields a part, and a finish reason alone does not create a message.
    setter.set_output_content(span, context({.output_thinking = true, .output_citations = true}), output);
  });
  EXPECT_FALSE(other_kind.contains(SpanAttribute::OUTPUT_MESSAGES));
  // Neither case logs a warning or an error.
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(SpanSetterTest, OversizedOutputPartIsSkippedAndAnOversizedMessageDropped) {
  records::LMOutput output;
  // The 200-character part alone exceeds the 100-byte limit set below, while "short" fits.
  output.add_text(std::string(200, 'x')).add_text("short");
  core::LogCapture logs;
  auto attributes = record([&](otel::Span& span) {
    auto config = LMTraceContentConfig{.output_text = true};
    config.max_attribute_bytes = 100;
    setter.set_output_content(span, context(config), output);
  });
  EXPECT_EQ(text_of(attributes, SpanAttribute::OUTPUT_MESSAGES),
            R"([{"role":"assistant","parts":[{"type":"text","content":"short"}],"finish_reason":"stop"}])");
  // The warning names the output item's kind, here 'text'.
  EXPECT_TRUE(logs.contains("Skipping output part 'text': " + kLimitMessage));

  // Every part fits alone, the whole message does not: dropped whole, never cut down.
  records::LMOutput many;
  // Each 30-character part fits under 100 bytes on its own, but the five together do not.
  for (int i = 0; i < 5; ++i) many.add_text(std::string(30, 'y'));
  auto dropped = record([&](otel::Span& span) {
    auto config = LMTraceContentConfig{.output_text = true};
    config.max_attribute_bytes = 100;
    setter.set_output_content(span, context(config), many);
  });
  EXPECT_FALSE(dropped.contains(SpanAttribute::OUTPUT_MESSAGES));
  // The message-level failure is logged the same way as any other dropped content attribute.
  EXPECT_TRUE(logs.contains("Failed to serialize optional LM trace content for gen_ai.output.messages."));
}

TEST(LMSpanFinishReason, ProviderReasonFirstThenToolCallsFallback) {
  struct Case {
    Json finish_details;
    bool has_tool_call;
    std::string expected;
  };
  // An empty finish_reason falls through to stop_reason, and a finish_reason wins over
  // stop_reason. A non-string "reason" is ignored, while a string one is kept as written. A
  // provider reason beats the tool-call fallback. With no reason, a tool call gives "tool_call"
  // and anything else gives "stop".
  const std::vector<Case> cases = {
      {{{"finish_reason", ""}, {"stop_reason", "end_turn"}}, false, "end_turn"},
      {{{"finish_reason", "length"}, {"stop_reason", "end_turn"}}, false, "length"},
      {{{"reason", 3}}, false, "stop"},
      {{{"reason", "SAFETY"}}, false, "SAFETY"},
      {{{"finish_reason", "stop"}}, true, "stop"},
      {Json::object(), true, "tool_call"},
      {Json::object(), false, "stop"},
  };
  for (const auto& c : cases) {
    records::LMOutput output;
    output.finish_details = c.finish_details;
    if (c.has_tool_call) output.add_tool_call(records::ToolCall{.id = "c", .name = "f"});
    EXPECT_EQ(LMSpanAttributeSetter::_resolve_finish_reason(output), c.expected) << c.finish_details.dump();
  }
}

TEST_F(SpanSetterTest, UsageAndResponseMetadata) {
  records::LMOutput full;
  // Only the first two values are pinned below as input and output tokens; the cache and reasoning
  // attributes are checked only for presence.
  full.token_usage = records::TokenUsage::from_token_details(10, 5, 4, 1, 2);
  // Only the provider and is_byok keys are exported; any other metadata key is not.
  full.metadata = {{"provider", "fireworks"}, {"is_byok", false}, {"other", "never exported"}};
  auto written = record([&](otel::Span& span) {
    setter.set_usage(span, full);
    setter.set_response_metadata(span, full);
  });
  EXPECT_EQ(std::get<std::int64_t>(*written.find(SpanAttribute::USAGE_INPUT_TOKENS)), 10);
  EXPECT_EQ(std::get<std::int64_t>(*written.find(SpanAttribute::USAGE_OUTPUT_TOKENS)), 5);
  EXPECT_TRUE(written.contains(SpanAttribute::USAGE_CACHE_READ_INPUT_TOKENS));
  EXPECT_TRUE(written.contains(SpanAttribute::USAGE_CACHE_WRITE_INPUT_TOKENS));
  EXPECT_TRUE(written.contains(SpanAttribute::USAGE_REASONING_OUTPUT_TOKENS));
  EXPECT_EQ(text_of(written, SpanAttribute::RESPONSE_PROVIDER_NAME), "fireworks");
  EXPECT_FALSE(std::get<bool>(*written.find(SpanAttribute::RESPONSE_IS_BYOK)));
  // Seven attributes: five usage counts, the provider name and the BYOK flag.
  EXPECT_EQ(written.size(), 7u);

  records::LMOutput invalid;
  invalid.token_usage = records::TokenUsage({.input_tokens = 1, .output_tokens = 1});
  // The status keys mark usage as invalid. The empty provider and the string-typed is_byok are not
  // written.
  invalid.metadata = {{"tazu.usage.status", "invalid"}, {"tazu.usage.invalid_reason", "negative count"},
                      {"provider", ""}, {"is_byok", "true"}};
  auto marked = record([&](otel::Span& span) {
    setter.set_usage(span, invalid);
    setter.set_response_metadata(span, invalid);
  });
  EXPECT_EQ(text_of(marked, SpanAttribute::USAGE_STATUS), "invalid");
  EXPECT_EQ(text_of(marked, SpanAttribute::USAGE_INVALID_REASON), "negative count");
  // Only status and reason are written: invalid usage replaces the counts entirely.
  EXPECT_EQ(marked.size(), 2u);

  invalid.metadata["tazu.usage.invalid_reason"] = "";
  auto status_only = record([&](otel::Span& span) { setter.set_usage(span, invalid); });
  // An empty reason is omitted, which leaves the status alone.
  EXPECT_EQ(status_only.size(), 1u);

  records::LMOutput plain;
  plain.token_usage = records::TokenUsage({.input_tokens = 0, .output_tokens = 0});
  auto counts_only = record([&](otel::Span& span) { setter.set_usage(span, plain); });
  // Plain usage without details writes just the two counts, even when both are zero.
  EXPECT_EQ(counts_only.size(), 2u);
  EXPECT_EQ(std::get<std::int64_t>(*counts_only.find(SpanAttribute::USAGE_INPUT_TOKENS)), 0);
}

}  // namespace
}  // namespace tazu::inference::observability

// Modules concerning the schema of TAZU Inference modules: every value type
// the library exchanges (messages and contents, attachments, model ids, enums,
// tool calls and results, reasoning, model output and usage, streamed events,
// configuration records, OAuth credentials, the history formatter, the content
// policy) in one include.
//   #include "tazu/inference/schema/schema.hpp"
//   using namespace tazu::inference::schema;
#pragma once
#include "tazu/core/context_config.hpp"
#include "tazu/inference/schema/activity.hpp"
#include "tazu/inference/schema/attachment_package.hpp"
#include "tazu/inference/schema/attachment_store.hpp"
#include "tazu/inference/schema/code_exec_result.hpp"
#include "tazu/inference/schema/config.hpp"
#include "tazu/inference/schema/content_policy_package.hpp"
#include "tazu/inference/schema/context_window.hpp"
#include "tazu/inference/schema/enums.hpp"
#include "tazu/inference/schema/events.hpp"
#include "tazu/inference/schema/history_formatter.hpp"
#include "tazu/inference/schema/lm_input.hpp"
#include "tazu/inference/schema/lm_output.hpp"
#include "tazu/inference/schema/mcp.hpp"
#include "tazu/inference/schema/message.hpp"
#include "tazu/inference/schema/model_id.hpp"
#include "tazu/inference/schema/native_tool.hpp"
#include "tazu/inference/schema/oauth_credentials.hpp"
#include "tazu/inference/schema/otel.hpp"
#include "tazu/inference/schema/skill.hpp"
#include "tazu/inference/schema/stream_buffer.hpp"
#include "tazu/inference/schema/thinking.hpp"
#include "tazu/inference/schema/token_usage.hpp"
#include "tazu/inference/schema/tool_call.hpp"
#include "tazu/inference/schema/tool_result.hpp"
#include "tazu/inference/schema/type_alias.hpp"

namespace tazu::inference::schema {
// The attachment records are reached from here as from their own package.
using attachment::Attachment;
using attachment::AttachmentContextConfig;
using attachment::ContextField;
using attachment::ContextPlacement;
using core::ContextConfig;
using attachment::UploadedAttachment;
using attachment::URLAttachment;
// So are the content policy's public names.
using content_policy::AudioConstraint;
using content_policy::AudioUnit;
using content_policy::ContentPolicy;
using content_policy::ImageConstraint;
using content_policy::ImageUnit;
using content_policy::OnViolation;
using content_policy::TextConstraint;
using content_policy::TextUnit;
}  // namespace tazu::inference::schema

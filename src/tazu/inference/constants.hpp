// Package-wide constants: default time-outs, the retry count handed to
// provider client libraries, polling intervals, provider base URLs and paths,
// unit factors, the MIME major types that count as documents, and the pattern
// that finds the keys of a brace template. Read them by name:
//   RetryConfig{.timeout = tazu::inference::INVOKER_DEFAULT_TIMEOUT};
//   for (const auto& m : tazu::inference::KEY_EXTRACTOR_REGEX.find_all(tmpl)) keys.insert(*m.group(1));
#pragma once
#include <array>
#include <string_view>

#include "tazu/core/regex.hpp"

namespace tazu::inference {

// The ending an Azure OpenAI endpoint must have.
inline constexpr std::string_view AZURE_OPENAI_URL_SUFFIX = "/openai/v1";
inline constexpr int BITS_PER_BYTE = 8;
// Decimal kilo: 1000, not 1024.
inline constexpr int BITS_PER_KBIT = 1000;
// MIME major types (before the "/") that count as a document attachment.
inline constexpr std::array<std::string_view, 2> DOCUMENT_MIME_TYPES = {"application", "text"};
// Request path of the Jina and vLLM embedding requests, relative to the base URL.
inline constexpr std::string_view EMBEDDING_ENDPOINT = "/embeddings";
// Scopes requested for Google service-account credentials.
inline constexpr std::array<std::string_view, 1> GOOGLE_SCOPES = {
    "https://www.googleapis.com/auth/cloud-platform"};
// gRPC channel option that switches the channel's own retries.
inline constexpr std::string_view GRPC_ENABLE_RETRIES_KEY = "grpc.enable_retries";
// Seconds; the retry time-out when the caller gives no retry configuration at all.
inline constexpr double INVOKER_DEFAULT_TIMEOUT = 30.0;
// Seconds; the retry time-out of a realtime session without a retry configuration.
inline constexpr int REALTIME_SESSION_DEFAULT_TIMEOUT = 3600;
// Maximum retries handed to provider client libraries: retrying happens only
// in the core retry helper.
inline constexpr int INVOKER_PROPAGATED_MAX_RETRIES = 0;
inline constexpr std::string_view JINA_DEFAULT_URL = "https://api.jina.ai/v1";
inline constexpr std::string_view OPENAI_DEFAULT_URL = "https://api.openai.com/v1";
inline constexpr int SECONDS_TO_MILLISECONDS = 1000;
// Seconds between two status polls of a file upload or a data-store addition.
inline constexpr double UPLOAD_FILE_STATUS_CHECK_INTERVAL = 1.0;

// The pattern of KEY_EXTRACTOR_REGEX: one single-brace key per match, captured
// without its braces; doubled braces are no key.
inline constexpr std::string_view KEY_EXTRACTOR_PATTERN =
    R"((?<!\{)\{(?!\{)(.*?)(?<!\})\}(?!\}))";
// The compiled key pattern, built once when the library loads and shared.
inline const core::Regex KEY_EXTRACTOR_REGEX{KEY_EXTRACTOR_PATTERN};

}  // namespace tazu::inference

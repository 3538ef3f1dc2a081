// Tracing provider names of the OpenTelemetry generative-AI conventions, and
// the provider ids that translate to them; every other id is its own name.
// The span builders look the invoker's provider up and fall back to the id:
//   auto name = OTEL_PROVIDER_MAPPING.get(ModelProvider::XAI).value_or("xai");  // "x_ai"
//   OTelProvider::GOOGLE_VERTEXAI;  // "gcp.vertex_ai"
#pragma once
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "tazu/inference/schema/model_id.hpp"

namespace tazu::inference::schema {

// Well-known tracing provider names (plain constants, not an enumeration).
struct OTelProvider {
  static constexpr std::string_view AZURE_OPENAI = "azure.ai.openai";
  static constexpr std::string_view BEDROCK = "aws.bedrock";
  static constexpr std::string_view GOOGLE_GENAI = "gcp.gen_ai";
  static constexpr std::string_view GOOGLE_VERTEXAI = "gcp.vertex_ai";
  static constexpr std::string_view XAI = "x_ai";
};

// A read-only table from provider id text to tracing provider name.
class OTelProviderMapping {
 public:
  using Entry = std::pair<std::string_view, std::string_view>;

  constexpr explicit OTelProviderMapping(std::array<Entry, 4> entries) : entries_(entries) {}

  // The tracing name of `provider`, or nothing when the id is its own name.
  constexpr std::optional<std::string_view> get(std::string_view provider) const {
    for (const auto& [key, value] : entries_) {
      if (key == provider) return value;
    }
    return std::nullopt;
  }
  constexpr std::optional<std::string_view> get(ModelProvider provider) const {
    return get(core::to_string(provider));
  }
  constexpr auto begin() const { return entries_.begin(); }
  constexpr auto end() const { return entries_.end(); }
  constexpr std::size_t size() const { return entries_.size(); }

 private:
  std::array<Entry, 4> entries_;
};

inline constexpr OTelProviderMapping OTEL_PROVIDER_MAPPING({{
    {core::to_string(ModelProvider::AZURE_OPENAI), OTelProvider::AZURE_OPENAI},
    {core::to_string(ModelProvider::BEDROCK), OTelProvider::BEDROCK},
    {core::to_string(ModelProvider::OPENAI_CHAT_COMPLETIONS), core::to_string(ModelProvider::OPENAI)},
    {core::to_string(ModelProvider::XAI), OTelProvider::XAI},
}});

}  // namespace tazu::inference::schema

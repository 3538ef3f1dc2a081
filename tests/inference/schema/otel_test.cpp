/*
 * Checks the table that renames model providers for tracing. Only four providers have an entry,
 * and lookups by string and by enum reach the same entry. Any other provider falls back to its own
 * string form, so Google and Anthropic keep their plain names.
 */
#include "tazu/inference/schema/otel.hpp"

#include <gtest/gtest.h>

namespace tazu::inference::schema {
namespace {

// Picks the tracing name the same way callers would: the mapped name when the provider has an
// entry, else core::to_string of the provider.
std::string tracing_name(ModelProvider provider) {
  return std::string(OTEL_PROVIDER_MAPPING.get(provider).value_or(core::to_string(provider)));
}

TEST(OTelProviderMapping, TranslatesFourProvidersOnly) {
  EXPECT_EQ(tracing_name(ModelProvider::AZURE_OPENAI), "azure.ai.openai");
  EXPECT_EQ(tracing_name(ModelProvider::BEDROCK), "aws.bedrock");
  EXPECT_EQ(tracing_name(ModelProvider::OPENAI_CHAT_COMPLETIONS), "openai");
  EXPECT_EQ(tracing_name(ModelProvider::XAI), "x_ai");
  EXPECT_EQ(tracing_name(ModelProvider::GOOGLE), "google");
  EXPECT_EQ(tracing_name(ModelProvider::ANTHROPIC), "anthropic");
  EXPECT_EQ(OTEL_PROVIDER_MAPPING.get("xai"), OTEL_PROVIDER_MAPPING.get(ModelProvider::XAI));
  // The string key "anthropic" has no entry, so the fallback in tracing_name is what produced
  // "anthropic" above.
  EXPECT_FALSE(OTEL_PROVIDER_MAPPING.get("anthropic").has_value());
  EXPECT_EQ(OTEL_PROVIDER_MAPPING.size(), 4u);
  EXPECT_EQ(OTelProvider::GOOGLE_VERTEXAI, "gcp.vertex_ai");
  EXPECT_EQ(OTelProvider::GOOGLE_GENAI, "gcp.gen_ai");
}

}  // namespace
}  // namespace tazu::inference::schema

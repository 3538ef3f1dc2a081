// Per-modality limits on the contents of a model call. A policy holds one
// ordered list of constraints per modality; each text, image attachment and
// audio attachment passes its list: first every RAISE constraint judges the
// item as given, then the TRANSFORM constraints shrink it in a chain.
// Everything else (URL and uploaded attachments, video and documents, tool
// calls, tool results, reasoning) passes unchanged:
//   ContentPolicy policy({.text = TextConstraints{std::make_shared<TextConstraint>(
//                             TextConstraint::Params{.max_size = 8000})},
//                         .image = ImageConstraints{std::make_shared<ImageConstraint>(
//                             ImageConstraint::Params{.max_size = 2048, .unit = ImageUnit::PIXELS})}});
//   MessageContent fitted = policy.enforce(content);
//   EMContent off_loop = co_await policy.enforce_async(std::move(input));
//   auto from_mapping = ContentPolicy::from_json({{"text", {{{"max_size", 100}}}}});
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tazu/core/awaitable.hpp"
#include "tazu/core/json.hpp"
#include "tazu/inference/schema/content_policy/audio_constraint.hpp"
#include "tazu/inference/schema/content_policy/constraint.hpp"
#include "tazu/inference/schema/content_policy/image_constraint.hpp"
#include "tazu/inference/schema/content_policy/text_constraint.hpp"
#include "tazu/inference/schema/type_alias.hpp"

namespace tazu::inference::schema::content_policy {

// The constraints of one modality, in the order they run. Shared and never
// changed, so one constraint may sit in several policies and serve
// concurrent calls.
using TextConstraints = std::vector<std::shared_ptr<const TextConstraint>>;
using ImageConstraints = std::vector<std::shared_ptr<const ImageConstraint>>;
using AudioConstraints = std::vector<std::shared_ptr<const AudioConstraint>>;

// A plain value: copies share their constraints. Enforcement only reads it.
class ContentPolicy {
 public:
  struct Params {
    std::optional<TextConstraints> text;
    std::optional<ImageConstraints> image;
    std::optional<AudioConstraints> audio;
  };

  // No lists: every item passes unchanged.
  ContentPolicy() = default;
  // ValidationError for an empty (null) list entry.
  explicit ContentPolicy(Params params);
  // Keys "text", "image" and "audio" hold lists of constraint mappings; other
  // keys are ignored. A list entry that is no mapping, or a mapping its
  // constraint rejects, fails with ValidationError naming the entry (for
  // example "text.0.max_size"); the bound rules' core::ValueError passes
  // through with its own message.
  static ContentPolicy from_json(const Json& data);
  Json to_json() const;

  // Absent and empty mean the same: no constraint for that modality.
  std::optional<TextConstraints> text;
  std::optional<ImageConstraints> image;
  std::optional<AudioConstraints> audio;

  // The item itself when nothing applies, else what its modality's
  // constraints returned; a group part by part, in order. Raises what a
  // constraint raises (core::ValueError for a rejected item). Synchronous:
  // decoding and re-encoding run on the calling thread.
  EMContent enforce(const EMContent& item) const;
  MessageContent enforce(const MessageContent& item) const;
  EMGroup enforce(const EMGroup& group) const;
  ContentItem enforce(const std::string& text) const;
  ContentItem enforce(const char* text) const;
  ContentItem enforce(const AttachmentPtr& attachment) const;

  // enforce() on the shared worker pool, so the caller's event loop never
  // blocks on decoding or re-encoding. The policy is copied into the call.
  core::Awaitable<EMContent> enforce_async(EMContent item) const;
  core::Awaitable<MessageContent> enforce_async(MessageContent item) const;

  // Runs one modality's list on an item: RAISE constraints on the item as
  // given, then TRANSFORM constraints chained in list order.
  template <typename Constraint>
  static ContentItem _apply_modality(const ContentItem& item,
                                     const std::optional<std::vector<std::shared_ptr<const Constraint>>>& constraints);

 private:
  ContentItem enforce_item(const ContentItem& item) const;
};

}  // namespace tazu::inference::schema::content_policy

/*
 * Implements ContentPolicy: it validates and (de)serialises the three per-modality constraint
 * lists and routes each content part to the list for its kind. enforce_item picks the list from
 * the item's alternative and, for attachments, from the MIME-type prefix. _apply_modality then
 * runs the RAISE constraints on the original item before chaining the TRANSFORM ones. The enforce
 * overloads unwrap groups, message content and bare texts or attachments into ContentItem and wrap
 * the result back into the caller's type. The async forms run on a copy of the policy.
 */
#include "tazu/inference/schema/content_policy/content_policy.hpp"

#include "tazu/core/concurrency.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/core/text_forms.hpp"
#include "tazu/inference/schema/attachment/attachment.hpp"
#include "tazu/inference/schema/attachment/uploaded_attachment.hpp"
#include "tazu/inference/schema/attachment/url_attachment.hpp"
#include "tazu/inference/schema/enums.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema::content_policy {

namespace {

// The record name carried by every ValidationError this file raises.
constexpr std::string_view kRecord = "ContentPolicy";

const core::Logger& logger() {
  static const core::Logger log =
      core::LoggerManager().get_logger("tazu_inference.schema.content_policy.content_policy");
  return log;
}

template <typename Constraint>
void check_entries(std::string_view field, const std::optional<std::vector<std::shared_ptr<const Constraint>>>& list,
                   std::string_view kind) {
  // An absent list is valid. Only null pointers inside a present list fail, reported by index
  // path, for example "audio.2".
  if (!list) return;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (!(*list)[i]) {
      throw ValidationError(kRecord, std::string(field) + "." + std::to_string(i),
                            "Input should be a valid dictionary or instance of " + std::string(kind));
    }
  }
}

template <typename Constraint>
std::optional<std::vector<std::shared_ptr<const Constraint>>> list_from_json(const Json& data, std::string_view field,
                                                                             std::string_view kind) {
  auto it = data.find(field);
  // A missing key and an explicit null both give an absent list, which enforces the same way as an
  // empty one.
  if (it == data.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) throw ValidationError(kRecord, field, "Input should be a valid list");
  std::vector<std::shared_ptr<const Constraint>> out;
  for (std::size_t i = 0; i < it->size(); ++i) {
    const std::string entry = std::string(field) + "." + std::to_string(i);
    const Json& element = (*it)[i];
    // Each entry must be a mapping; a number or string entry fails here, reported with its entry
    // path.
    if (!element.is_object()) {
      throw ValidationError(kRecord, entry, "Input should be a valid dictionary or instance of " + std::string(kind));
    }
    try {
      out.push_back(std::make_shared<const Constraint>(Constraint::from_json(element)));
    } catch (const ValidationError& e) {
      // Only ValidationError is rewrapped, with the entry path put in front of the constraint's
      // field. A TextConstraint rejecting max_size in entry 0 becomes "text.0.max_size".
      throw ValidationError(kRecord, entry + "." + e.field(), e.problem());
    }
  }
  return out;
}

template <typename Constraint>
Json list_to_json(const std::optional<std::vector<std::shared_ptr<const Constraint>>>& list) {
  // An absent list becomes a default Json value, while an empty list becomes an empty array, so
  // serialisation keeps the two apart.
  if (!list) return Json();
  Json out = Json::array();
  for (const auto& constraint : *list) out.push_back(constraint->to_json());
  return out;
}

bool is_remote(const attachment::Attachment& attachment) {
  // Kinds whose bytes are held elsewhere are recognised by their dynamic type, and enforce_item
  // then skips them without measuring.
  return dynamic_cast<const attachment::URLAttachment*>(&attachment) != nullptr ||
         dynamic_cast<const attachment::UploadedAttachment*>(&attachment) != nullptr;
}

MessageContent to_message_content(ContentItem item) {
  // Moves the active alternative into the wider variant; every alternative of ContentItem must
  // convert to MessageContent for this to compile.
  return std::visit([](auto&& value) -> MessageContent { return std::move(value); }, std::move(item));
}

EMContent to_em_content(ContentItem item) {
  return std::visit([](auto&& value) -> EMContent { return std::move(value); }, std::move(item));
}

}  // namespace

ContentPolicy::ContentPolicy(Params p)
    : text(std::move(p.text)), image(std::move(p.image)), audio(std::move(p.audio)) {
  // The lists are checked in text, image, audio order, so when several lists hold null entries,
  // the text error is the one raised.
  check_entries("text", text, "TextConstraint");
  check_entries("image", image, "ImageConstraint");
  check_entries("audio", audio, "AudioConstraint");
}

ContentPolicy ContentPolicy::from_json(const Json& data) {
  // A root that is not a mapping is reported under the pseudo field "__root__".
  if (!data.is_object()) throw ValidationError(kRecord, "__root__", "Input should be a valid dictionary");
  // Braced initialisers are evaluated left to right, so the lists are parsed text first, then
  // image, then audio; the first failing list decides the error.
  return ContentPolicy(Params{.text = list_from_json<TextConstraint>(data, "text", "TextConstraint"),
                              .image = list_from_json<ImageConstraint>(data, "image", "ImageConstraint"),
                              .audio = list_from_json<AudioConstraint>(data, "audio", "AudioConstraint")});
}

Json ContentPolicy::to_json() const {
  return Json{{"text", list_to_json(text)}, {"image", list_to_json(image)}, {"audio", list_to_json(audio)}};
}

template <typename Constraint>
ContentItem ContentPolicy::_apply_modality(
    const ContentItem& item, const std::optional<std::vector<std::shared_ptr<const Constraint>>>& constraints) {
  // An absent or empty list returns the item as it is.
  if (!constraints || constraints->empty()) return item;
  for (const auto& constraint : *constraints) {
    // Every RAISE constraint judges the untransformed item, so a TRANSFORM earlier in the list
    // cannot shrink the item into passing a RAISE limit. The value enforce returns here is
    // discarded; only its throw matters.
    if (constraint->on_violation == OnViolation::RAISE) constraint->enforce(item);
  }
  ContentItem current = item;
  for (const auto& constraint : *constraints) {
    // TRANSFORM constraints form a chain: each sees the previous result. For example, a 60-second
    // limit followed by a byte limit compresses the already cut clip.
    if (constraint->on_violation != OnViolation::RAISE) current = constraint->enforce(current);
  }
  return current;
}

// Explicit instantiations for the three constraint kinds, because the template body is only in
// this file.
template ContentItem ContentPolicy::_apply_modality<TextConstraint>(const ContentItem&,
                                                                    const std::optional<TextConstraints>&);
template ContentItem ContentPolicy::_apply_modality<ImageConstraint>(const ContentItem&,
                                                                     const std::optional<ImageConstraints>&);
template ContentItem ContentPolicy::_apply_modality<AudioConstraint>(const ContentItem&,
                                                                     const std::optional<AudioConstraints>&);

ContentItem ContentPolicy::enforce_item(const ContentItem& item) const {
  if (std::holds_alternative<std::string>(item)) return _apply_modality(item, text);
  const auto& attachment = std::get<AttachmentPtr>(item);
  // A null attachment pointer passes unchanged.
  if (!attachment) return item;
  // Remote attachments are logged at debug level and returned without being decoded or measured.
  if (is_remote(*attachment)) {
    logger().debug("Skipping constraint enforcement for " + std::string(attachment->class_name()) + " " +
                   core::py::repr(attachment->filename) + ".");
    return item;
  }
  const std::string& mime_type = attachment->mime_type;
  // The list is chosen by whether mime_type starts with the text form of the attachment type;
  // image is tested before audio, and any other type passes unchanged.
  if (mime_type.starts_with(core::to_string(AttachmentType::IMAGE))) return _apply_modality(item, image);
  if (mime_type.starts_with(core::to_string(AttachmentType::AUDIO))) return _apply_modality(item, audio);
  return item;
}

EMGroup ContentPolicy::enforce(const EMGroup& group) const {
  // Builds a new group from the enforced parts in their original order; the first exception aborts
  // the whole group.
  EMGroup out;
  out.parts.reserve(group.parts.size());
  for (const auto& part : group.parts) out.parts.push_back(enforce_item(part));
  return out;
}

EMContent ContentPolicy::enforce(const EMContent& item) const {
  // A group is handled part by part; a lone text or attachment is enforced and wrapped back into
  // EMContent.
  if (const auto* group = std::get_if<EMGroup>(&item)) return enforce(*group);
  if (const auto* text_item = std::get_if<std::string>(&item)) return to_em_content(enforce_item(*text_item));
  return to_em_content(enforce_item(std::get<AttachmentPtr>(item)));
}

MessageContent ContentPolicy::enforce(const MessageContent& item) const {
  if (const auto* text_item = std::get_if<std::string>(&item)) return to_message_content(enforce_item(*text_item));
  if (const auto* attachment = std::get_if<AttachmentPtr>(&item)) {
    return to_message_content(enforce_item(*attachment));
  }
  // Any alternative other than text or attachment is returned unchanged.
  return item;
}

ContentItem ContentPolicy::enforce(const std::string& text_item) const { return enforce_item(text_item); }
// The C string is copied into std::string so that it is judged as text.
ContentItem ContentPolicy::enforce(const char* text_item) const { return enforce_item(std::string(text_item)); }
ContentItem ContentPolicy::enforce(const AttachmentPtr& attachment) const { return enforce_item(attachment); }

core::Awaitable<EMContent> ContentPolicy::enforce_async(EMContent item) const {
  // policy = *this copies the policy into the task. The copy holds its own shared_ptrs to the
  // constraints, so the original policy may be destroyed before the await completes.
  return core::asyncify([policy = *this](const EMContent& input) { return policy.enforce(input); }, std::move(item));
}

core::Awaitable<MessageContent> ContentPolicy::enforce_async(MessageContent item) const {
  return core::asyncify([policy = *this](const MessageContent& input) { return policy.enforce(input); },
                        std::move(item));
}

}  // namespace tazu::inference::schema::content_policy

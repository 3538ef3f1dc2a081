/*
 * Tests ContentPolicy, which sends each item to the text, image or audio constraint list, applies
 * that list in order, and rebuilds groups part by part. Attachments are routed by MIME prefix, and
 * URL and uploaded attachments are skipped with a debug line. Helpers build shared text
 * constraints, a transform that appends a mark so chain order is visible, a strict image and audio
 * policy, and a URL attachment. The tests cover pass-through when no list applies, RAISE
 * constraints judged before any transform, chaining, group handling, parsing and serialising the
 * mapping form, and the async forms. When built with image support, a mixed text-and-image group
 * and a chain of image caps are also tested.
 */
#include "tazu/inference/schema/content_policy/content_policy.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tazu/core/concurrency.hpp"
#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/media_extras.hpp"
#include "tazu/inference/schema/attachment/uploaded_attachment.hpp"
#include "tazu/inference/schema/attachment/url_attachment.hpp"
#include "tazu/inference/schema/schema.hpp"
#include "tazu/inference/schema/validation_error.hpp"
#include "tests/inference/schema/content_policy/error_of.hpp"
#include "tests/inference/schema/content_policy/media_fixtures.hpp"

namespace tazu::inference::schema::content_policy {
namespace {

// Policy lists hold shared pointers to const constraints, so each helper wraps its params this
// way.
std::shared_ptr<const TextConstraint> text_limit(TextConstraint::Params params) {
  return std::make_shared<const TextConstraint>(std::move(params));
}

// A text constraint whose transform appends a mark, so the chain order shows.
std::shared_ptr<const TextConstraint> marking(std::int64_t max, const std::string& mark, int* calls = nullptr) {
  // Keeps the first two characters and adds the mark, so "abcdef" with "1" becomes "ab1". A null
  // calls pointer skips counting.
  return text_limit({.max_size = max, .transform_func = [mark, calls](const ContentItem& item) -> ContentItem {
                       if (calls) ++*calls;
                       return std::get<std::string>(item).substr(0, 2) + mark;
                     }});
}

// Image constraints that fail on any data they would have to decode.
ContentPolicy strict_media_policy() {
  // Each list holds one constraint with a bound of 1 in its unit. Text is not covered, so only
  // image and audio items are affected.
  return ContentPolicy({.image = ImageConstraints{std::make_shared<const ImageConstraint>(
                            ImageConstraint::Params{.max_size = 1, .unit = ImageUnit::PIXELS})},
                        .audio = AudioConstraints{std::make_shared<const AudioConstraint>(
                            AudioConstraint::Params{.max_size = 1, .unit = AudioUnit::SECONDS})}});
}

AttachmentPtr url_attachment(std::string filename) {
  // The attachment carries a URL but no data; the policy skips it by its type.
  auto url = std::make_shared<attachment::URLAttachment>();
  url->url = "https://cdn.example/cat.png";
  url->mime_type = "image/png";
  url->filename = std::move(filename);
  return url;
}

TEST(ContentPolicy, WithoutListsEverythingPassesUnchanged) {
  const auto image = media::attachment(Bytes(10, 1), "image/png", "png");
  // A default policy and one with empty lists behave alike. Attachments come back as the same
  // pointer, not a copy.
  for (const ContentPolicy& policy :
       {ContentPolicy(), ContentPolicy({.text = TextConstraints{}, .image = ImageConstraints{}, .audio = AudioConstraints{}})}) {
    EXPECT_EQ(std::get<std::string>(policy.enforce(std::string(5000, 'a'))).size(), 5000u);
    EXPECT_EQ(std::get<AttachmentPtr>(policy.enforce(image)), image);
    const EMGroup group{{std::string("caption"), image}};
    // Group enforcement keeps the part count and order.
    const EMGroup out = policy.enforce(group);
    ASSERT_EQ(out.parts.size(), 2u);
    EXPECT_EQ(std::get<std::string>(out.parts[0]), "caption");
    EXPECT_EQ(std::get<AttachmentPtr>(out.parts[1]), image);
  }
}

TEST(ContentPolicy, PassesItemsNoListAppliesTo) {
  const auto policy = strict_media_policy();
  const Bytes junk(64, 0x42);
  // Routed by a case-sensitive prefix of the MIME type only; the data is never looked at.
  for (const std::string mime : {"video/mp4", "application/pdf", "text/plain", "IMAGE/PNG", "Audio/wav"}) {
    const auto item = media::attachment(junk, mime, "bin");
    // Unrouted attachments are returned as the same pointer, even under the strict lists.
    EXPECT_EQ(std::get<AttachmentPtr>(policy.enforce(item)), item) << mime;
  }
  const MessageContent contents[] = {ToolCall{.id = "c1", .name = "lookup"}, ToolResult{.id = "c1", .output = "42"},
                                     Thinking{.id = "t", .thinking = "hmm"}};
  for (const auto& content : contents) {
    // Tool calls, tool results and thinking keep their variant alternative.
    EXPECT_EQ(policy.enforce(content).index(), content.index());
  }
  EXPECT_EQ(std::get<ToolResult>(policy.enforce(MessageContent(ToolResult{.id = "c1", .output = "42"}))).output, "42");
  // Image and audio junk reaches its list and fails to decode there.
  EXPECT_ANY_THROW(policy.enforce(media::attachment(junk, "image/png", "png")));
  EXPECT_ANY_THROW(policy.enforce(media::attachment(junk, "audio/wav", "wav")));
  EXPECT_ANY_THROW(policy.enforce(media::attachment(junk, "imagery/x", "x")));  // any text starting "image"
}

TEST(ContentPolicy, SkipsUrlAndUploadedAttachmentsWithADebugLine) {
  core::LogCapture capture;
  // The expected log below shows that a name containing a single quote is printed in double
  // quotes, while an uploaded attachment without a filename prints ''.
  const auto url = url_attachment("cat's.png");
  auto uploaded = std::make_shared<attachment::UploadedAttachment>("file-1", "openai");
  uploaded->mime_type = "audio/mpeg";
  // Both policies skip these attachments, so the strict lists never try to decode them. Each call
  // logs one Debug line: four in all.
  for (const ContentPolicy& policy : {strict_media_policy(), ContentPolicy()}) {
    EXPECT_EQ(std::get<AttachmentPtr>(policy.enforce(url)), url);
    EXPECT_EQ(std::get<AttachmentPtr>(policy.enforce(AttachmentPtr(uploaded))), uploaded);
  }
  std::vector<std::string> lines;
  for (const auto& record : capture.records()) {
    // Lines from other loggers are ignored here.
    if (record.logger == "tazu_inference.schema.content_policy.content_policy") {
      EXPECT_EQ(record.level, core::LogLevel::Debug);
      lines.push_back(record.message);
    }
  }
  const std::vector<std::string> expected = {
      "Skipping constraint enforcement for URLAttachment \"cat's.png\".",
      "Skipping constraint enforcement for UploadedAttachment ''.",
      "Skipping constraint enforcement for URLAttachment \"cat's.png\".",
      "Skipping constraint enforcement for UploadedAttachment ''.",
  };
  EXPECT_EQ(lines, expected);
}

TEST(ContentPolicy, RaiseConstraintsJudgeTheItemAsGivenBeforeAnyTransform) {
  int transforms = 0;
  const auto raise_at = [](std::int64_t max) { return text_limit({.max_size = max, .on_violation = OnViolation::RAISE}); };
  // [TRANSFORM, RAISE]: the transform would make it fit, but never runs.
  const ContentPolicy transform_first({.text = TextConstraints{marking(3, "!", &transforms), raise_at(5)}});
  EXPECT_EQ(error_of([&] { transform_first.enforce(std::string("abcdefgh")); }),
            "Content violates TextConstraint constraint: max_size=5 (chars), actual size=8.");
  // A count of 0 shows that RAISE constraints check the input before any transform runs, even when
  // listed after the transform.
  EXPECT_EQ(transforms, 0);
  // [RAISE, TRANSFORM]: the input fits the RAISE bound; the output is not judged by it.
  const ContentPolicy raise_first({.text = TextConstraints{raise_at(5), text_limit({.max_size = 3, .transform_func =
      [](const ContentItem&) -> ContentItem { return std::string("xyz"); }})}});
  // "abcd" is 4 characters, which is within 5, so the RAISE constraint passes. The max-3
  // constraint then replaces the text with "xyz".
  EXPECT_EQ(std::get<std::string>(raise_first.enforce(std::string("abcd"))), "xyz");
  // Two RAISE constraints: the first in list order reports.
  const ContentPolicy two({.text = TextConstraints{raise_at(4), raise_at(2)}});
  EXPECT_EQ(error_of([&] { two.enforce(std::string("abcdefgh")); }),
            "Content violates TextConstraint constraint: max_size=4 (chars), actual size=8.");
}

TEST(ContentPolicy, TransformsChainInListOrder) {
  const ContentPolicy policy({.text = TextConstraints{marking(3, "1"), marking(3, "2")}});
  // "abcdef" -> "ab1" (fits the second constraint, which returns it unchanged).
  EXPECT_EQ(std::get<std::string>(policy.enforce(std::string("abcdef"))), "ab1");
  const ContentPolicy narrowing({.text = TextConstraints{marking(5, "12"), marking(3, "!")}});
  // "abcdefgh" -> "ab12" (4 chars) -> "ab!".
  EXPECT_EQ(std::get<std::string>(narrowing.enforce(std::string("abcdefgh"))), "ab!");
}

TEST(ContentPolicy, GroupsAreEnforcedPartByPart) {
  const ContentPolicy policy({.text = TextConstraints{text_limit({.max_size = 3})}});
  const auto url = url_attachment("remote.png");
  // Text parts are truncated independently, and the URL part passes untouched.
  const EMContent group = EMGroup{{std::string("abcdef"), url, std::string("xy")}};
  const auto out = std::get<EMGroup>(policy.enforce(group));
  ASSERT_EQ(out.parts.size(), 3u);
  EXPECT_EQ(std::get<std::string>(out.parts[0]), "abc");
  EXPECT_EQ(std::get<AttachmentPtr>(out.parts[1]), url);
  EXPECT_EQ(std::get<std::string>(out.parts[2]), "xy");

  const ContentPolicy raising({.text = TextConstraints{text_limit({.max_size = 3, .on_violation = "raise"})}});
  // Inside a group, "ok" passes and the second part raises with its own size of 8.
  EXPECT_EQ(error_of([&] { raising.enforce(EMContent(EMGroup{{std::string("ok"), std::string("too long")}})); }),
            "Content violates TextConstraint constraint: max_size=3 (chars), actual size=8.");
}

TEST(ContentPolicy, MappingForm) {
  // Each kind maps to a list of parameter objects. Null leaves a list unset, and the unknown
  // "other" key does not stop parsing. An image max_size may be given as a pair.
  const auto policy = ContentPolicy::from_json({
      {"text", {{{"max_size", 100}}, {{"max_size", 10}, {"on_violation", "raise"}}}},
      {"image", {{{"max_size", {1024, 768}}, {"unit", "pixels"}}}},
      {"audio", nullptr},
      {"other", 1},
  });
  ASSERT_TRUE(policy.text && policy.image);
  ASSERT_EQ(policy.text->size(), 2u);
  EXPECT_EQ((*policy.text)[0]->max_size, 100);
  EXPECT_EQ((*policy.text)[1]->on_violation, OnViolation::RAISE);
  EXPECT_EQ((*policy.image)[0]->unit, ImageUnit::PIXELS);
  EXPECT_FALSE(policy.audio);
  // Serialising and parsing again gives the same JSON, and an unset list serialises as null.
  EXPECT_EQ(ContentPolicy::from_json(policy.to_json()).to_json(), policy.to_json());
  EXPECT_TRUE(policy.to_json()["audio"].is_null());

  // Field paths are dotted with the list index: a non-object entry fails at text.0, and a bad type
  // in the second entry fails at text.1.max_size.
  EXPECT_EQ(error_of([] { ContentPolicy::from_json({{"text", {5}}}); }), "ValidationError:text.0");
  EXPECT_EQ(error_of([] { ContentPolicy::from_json({{"text", {{{"max_size", 1}}, {{"max_size", "x"}}}}}); }),
            "ValidationError:text.1.max_size");
  // An image entry without unit fails on its unit field.
  EXPECT_EQ(error_of([] { ContentPolicy::from_json({{"image", {{{"max_size", 5}}}}}); }), "ValidationError:image.0.unit");
  // An audio entry with a unit but no bounds reaches the bound rule, which gives a plain
  // ValueError message.
  EXPECT_EQ(error_of([] { ContentPolicy::from_json({{"audio", {{{"unit", "seconds"}}}}}); }),
            "At least one of `max_size` or `min_size` must be set.");
  // A non-list value fails on the kind itself, and a null pointer in a list is rejected at
  // construction under the same path form.
  EXPECT_EQ(error_of([] { ContentPolicy::from_json({{"text", "x"}}); }), "ValidationError:text");
  EXPECT_EQ(error_of([] { ContentPolicy({.text = TextConstraints{nullptr}}); }), "ValidationError:text.0");
}

TEST(ContentPolicy, AsyncFormsMatchTheSynchronousOnes) {
  const ContentPolicy policy({.text = TextConstraints{text_limit({.max_size = 3})}});
  // enforce_async has overloads for both EMContent and MessageContent, with the same results as
  // enforce.
  const EMContent em = core::syncify(policy.enforce_async(EMContent(std::string("abcdef"))));
  EXPECT_EQ(std::get<std::string>(em), "abc");
  const MessageContent message = core::syncify(policy.enforce_async(MessageContent(std::string("abcdef"))));
  EXPECT_EQ(std::get<std::string>(message), "abc");
  const ContentPolicy raising({.text = TextConstraints{text_limit({.max_size = 3, .on_violation = "raise"})}});
  // A raise surfaces through the async form as a ValueError.
  EXPECT_THROW(core::syncify(raising.enforce_async(MessageContent(std::string("abcdef")))), core::ValueError);
}

TEST(ContentPolicy, SchemaPackageOffersTheNames) {
  // The schema namespace exposes the same names, and a default policy has no text list.
  schema::ContentPolicy policy;
  schema::TextConstraint text({.max_size = 1, .unit = schema::TextUnit::CHARS});
  schema::ImageConstraint image({.max_size = 1, .unit = schema::ImageUnit::BYTES});
  schema::AudioConstraint audio({.max_size = 1, .on_violation = schema::OnViolation::RAISE, .unit = schema::AudioUnit::BYTES});
  EXPECT_EQ(text.class_name(), "TextConstraint");
  EXPECT_EQ(image.class_name(), "ImageConstraint");
  EXPECT_EQ(audio.class_name(), "AudioConstraint");
  EXPECT_FALSE(policy.text);
}

#if TAZU_WITH_IMAGE
// Built only with image support.
TEST(ContentPolicy, MixedGroupEnforcesTextAndImage) {
  const ContentPolicy policy({.text = TextConstraints{text_limit({.max_size = 4})},
                              .image = ImageConstraints{std::make_shared<const ImageConstraint>(
                                  ImageConstraint::Params{.max_size = 100, .unit = ImageUnit::PIXELS})}});
  const auto image = media::attachment(media::image(400, 200), "image/png", "png");
  const auto url = url_attachment("remote.png");
  const auto out = std::get<EMGroup>(policy.enforce(EMContent(EMGroup{{std::string("caption"), image, url}})));
  ASSERT_EQ(out.parts.size(), 3u);
  EXPECT_EQ(std::get<std::string>(out.parts[0]), "capt");
  // The 400x200 image under a 100-pixel cap becomes 100x50: the longer side is brought to the
  // bound and the 2:1 ratio is kept.
  EXPECT_EQ(media::image_size(std::get<AttachmentPtr>(out.parts[1])->data), std::make_pair(100, 50));
  EXPECT_EQ(std::get<AttachmentPtr>(out.parts[2]), url);
  // A pixel cap then a byte cap: the byte cap sees the downscaled image.
  const auto noisy = media::attachment(media::image(600, 600, ".jpg", false, true), "image/jpeg", "jpg");
  const ContentPolicy chained({.image = ImageConstraints{
                                   std::make_shared<const ImageConstraint>(
                                       ImageConstraint::Params{.max_size = 300, .unit = ImageUnit::PIXELS}),
                                   std::make_shared<const ImageConstraint>(
                                       ImageConstraint::Params{.max_size = 20'000, .unit = ImageUnit::BYTES})}});
  // Only the two caps are asserted; the exact byte size after re-encoding is left open.
  const auto fitted = std::get<AttachmentPtr>(chained.enforce(noisy));
  EXPECT_LE(fitted->data.size(), 20'000u);
  EXPECT_LE(media::image_size(fitted->data).first, 300);
}
#endif

}  // namespace
}  // namespace tazu::inference::schema::content_policy

/*
 * Tests base64_to_bytes, which decodes strict standard base64 text. When a list of MIME patterns
 * is given, it keeps the bytes only if their detected type matches one of the shell-style
 * patterns. Text that is not valid base64 comes back unchanged with one debug log line. A type
 * that is not allowed also comes back unchanged but logs nothing. Non-string JSON input raises
 * core::ValueError. The test builds its own encoder and small sample files so that the inputs are
 * fixed.
 */
#include "tazu/inference/utils/io_utils.hpp"

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "tazu/core/logger_manager.hpp"

namespace tazu::inference::utils {
namespace {

// A plain standard-alphabet encoder, independent of the code under test. Each 3-byte group becomes
// 4 characters, and a short final group is padded with one or two '='.
std::string base64(const Bytes& data) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    std::uint32_t n = std::uint32_t(data[i]) << 16;
    if (i + 1 < data.size()) n |= std::uint32_t(data[i + 1]) << 8;
    if (i + 2 < data.size()) n |= data[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < data.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The start of a JFIF JPEG and of a PDF document: enough for libmagic.
Bytes jpeg() {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01,
             0x00, 0x00};
  b.resize(64, 0);
  return b;
}
Bytes pdf() { return bytes("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n"); }

const std::string kNotBase64 = "Value is not valid base64, returning original string.";

struct Outcome {
  bool is_bytes;
  std::string text;
};
// Runs the conversion and flattens the variant: is_bytes tells which alternative came back, and
// text holds either the decoded bytes or the returned string.
Outcome call(const std::string& text, const std::optional<std::vector<std::string>>& allowed) {
  auto v = base64_to_bytes(text, allowed);
  if (auto* b = std::get_if<Bytes>(&v)) return {true, std::string(b->begin(), b->end())};
  return {false, std::get<std::string>(v)};
}

TEST(Base64ToBytesTest, MimeCheckTable) {
  const auto dflt = default_base64_allowed_mimetypes();
  const std::string jpeg64 = base64(jpeg()), pdf64 = base64(pdf());
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::vector<std::string>> allowed;
    bool is_bytes;
  };
  // Patterns match case-sensitively and support *, ?, [..] and [!..]. A lone * matches any type,
  // an empty list matches none, and std::nullopt skips the type check. The default patterns accept
  // the JPEG but not the PDF.
  const std::vector<Case> cases = {
      {"jpeg, default patterns", jpeg64, dflt, true},
      {"jpeg, audio only", jpeg64, std::vector<std::string>{"audio/*"}, false},
      {"pdf, default patterns", pdf64, dflt, false},
      {"pdf, application/*", pdf64, std::vector<std::string>{"application/*"}, true},
      {"lone asterisk", pdf64, std::vector<std::string>{"*"}, true},
      {"question mark and brackets", jpeg64, std::vector<std::string>{"image/j?e[gp]"}, true},
      {"negated bracket", jpeg64, std::vector<std::string>{"image/[!j]*"}, false},
      {"capital letters", jpeg64, std::vector<std::string>{"IMAGE/*"}, false},
      {"empty pattern list", jpeg64, std::vector<std::string>{}, false},
      {"ordinary word, default", "word", dflt, false},
      {"ordinary word, no check", "word", std::nullopt, true},
      {"empty text, default", "", dflt, false},
      {"empty text, no check", "", std::nullopt, true},
  };
  for (const auto& c : cases) {
    auto out = call(c.text, c.allowed);
    EXPECT_EQ(out.is_bytes, c.is_bytes) << c.name;
    // Whenever the result is not bytes, the input comes back exactly as given.
    if (!out.is_bytes) {
      EXPECT_EQ(out.text, c.text) << c.name;
    }
  }
  const Bytes image = jpeg();
  EXPECT_EQ(call(jpeg64, dflt).text, std::string(image.begin(), image.end()));
  // Four base64 characters decode to three bytes, which are returned as they are when no type
  // check is asked for.
  EXPECT_EQ(call("word", std::nullopt).text, "\xc2\x8a\xdd");
}

TEST(Base64ToBytesTest, InvalidBase64ComesBackWithADebugLine) {
  const std::string jpeg64 = base64(jpeg());
  // Each one fails strict decoding: an embedded newline, URL-safe characters, missing, extra or
  // misplaced padding, non-ASCII bytes, and a leading space.
  const std::vector<std::string> invalid = {
      jpeg64.substr(0, 20) + "\n" + jpeg64.substr(20),  // wrapped
      "ab-_",                                            // URL-safe alphabet
      "aGk",                                             // missing padding
      "aGk==",                                           // surplus padding
      "=aGk",                                            // padding at the start
      "aGk=aGk=",                                        // data after padding
      "aGk=\xc3\xa9",                                    // not ASCII
      " aGk=",
  };
  for (const auto& text : invalid) {
    // A fresh capture for each input, so exactly one record is expected from each failed decode.
    core::LogCapture capture;
    auto out = call(text, std::nullopt);
    EXPECT_FALSE(out.is_bytes) << text;
    EXPECT_EQ(out.text, text);
    ASSERT_EQ(capture.records().size(), 1u) << text;
    EXPECT_EQ(capture.records()[0].message, kNotBase64);
    EXPECT_EQ(capture.records()[0].level, core::LogLevel::Debug);
    EXPECT_EQ(capture.records()[0].logger, "tazu_inference.utils.io_utils");
  }
  core::LogCapture capture;
  EXPECT_FALSE(call(base64(pdf()), default_base64_allowed_mimetypes()).is_bytes);
  EXPECT_TRUE(capture.records().empty());  // a type that is not allowed is no failure
}

TEST(Base64ToBytesTest, OnlyTextIsAccepted) {
  core::LogCapture capture;
  // Binary JSON, null and a number are refused before any decoding, which is why no log line
  // appears.
  for (const Json& value : {Json::binary({'a', 'G', 'k', '='}), Json(nullptr), Json(42)}) {
    try {
      base64_to_bytes(value);
      ADD_FAILURE();
    } catch (const core::ValueError& e) {
      EXPECT_STREQ(e.what(), "Input must be a string.");
    }
  }
  EXPECT_TRUE(capture.records().empty());
}

}  // namespace
}  // namespace tazu::inference::utils

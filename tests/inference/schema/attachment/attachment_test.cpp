/*
 * Tests the Attachment value type: building from bytes with signature-based type detection and
 * generated names, base64 and data URL encoding, the repr format, and per-provider option merging.
 * It also covers JSON round trips with validation, and reading and writing files. Detection goes
 * by content, so a supplied filename or a data URL's declared type changes the name and extension
 * but never the detected MIME type. The file tests run inside a fresh temporary directory that
 * becomes the working directory, so relative paths in from_path and write_to_file resolve there.
 */
#include "tazu/inference/schema/attachment/attachment.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tazu/core/logger_manager.hpp"
#include "tazu/inference/schema/validation_error.hpp"

namespace tazu::inference::schema::attachment {
namespace {

// Copies the characters as raw bytes. Callers pass an explicit length when the text holds NULs,
// since a plain literal would stop at the first one.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

const Bytes kPng = bytes_of(std::string_view("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01", 20));
const Bytes kPdf = bytes_of("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n");

struct SniffCase {
  std::string name;
  Bytes data;
  std::string mime_type;
  std::string extension;
};

TEST(AttachmentFromBytes, DetectsRealFileSignatures) {
  const std::vector<SniffCase> cases = {
      {"png", kPng, "image/png", "png"},
      {"jpeg", bytes_of("\xFF\xD8\xFF\xE0\0\x10JFIF\0"), "image/jpeg", "jpg"},
      {"gif", bytes_of("GIF89a\x01\0\x01\0"), "image/gif", "gif"},
      {"webp", bytes_of(std::string_view("RIFF\x24\0\0\0WEBPVP8 ", 16)), "image/webp", "webp"},
      {"wav", bytes_of(std::string_view("RIFF\x24\0\0\0WAVEfmt ", 16)), "audio/x-wav", "wav"},
      {"pdf", kPdf, "application/pdf", "pdf"},
      {"mp3", bytes_of("ID3\x04\0\0\0\0\0\0"), "audio/mpeg", "mp3"},
      {"mp4", bytes_of(std::string_view("\0\0\0\x18" "ftypisom\0\0\0\0", 16)), "video/mp4", "mp4"},
      {"zip", bytes_of(std::string_view("PK\x03\x04\x14\0\0\0", 8)), "application/zip", "zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Attachment a = Attachment::from_bytes(c.data);
    EXPECT_EQ(a.mime_type, c.mime_type);
    EXPECT_EQ(a.extension, c.extension);
    // A generated name is 36 characters, a dot and the detected extension. Each call makes a fresh
    // name, as the last check shows.
    EXPECT_EQ(a.filename.size(), 36u + 1 + c.extension.size());
    EXPECT_TRUE(a.filename.ends_with("." + c.extension));
  }
  EXPECT_NE(Attachment::from_bytes(kPng).filename, Attachment::from_bytes(kPng).filename);
}

TEST(AttachmentFromBytes, FallsBackToLibmagicAndTheMimeTable) {
  // Text with no listed signature falls back to the secondary detector, and the extension comes
  // from the MIME table.
  Attachment text = Attachment::from_bytes(bytes_of("just some plain words\n"));
  EXPECT_EQ(text.mime_type, "text/plain");
  EXPECT_EQ(text.extension, "txt");
  Attachment empty = Attachment::from_bytes({});
  // Empty data still gets some type/subtype value, though which one is not pinned down.
  EXPECT_FALSE(empty.mime_type.empty());
  EXPECT_NE(empty.mime_type.find('/'), std::string::npos);
}

TEST(AttachmentFromBytes, FileNameGivesTheExtensionNeverTheType) {
  struct Case {
    std::string filename;
    std::string extension;
  };
  // The extension is everything after the last dot, even across a slash. A name with no dot keeps
  // the detected extension, png here.
  const std::vector<Case> cases = {
      {"photo.jpeg", "jpeg"}, {"archive.tar.gz", "gz"}, {"trailing.", ""},
      {".hidden", "hidden"},  {"noext", "png"},         {"dir.v2/file", "v2/file"},
  };
  for (const auto& c : cases) {
    Attachment a = Attachment::from_bytes(kPng, c.filename);
    EXPECT_EQ(a.filename, c.filename);
    EXPECT_EQ(a.extension, c.extension) << c.filename;
    EXPECT_EQ(a.mime_type, "image/png");
  }
  // An empty filename counts as none, so a generated name of 40 characters is used: 36, the dot
  // and png.
  EXPECT_EQ(Attachment::from_bytes(kPng, "").filename.size(), 40u);
}

TEST(AttachmentFromBytes, MetadataIsOwnedAndMustBeAMapping) {
  Attachment a = Attachment::from_bytes(kPng);
  Attachment b = Attachment::from_bytes(kPng, std::nullopt, Json::object());
  // Changing one attachment's metadata leaves another's empty, so the default metadata is not
  // shared.
  a.metadata["k"] = 1;
  EXPECT_TRUE(b.metadata.empty());
  EXPECT_EQ(Attachment::from_bytes(kPng, std::nullopt, Json{{"src", "x"}}).metadata["src"], "x");
  // Metadata that is not a mapping fails validation.
  EXPECT_THROW(Attachment::from_bytes(kPng, std::nullopt, Json::array()), ValidationError);
}

TEST(AttachmentBase64, DecodesLenientlyButNeverIntoWrongBytes) {
  Attachment a = Attachment::from_bytes(kPng);
  std::string b64 = a.to_base64();
  EXPECT_EQ(b64, "iVBORw0KGgoAAAANSUhEUgAAAAE=");
  // Line breaks and spaces inserted into valid base64 are skipped when decoding.
  std::string broken = b64.substr(0, 8) + "\n" + b64.substr(8, 8) + " \r\n" + b64.substr(16);
  EXPECT_EQ(Attachment::from_base64(broken).data, kPng);
  // Missing padding and non-ASCII characters are each refused.
  EXPECT_THROW(Attachment::from_base64("iVBORw0KGgoAAAANSUhEUgAAAAE"), core::ValueError);
  EXPECT_THROW(Attachment::from_base64("iVBO\xC3\xA9"), core::ValueError);
  // URL-safe text would otherwise lose its "-" and "_" and decode to other bytes.
  EXPECT_THROW(Attachment::from_base64("ab-_cd=="), core::ValueError);
  EXPECT_EQ(Attachment::from_base64("aGk=", "hi.txt").data, bytes_of("hi"));
}

TEST(AttachmentDataUrl, RoundTripsAndDetectsThePayload) {
  Attachment a = Attachment::from_bytes(kPng);
  EXPECT_EQ(a.to_data_url(), "data:image/png;base64," + a.to_base64());
  // The type declared in a data URL is ignored in favour of what the bytes show.
  Attachment lied = Attachment::from_data_url("data:text/plain;base64," + a.to_base64());
  EXPECT_EQ(lied.mime_type, "image/png");
  // Only the base64 marker is needed to decode; the text before it is not checked.
  EXPECT_EQ(Attachment::from_data_url("x;base64," + a.to_base64()).data, kPng);
  // Without ';base64' the data URL is refused.
  EXPECT_THROW(Attachment::from_data_url("data:image/png," + a.to_base64()), core::ValueError);
}

TEST(AttachmentEncoding, ChecksTypeBeforeData) {
  auto message = [](const Attachment& a) {
    try {
      a.to_data_url();
    } catch (const core::ValueError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // The type is checked before the data, so an attachment missing both reports the type.
  EXPECT_EQ(message(Attachment({}, "", "", "")), "Attachment mime type is empty.");
  EXPECT_EQ(message(Attachment({}, "", "image/png", "")), "Attachment data is empty.");
  EXPECT_THROW(Attachment({}, "", "x/y", "").to_base64(), core::ValueError);
}

TEST(AttachmentRepr, ShowsAHexPreviewAndQuotedFields) {
  Attachment three(bytes_of("\x01\x02\xAB"), "it's.bin", "application/octet-stream", "bin");
  // Data shows as a hex preview followed by '...'. A filename containing a single quote is wrapped
  // in double quotes, url shows as None, and metadata shows as quoted text.
  EXPECT_EQ(three.repr(),
            "Attachment(data='0102ab...', filename=\"it's.bin\", mime_type='application/octet-stream', "
            "extension='bin', url=None, metadata='{}')");
  Attachment twenty(Bytes(20, 0xFF), "a", "b", "c");
  // Twenty bytes show only their first five, ten hex digits, before the ellipsis.
  EXPECT_EQ(twenty.repr().substr(0, 31), "Attachment(data='ffffffffff...'");
  // Empty data shows only the ellipsis.
  EXPECT_EQ(Attachment({}, "a", "b", "c").repr().substr(0, 21), "Attachment(data='...'");
  std::ostringstream os;
  os << three;
  EXPECT_EQ(os.str(), three.repr());
}

TEST(AttachmentWithKwargs, MergesPerProviderOptions) {
  Attachment a = Attachment::from_bytes(kPng);
  // with_kwargs returns the same object, and it takes the provider either as a string or as the
  // enum.
  Attachment& same = a.with_kwargs("openai", {{"detail", "low"}, {"keep", 1}});
  EXPECT_EQ(&same, &a);
  a.with_kwargs(ModelProvider::OPENAI, {{"detail", "high"}});
  // Options merge per key: detail is replaced and keep survives.
  EXPECT_EQ(a.provider_config.at(ModelProvider::OPENAI), (Json{{"detail", "high"}, {"keep", 1}}));
  // An unknown provider name throws and leaves the config as it was, still one entry.
  EXPECT_THROW(a.with_kwargs("nope", {{"x", 1}}), core::ValueError);
  EXPECT_EQ(a.provider_config.size(), 1u);
  // Calling with no options still creates an empty entry for that provider.
  a.with_kwargs(ModelProvider::GOOGLE);
  EXPECT_TRUE(a.provider_config.at(ModelProvider::GOOGLE).empty());
}

TEST(AttachmentRecord, ValidatesProviderKeysAndCompares) {
  Attachment a = Attachment::from_bytes(kPng, "a.png");
  a.with_kwargs("openai", {{"detail", "low"}});
  Attachment back = Attachment::from_json(a.to_json());
  EXPECT_EQ(back, a);
  Json bad = a.to_json();
  // An unknown provider key in the JSON fails validation, as does a missing required field such as
  // mime_type.
  bad["provider_config"] = {{"nope", Json::object()}};
  EXPECT_THROW(Attachment::from_json(bad), ValidationError);
  Json missing = a.to_json();
  missing.erase("mime_type");
  EXPECT_THROW(Attachment::from_json(missing), ValidationError);
}

TEST(AttachmentParseFilename, TakesTheLastSlashPart) {
  // Only '/' splits the path: a trailing slash gives an empty name, backslashes are not split, and
  // a URL's query string stays attached.
  EXPECT_EQ(Attachment::_parse_filename("/docs/report.pdf"), "report.pdf");
  EXPECT_EQ(Attachment::_parse_filename("docs/"), "");
  EXPECT_EQ(Attachment::_parse_filename("report.pdf"), "report.pdf");
  EXPECT_EQ(Attachment::_parse_filename("C:\\docs\\report.pdf"), "C:\\docs\\report.pdf");
  EXPECT_EQ(Attachment::_parse_filename("https://h/x.png?sig=1"), "x.png?sig=1");
}

class AttachmentFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The run's random seed and the test name together keep each test's directory apart. The
    // working directory moves into it here and is restored in TearDown before the directory is
    // removed.
    dir_ = std::filesystem::temp_directory_path() /
           ("tazu-attachment-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "docs");
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path dir_;
  std::filesystem::path old_cwd_;
};

TEST_F(AttachmentFiles, FromPathNamesTheFileAfterThePath) {
  { std::ofstream(dir_ / "docs" / "report.pdf", std::ios::binary).write(reinterpret_cast<const char*>(kPdf.data()), kPdf.size()); }
  Attachment a = Attachment::from_path((dir_ / "docs" / "report.pdf").string());
  EXPECT_EQ(a.filename, "report.pdf");
  EXPECT_EQ(a.mime_type, "application/pdf");
  EXPECT_EQ(a.data, kPdf);
  // Relative paths resolve against the test directory. An empty filename counts as none, so the
  // path's last part is used, while a given name wins.
  EXPECT_EQ(Attachment::from_path("docs/report.pdf", "").filename, "report.pdf");
  EXPECT_EQ(Attachment::from_path("docs/report.pdf", "given.bin").filename, "given.bin");
  // Both a missing file and a directory raise OSError.
  EXPECT_THROW(Attachment::from_path("docs/missing.pdf"), core::OSError);
  EXPECT_THROW(Attachment::from_path("docs"), core::OSError);
}

TEST_F(AttachmentFiles, WriteToFileReportsEveryOutcome) {
  core::LogCapture logs;
  Attachment a(bytes_of("payload"), "out.bin", "application/octet-stream", "bin");
  // With no path given, the file is written under the attachment's filename in the working
  // directory, and the write is logged.
  a.write_to_file();
  EXPECT_EQ(read(dir_ / "out.bin"), "payload");
  EXPECT_TRUE(logs.contains("Attachment written to file: 'out.bin'"));

  Attachment empty({}, "out.bin", "x/y", "");
  // Empty data still writes, which truncates the earlier file to nothing.
  empty.write_to_file();
  EXPECT_EQ(read(dir_ / "out.bin"), "");

  a.write_to_file("docs/explicit.bin");
  EXPECT_EQ(read(dir_ / "docs" / "explicit.bin"), "payload");

  // Missing parent directories are not created; the failure is logged and raised as OSError.
  EXPECT_THROW(a.write_to_file("missing/dir/x.bin"), core::OSError);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
  EXPECT_TRUE(logs.contains("Failed to write attachment to file: "));

  // An attachment with neither a filename nor a path raises OSError.
  EXPECT_THROW(Attachment({}, "", "x/y", "").write_to_file(), core::OSError);
}

TEST_F(AttachmentFiles, AnOutsideFileNameNeverChoosesTheDirectory) {
  // Only the last part of the filename is used for the default target, so parent-directory steps
  // land the file in the working directory.
  Attachment a(bytes_of("x"), "../../docs/evil.bin", "application/octet-stream", "bin");
  a.write_to_file();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "evil.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "docs" / "evil.bin"));
  // A filename whose last part is '..' names no file and is refused.
  Attachment dots(bytes_of("x"), "docs/..", "application/octet-stream", "");
  EXPECT_THROW(dots.write_to_file(), core::OSError);
}

}  // namespace
}  // namespace tazu::inference::schema::attachment

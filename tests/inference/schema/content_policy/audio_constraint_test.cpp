/*
 * Tests AudioConstraint, which bounds an audio attachment by duration in seconds or size in bytes
 * and either raises or transforms content that falls outside. The seconds and bytes helpers build
 * constraints. enforce returns the same pointer when the content already fits, truncates from the
 * chosen side for duration, and for bytes lowers the bitrate to a target derived from the limit
 * and the clip's duration. Tests that need decoding run only when TAZU_WITH_AUDIO is set;
 * otherwise a duration check raises ImportError, while a byte bound that already holds needs no
 * decoding.
 */
#include "tazu/inference/schema/content_policy/audio_constraint.hpp"

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tazu/core/exceptions.hpp"
#include "tazu/inference/media_extras.hpp"
#include "tazu/inference/schema/validation_error.hpp"
#include "tests/inference/schema/content_policy/error_of.hpp"
#include "tests/inference/schema/content_policy/media_fixtures.hpp"

namespace tazu::inference::schema::content_policy {
namespace {

// Defaults to RIGHT truncation and TRANSFORM; passing nullopt as the side tests the unset case.
AudioConstraint seconds(std::optional<std::int64_t> max, std::optional<std::int64_t> min = std::nullopt,
                        std::optional<detail::EnumArg<TruncateSide>> side = TruncateSide::RIGHT,
                        OnViolation on_violation = OnViolation::TRANSFORM) {
  return AudioConstraint({.max_size = max, .min_size = min, .on_violation = on_violation,
                          .unit = AudioUnit::SECONDS, .truncate_side = side});
}

AudioConstraint bytes(std::optional<std::int64_t> max, std::optional<std::int64_t> min = std::nullopt) {
  return AudioConstraint({.max_size = max, .min_size = min, .unit = "bytes"});
}

TEST(AudioConstraint, FieldsAndMappingForm) {
  // unit has no default, and a zero bound, no bound at all, or a minimum above the maximum each
  // fail.
  EXPECT_EQ(error_of([] { AudioConstraint({.max_size = 10}); }), "ValidationError:unit");
  EXPECT_EQ(error_of([] { AudioConstraint({.max_size = 0, .unit = "seconds"}); }), "ValidationError:max_size");
  EXPECT_EQ(error_of([] { AudioConstraint({.unit = "seconds"}); }),
            "At least one of `max_size` or `min_size` must be set.");
  EXPECT_EQ(error_of([] { AudioConstraint({.max_size = 1, .min_size = 2, .unit = "bytes"}); }),
            "min_size (2) cannot be greater than max_size (1).");
  // The undeclared key is ignored, and to_json writes every field including nulls, with lowercase
  // on_violation and unit but an uppercase side.
  const auto parsed =
      AudioConstraint::from_json({{"max_size", 30}, {"unit", "seconds"}, {"truncate_side", "LEFT"}, {"x", 1}});
  EXPECT_EQ(parsed.unit, AudioUnit::SECONDS);
  EXPECT_EQ(parsed.truncate_side, TruncateSide::LEFT);
  EXPECT_EQ(parsed.to_json(), (Json{{"max_size", 30},
                                    {"min_size", nullptr},
                                    {"on_violation", "transform"},
                                    {"unit", "seconds"},
                                    {"truncate_side", "LEFT"}}));
  EXPECT_EQ(error_of([] { AudioConstraint::from_json({{"max_size", 30}, {"unit", "minutes"}}); }),
            "ValidationError:unit");
}

TEST(AudioConstraint, ResolvesTheFormatName) {
  struct Case {
    std::string extension, mime_type, expected;
  };
  // A non-empty extension is lowercased and used; otherwise the lowercased MIME subtype after the
  // slash is used, or the whole type when there is no slash.
  const Case cases[] = {
      {"MP3", "audio/wav", "mp3"},   // the extension wins
      {"", "audio/wav", "wav"},      {"", "audio/x-wav", "x-wav"},
      {"", "audio/mpeg", "mpeg"},    {"", "WAV", "wav"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const auto item = media::attachment({}, c.mime_type, c.extension);
    EXPECT_EQ(AudioConstraint::_resolve_audio_format(*item), c.expected) << c.extension << " " << c.mime_type;
  }
}

TEST(AudioConstraint, TargetBitrate) {
  // The expected values match floor(max_bytes × 8 × 0.9 / 10 s / 1000): 100,000 bytes gives 72,
  // 11,111 gives 7.99 and so 7, 11,112 gives 8.0006 and so 8, and 5,000,000 gives 3600.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {100'000, 72}, {11'111, 7}, {11'112, 8}, {5'000'000, 3600}};
  for (const auto& [max_bytes, expected] : cases) {
    EXPECT_EQ(AudioConstraint::_calculate_target_bitrate_kbps(max_bytes, 10'000), expected) << max_bytes;
  }
}

TEST(AudioConstraint, ByteBoundThatHoldsNeverDecodes) {
  const auto junk = media::attachment(Bytes(100, 0x7F), "audio/mpeg", "mp3");
  // 100 bytes within a 1,000-byte maximum come back as the same pointer without decoding, so bytes
  // that are not real audio pass.
  EXPECT_EQ(std::get<AttachmentPtr>(bytes(1000).enforce(junk)), junk);
  EXPECT_EQ(error_of([&] { AudioConstraint({.max_size = 50, .on_violation = "raise", .unit = "bytes"}).enforce(junk); }),
            "Content violates AudioConstraint constraint: max_size=50 (bytes), actual size=100.");
  // Without max_size the built-in transform has nothing to aim at and decodes nothing.
  EXPECT_EQ(error_of([&] { bytes(std::nullopt, 1000).enforce(junk); }),
            "Size is now 100 (bytes), still outside [min_size=1000, max_size=None].");
}

#if TAZU_WITH_AUDIO

TEST(AudioConstraint, MeasuresSecondsFromTheDecodedClip) {
  const auto clip = media::attachment(media::wav(1999), "audio/wav", "wav");
  LazyLoad loaded([&] { return seconds(10)._load(clip); });
  // 1,999 ms of audio measures as 1.999 seconds, a double rather than a whole number.
  EXPECT_DOUBLE_EQ(std::get<double>(seconds(10)._measure(clip, loaded)), 1.999);
  const auto long_clip = media::attachment(media::wav(12'500), "audio/wav", "wav");
  // 12,500 ms exceeds 10 s, and with RAISE the message shows the measured 12.5.
  EXPECT_EQ(error_of([&] { seconds(10, std::nullopt, TruncateSide::RIGHT, OnViolation::RAISE).enforce(long_clip); }),
            "Content violates AudioConstraint constraint: max_size=10 (seconds), actual size=12.5.");
  EXPECT_EQ(std::get<AttachmentPtr>(seconds(10).enforce(clip)), clip);  // within bounds: untouched
}

TEST(AudioConstraint, DurationTruncationTable) {
  struct Case {
    std::string name;
    std::optional<detail::EnumArg<TruncateSide>> side;
    int first_sample;  // 8 kHz ramp: the sample value is the frame index
  };
  const Case cases[] = {
      {"right keeps the start", TruncateSide::RIGHT, 0},
      {"none cuts like right", std::nullopt, 0},
      {"left keeps the end", TruncateSide::LEFT, 20'000},  // 2.5 s in
  };
  // 12,500 ms at 8 kHz is 100,000 frames, and a 10 s cap keeps 80,000. LEFT drops the first 20,000
  // frames, so its first sample is 20,000, while RIGHT and unset keep frame 0.
  const auto clip = media::attachment(media::wav(12'500), "audio/wav", "wav", "voice.wav");
  for (const auto& c : cases) {
    const auto out = std::get<AttachmentPtr>(seconds(10, std::nullopt, c.side).enforce(clip));
    const auto [first, frames] = media::wav_first_sample_and_frames(out->data);
    EXPECT_EQ(first, c.first_sample) << c.name;
    EXPECT_EQ(frames, 80'000) << c.name;
    EXPECT_EQ(out->filename, "voice.wav");
    EXPECT_EQ(out->mime_type, "audio/wav");
    EXPECT_EQ(out->extension, "wav");
  }
  EXPECT_EQ(media::wav_first_sample_and_frames(clip->data).second, 100'000) << "input untouched";

  const auto short_clip = media::attachment(media::wav(3'000), "audio/wav", "wav");
  // Transforming cannot lengthen audio, so a 3 s clip under a 5 s minimum still fails after the
  // attempt.
  EXPECT_EQ(error_of([&] { seconds(std::nullopt, 5).enforce(short_clip); }),
            "Size is now 3.0 (seconds), still outside [min_size=5, max_size=None].");
}

TEST(AudioConstraint, ByteLimitMessagesShowTheBitrate) {
  // PCM WAV has no bit rate to lower: every target is refused, which shows the
  // bit rate the limit asked for.
  const auto clip = detail::decode_audio(media::wav(10'000), "wav");
  ASSERT_EQ(clip->length_ms(), 10'000);
  const auto constraint = bytes(1);
  // With 10 s of audio, 11,111 bytes aims at 7 kbps, below the 8 kbps floor; 11,112 aims at 8,
  // 100,000 at 72, and 5,000,000 at 3600, which the message shows capped at 320k. PCM WAV then
  // refuses each bitrate.
  const std::pair<std::int64_t, std::string> cases[] = {
      {11'111, "The byte limit of 11111 bytes requires a bitrate below the supported minimum of 8kbps for this "
               "audio's duration."},
      {11'112, "The format 'wav' does not support bitrate '8k' and cannot be compressed to 11112 bytes."},
      {100'000, "The format 'wav' does not support bitrate '72k' and cannot be compressed to 100000 bytes."},
      {5'000'000, "The format 'wav' does not support bitrate '320k' and cannot be compressed to 5000000 bytes."},
  };
  for (const auto& [limit, message] : cases) {
    EXPECT_EQ(error_of([&] { constraint._resize_bytes(*clip, "wav", limit); }), message) << limit;
  }
  const auto oversized = media::attachment(media::wav(10'000), "audio/wav", "wav");
  // enforce surfaces the same bitrate error for a 10 s WAV over a 100,000-byte bound.
  EXPECT_EQ(error_of([&] { bytes(100'000).enforce(oversized); }),
            "The format 'wav' does not support bitrate '72k' and cannot be compressed to 100000 bytes.");
}

TEST(AudioConstraint, ZeroDurationCannotBeCompressed) {
  const auto empty = media::attachment(media::wav(0), "audio/wav", "wav");
  // A zero-length clip leaves no duration to spread the byte limit over, so it fails with its own
  // message.
  EXPECT_EQ(error_of([&] { bytes(10).enforce(empty); }), "Cannot compress zero-duration audio to a byte limit.");
}

TEST(AudioConstraint, CompressesMp3ToTheByteLimit) {
  const Bytes mp3 = media::tone(10'000, "mp3", "128k");
  ASSERT_GT(mp3.size(), 100'000u);
  // "audio/mpeg" without an extension resolves to "mpeg": still MP3, not an MPEG program stream.
  const auto clip = media::attachment(mp3, "audio/mpeg", "", "song");
  const std::int64_t limit = 88'889;  // a target of exactly 64 kbps
  // 88,889 bytes over 10 s gives floor(64.00008) = 64 kbps; the output must fit the limit yet stay
  // above 60,000 bytes, keep its type and name, and keep its length within 60 ms.
  const auto out = std::get<AttachmentPtr>(bytes(limit).enforce(clip));
  EXPECT_LE(static_cast<std::int64_t>(out->data.size()), limit);
  EXPECT_GT(out->data.size(), 60'000u);
  EXPECT_EQ(out->mime_type, "audio/mpeg");
  EXPECT_EQ(out->filename, "song");
  const auto decoded = detail::decode_audio(out->data, "mp3");
  EXPECT_NEAR(static_cast<double>(decoded->length_ms()), 10'000.0, 60.0);

  // A clip so short that the container alone overruns the limit.
  const auto blip = media::attachment(media::tone(100, "mp3", "128k"), "audio/mpeg", "mp3");
  // The failure names the limit and the default transform rather than a bitrate.
  EXPECT_EQ(error_of([&] { bytes(1000).enforce(blip); }),
            "Could not reduce audio below 1000 bytes using the default transform.");
}

TEST(AudioConstraint, CutsEachSupportedFormatInItsOwnFormat) {
  // AAC codes whole frames of 1024 samples after a frame of encoder priming,
  // which ADTS cannot mark and MP4 marks only at the start: a cut must still
  // decode to no more than the limit.
  const std::string formats[] = {"mp3", "flac", "ogg", "opus", "webm", "aiff", "x-wav", "aac", "m4a", "mp4"};
  for (const auto& format : formats) {
    const Bytes source = format == "x-wav" ? media::wav(3'000) : media::tone(3'000, format);
    const auto clip = media::attachment(source, "audio/" + format, "");
    for (const TruncateSide side : {TruncateSide::RIGHT, TruncateSide::LEFT}) {
      // Each format is cut to 2 s from both sides, and the decoded length must land between 1,950
      // and 2,000 ms, never above the limit.
      const auto out = std::get<AttachmentPtr>(seconds(2, std::nullopt, side).enforce(clip));
      const auto decoded = detail::decode_audio(out->data, format);
      EXPECT_LE(decoded->length_ms(), 2'000) << format << " " << core::to_string(side);
      EXPECT_GE(decoded->length_ms(), 1'950) << format << " " << core::to_string(side);
    }
  }
}

TEST(AudioConstraint, RefusesUnknownFormatsAndForeignContainers) {
  const auto constraint = seconds(10);
  const auto unknown = media::attachment(media::wav(100), "audio/x-unknown", "xyz");
  // An extension outside the supported list is rejected by name before any decoding.
  EXPECT_EQ(error_of([&] { constraint.enforce(unknown); }), "Unsupported audio format 'xyz'.");
  // Playlists and concat lists name other files; they are no audio format here,
  // and a container of a listed format is read only by its own demuxer.
  const std::string playlist = "#EXTM3U\n#EXTINF:1,\nfile:///etc/passwd\n";
  const std::string concat = "ffconcat version 1.0\nfile '/etc/passwd'\n";
  EXPECT_EQ(error_of([&] { constraint.enforce(media::attachment(Bytes(playlist.begin(), playlist.end()),
                                                                "application/vnd.apple.mpegurl", "m3u8")); }),
            "Unsupported audio format 'm3u8'.");
  // Text posing as a listed format must fail as undecodable in that format rather than be read as
  // a playlist or concat list.
  for (const std::string& text : {playlist, concat}) {
    for (const std::string format : {"mp3", "wav", "ogg", "m4a"}) {
      const auto disguised = media::attachment(Bytes(text.begin(), text.end()), "audio/" + format, format);
      EXPECT_TRUE(error_of([&] { constraint.enforce(disguised); }).starts_with("Cannot decode audio as '" + format))
          << format;
    }
  }
}

#else

// Built without the optional extra "audio": decoding names the extra's library.
TEST(AudioConstraint, WithoutTheAudioExtra) {
  const auto clip = media::attachment(media::wav(100), "audio/wav", "wav");
  try {
    seconds(10).enforce(clip);
    ADD_FAILURE() << "no error";
  } catch (const core::ImportError& e) {
    // The message names FFmpeg as the library the audio extra needs.
    EXPECT_STREQ(e.what(), "FFmpeg is required to process audio attachments");
  }
  EXPECT_EQ(std::get<AttachmentPtr>(bytes(10'000).enforce(clip)), clip);  // a met byte bound decodes nothing
}

#endif

}  // namespace
}  // namespace tazu::inference::schema::content_policy

/*
 * Compares the streaming decode with the whole-buffer decode of the same file, and checks how a
 * stream ends early. RecordingSink collects what it is handed, and expect_streamed_as_whole runs
 * both decodes on one path and demands the same result or the same error text. Generated WAV and
 * AIFF files, halved files and ffmpeg output go through that helper. The later tests add a sink
 * that refuses, a watch that stops, and files that fail after some blocks have been delivered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec-core/decode.hpp"
#include "codec-core/wav.hpp"
#include "fixtures.hpp"
#include "pcm_files.hpp"

// A decode handed to a sink block by block gives the whole-buffer decode's floats to the bit,
// with the same format, length report, limits and errors; the sink can stop it.
namespace {

using namespace codec_core::audio::decode;
using codec_core::CodecError;
using codec_core::describe_codec_error;

// Keeps every block and checks the order of calls.
class RecordingSink : public DecodeSink {
public:
    // Has to come once and before the first block, because take needs the channel count to check
    // for whole frames.
    std::expected<void, CodecError> start(const StreamFormat& format) override {
        ++starts;
        EXPECT_EQ(takes, 0u) << "a block came before the format";
        // The parameter hides the member of the same name, so this-> is needed to store it.
        this->format = format;
        return {};
    }
    std::expected<void, CodecError> take(std::span<const float> block) override {
        EXPECT_EQ(starts, 1u);
        // Guards the remainder below against division by zero when no channel count has been set.
        if (format.channels > 0) {
            EXPECT_EQ(block.size() % format.channels, 0u) << "a part frame";
        }
        ++takes;
        // The span is only a view, so the floats are copied to be compared after the decode.
        samples.insert(samples.end(), block.begin(), block.end());
        return {};
    }

    StreamFormat format;
    unsigned starts = 0;
    std::uint64_t takes = 0;
    std::vector<float> samples;
};

// Same floats to the bit, format and reports, or the same failure.
void expect_streamed_as_whole(const std::string& path, const DecodeLimits& limits = UNLIMITED_DECODE_LIMITS) {
    const auto whole = decode_audio_file_watched(path, limits, {});
    RecordingSink sink;
    const auto streamed = decode_audio_file_to(path, limits, {}, sink);
    // Once this holds, both decodes succeeded or both failed. If it does not, exactly one holds an
    // error, and the message picks that one.
    ASSERT_EQ(whole.has_value(), streamed.has_value())
        << path << ": " << (whole ? describe_codec_error(streamed.error()) : describe_codec_error(whole.error()));
    if (!whole) {
        // For a failure the texts must match; blocks delivered before it are not compared with
        // anything.
        EXPECT_EQ(describe_codec_error(streamed.error()), describe_codec_error(whole.error())) << path;
        return;
    }
    EXPECT_EQ(sink.starts, 1u) << path;
    EXPECT_EQ(sink.format.sample_rate, whole->audio.sample_rate) << path;
    EXPECT_EQ(sink.format.channels, whole->audio.channel_count()) << path;
    EXPECT_EQ(streamed->sample_rate, whole->audio.sample_rate) << path;
    EXPECT_EQ(streamed->channels, whole->audio.channel_count()) << path;
    EXPECT_EQ(streamed->frames, whole->audio.frame_count()) << path;
    EXPECT_EQ(streamed->declared_frames, whole->declared_frames) << path;
    // ASSERT on the sizes first, so the bit comparison gets two ranges of equal length.
    ASSERT_EQ(sink.samples.size(), whole->audio.samples.size()) << path;
    // Comparing floats with == would take -0.0 for 0.0 and would refuse a NaN that equals itself
    // bit for bit.
    EXPECT_TRUE(codec_test::same_bits(sink.samples, whole->audio.samples)) << path;
}

TEST(DecodeSink, EveryFormatStreamsAsTheWholeBufferDecodes) {
    using namespace codec_test::pcm_files;
    codec_test::TempDir dir;
    // Numbers the files and seeds their content. The path is built before the increment, so
    // case1.wav is made with seed 1.
    unsigned seed = 1;
    for (const WavForm& form : wav_forms()) {
        const std::string path = dir.file("case" + std::to_string(seed) + ".wav");
        const Bytes file = wav_file(form, seed++);
        codec_test::write_bytes(path, file);
        expect_streamed_as_whole(path);
        // Drops half the bytes, rounded down: of 101 bytes 51 stay. The cut follows the byte count
        // alone, so it can fall inside a frame, and both decodes must treat that remainder alike.
        codec_test::write_bytes(path, Bytes(file.begin(), file.end() - static_cast<std::ptrdiff_t>(file.size() / 2)));
        expect_streamed_as_whole(path);  // cut off
    }
    for (const AiffForm& form : aiff_forms()) {
        // A form with a compression type is written as AIFF-C, and the extension follows it.
        const std::string path = dir.file("case" + std::to_string(seed) + (form.compression ? ".aifc" : ".aiff"));
        codec_test::write_bytes(path, aiff_file(form, seed++));
        expect_streamed_as_whole(path);
    }
    // PCM in other containers, and lossy codecs through the framework's decoders.
    const std::string source = "ffmpeg -nostdin -y -f lavfi -i anoisesrc=d=1.3:c=white:r=44100:a=0.9:seed=7 ";
    // The source is 1.3 seconds of noise, 57330 frames, which is no multiple of 1024 or 1152, so
    // codecs with such frames end on a part-filled one. The fixed seed repeats the same noise on
    // each run.
    const struct {
        const char* name;
        const char* options;
    } encoded[] = {
        {"s16.caf", "-ac 2 -c:a pcm_s16le"},      {"s24be.caf", "-c:a pcm_s24be"},
        {"s16.w64", "-ac 2 -c:a pcm_s16le"},      {"s8.au", "-c:a pcm_s8"},
        {"f32be.au", "-ac 2 -c:a pcm_f32be"},     {"s16.mkv", "-ac 2 -c:a pcm_s16le"},
        {"s24.mov", "-ac 2 -c:a pcm_s24le"},      {"u8.wav", "-ac 2 -c:a pcm_u8"},
        {"s16.rf64.wav", "-ac 2 -c:a pcm_s16le -rf64 always"},
        {"alaw.wav", "-c:a pcm_alaw"},            {"stereo.flac", "-ac 2 -c:a flac"},
        {"s24.flac", "-ac 1 -c:a flac -sample_fmt s32"},
        {"joint.mp3", "-ac 2 -c:a libmp3lame -b:a 160k"},
        {"vorbis.ogg", "-ac 2 -c:a libvorbis"},   {"aac.m4a", "-ac 2 -c:a aac -b:a 128k"},
        {"six.flac", "-ac 6 -c:a flac"},
    };
    for (const auto& c : encoded) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(codec_test::run_tool(source + c.options + " " + path)) << c.name;
        expect_streamed_as_whole(path);
    }
    // No packets at all: the declared format is told at the end.
    const std::string empty = dir.file("empty.wav");
    ASSERT_TRUE(codec_core::export_wav(empty, pcm_core::AudioBuffer{pcm_core::Mono{}, {}, 22050, false}));
    expect_streamed_as_whole(empty);
    // The helper checks starts but not takes, so a sink of its own shows that the format arrives
    // once and no block follows.
    RecordingSink sink;
    ASSERT_TRUE(decode_audio_file_to(empty, UNLIMITED_DECODE_LIMITS, {}, sink));
    EXPECT_EQ(sink.starts, 1u);
    EXPECT_EQ(sink.takes, 0u);
    EXPECT_EQ(sink.format.sample_rate, 22050u);
    EXPECT_EQ(sink.format.channels, 1u);
}

// A sink that refuses at its start or at its third block ends the decode with its own error,
// and is handed nothing after it; a watch stops a streamed decode as it stops a whole one.
TEST(DecodeSink, ASinkOrAWatchStopsTheDecode) {
    codec_test::TempDir dir;
    const std::string path = dir.file("long.wav");
    ASSERT_TRUE(codec_test::run_tool("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -ac 2 "
                                     "-c:a pcm_s16le " + path));
    struct Refusing : RecordingSink {
        std::uint64_t refuse_at = 0;  // 0: at the start
        std::expected<void, CodecError> start(const StreamFormat& format) override {
            // The base class counts and checks the call before it is refused, so the refused call
            // is part of the totals compared below.
            RecordingSink::start(format);
            if (refuse_at == 0) return std::unexpected(CodecError::invalid_input("no room for the song"));
            return {};
        }
        std::expected<void, CodecError> take(std::span<const float> block) override {
            RecordingSink::take(block);
            // takes has already been raised and is at least 1 here, so a refuse_at of 0 never
            // matches. With 3, two blocks are accepted and the third is refused.
            if (takes == refuse_at) return std::unexpected(CodecError::decode("analysis has enough"));
            return {};
        }
    };
    for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{3}}) {
        Refusing sink;
        sink.refuse_at = at;
        auto r = decode_audio_file_to(path, UNLIMITED_DECODE_LIMITS, {}, sink);
        ASSERT_FALSE(r);
        EXPECT_EQ(describe_codec_error(r.error()),
                  at == 0 ? "invalid input: no room for the song" : "decode failed: analysis has enough");
        // A block handed over after the refusal would make this 1 or 4 instead of 0 or 3.
        EXPECT_EQ(sink.takes, at);
        EXPECT_EQ(sink.starts, 1u);
    }
    RecordingSink watched;
    int polls = 0;
    std::uint64_t progress_calls = 0;
    // Polls one to three let the decode go on and the fourth stops it. Exactly three progress
    // calls are expected, one for each poll that let it continue.
    const DecodeWatch stop_after_three{[&] { return ++polls > 3; }, [&](std::uint64_t, std::uint64_t) { ++progress_calls; }};
    auto stopped = decode_audio_file_to(path, UNLIMITED_DECODE_LIMITS, stop_after_three, watched);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(describe_codec_error(stopped.error()), "decode failed: " + std::string(decode_stopped_text));
    EXPECT_EQ(progress_calls, 3u);
    // The number of blocks is bounded, not fixed: at least one must have arrived before the stop,
    // and no more than one for each round.
    EXPECT_LE(watched.takes, 3u);
    EXPECT_GT(watched.takes, 0u);
}

// Failures that come after blocks were handed over: limits crossed at a later packet, and a
// stream that changes its rate half way (two MP3s joined).
TEST(DecodeSink, AFileFailingMidStreamFailsAsTheWholeDecode) {
    codec_test::TempDir dir;
    const std::string tone = "ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=2:sample_rate=";
    // A header that leaves the length open, so the limits are met packet by packet.
    const std::string wav = dir.file("open.wav");
    // 100000 frames are well above the limit of 60000, so that limit is crossed part of the way
    // through.
    codec_test::write_bytes(wav, codec_test::pcm_files::wav_file({.bits = 16, .frames = 100000, .declared_data = 0}, 3));
    const std::string a = dir.file("a.mp3"), b = dir.file("b.mp3"), joined = dir.file("joined.mp3");
    ASSERT_TRUE(codec_test::run_tool(tone + "44100 -c:a libmp3lame " + a));
    ASSERT_TRUE(codec_test::run_tool(tone + "48000 -c:a libmp3lame " + b));
    auto bytes = codec_test::read_bytes(a);
    const auto second = codec_test::read_bytes(b);
    // MP3 frames carry their own rate, so joining the bytes gives one file that goes from 44100 to
    // 48000 Hz.
    bytes.insert(bytes.end(), second.begin(), second.end());
    codec_test::write_bytes(joined, bytes);

    DecodeLimits frames = UNLIMITED_DECODE_LIMITS;
    frames.max_frames = 60000;
    DecodeLimits duration = UNLIMITED_DECODE_LIMITS;
    duration.max_duration_secs = 1;
    const struct {
        std::string path;
        DecodeLimits limits;
        // Only the start of the message: the count in the limit texts depends on how many frames a
        // packet brings.
        const char* text;
    } cases[] = {
        {wav, frames, "audio decoded frame count exceeds its limit ("},
        {wav, duration, "audio decoded duration frame count exceeds its limit ("},
        {joined, UNLIMITED_DECODE_LIMITS, "decode failed: decoded stream changed sample rate or channel count between packets"},
    };
    for (const auto& c : cases) {
        // Checks that both ways fail with the same full text; the separate decode below looks at
        // that text and at the blocks that came first.
        expect_streamed_as_whole(c.path, c.limits);
        RecordingSink sink;
        auto r = decode_audio_file_to(c.path, c.limits, {}, sink);
        ASSERT_FALSE(r) << c.path;
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // message begins with the text.
        EXPECT_EQ(describe_codec_error(r.error()).rfind(c.text, 0), 0u) << describe_codec_error(r.error());
        EXPECT_GT(sink.takes, 1u) << c.path;  // blocks came before the failure
    }
}

}  // namespace

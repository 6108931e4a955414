/*
 * Checks that a TempoStream fed piece by piece gives the same tempo analysis as analyze_tempo on
 * one whole buffer. Samples reach the stream either from a buffer cut into uneven blocks or from
 * the decoder through a sink, then the stream is moved into analyze_tempo and the two results are
 * compared field by field. The inputs are rendered songs, also taken through a WAV file, and a
 * synthetic click pattern in several channel layouts. The last test compares the stream's failures
 * with fixed error texts. A stream has to be started before samples are appended, and anything
 * read from it has to be read before the move.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bpm-core/tempo.hpp"
#include "codec-core/decode.hpp"
#include "codec-core/wav.hpp"
#include "support/rendered_song.hpp"

// A song taken block by block as its decoder hands it over must analyse exactly as the whole
// decoded buffer does: every field of the result, to the bit.
namespace {

using namespace bpm_core;
namespace decode = codec_core::audio::decode;

constexpr BpmRange engine_range{70.0f, 180.0f};

// Compares the representation rather than the value: a NaN matches a NaN with the same bits, which
// == would refuse, while 0.0 and -0.0 count as different.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The checks are EXPECT, not ASSERT, so one run reports every field that differs. The name tells
// which song was being compared.
void expect_same_analysis(const TempoAnalysis& streamed, const TempoAnalysis& whole, const std::string& name) {
    EXPECT_TRUE(same_bits(streamed.bpm, whole.bpm)) << name << ": " << streamed.bpm << " vs " << whole.bpm;
    EXPECT_TRUE(same_bits(streamed.confidence, whole.confidence)) << name;
    EXPECT_EQ(streamed.beats, whole.beats) << name;
    EXPECT_EQ(streamed.downbeats, whole.downbeats) << name;
    EXPECT_EQ(streamed.candidates, whole.candidates) << name;
    EXPECT_EQ(streamed.method, whole.method) << name;
    EXPECT_EQ(streamed.grid_label, whole.grid_label) << name;
    EXPECT_EQ(streamed.grid_correction, whole.grid_correction) << name;
    EXPECT_TRUE(same_bits(streamed.beat_interval, whole.beat_interval)) << name;
    EXPECT_TRUE(same_bits(streamed.first_beat, whole.first_beat)) << name;
    EXPECT_TRUE(same_bits(streamed.regularity, whole.regularity)) << name;
    EXPECT_EQ(streamed.grid_modified, whole.grid_modified) << name;
    EXPECT_EQ(streamed.strictly_increasing, whole.strictly_increasing) << name;
}

// The song in blocks of uneven sizes, some of which split a frame.
TempoStream streamed_in_blocks(const pcm_core::AudioBuffer& song, std::optional<std::uint64_t> expected) {
    TempoStream stream;
    stream.start(song.sample_rate, song.channel_count(), expected);
    // The sizes count samples, not frames. In stereo the running total goes 1, 4097, 4104: the
    // first two blocks end inside a frame, and the third completes it, so the stream must carry a
    // part frame over more than one append.
    const std::size_t sizes[] = {1, 4096, 7, 333, 2, 65536, 1023};
    std::size_t at = 0;
    for (std::size_t k = 0; at < song.samples.size(); ++k) {
        // The last block is cut to what is left, so the whole buffer is handed over, including a
        // trailing part frame if it has one.
        const std::size_t n = std::min(sizes[k % std::size(sizes)], song.samples.size() - at);
        stream.append(std::span<const float>(song.samples).subspan(at, n));
        at += n;
    }
    return stream;
}

// Passes a decode's format and blocks on unchanged. It refers to the caller's stream without
// owning it, so the stream must outlive the sink and holds the samples once the decode returns.
class StreamSink final : public decode::DecodeSink {
public:
    explicit StreamSink(TempoStream& stream) : stream_(stream) {}
    std::expected<void, codec_core::CodecError> start(const decode::StreamFormat& f) override {
        stream_.start(f.sample_rate, f.channels, f.expected_frames);
        return {};
    }
    std::expected<void, codec_core::CodecError> take(std::span<const float> block) override {
        stream_.append(block);
        return {};
    }

private:
    TempoStream& stream_;
};

// Rendered songs of a few lengths (half a minute to two and a half), written as 16-bit WAV:
// the decoder's blocks straight into the stream against the whole decoded buffer, and the
// rendered floats in uneven blocks against the rendered buffer.
TEST(TempoStream, RenderedSongsAnalyseAsTheirWholeBuffer) {
    if (!std::filesystem::exists(test_support::rendering::general_midi_sound_font)) GTEST_SKIP() << "no General MIDI sound font";
    struct Case {
        const char* name;
        bpm_test::SongPlan plan;
    };
    std::vector<Case> cases(3);
    cases[0] = {"16 bars at 120", {}};
    cases[0].plan.bars = 16;
    cases[1] = {"40 bars at 97 after a lead-in", {}};
    cases[1].plan.bpm = 97.0f, cases[1].plan.bars = 40, cases[1].plan.lead_in = 1.3f, cases[1].plan.seed = 5;
    cases[2] = {"80 bars at 132, drifting", {}};
    cases[2].plan.bpm = 132.0f, cases[2].plan.bars = 80, cases[2].plan.drift = 0.02f;
    cases[2].plan.bass = bpm_test::SongPlan::Bass::SyncopatedSixteenths;
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const auto dir = std::filesystem::temp_directory_path() / ("tempo-stream-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        const auto song = bpm_test::render_song(c.plan);
        ASSERT_TRUE(song) << c.name;
        auto whole_floats = analyze_tempo(song->audio, engine_range);
        // No expected frame count is given here, so the stream has to work without the hint; the
        // layout test below passes the exact count.
        auto streamed_floats = analyze_tempo(streamed_in_blocks(song->audio, std::nullopt), engine_range);
        ASSERT_TRUE(whole_floats && streamed_floats) << c.name;
        expect_same_analysis(*streamed_floats, *whole_floats, c.name);

        const std::string wav = (dir / "song.wav").string();
        ASSERT_TRUE(codec_core::export_wav(wav, song->audio)) << c.name;
        auto decoded = decode::decode_audio_file(wav, decode::UNLIMITED_DECODE_LIMITS);
        ASSERT_TRUE(decoded) << c.name;
        // The reference is the decoded file, not the rendered floats: writing 16-bit samples
        // rounds them, so only the decoder's own whole buffer can match its blocks to the bit.
        auto whole = analyze_tempo(*decoded, engine_range);
        TempoStream stream;
        StreamSink sink(stream);
        auto report = decode::decode_audio_file_to(wav, decode::UNLIMITED_DECODE_LIMITS, {}, sink);
        ASSERT_TRUE(report) << c.name;
        // Has to come before the stream is moved into the analysis below.
        EXPECT_EQ(stream.frames(), decoded->frame_count()) << c.name;
        auto streamed = analyze_tempo(std::move(stream), engine_range);
        ASSERT_TRUE(whole && streamed) << c.name;
        expect_same_analysis(*streamed, *whole, c.name);
        // Equal results could both be wrong, so the tempo is also held to within 2 BPM of the one
        // the plan asked for.
        EXPECT_NEAR(streamed->bpm, c.plan.bpm, 2.0f) << c.name;
    }
    std::filesystem::remove_all(dir);
}

// A click pattern on every channel layout the decoder gives, with a part frame left at the end.
TEST(TempoStream, EveryLayoutDownmixesAsTheWholeBuffer) {
    const std::uint32_t rate = 22050;
    const std::size_t frames = rate * 12;
    const struct {
        const char* name;
        pcm_core::ChannelLayout layout;
    } cases[] = {
        {"mono", pcm_core::Mono{}},
        {"stereo", pcm_core::Stereo{}},
        {"three channels", pcm_core::Multi{3}},
        {"six channels", pcm_core::Multi{6}},
    };
    for (const auto& c : cases) {
        pcm_core::AudioBuffer song;
        song.layout = c.layout;
        song.sample_rate = rate;
        const std::size_t n = song.channel_count();
        // With more than one channel, one extra sample is added, which cannot fill a frame. Mono
        // has no part frames, so it gets none.
        song.samples.assign(frames * n + (n > 1 ? 1 : 0), 0.0f);
        for (std::size_t i = 0; i < frames; ++i) {
            // The click restarts every 11025 frames, half a second at 22050 Hz, which makes 24
            // clicks in the 12 seconds.
            const double t = static_cast<double>(i % (rate / 2)) / rate;  // 120 BPM
            const float v = static_cast<float>(0.8 * std::exp(-t * 60.0) * std::sin(2.0 * 3.14159265 * 900.0 * t));
            // Each channel is 0.1 quieter than the one before, from 1.0 down to 0.5 with six, so a
            // downmix that skips or misplaces a channel changes the signal.
            for (std::size_t ch = 0; ch < n; ++ch) song.samples[i * n + ch] = v * (1.0f - 0.1f * static_cast<float>(ch));
        }
        if (n > 1) song.samples.back() = 0.9f;  // a part frame: dropped
        auto whole = analyze_tempo(song, engine_range);
        auto streamed = analyze_tempo(streamed_in_blocks(song, frames), engine_range);
        ASSERT_TRUE(whole && streamed) << c.name;
        expect_same_analysis(*streamed, *whole, c.name);
    }
}

TEST(TempoStream, FailsAsTheWholeBufferDoes) {
    TempoStream never_started;
    EXPECT_EQ(analyze_tempo(std::move(never_started), engine_range).error(), "cannot analyze tempo for empty audio");
    TempoStream part_frame;
    part_frame.start(44100, 2, std::nullopt);
    const float one = 0.5f;
    // One sample of a two-channel stream is half a frame: it counts as no frame, and the analysis
    // reports empty audio just as for a stream that was never started.
    part_frame.append(std::span<const float>(&one, 1));
    EXPECT_EQ(part_frame.frames(), 0u);
    EXPECT_EQ(analyze_tempo(std::move(part_frame), engine_range).error(), "cannot analyze tempo for empty audio");
    TempoStream no_rate;
    // Rate 0 is accepted by start and append here; the error only appears when the stream is
    // analysed.
    no_rate.start(0, 1, 2);
    const float two[] = {0.1f, 0.2f};
    no_rate.append(two);
    EXPECT_EQ(analyze_tempo(std::move(no_rate), engine_range).error(),
              "velmora tempo failed: Invalid input: Invalid sample rate");
    TempoStream silent;
    silent.start(44100, 2, std::nullopt);
    // Two seconds of stereo zeros: there are frames, so the failure is the one for silence and not
    // the one for empty audio.
    const std::vector<float> zeros(88200 * 2, 0.0f);
    silent.append(zeros);
    EXPECT_EQ(analyze_tempo(std::move(silent), engine_range).error(),
              "velmora tempo failed: Processing error: Audio is entirely silent after trimming");
}

}  // namespace

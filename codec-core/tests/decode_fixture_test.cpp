/*
 * Runs the decoder on real audio files and checks format, length and exact error text. The
 * fixtures are made on the spot by ffmpeg and sox in a temporary directory, and several are then
 * cut or overwritten to see what the decoder still accepts. Input goes in as a path or as bytes in
 * memory, with limits that are either unlimited or narrowed one at a time. The last tests use the
 * watched form, which also reports the declared length and takes callbacks for stopping and
 * progress.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "codec-core/decode.hpp"
#include "codec-core/wav.hpp"
#include "fixtures.hpp"

namespace {

using namespace codec_core::audio::decode;
using codec_core::describe_codec_error;
using pcm_core::ChannelLayout;

// One second (or `seconds`) of a 440 Hz tone encoded by ffmpeg with the given output options.
std::string encode_tone(const codec_test::TempDir& dir, const std::string& name, const std::string& options,
                        int rate = 44100, const std::string& seconds = "1") {
    // The path goes last on the command line, so the given options apply to the output. The sine
    // source is mono, and a case needs -ac to get more channels.
    const std::string path = dir.file(name);
    const std::string cmd = "ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) +
                            ":duration=" + seconds + " " + options + " " + path;
    // ASSERT cannot be used in a function that returns a value, so a failed encode is recorded
    // here and the caller carries on with the path.
    EXPECT_TRUE(codec_test::run_tool(cmd)) << cmd;
    return path;
}

std::string sox_tone(const codec_test::TempDir& dir, const std::string& name, const std::string& options) {
    const std::string path = dir.file(name);
    // With -n there is no input file; the options before the path describe the output, and the
    // synth effect after it makes one second of tone. The file type follows the extension unless
    // -t is given.
    const std::string cmd = "sox -n " + options + " " + path + " synth 1 sine 440";
    EXPECT_TRUE(codec_test::run_tool(cmd)) << cmd;
    return path;
}

struct Expected {
    ChannelLayout layout;
    std::uint32_t rate;
    std::size_t frames;
    std::size_t tolerance;  // lossy codecs: encoder priming and padding
};

void expect_decodes(const std::string& path, const Expected& e) {
    auto out = decode_audio_file(path, UNLIMITED_DECODE_LIMITS);
    ASSERT_TRUE(out) << path << ": " << describe_codec_error(out.error());
    EXPECT_EQ(out->layout, e.layout) << path;
    EXPECT_EQ(out->sample_rate, e.rate) << path;
    EXPECT_FALSE(out->planar);
    // Samples are interleaved, so their number has to be a multiple of the channel count; a
    // remainder would mean a part frame.
    EXPECT_EQ(out->samples.size() % pcm_core::buffer::channel_count(e.layout), 0u) << path;
    const auto frames = static_cast<long long>(out->frame_count());
    // Both counts are made signed first, because a decode that comes out short, such as 44000
    // against 44100, would wrap round in unsigned subtraction.
    EXPECT_LE(std::llabs(frames - static_cast<long long>(e.frames)), static_cast<long long>(e.tolerance))
        << path << " decoded " << frames << " frames";
    // The peak tells a real decode from silence of the right length. The upper bound catches
    // samples that were not scaled to about -1 to 1, with a little room for lossy codecs to
    // overshoot.
    float peak = 0;
    for (float x : out->samples) peak = std::max(peak, std::abs(x));
    EXPECT_GT(peak, 0.05f) << path;  // the tone is there (sine at 1/8 full scale)
    EXPECT_LT(peak, 1.01f) << path;
}

TEST(DecodeFile, EveryContainerAndCodecDecodesToItsLayoutRateAndLength) {
    codec_test::TempDir dir;
    const ChannelLayout mono = pcm_core::Mono{}, stereo = pcm_core::Stereo{};
    // PCM and lossless files must match to the frame. MP3 may differ by 1152 frames and AAC by
    // 1024, which is one codec frame of each. The 48000 and 22050 Hz rows show that the rate is
    // taken from the file, and the six-channel row covers a layout beyond stereo.
    const struct {
        std::string path;
        Expected expected;
    } cases[] = {
        {encode_tone(dir, "s16.wav", "-ac 2 -c:a pcm_s16le"), {stereo, 44100, 44100, 0}},
        {encode_tone(dir, "s24.wav", "-c:a pcm_s24le", 48000), {mono, 48000, 48000, 0}},
        {encode_tone(dir, "f32.wav", "-ac 2 -c:a pcm_f32le", 22050), {stereo, 22050, 22050, 0}},
        {sox_tone(dir, "tone.aiff", "-r 44100 -c 2 -b 16"), {stereo, 44100, 44100, 0}},
        {sox_tone(dir, "tone.aifc", "-r 44100 -c 2 -b 16 -t aifc"), {stereo, 44100, 44100, 0}},
        {encode_tone(dir, "ffmpeg.aiff", "-c:a pcm_s24be"), {mono, 44100, 44100, 0}},
        {encode_tone(dir, "tone.flac", "-ac 2 -c:a flac"), {stereo, 44100, 44100, 0}},
        {encode_tone(dir, "tone.mp3", "-ac 2 -c:a libmp3lame -b:a 128k"), {stereo, 44100, 44100, 1152}},
        {encode_tone(dir, "aac.m4a", "-ac 2 -c:a aac -b:a 128k"), {stereo, 44100, 44100, 1024}},
        {encode_tone(dir, "alac.m4a", "-ac 2 -c:a alac"), {stereo, 44100, 44100, 0}},
        {encode_tone(dir, "tone.ogg", "-ac 2 -c:a libvorbis"), {stereo, 44100, 44100, 1024}},
        {encode_tone(dir, "tone.caf", "-ac 2 -c:a pcm_s16le"), {stereo, 44100, 44100, 0}},
        {encode_tone(dir, "alac.caf", "-c:a alac"), {mono, 44100, 44100, 0}},
        {encode_tone(dir, "tone.mka", "-ac 2 -c:a flac"), {stereo, 44100, 44100, 0}},
        {encode_tone(dir, "six.flac", "-ac 6 -c:a flac"), {pcm_core::Multi{6}, 44100, 44100, 0}},
    };
    // The whole table is built before the first decode, so the encoders have run for all rows by
    // now.
    for (const auto& tc : cases) expect_decodes(tc.path, tc.expected);
}

TEST(DecodeFile, SnapshotOfTheSameBytesDecodesAlike) {
    codec_test::TempDir dir;
    // One chunk-checked format, one lossless and one lossy, each decoded once by path and once
    // from its bytes.
    for (const std::string& path : {sox_tone(dir, "tone.aiff", "-r 44100 -c 1 -b 16"),
                                    encode_tone(dir, "tone.flac", "-c:a flac"),
                                    encode_tone(dir, "tone.mp3", "-c:a libmp3lame")}) {
        auto from_file = decode_audio_file(path, UNLIMITED_DECODE_LIMITS);
        const auto bytes = codec_test::read_bytes(path);
        auto from_memory = decode_audio_snapshot(bytes, UNLIMITED_DECODE_LIMITS);
        ASSERT_TRUE(from_file && from_memory) << path;
        // Compares the whole result, samples included, so even the lossy decode has to be
        // repeatable and must not depend on where the bytes come from.
        EXPECT_EQ(*from_file, *from_memory) << path;
        EXPECT_EQ(codec_test::read_bytes(path), bytes);
    }
}

TEST(DecodeFile, DurationLimitAllowsExactlyTheLimitAndNotOneFrameMore) {
    codec_test::TempDir dir;
    DecodeLimits limits = UNLIMITED_DECODE_LIMITS;
    // One second at 44100 Hz allows 44100 frames.
    limits.max_duration_secs = 1;
    for (const std::string ext : {"wav", "flac"}) {
        const std::string options = ext == "wav" ? "-c:a pcm_s16le" : "-c:a flac";
        const auto exact = encode_tone(dir, "exact." + ext, options, 44100, "1");
        // 44101 / 44100 is printed with six decimals as 1.000023, and 1.000023 * 44100 is about
        // 44101.01, so the file holds exactly one frame too many.
        const auto longer = encode_tone(dir, "longer." + ext, options, 44100, std::to_string(44101.0 / 44100.0));
        auto ok = decode_audio_file(exact, limits);
        ASSERT_TRUE(ok) << describe_codec_error(ok.error());
        EXPECT_EQ(ok->frame_count(), 44100u);
        // The message carries both numbers, which shows that the limit was turned into frames at
        // the rate of the track.
        auto over = decode_audio_file(longer, limits);
        ASSERT_FALSE(over) << ext;
        EXPECT_EQ(describe_codec_error(over.error()),
                  "audio decoded duration frame count exceeds its limit (44101 > 44100)");
    }
}

TEST(DecodeFile, EncodedByteLimitCountsTheWholeFile) {
    codec_test::TempDir dir;
    const auto path = encode_tone(dir, "tone.wav", "-c:a pcm_s16le");
    // The size on disk includes the header, so it is larger than the audio data alone; the limit
    // is measured against this number.
    const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(path));
    DecodeLimits limits = UNLIMITED_DECODE_LIMITS;
    limits.max_encoded_bytes = size;
    EXPECT_TRUE(decode_audio_file(path, limits));
    // One byte below the size is the smallest step that must fail.
    limits.max_encoded_bytes = size - 1;
    auto over = decode_audio_file(path, limits);
    ASSERT_FALSE(over);
    EXPECT_EQ(describe_codec_error(over.error()), "audio encoded byte count exceeds its limit (" +
                                                      std::to_string(size) + " > " + std::to_string(size - 1) + ")");
    // The same bytes from memory must meet the same limit with the same words.
    auto snapshot = decode_audio_snapshot(codec_test::read_bytes(path), limits);
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(describe_codec_error(snapshot.error()), describe_codec_error(over.error()));
}

TEST(DecodeFile, ChannelAndRateLimitsApplyToTheTrack) {
    codec_test::TempDir dir;
    const auto six = encode_tone(dir, "six.flac", "-ac 6 -c:a flac");
    DecodeLimits limits = UNLIMITED_DECODE_LIMITS;
    limits.max_channels = 2;
    auto r = decode_audio_file(six, limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(describe_codec_error(r.error()), "audio decoded channel count exceeds its limit (6 > 2)");
    // Starting again from no limits keeps the channel limit of 2 from failing this six-channel
    // file before its rate is looked at.
    limits = UNLIMITED_DECODE_LIMITS;
    limits.min_sample_rate = 8000, limits.max_sample_rate = 22050;
    r = decode_audio_file(six, limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(describe_codec_error(r.error()), "invalid input: decoded sample rate 44100 Hz is outside 8000..=22050 Hz");
}

TEST(DecodeFile, TinyGarbageAndTruncatedInputs) {
    codec_test::TempDir dir;
    // An ASSERT that fails inside the lambda returns from the lambda alone, so the remaining
    // inputs are still tried. Only the start of the message is compared, because the rest comes
    // from the probe.
    auto probe_fails = [](const std::string& path) {
        auto r = decode_audio_file(path, UNLIMITED_DECODE_LIMITS);
        ASSERT_FALSE(r) << path;
        EXPECT_TRUE(describe_codec_error(r.error()).starts_with("decode failed: Probe failed: "))
            << describe_codec_error(r.error());
    };
    // Empty, a single byte, and 11 bytes, one short of the 12 that a RIFF or FORM header takes.
    for (int size : {0, 1, 11}) {
        const auto path = dir.file("tiny" + std::to_string(size) + ".wav");
        codec_test::write_bytes(path, std::vector<std::byte>(static_cast<std::size_t>(size), std::byte{'R'}));
        probe_fails(path);
    }
    std::vector<std::byte> noise(8192);
    std::uint32_t x = 12345;
    // A small generator with a fixed start gives the same noise on each run. The unsigned
    // arithmetic wraps at 32 bits by design, and the top byte is used because the low bits of such
    // a generator repeat after short periods.
    for (auto& b : noise) b = std::byte((x = x * 1664525u + 1013904223u) >> 24);
    // The same noise under different extensions: a name that promises a format must not get
    // garbage past the probe.
    for (const std::string name : {"noise.wav", "noise.mp3", "noise.bin"}) {
        codec_test::write_bytes(dir.file(name), noise);
        probe_fails(dir.file(name));
    }

    // A truncated AIFF fails the chunk check; truncated WAV and FLAC decode what is there.
    const auto aiff = sox_tone(dir, "tone.aiff", "-r 44100 -c 1 -b 16");
    auto bytes = codec_test::read_bytes(aiff);
    // Half the bytes are gone while the FORM size at the front still declares the full length,
    // which the chunk scan refuses.
    bytes.resize(bytes.size() / 2);
    codec_test::write_bytes(dir.file("cut.aiff"), bytes);
    auto cut_aiff = decode_audio_file(dir.file("cut.aiff"), UNLIMITED_DECODE_LIMITS);
    ASSERT_FALSE(cut_aiff);
    EXPECT_EQ(describe_codec_error(cut_aiff.error()), "decode failed: invalid or truncated AIFF chunk");

    for (const std::string& full : {encode_tone(dir, "tone.wav", "-c:a pcm_s16le"), encode_tone(dir, "tone.flac", "-c:a flac")}) {
        bytes = codec_test::read_bytes(full);
        bytes.resize(bytes.size() / 2);
        // The extension is repeated at the end, as in tone.wav.cut.wav, so the cut file still
        // looks like its format by name.
        const auto cut = full + ".cut" + std::filesystem::path(full).extension().string();
        codec_test::write_bytes(cut, bytes);
        auto r = decode_audio_file(cut, UNLIMITED_DECODE_LIMITS);
        ASSERT_TRUE(r) << cut << ": " << describe_codec_error(r.error());
        // Half of the one-second WAV holds about 22000 frames. The bounds are wide because FLAC
        // packets differ in size, so half the bytes need not be half the time.
        EXPECT_GT(r->frame_count(), 4000u);
        EXPECT_LT(r->frame_count(), 44100u);
    }
}

TEST(DecodeFile, CorruptPacketInTheMiddleIsSkipped) {
    codec_test::TempDir dir;
    const auto path = encode_tone(dir, "tone.mp3", "-c:a libmp3lame -b:a 128k", 44100, "4");
    auto whole = decode_audio_file(path, UNLIMITED_DECODE_LIMITS);
    ASSERT_TRUE(whole);
    auto bytes = codec_test::read_bytes(path);
    // At 128 kbit/s and 44100 Hz an MP3 frame is about 417 bytes, so 600 overwritten bytes touch
    // two or three frames in the middle of the file.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 600; ++i) bytes[i] = std::byte{0xFF};
    codec_test::write_bytes(dir.file("broken.mp3"), bytes);
    auto broken = decode_audio_file(dir.file("broken.mp3"), UNLIMITED_DECODE_LIMITS);
    ASSERT_TRUE(broken) << describe_codec_error(broken.error());
    EXPECT_LT(broken->frame_count(), whole->frame_count());
    // Something must be lost, but less than half a second. The subtraction cannot wrap, as four
    // seconds are about 176400 frames.
    EXPECT_GT(broken->frame_count(), whole->frame_count() - 44100 / 2);
}

TEST(DecodeFile, ContainerWithoutPacketsUsesTheDeclaredFormat) {
    codec_test::TempDir dir;
    const auto path = dir.file("empty.wav");
    // A buffer without samples gives a WAV with a header and no audio, so layout and rate can come
    // only from what the header declares.
    ASSERT_TRUE(codec_core::export_wav(path, pcm_core::AudioBuffer{pcm_core::Mono{}, {}, 22050, false}));
    auto r = decode_audio_file(path, UNLIMITED_DECODE_LIMITS);
    ASSERT_TRUE(r) << describe_codec_error(r.error());
    EXPECT_EQ(r->layout, ChannelLayout(pcm_core::Mono{}));
    EXPECT_EQ(r->sample_rate, 22050u);
    EXPECT_TRUE(r->samples.empty());
}

TEST(DecodeFile, InvalidLimitsFailBeforeTheFileIsOpened) {
    DecodeLimits limits = UNLIMITED_DECODE_LIMITS;
    limits.min_sample_rate = 0;
    // The path does not exist, so getting the message about limits instead of an io error proves
    // that the limits are checked first. The second call, with valid limits, shows the io error.
    auto r = decode_audio_file("/nonexistent/file.wav", limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(describe_codec_error(r.error()),
              "invalid input: audio decode limits must be non-zero and have an ordered sample-rate range");
    auto missing = decode_audio_file("/nonexistent/file.wav", UNLIMITED_DECODE_LIMITS);
    ASSERT_FALSE(missing);
    EXPECT_EQ(describe_codec_error(missing.error()), "io error: No such file or directory");
}

TEST(DecodeFile, CoverArtIsSkippedForTheAudioTrack) {
    codec_test::TempDir dir;
    const auto art = dir.file("art.png");
    // ASSERT, because the next command takes this picture as its input.
    ASSERT_TRUE(codec_test::run_tool("ffmpeg -nostdin -y -f lavfi -i color=c=red:s=32x32 -frames:v 1 " + art));
    const auto path = dir.file("tagged.mp3");
    // The picture is mapped ahead of the tone and marked as an attached picture. The decode still
    // has to give one second of mono audio, give or take one MP3 frame.
    const std::string cmd = "ffmpeg -nostdin -y -i " + art +
                            " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -map 0 -map 1"
                            " -c:v copy -disposition:v attached_pic -c:a libmp3lame " + path;
    ASSERT_TRUE(codec_test::run_tool(cmd));
    expect_decodes(path, {pcm_core::Mono{}, 44100, 44100, 1152});
}

}  // namespace

namespace {

TEST(DecodeFile, PathsThatAreNoRegularFileFailAtOnce) {
    codec_test::TempDir dir;
    const std::string fifo = dir.file("pipe.flac");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/zero never ends and the FIFO has no writer, so reading either of them would not return;
    // the refusal has to come from the kind of file.
    for (const std::string& path : {fifo, dir.path().string(), std::string("/dev/zero")}) {
        auto r = decode_audio_file(path, UNLIMITED_DECODE_LIMITS);
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(describe_codec_error(r.error()), "invalid input: audio source '" + path + "' is not a regular file");
    }
}

TEST(DecodeFile, InputsThatNameOtherFilesAreNotFollowed) {
    codec_test::TempDir dir;
    // A valid file that would decode by itself, so a list that was followed to it would give audio
    // instead of the expected probe failure.
    const auto target = encode_tone(dir, "target.wav", "-c:a pcm_s16le");
    const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + target + "\n#EXT-X-ENDLIST\n";
    const std::string concat = "ffconcat version 1.0\nfile '" + target + "'\n";
    // An HLS playlist and an ffconcat script, both plain text naming the target by its path.
    for (const auto& [name, text] : {std::pair{"list.m3u8", playlist}, {"list.ffconcat", concat}}) {
        std::vector<std::byte> bytes;
        for (char ch : text) bytes.push_back(std::byte(ch));
        codec_test::write_bytes(dir.file(name), bytes);
        auto r = decode_audio_file(dir.file(name), UNLIMITED_DECODE_LIMITS);
        ASSERT_FALSE(r) << name;
        EXPECT_TRUE(describe_codec_error(r.error()).starts_with("decode failed: Probe failed: ")) << name;
    }
}

}  // namespace

namespace {

// The length a container declares survives a file cut short, so the caller can tell the user;
// whole files declare what they decode to, within a tenth of a second of codec padding.
TEST(DecodeFile, DeclaredLengthOfWholeAndCutFiles) {
    codec_test::TempDir dir;
    const struct {
        const char* name;
        const char* options;
    } cases[] = {{"t.wav", "-c:a pcm_s16le"}, {"t.flac", "-c:a flac"}, {"t.mp3", "-c:a libmp3lame -b:a 128k"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = encode_tone(dir, c.name, c.options, 44100, "4");
        // The empty braces give a watch without callbacks, so nothing can stop the decode.
        auto whole = decode_audio_file_watched(path, UNLIMITED_DECODE_LIMITS, {});
        ASSERT_TRUE(whole) << describe_codec_error(whole.error());
        ASSERT_TRUE(whole->declared_frames);
        // 4410 frames are a tenth of a second at 44100 Hz.
        EXPECT_NEAR(static_cast<double>(*whole->declared_frames), static_cast<double>(whole->audio.frame_count()), 4410.0);

        // Cut in place from the end, so the header at the front keeps its declared length.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
        auto cut = decode_audio_file_watched(path, UNLIMITED_DECODE_LIMITS, {});
        ASSERT_TRUE(cut) << describe_codec_error(cut.error());
        ASSERT_TRUE(cut->declared_frames);
        // The declared length stays near 176400 frames while about half of them decode; the bound
        // of 132300 below leaves room for uneven packets.
        EXPECT_NEAR(static_cast<double>(*cut->declared_frames), 4.0 * 44100, 4410.0);
        EXPECT_LT(cut->audio.frame_count(), 3 * 44100u);
    }
}

// The watch is asked between packets; a stop ends the decode with its own text.
TEST(DecodeFile, AWatchSeesProgressAndStopsTheDecode) {
    codec_test::TempDir dir;
    const std::string path = encode_tone(dir, "w.wav", "-c:a pcm_s16le", 44100, "2");
    const std::uint64_t size = std::filesystem::file_size(path);
    std::uint64_t last = 0, calls = 0;
    // Progress is counted in bytes of the encoded file: it must not go backwards, and the total is
    // the file size on each call.
    DecodeWatch counting{{}, [&](std::uint64_t done, std::uint64_t total) {
                             EXPECT_GE(done, last);
                             EXPECT_EQ(total, size);
                             last = done;
                             ++calls;
                         }};
    ASSERT_TRUE(decode_audio_file_watched(path, UNLIMITED_DECODE_LIMITS, counting));
    // Several calls for a two-second file show that progress is reported during the decode and not
    // just once at its end.
    EXPECT_GT(calls, 2u);
    EXPECT_LE(last, size);
    int polls = 0;
    // The first two polls return false and the third returns true, so the decode is under way when
    // it is stopped. The progress callback is left empty.
    auto stopped = decode_audio_file_watched(path, UNLIMITED_DECODE_LIMITS, {[&] { return ++polls > 2; }, {}});
    ASSERT_FALSE(stopped);
    EXPECT_EQ(describe_codec_error(stopped.error()), "decode failed: " + std::string(decode_stopped_text));
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../../../../onnx-core/tests/test_support.hpp"
#include "../rendered_song.hpp"
#include "harmony-core/note/chord_symbol.hpp"
#include "codec-core/decode.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/service/export/midi.hpp"
#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "test-support/rendering/fluidsynth.hpp"
#include "test-support/rendering/key_songs.hpp"
#include "test-support/rendering/midi_track.hpp"

namespace {

using namespace murrel_quindle_engine::service::harmony;
using tonality_core::chord::spectral::ChordSegment;
using tonality_core::chord::spectral::TemplateQuality;
using tonality_core::key::KeyEstimate;
using tonality_core::key::KeyMode;
namespace slot = spectrum_core::extract::slot;

// A bright plucked string, as `sox synth pluck` makes one: a noise burst through a delay line of
// one period, averaged as it goes round; one strike ringing for seconds, its partials strong.
pcm_core::AudioBuffer plucked_note(double seconds, double hz) {
    const auto frames = static_cast<std::size_t>(seconds * 48000);
    pcm_core::AudioBuffer clip{pcm_core::Mono{}, std::vector<float>(frames), 48000, false};
    std::vector<float> line(static_cast<std::size_t>(std::lround(48000.0 / hz)));
    std::uint32_t state = 99;
    for (float& v : line) {
        state = state * 1664525u + 1013904223u;
        v = 0.8f * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t at = i % line.size(), next = (i + 1) % line.size();
        clip.samples[i] = line[at];
        line[at] = 0.4985f * (line[at] + line[next]);
    }
    return clip;
}

TEST(HarmonyJob, RenderedSongsGiveTempoKeyAndChords) {
    if (!rendered_song::have_renderer()) GTEST_SKIP() << "no General MIDI sound font";
    onnx_core::testing::TempDir dir;
    using rendered_song::Chord;
    const rendered_song::SongSpec songs[] = {
        {"c-major", 112.0f, 0, false, {{0, false}, {5, false}, {7, false}, {0, false}}, 8, 0.0f},
        {"a-minor", 96.0f, 9, true, {{9, true}, {2, true}, {4, false}, {9, true}}, 8, 0.5f},
    };
    for (const auto& spec : songs) {
        SCOPED_TRACE(spec.name);
        auto song = rendered_song::render_song(spec, dir.path());
        ASSERT_TRUE(song);
        int calls = 0;
        HarmonyAnalysis reported;
        const AnalysisReadyFn ready = [&](HarmonyAnalysis a) {
            ++calls;
            reported = std::move(a);
        };
        auto analysis = run_harmony_analysis(song->audio, &ready);
        ASSERT_TRUE(analysis) << analysis.error();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(reported, *analysis);
        EXPECT_TRUE(analysis->tempo_valid);
        EXPECT_NEAR(analysis->bpm, spec.bpm, 0.04f * spec.bpm);
        ASSERT_TRUE(analysis->key);
        EXPECT_EQ(analysis->key->tonic, rendered_song::tonic_name(spec.tonic));
        EXPECT_EQ(analysis->key->mode, spec.minor ? "minor" : "major");
        ASSERT_FALSE(analysis->chords.empty());
        for (std::size_t i = 1; i < analysis->chords.size(); ++i) {
            EXPECT_LE(analysis->chords[i - 1].start_ms, analysis->chords[i].start_ms);
        }
        for (const auto& region : analysis->chords) EXPECT_TRUE(region.degree) << region.name();
        EXPECT_GE(rendered_song::chord_accuracy(analysis->chords, song->chords), 0.7);

        // Mono has no side signal and still gives the key and chords.
        if (!spec.minor) continue;
        auto mono = run_harmony_analysis(pcm_core::downmix_to_mono(song->audio));
        ASSERT_TRUE(mono) << mono.error();
        ASSERT_TRUE(mono->key);
        EXPECT_EQ(mono->key->tonic, analysis->key->tonic);
        EXPECT_FALSE(mono->chords.empty());
    }
}

// Minor songs over a loud bass whose fifth partial lends every root a major third, some with
// the major dominant of the harmonic minor scale, and major songs beside them.
TEST(HarmonyJob, KeysOfMinorSongsWithAMajorDominantAndOfMajorSongs) {
    if (!rendered_song::have_renderer()) GTEST_SKIP() << "no General MIDI sound font";
    namespace ks = test_support::rendering::key_songs;
    using Q = ks::Quality;
    struct Case {
        const char* name;
        int tonic;
        bool minor;
        std::vector<ks::Step> progression;
        int keys;
        ks::Bass bass;
        bool rest = true;  // false: the loop stops on whatever chord is due
    };
    const Case cases[] = {
        {"a-minor i-iv-V-i", 9, true, {{0, Q::Minor}, {5, Q::Minor}, {7, Q::Major}, {0, Q::Minor}}, 0, ks::Bass::RootQuarters},
        {"g#-minor i-iv-V-i", 8, true, {{0, Q::Minor}, {5, Q::Minor}, {7, Q::Major}, {0, Q::Minor}}, 48, ks::Bass::Eighths},
        {"g-minor i-VII-VI-V", 7, true, {{0, Q::Minor}, {10, Q::Major}, {8, Q::Major}, {7, Q::Major}}, 16, ks::Bass::RootFifth},
        {"e-minor i-VI-III-VII", 4, true, {{0, Q::Minor}, {8, Q::Major}, {3, Q::Major}, {10, Q::Major}}, 4, ks::Bass::Eighths},
        {"b-major I-IV-V-I", 11, false, {{0, Q::Major}, {5, Q::Major}, {7, Q::Major}, {0, Q::Major}}, 0, ks::Bass::RootQuarters},
        {"bb-major I-IV-ii-V7", 10, false, {{0, Q::Major}, {5, Q::Major}, {2, Q::Minor}, {7, Q::Dominant7}}, 16, ks::Bass::Walking},
        // Loops opening on their ii: the major one is no dorian vamp on its ii, the minor one
        // (its ii a minor triad) is not in the key of its v.
        {"d-major ii-IV-I-V", 2, false, {{2, Q::Minor}, {5, Q::Major}, {0, Q::Major}, {7, Q::Major}}, 0, ks::Bass::RootFifth,
         false},
        {"a-minor ii-iv-i-v", 9, true, {{2, Q::Minor}, {5, Q::Minor}, {0, Q::Minor}, {7, Q::Minor}}, 4, ks::Bass::RootQuarters,
         false},
    };
    onnx_core::testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ks::KeySong song;
        song.name = c.name;
        song.tonic = c.tonic;
        song.minor = c.minor;
        song.bpm = 100.0f + static_cast<float>(c.tonic);
        song.progression = c.progression;
        song.bars = 9;
        song.rest_on_tonic = c.rest;
        song.keys_program = c.keys;
        song.bass = c.bass;
        song.bass_velocity = 118;
        song.seed = static_cast<std::uint32_t>(c.tonic + 40);
        auto audio = test_support::rendering::render_midi(ks::key_song_midi(song), dir.path(), "song", {.gain = 0.6});
        ASSERT_TRUE(audio) << audio.error();
        auto analysis = run_harmony_analysis(*audio);
        ASSERT_TRUE(analysis) << analysis.error();
        ASSERT_TRUE(analysis->key);
        std::string heard;
        for (const auto& r : analysis->chords) heard += " " + std::string(r.name());
        EXPECT_EQ(analysis->key->tonic, rendered_song::tonic_name(c.tonic)) << heard;
        EXPECT_EQ(analysis->key->mode, c.minor ? "minor" : "major") << heard;
    }
}

// White noise and a drum kit alone hold no key: the analysis says "unknown" (the window then
// shows no key) instead of the best of 24 equally poor fits. Noise holds no tempo either; the
// drum kit's is its own.
TEST(HarmonyJob, NoiseAndADrumKitAloneHaveNoKeyAndNoiseNoTempo) {
    pcm_core::AudioBuffer noise{pcm_core::Stereo{}, std::vector<float>(2 * 44100 * 12), 44100, false};
    std::uint32_t state = 12345;
    for (float& v : noise.samples) {
        state = state * 1664525u + 1013904223u;
        v = 0.2f * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
    }
    std::vector<std::pair<std::string, pcm_core::AudioBuffer>> songs;
    songs.emplace_back("noise", std::move(noise));
    if (rendered_song::have_renderer()) {
        test_support::rendering::MidiTrack track;
        track.tempo(0, 500000);
        for (std::uint32_t b = 0; b < 24; ++b) {
            track.note(b * 480, b * 480 + 60, 9, b % 2 == 0 ? 36 : 38, 100);
            track.note(b * 480 + 240, b * 480 + 300, 9, 42, 60);
        }
        const onnx_core::testing::TempDir dir;
        auto drums = test_support::rendering::render_midi(track.file({0, 480, false}), dir.path(), "drums", {.gain = 0.6});
        ASSERT_TRUE(drums) << drums.error();
        songs.emplace_back("drums", std::move(*drums));
    }
    for (const auto& [name, audio] : songs) {
        auto analysis = run_harmony_analysis(audio);
        ASSERT_TRUE(analysis) << name << ": " << analysis.error();
        ASSERT_TRUE(analysis->key) << name;
        EXPECT_EQ(analysis->key->mode, "unknown") << name << " read as " << analysis->key->tonic;
        EXPECT_TRUE(analysis->chords.empty()) << name;
        if (name == "noise") {
            EXPECT_FALSE(analysis->tempo_valid) << "noise read as " << analysis->bpm << " BPM";
        } else {
            EXPECT_TRUE(analysis->tempo_valid) << name;
            EXPECT_NEAR(analysis->bpm, 120.0f, 2.0f) << name;
        }
    }
}

// A clip shorter than a bar holds no tempo to read: a fifth of a second of one bass note, and
// one second of a kick on every beat at 120 (two beats).
TEST(HarmonyJob, AClipShorterThanABarHasNoTempo) {
    for (const double seconds : {0.2, 1.0}) {
        const auto frames = static_cast<std::size_t>(seconds * 44100);
        pcm_core::AudioBuffer clip{pcm_core::Stereo{}, std::vector<float>(2 * frames), 44100, false};
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i % 22050) / 44100.0;  // a struck note every half second
            const auto v = static_cast<float>(0.5 * std::exp(-6.0 * t) * std::sin(2.0 * M_PI * 55.0 * t));
            clip.samples[2 * i] = clip.samples[2 * i + 1] = v;
        }
        auto analysis = run_harmony_analysis(clip);
        ASSERT_TRUE(analysis) << seconds << " s: " << analysis.error();
        EXPECT_FALSE(analysis->tempo_valid) << seconds << " s read as " << analysis->bpm << " BPM";
    }
}

// One note holds no key, however long it rings: its overtones fit a major triad's profile
// (a fifth of a second of a low A read "A maj"), and a clip of a moment is too short for one.
// A melody alone, or soft chords under a loud bass, does hold its key.
TEST(HarmonyJob, ALoneNoteOrAMomentHasNoKeyButAMelodyHasOne) {
    struct Case {
        std::string name;
        pcm_core::AudioBuffer audio;
        bool has_key;
    };
    const auto tone = [](double seconds, double hz, double every) {
        const auto frames = static_cast<std::size_t>(seconds * 44100);
        pcm_core::AudioBuffer clip{pcm_core::Stereo{}, std::vector<float>(2 * frames), 44100, false};
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = std::fmod(static_cast<double>(i) / 44100.0, every);
            double v = 0.0;
            for (int h = 1; h <= 6; ++h) v += std::sin(2.0 * M_PI * hz * h * t) / h;
            clip.samples[2 * i] = clip.samples[2 * i + 1] = static_cast<float>(0.3 * std::exp(-3.0 * t) * v);
        }
        return clip;
    };
    std::vector<Case> cases;
    cases.push_back({"0.2 s of a low A", tone(0.2, 55.0, 0.5), false});
    cases.push_back({"3 s of a bright plucked A3", plucked_note(3.0, 220.0), false});
    cases.push_back({"8 s of a low A struck every half second", tone(8.0, 55.0, 0.5), false});
    if (rendered_song::have_renderer()) {
        const onnx_core::testing::TempDir dir;
        const auto render = [&](const std::string& name, const test_support::rendering::MidiTrack& track) {
            auto audio = test_support::rendering::render_midi(track.file({0, 480, false}), dir.path(), name, {.gain = 0.6});
            EXPECT_TRUE(audio) << audio.error();
            return audio ? std::move(*audio) : pcm_core::AudioBuffer{};
        };
        test_support::rendering::MidiTrack held;
        held.tempo(0, 500000);
        held.note(0, 480 * 12, 0, 69, 90);  // A4 on the piano for six seconds
        cases.push_back({"a piano A4 held for six seconds", render("held-a4", held), false});
        test_support::rendering::MidiTrack repeated;
        repeated.tempo(0, 500000);
        repeated.program(0, 0, 33);
        for (std::uint32_t b = 0; b < 16; ++b) repeated.note(b * 480, b * 480 + 400, 0, 40, 100);  // E2 on every beat
        cases.push_back({"a bass E2 on every beat for eight seconds", render("bass-e2", repeated), false});
        // A C major melody on the flute: C D E F G A B C and back, twice.
        test_support::rendering::MidiTrack melody;
        melody.tempo(0, 500000);
        melody.program(0, 0, 73);
        const int scale[] = {72, 74, 76, 77, 79, 77, 76, 74, 72, 76, 79, 84, 79, 76, 72, 72};
        for (std::uint32_t b = 0; b < 32; ++b) melody.note(b * 480, b * 480 + 440, 0, scale[b % 16], 90);
        cases.push_back({"a C major melody alone", render("melody", melody), true});
        // Soft whole-note piano chords, Am F A E, over a loud bass holding each root: the bass's
        // A outweighs the chords' tones in the chroma, but four chords hold a key.
        test_support::rendering::MidiTrack sparse;
        sparse.tempo(0, 909091);
        sparse.program(0, 1, 33);
        const int roots[] = {33, 29, 33, 28};
        const std::vector<std::vector<int>> voicings{{57, 60, 64}, {57, 60, 65}, {57, 61, 64}, {56, 59, 64}};
        for (std::uint32_t b = 0; b < 8; ++b) {
            const std::uint32_t at = b * 1920;
            sparse.note(at, at + 1880, 1, roots[b % 4], 120);
            for (const int n : voicings[b % 4]) sparse.note(at, at + 1880, 0, n, 45);
        }
        cases.push_back({"sparse piano chords over a loud held bass", render("sparse", sparse), true});
    }
    for (const Case& c : cases) {
        auto analysis = run_harmony_analysis(c.audio);
        ASSERT_TRUE(analysis) << c.name << ": " << analysis.error();
        ASSERT_TRUE(analysis->key) << c.name;
        if (c.has_key) {
            EXPECT_NE(analysis->key->mode, "unknown") << c.name;
        } else {
            EXPECT_EQ(analysis->key->mode, "unknown")
                << c.name << " read as " << analysis->key->tonic << " " << analysis->key->mode;
            EXPECT_EQ(analysis->key->confidence, 0.0f) << c.name;
        }
    }
}

// Struck once, a note has no beat to count, however many beats of the tempo found it rings for
// (a plucked A3 read "110 BPM"), and it is no chord: the window read "A maj" from its "A".
TEST(HarmonyJob, ALoneStruckNoteHasNoTempoAndNoChord) {
    const pcm_core::AudioBuffer clip = plucked_note(3.0, 220.0);
    auto analysis = run_harmony_analysis(clip);
    ASSERT_TRUE(analysis) << analysis.error();
    EXPECT_FALSE(analysis->tempo_valid) << "read as " << analysis->bpm << " BPM";
    ASSERT_TRUE(analysis->key);
    EXPECT_EQ(analysis->key->mode, "unknown");
    EXPECT_TRUE(analysis->chords.empty()) << analysis->chords.front().name();
}

TEST(HarmonyJob, FailuresAreChordAnalysisTextsAndAnnounceNothing) {
    int calls = 0;
    const AnalysisReadyFn ready = [&](HarmonyAnalysis) { ++calls; };
    pcm_core::AudioBuffer empty{pcm_core::Stereo{}, {}, 44100, false};
    auto analysis = run_harmony_analysis(empty, &ready);
    ASSERT_FALSE(analysis);
    EXPECT_TRUE(analysis.error().starts_with("chord analysis failed: ")) << analysis.error();
    EXPECT_EQ(calls, 0);
}

// A cancelled transcription (a closed window) waited seconds for the whole analysis of a long
// song: asked to stop, it ends at the next stage, announcing nothing; a stop that never says so
// changes nothing.
TEST(HarmonyJob, AStopEndsTheAnalysisAtItsNextStage) {
    const pcm_core::AudioBuffer clip = plucked_note(6.0, 110.0);
    const auto whole = run_harmony_analysis(clip);
    ASSERT_TRUE(whole) << whole.error();
    for (const int stop_at_ask : {1, 2, 4}) {
        int asks = 0, calls = 0;
        const AnalysisReadyFn ready = [&](HarmonyAnalysis) { ++calls; };
        auto stopped = run_harmony_analysis(clip, &ready, nullptr, [&] { return ++asks >= stop_at_ask; });
        ASSERT_FALSE(stopped) << stop_at_ask;
        EXPECT_EQ(stopped.error(), stopped_text) << stop_at_ask;
        EXPECT_EQ(asks, stop_at_ask);
        EXPECT_EQ(calls, 0) << stop_at_ask;
    }
    int asks = 0;
    const auto never = run_harmony_analysis(clip, nullptr, nullptr, [&] { return ++asks, false; });
    ASSERT_TRUE(never) << never.error();
    EXPECT_EQ(*never, *whole);
    EXPECT_GE(asks, 5);
}

ChordSegment segment(float start, float end, std::uint8_t root, TemplateQuality quality, std::uint8_t bass = 12) {
    ChordSegment s;
    s.start = start;
    s.end = end;
    s.root = root;
    s.quality = quality;
    s.bass = bass;
    s.confidence = 0.8f;
    return s;
}

TEST(ChordSegmentToRegion, NamesTonesTimesAndDegrees) {
    const KeyEstimate c_major{"key-tracker-v2", 0.9f, KeyMode::Major, 0};
    const KeyEstimate no_key{"key-tracker-v2", 0.0f, KeyMode::Unknown, 0};

    auto slash = chord_segment_to_region(segment(0.0f, 2.0f, 0, TemplateQuality::Major, 4), c_major);
    ASSERT_TRUE(slash && slash->chord);
    EXPECT_EQ(slash->chord->name, "C/E");
    EXPECT_EQ(slash->chord->tones, (std::vector<std::uint8_t>{0, 4, 7}));
    EXPECT_EQ(slash->chord->bass, 4);
    EXPECT_EQ(slash->start_ms, 0u);
    EXPECT_EQ(slash->end_ms, 2000u);
    EXPECT_TRUE(slash->degree);

    auto dominant = chord_segment_to_region(segment(1.0f, 3.5f, 7, TemplateQuality::Dominant7), c_major);
    ASSERT_TRUE(dominant && dominant->chord);
    EXPECT_EQ(dominant->chord->name, "G7");
    EXPECT_EQ(dominant->chord->quality, harmony_core::note::pitch::ChordQuality::Dominant7);
    EXPECT_EQ(dominant->chord->tones, (std::vector<std::uint8_t>{0, 4, 7, 10}));
    EXPECT_EQ(dominant->degree, harmony_core::note::pitch::chord_symbol(
                                    7, 12, harmony_core::note::pitch::ChordQuality::Dominant7, 0, false, 0));

    // Without a key the recogniser's own label is kept; an end that rounds onto the start
    // moves one millisecond past it; confidence is clamped.
    ChordSegment labelled = segment(-1.0f, 0.0002f, 9, TemplateQuality::Minor9);
    labelled.degree = "6m9";
    labelled.confidence = 1.7f;
    auto keyless = chord_segment_to_region(labelled, no_key);
    ASSERT_TRUE(keyless && keyless->chord);
    EXPECT_EQ(keyless->chord->name, "Am9");
    EXPECT_EQ(keyless->chord->tones, (std::vector<std::uint8_t>{0, 3, 7, 10, 14}));
    EXPECT_EQ(keyless->degree, "6m9");
    EXPECT_EQ(keyless->start_ms, 0u);
    EXPECT_EQ(keyless->end_ms, 1u);
    EXPECT_EQ(keyless->confidence, 1.0f);

    EXPECT_FALSE(chord_segment_to_region(segment(0.0f, 1.0f, 0, TemplateQuality::NoChord), c_major));
}

TEST(KeySignatureFromEstimate, SharpNamesAndModes) {
    EXPECT_EQ(key_signature_from_estimate({"m", 0.5f, KeyMode::Major, 1}),
              (murrel_quindle_engine::domain::harmony::KeySignature{"C#", "major", 0.5f}));
    EXPECT_EQ(key_signature_from_estimate({"m", 0.25f, KeyMode::Minor, 10}).tonic, "A#");
    EXPECT_EQ(key_signature_from_estimate({"m", 0.25f, KeyMode::Minor, 10}).mode, "minor");
    EXPECT_EQ(key_signature_from_estimate({"m", 0.0f, KeyMode::Unknown, 0}).mode, "unknown");
}

spectrum_core::FrameFeatures frame(float time, float rms, int pitch_class, float tonalness = 0.5f) {
    spectrum_core::FrameFeatures f{};
    f[slot::time] = time;
    f[slot::rms] = rms;
    f[slot::tonalness] = tonalness;
    f[slot::chroma + static_cast<std::size_t>(pitch_class)] = 1.0f;
    return f;
}

TEST(KeyWindows, SummariesPreferBeatSegmentsThenFrames) {
    const std::vector<spectrum_core::FrameFeatures> coarse = {frame(0.0f, 0.1f, 0), frame(1.0f, 0.1f, 7),
                                                              frame(5.0f, 0.001f, 2)};
    spectrum_core::SegmentFeatures beat;
    beat.start = 0.5f;
    beat.end = 1.5f;
    beat.chroma[4] = 2.0f;
    beat.chroma[7] = 2.0f;
    beat.tonalness = 0.75f;
    beat.rms = 0.2f;
    const std::vector<spectrum_core::SegmentFeatures> beats = {beat};

    const KeyWindowSummary from_beats = summarize_key_window(coarse, beats, 0.0f, 4.0f);
    EXPECT_FLOAT_EQ(from_beats.chroma[4], 0.5f);
    EXPECT_FLOAT_EQ(from_beats.chroma[7], 0.5f);
    EXPECT_FLOAT_EQ(from_beats.tonalness, 0.75f);
    EXPECT_FLOAT_EQ(from_beats.rms, 0.2f);

    const KeyWindowSummary from_frames = summarize_key_window(coarse, {}, 0.0f, 4.0f);
    EXPECT_FLOAT_EQ(from_frames.chroma[0], 0.5f);
    EXPECT_FLOAT_EQ(from_frames.chroma[7], 0.5f);
    EXPECT_FLOAT_EQ(from_frames.rms, 0.1f);

    const KeyWindowSummary nothing = summarize_key_window(coarse, beats, 8.0f, 12.0f);
    EXPECT_EQ(nothing.chroma, (std::array<float, 12>{}));
    EXPECT_EQ(nothing.rms, 0.0f);

    // Only frames at least as loud as the minimum count.
    const tonality_core::key::KeyTrackConfig config;
    const auto mean = average_qualifying_chroma(coarse, config);
    EXPECT_FLOAT_EQ(mean[0], 0.5f);
    EXPECT_FLOAT_EQ(mean[2], 0.0f);
    const std::vector<spectrum_core::FrameFeatures> quiet = {frame(0.0f, 0.004f, 3)};
    EXPECT_EQ(average_qualifying_chroma(quiet, config), (std::array<float, 12>{}));
}

TEST(KeyWindows, NoDurationGivesNoKeyAndNoSegments) {
    const std::vector<spectrum_core::FrameFeatures> coarse = {frame(0.0f, 0.1f, 0)};
    for (const float duration : {0.0f, -1.0f, NAN, INFINITY}) {
        const auto result = track_key_segments(coarse, {}, duration, {}, "key-tracker-v2");
        EXPECT_TRUE(result.segments.empty());
        EXPECT_EQ(result.key, tonality_core::key::new_key_track_result("key-tracker-v2"));
    }
}

TEST(KeyWindows, WeakSegmentsLoseTheirKey) {
    // Flat chroma everywhere: no window is clear enough to name a key with confidence.
    std::vector<spectrum_core::FrameFeatures> coarse;
    for (int i = 0; i < 100; ++i) {
        spectrum_core::FrameFeatures f{};
        f[slot::time] = static_cast<float>(i) * 0.1f;
        f[slot::rms] = 0.1f;
        f[slot::tonalness] = 0.5f;
        for (std::size_t c = 0; c < 12; ++c) f[slot::chroma + c] = 1.0f / 12.0f;
        coarse.push_back(f);
    }
    const auto result = track_key_segments(coarse, {}, 10.0f, {}, "key-tracker-v2");
    for (const auto& s : result.segments) {
        EXPECT_TRUE(s.confidence >= 0.1f || (s.confidence == 0.0f && s.mode == KeyMode::Unknown));
    }
}

}  // namespace

// A key song rendered with `font` and analysed as the harmony job does.
std::expected<HarmonyAnalysis, std::string> analyse_key_song(const test_support::rendering::key_songs::KeySong& song,
                                                             const char* font, const std::filesystem::path& dir) {
    test_support::rendering::FluidsynthSettings settings;
    settings.gain = 0.6;
    settings.sound_font = font;
    auto audio = test_support::rendering::render_midi(test_support::rendering::key_songs::key_song_midi(song), dir,
                                                      song.name, settings);
    if (!audio) return std::unexpected(audio.error());
    return run_harmony_analysis(*audio);
}

// Chords struck once a bar, nothing between (slow sparse piano, no drums or bass line): the
// beat tracker settled on a beat that divides the bar five or more times. Each song is
// labelled with what it read; the tempo must be right and the bars drawn on the song's beats.
TEST(HarmonyJob, ChordsStruckOnceABarKeepTheirTempo) {
    namespace ks = test_support::rendering::key_songs;
    using Q = ks::Quality;
    struct Case {
        const char* was;
        ks::KeySong song;
        const char* font;
    };
    auto sparse = [](int tonic, bool minor, float bpm, std::vector<ks::Step> progression, int keys, ks::Bass bass,
                     std::uint32_t seed) {
        ks::KeySong s;
        s.name = "sparse-" + std::to_string(seed);
        s.tonic = tonic, s.minor = minor, s.bpm = bpm, s.progression = std::move(progression), s.bars = 10;
        s.keys_program = keys, s.bass = bass, s.drums = false, s.comp = 0, s.seed = seed;
        return s;
    };
    const Case cases[] = {
        {"read 77.5, five beats a bar",
         sparse(1, true, 62.0f, {{0, Q::Minor}, {8, Q::Major}, {3, Q::Major}, {10, Q::Major}}, 0, ks::Bass::None, 4101),
         "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"},
        {"read 90, five beats a bar",
         sparse(7, false, 72.0f, {{0, Q::Major}, {5, Q::Major}, {2, Q::Minor}, {7, Q::Major}}, 1, ks::Bass::LongRoot, 4102),
         "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"},
        {"struck once a bar on the piano",
         sparse(9, true, 66.0f, {{0, Q::Minor}, {5, Q::Minor}, {8, Q::Major}, {7, Q::Major}}, 0, ks::Bass::None, 4103),
         test_support::rendering::general_midi_sound_font},
        {"no tempo: the bar read as eleven beats of 173 BPM, whose counts never met the strikes",
         sparse(2, false, 63.0f, {{0, Q::Major}, {7, Q::Major}, {5, Q::Major}, {7, Q::Major}}, 0, ks::Bass::None, 2103),
         "/usr/share/sounds/sf3/MuseScore_General.sf3"},
        {"no tempo: the bar read as eleven beats of 179 BPM",
         sparse(2, true, 65.0f, {{0, Q::Minor}, {5, Q::Minor}, {10, Q::Major}, {7, Q::Major}}, 0, ks::Bass::None, 2203),
         "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"},
    };
    if (!rendered_song::have_renderer()) GTEST_SKIP() << "no General MIDI sound font";
    const onnx_core::testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song.name + ": " + c.was);
        if (!std::filesystem::exists(c.font)) continue;
        auto analysis = analyse_key_song(c.song, c.font, dir.path());
        ASSERT_TRUE(analysis) << analysis.error();
        ASSERT_TRUE(analysis->tempo_valid);
        EXPECT_NEAR(analysis->bpm, c.song.bpm, 0.04 * c.song.bpm);
        // Every bar line drawn from bar 1 falls on a strike of the song's own bars.
        const double bar = 240.0 / analysis->bpm, truth = 240.0 / c.song.bpm, origin = analysis->grid_origin_ms / 1000.0;
        for (int b = 0; b < c.song.bars; ++b) {
            const double drawn = origin + std::round((b * truth - origin) / bar) * bar;
            EXPECT_NEAR(drawn, b * truth, 0.07) << "bar " << b + 1;
        }
    }
}

// A walking line under ii7-V7-Imaj7 on the FM sound font: its approach notes made chords of
// their own (F#maj7 for the two beats before F7, Bm7 before Cm7), a third of the song's time.
TEST(HarmonyJob, AWalkingLinesApproachNotesAreNoChords) {
    namespace ks = test_support::rendering::key_songs;
    using Q = ks::Quality;
    constexpr const char* fm = "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2";
    if (!rendered_song::have_renderer() || !std::filesystem::exists(fm)) GTEST_SKIP() << "no FM sound font";
    ks::KeySong s;
    s.name = "walking-fm";
    s.tonic = 10, s.bpm = 84.0f, s.keys_program = 4, s.bass = ks::Bass::Walking, s.seed = 1406;
    s.progression = {{2, Q::Minor7}, {7, Q::Dominant7}, {0, Q::Major7}, {0, Q::Major7}};
    const onnx_core::testing::TempDir dir;
    auto analysis = analyse_key_song(s, fm, dir.path());
    ASSERT_TRUE(analysis) << analysis.error();
    double other = 0.0, all = 0.0;
    std::string read;
    for (const auto& r : analysis->chords) {
        if (!r.chord) continue;
        const double seconds = static_cast<double>(r.end_ms - r.start_ms) / 1000.0;
        all += seconds;
        const int root = r.chord->root;
        if (root != 0 && root != 5 && root != 10) other += seconds;
        read += std::string(r.name()) + " ";
    }
    ASSERT_GT(all, 0.0);
    EXPECT_LT(other / all, 0.1) << read;
}

namespace {

// The bass line a key song plays (root quarters, root and fifth, or eighth-note roots), as the
// transcription would give it.
std::vector<murrel_quindle_engine::domain::note::BassNote> line_of(const test_support::rendering::key_songs::KeySong& s) {
    namespace ks = test_support::rendering::key_songs;
    std::vector<murrel_quindle_engine::domain::note::BassNote> line;
    const double bar = 240.0 / s.bpm;
    for (int b = 0; b < s.bars; ++b) {
        const ks::Step step = ks::chord_of_bar(s, b);
        const int low = 28 + (s.tonic + step.degree - 4 + 24) % 12;
        const bool last = s.rest_on_tonic && b + 1 == s.bars;
        const bool eighths = s.bass == ks::Bass::Eighths;
        const int notes = last ? 1 : eighths ? 8 : 4;
        for (int e = 0; e < notes; ++e) {
            murrel_quindle_engine::domain::note::BassNote n;
            const double start = b * bar + e * bar / notes;
            n.start_ms = static_cast<std::uint64_t>(1000.0 * start);
            n.end_ms = static_cast<std::uint64_t>(1000.0 * (start + (last ? bar : 0.8 * bar / notes)));
            const int fifth_at = eighths ? 6 : s.bass == ks::Bass::RootFifth ? 2 : -1;
            n.pitch = e == fifth_at ? low + 7 : s.bass == ks::Bass::RootFifth && e == 3 ? low + 12 : low;
            line.push_back(n);
        }
    }
    return line;
}

// A song the harmony once read plainly wrong: what it read, the song, its sound font and the
// key it is in.
struct FormerMisreading {
    const char* was;
    test_support::rendering::key_songs::KeySong song;
    const char* font;
    const char* tonic;
    const char* mode;
    // A melody over the chords can still read chords of its own, which the bars do not hold.
    bool changes_checked = true;
};

// A key song of one chord a bar on `keys` over `bass_program`'s line, ending on its tonic when
// `rest` holds, a loop cut where it stops otherwise.
test_support::rendering::key_songs::KeySong key_song(std::string name, int tonic, bool minor, float bpm,
                                                     std::vector<test_support::rendering::key_songs::Step> progression,
                                                     int keys, int bass_program, test_support::rendering::key_songs::Bass bass,
                                                     std::uint32_t seed, bool rest) {
    test_support::rendering::key_songs::KeySong s;
    s.name = std::move(name);
    s.tonic = tonic, s.minor = minor, s.bpm = bpm, s.progression = std::move(progression), s.keys_program = keys;
    s.bass_program = bass_program, s.bass = bass, s.seed = seed, s.rest_on_tonic = rest;
    return s;
}

}  // namespace

// Songs the harmony a user reads once got plainly wrong, each labelled with what it read: the
// tempo within 4 % with the bars drawn on the song's, the key's tonic and mode, and no more
// chord changes than the song's bars hold.
TEST(HarmonyJob, FormerMisreadings) {
    namespace ks = test_support::rendering::key_songs;
    using Q = ks::Quality;
    using Case = FormerMisreading;
    const Case cases[] = {
        {"read 70: a distorted guitar over eighth-note roots, every other beat taken for an off-beat",
         key_song("b-minor-140", 11, true, 140, {{0, Q::Minor}, {5, Q::Minor}, {7, Q::Dominant7}, {0, Q::Minor}}, 30,
                  33, ks::Bass::Eighths, 1905, true),
         test_support::rendering::general_midi_sound_font, "B", "minor"},
        {"read 168: the bass in eighths struck every other beat's low band as hard as the beats', their kick and "
         "snare far weaker",
         [&] {
             ks::KeySong s = key_song("f3-g-i-VI-III-VII", 7, true, 84,
                                      {{0, Q::Minor}, {8, Q::Major}, {3, Q::Major}, {10, Q::Major}}, 6, 33,
                                      ks::Bass::Eighths, 1002, true);
             s.lead_program = 81;
             return s;
         }(),
         "/usr/share/sounds/sf2/TimGM6mb.sf2", "G", "minor", false},
        {"no key: a slow D minor ii-V-i-i, Em A Dm Dm, stopping on its A, whose chroma fits A major (A and E "
         "sound in three chords of four) far better than D minor",
         [&] {
             ks::KeySong s = key_song("d-minor-ii-V-i-80", 2, true, 80,
                                      {{2, Q::Minor}, {7, Q::Major}, {0, Q::Minor}, {0, Q::Minor}}, 0, 33,
                                      ks::Bass::RootFifth, 52037, false);
             s.bars = 10;
             return s;
         }(),
         "/usr/share/sounds/sf2/TimGM6mb.sf2", "D", "minor"},
        {"no key: a fast G minor i-iv-ii-V, Gm Cm Am D, whose tones (the dorian E beside the leading F#) fit no "
         "key profile well, though D resolves onto Gm in every round",
         [&] {
             ks::KeySong s = key_song("g-minor-i-iv-ii-V-131", 7, true, 131,
                                      {{0, Q::Minor}, {5, Q::Minor}, {2, Q::Minor}, {7, Q::Major}}, 0, 35,
                                      ks::Bass::RootFifth, 63101, false);
             s.bars = 16;
             return s;
         }(),
         "/usr/share/sounds/sf2/TimGM6mb.sf2", "G", "minor"},
    };
    if (!rendered_song::have_renderer()) GTEST_SKIP() << "no General MIDI sound font";
    const onnx_core::testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song.name + ": " + c.was);
        if (!std::filesystem::exists(c.font)) continue;
        auto analysis = analyse_key_song(c.song, c.font, dir.path());
        ASSERT_TRUE(analysis) << analysis.error();
        ASSERT_TRUE(analysis->tempo_valid);
        EXPECT_NEAR(analysis->bpm, c.song.bpm, 0.04 * c.song.bpm);
        // The timeline's beats (bar 1 at the grid origin) on the song's, bar 1 on one of its bars.
        const double period = 60.0 / analysis->bpm, beat = 60.0 / c.song.bpm, origin = analysis->grid_origin_ms / 1000.0;
        int on_grid = 0;
        const int beats = 4 * c.song.bars;
        for (int b = 0; b < beats; ++b) on_grid += std::fabs(origin + std::round((b * beat - origin) / period) * period - b * beat) <= 0.07;
        EXPECT_GE(on_grid, beats * 95 / 100);
        const double bars_in = origin / (4.0 * beat);
        EXPECT_NEAR(bars_in, std::round(bars_in), 0.07 / (4.0 * beat)) << "origin " << origin << " s";
        ASSERT_TRUE(analysis->key);
        EXPECT_EQ(analysis->key->tonic, c.tonic);
        EXPECT_EQ(analysis->key->mode, c.mode);
        std::string read;
        std::size_t changes = 0;
        for (std::size_t i = 0; i < analysis->chords.size(); ++i) {
            read += std::string(analysis->chords[i].name()) + " ";
            changes += i > 0 && analysis->chords[i].name() != analysis->chords[i - 1].name();
        }
        if (c.changes_checked) {
            EXPECT_LE(changes, static_cast<std::size_t>(c.song.bars) + 2) << read;
        }
    }
}

// A distorted guitar over a slap line of eighth-note roots (162 BPM, i-iv-V7-i): the guitar's
// and the slap's partials spread the chroma as a drum kit's do, and the song read no chord for
// its first bars and a third of its time, though the transcription had the line. Settled with
// that line (the song's own notes here), the chords cover the song and are the bars' chords.
TEST(HarmonyJob, ADistortedGuitarOverASlapLineHoldsItsChords) {
    namespace ks = test_support::rendering::key_songs;
    using Q = ks::Quality;
    if (!rendered_song::have_renderer()) GTEST_SKIP() << "no General MIDI sound font";
    ks::KeySong s;
    s.name = "slap-distorted";
    s.tonic = 4, s.minor = true, s.bpm = 162.0f, s.keys_program = 29, s.bass_program = 36;
    s.bass = ks::Bass::Eighths, s.seed = 2212;
    s.progression = {{0, Q::Minor}, {5, Q::Minor}, {7, Q::Dominant7}, {0, Q::Minor}};
    const onnx_core::testing::TempDir dir;
    auto audio = test_support::rendering::render_midi(ks::key_song_midi(s), dir.path(), s.name, {.gain = 0.6});
    ASSERT_TRUE(audio) << audio.error();
    HarmonyEvidence evidence;
    auto analysis = run_harmony_analysis(*audio, nullptr, &evidence);
    ASSERT_TRUE(analysis) << analysis.error();
    // The line as the song plays it: eighth-note roots from E1 up, the fifth on the seventh eighth.
    const auto line = line_of(s);
    const double bar = 240.0 / s.bpm;
    settle_with_bass_notes(*analysis, evidence, line);
    ASSERT_TRUE(analysis->key);
    EXPECT_EQ(analysis->key->tonic, "E");
    double covered = 0.0, right = 0.0;
    std::string read;
    for (const auto& r : analysis->chords) read += std::string(r.name()) + " ";
    constexpr double step_s = 0.05;
    for (double t = step_s / 2; t < s.bars * bar; t += step_s) {
        const auto ms = static_cast<std::uint64_t>(1000.0 * t);
        const auto at = std::find_if(analysis->chords.begin(), analysis->chords.end(),
                                     [&](const auto& r) { return r.start_ms <= ms && ms < r.end_ms && r.chord; });
        if (at == analysis->chords.end()) continue;
        covered += step_s;
        const ks::Step truth = ks::chord_of_bar(s, static_cast<int>(t / bar));
        const auto tones = ks::chord_tones(truth.quality);
        right += at->chord->root == (s.tonic + truth.degree) % 12 && (at->chord->tones[1] == 3) == (tones[1] == 3);
    }
    const double song = s.bars * bar;
    EXPECT_GE(covered / song, 0.95) << read;
    EXPECT_GE(right / song, 0.8) << read;
}


// Triads under overdriven guitars, whose partials and intermodulation lift every pitch class
// the chord leaves out to much the same level, the seventh's among them (and a neighbouring
// bar's root spreads into the bass): read as the key's own sevenths, and a mixolydian loop
// resting on its I, its I heard as I7 and its IV as IVmaj7, was read in the key of IV. Settled
// with each song's own line, the key is the song's and its triads stay triads. So do a rock
// organ's, whose quint drawbar sounds each tone's fifth at nearly its own level.
TEST(HarmonyJob, TriadsUnderOverdrivenGuitarsAndRockOrgansStayTriads) {
    namespace ks = test_support::rendering::key_songs;
    using Q = ks::Quality;
    using Case = FormerMisreading;
    constexpr const char* muse = "/usr/share/sounds/sf3/MuseScore_General.sf3";
    const Case cases[] = {
        {"A major, E7 D Amaj7: an overdriven guitar's E-D-A-E loop",
         key_song("mixo-e", 4, false, 124, {{0, Q::Major}, {10, Q::Major}, {5, Q::Major}, {0, Q::Major}}, 29, 34,
                  ks::Bass::RootFifth, 2303, false),
         muse, "E", "major"},
        {"E7 and F#m7 for E and F#m: an overdriven guitar's i-VII-VI-VII",
         key_song("fs-126", 6, true, 126, {{0, Q::Minor}, {10, Q::Major}, {8, Q::Major}, {10, Q::Major}}, 29, 34,
                  ks::Bass::Eighths, 2405, false),
         test_support::rendering::general_midi_sound_font, "F#", "minor"},
        {"Em7 for Em: a rock organ's E dorian i-IV over a slap line, its quint drawbar's fifth of G on D",
         key_song("dorian-e", 4, true, 104, {{0, Q::Minor}, {5, Q::Major}, {0, Q::Minor}, {5, Q::Major}}, 18, 36,
                  ks::Bass::RootFifth, 2411, false),
         "/usr/share/sounds/sf2/TimGM6mb.sf2", "E", "minor"},
    };
    if (!rendered_song::have_renderer()) GTEST_SKIP() << "no General MIDI sound font";
    const onnx_core::testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song.name + ": read " + c.was);
        if (!std::filesystem::exists(c.font)) continue;
        test_support::rendering::FluidsynthSettings settings;
        settings.gain = 0.6;
        settings.sound_font = c.font;
        auto audio = test_support::rendering::render_midi(ks::key_song_midi(c.song), dir.path(), c.song.name, settings);
        ASSERT_TRUE(audio) << audio.error();
        HarmonyEvidence evidence;
        auto analysis = run_harmony_analysis(*audio, nullptr, &evidence);
        ASSERT_TRUE(analysis) << analysis.error();
        settle_with_bass_notes(*analysis, evidence, line_of(c.song));
        ASSERT_TRUE(analysis->key);
        EXPECT_EQ(analysis->key->tonic, c.tonic);
        EXPECT_EQ(analysis->key->mode, c.mode);
        std::string read;
        std::uint64_t sevenths = 0, heard = 0;
        for (const auto& r : analysis->chords) {
            read += std::string(r.name()) + " ";
            if (!r.chord) continue;
            heard += r.end_ms - r.start_ms;
            sevenths += r.chord->tones.size() > 3 ? r.end_ms - r.start_ms : 0;
        }
        EXPECT_LE(static_cast<double>(sevenths), 0.1 * static_cast<double>(heard)) << read;
    }
}

namespace {

// The built-in groove's own stems opened alone, as a user who exported them would, and its
// exported MIDI played by a sound font: the bass line without drums keeps the groove's 112 BPM
// (it read 56, every other beat taken for an off-beat).
TEST(HarmonyJob, TheDemosBassAloneKeepsItsTempo) {
    namespace demo = murrel_quindle_engine::infra::decode;
    namespace rendering = test_support::rendering;
    const auto session = demo::build_demo_groove();
    const demo::DemoAudio audio = demo::render_demo_groove(session);
    const onnx_core::testing::TempDir dir;
    const auto stem_path = dir.path() / "groove-bass.wav";
    ASSERT_TRUE(demo::write_stem_wav(stem_path.string(), audio.bass));
    auto stem = codec_core::audio::decode::decode_audio_file(stem_path.string(), codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
    ASSERT_TRUE(stem);
    const auto midi_path = dir.path() / "groove.mid";
    ASSERT_TRUE(murrel_quindle_engine::service::exports::export_midi_file(
        murrel_quindle_engine::domain::session::build_export_view(session), midi_path, 112.0f));
    struct Case {
        std::string what;
        pcm_core::AudioBuffer audio;
    };
    std::vector<Case> cases{{"the bass stem exported and opened", std::move(*stem)}, {"the groove's mix", audio.mix}};
    for (const char* font : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                             "/usr/share/sounds/sf3/MuseScore_General.sf3", "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"}) {
        if (!std::filesystem::exists(font) || !rendered_song::have_renderer()) continue;
        rendering::FluidsynthSettings settings;
        settings.sample_rate = 48000, settings.sound_font = font;
        const auto wav = dir.path() / "groove.wav";
        ASSERT_TRUE(rendering::run_fluidsynth(midi_path, wav, settings));
        auto played = codec_core::audio::decode::decode_audio_file(wav.string(), codec_core::audio::decode::UNLIMITED_DECODE_LIMITS);
        ASSERT_TRUE(played);
        cases.push_back({std::string("the exported MIDI at 48 kHz under ") + font, std::move(*played)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto analysis = run_harmony_analysis(c.audio);
        ASSERT_TRUE(analysis) << analysis.error();
        ASSERT_TRUE(analysis->tempo_valid);
        EXPECT_NEAR(analysis->bpm, 112.0f, 0.04f * 112.0f);
    }
}

}  // namespace

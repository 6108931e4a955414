/*
 * Checks the pieces of the acceptance smoke run that can be tested without running it: the report
 * text, the tempo picked for the MIDI export, and the verdict on a reopened bundle. The report is
 * compared character by character, so key order and spacing are part of the contract. The verdict
 * starts from a complete bundle and is asked again after a single part has been spoiled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/infra/acceptance_smoke.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"

namespace {

using namespace murrel_quindle_engine::infra::acceptance;

TEST(SmokeReport, PrettyTextWithTheKeysInOrder) {
    AcceptanceSmokeReport r;
    r.notes_count = 64;
    r.chords_count = 8;
    r.midi_bytes = 1;
    r.pdf_bytes = 2;
    // The largest 64-bit unsigned value would lose digits if the writer went through a double, and
    // would turn negative through a signed type.
    r.wav_bytes = 18446744073709551615ull;
    r.bundle_bytes = 4;
    r.text_bytes = 5;
    r.bundle_roundtrip_verified = true;
    r.onnx_runtime_initialized = true;
    r.bass_separator_ready = true;
    // The one false among the flags shows up a writer that mixes up two of them.
    r.basic_pitch_ready = false;
    r.crepe_ready = true;
    EXPECT_EQ(*smoke_report_json(r),
              "{\n"
              "  \"schema\": \"murrel-quindle.acceptance-smoke.v1\",\n"
              "  \"product\": \"murrel-quindle\",\n"
              "  \"version\": \"0.1.14\",\n"
              "  \"notesCount\": 64,\n"
              "  \"chordsCount\": 8,\n"
              "  \"midiBytes\": 1,\n"
              "  \"pdfBytes\": 2,\n"
              "  \"wavBytes\": 18446744073709551615,\n"
              "  \"bundleBytes\": 4,\n"
              "  \"textBytes\": 5,\n"
              "  \"bundleRoundtripVerified\": true,\n"
              "  \"onnxRuntimeInitialized\": true,\n"
              "  \"bassSeparatorReady\": true,\n"
              "  \"basicPitchReady\": false,\n"
              "  \"crepeReady\": true\n"
              "}");
}

}  // namespace

namespace {

using namespace murrel_quindle_engine;
using infra::acceptance::smoke_midi_tempo;
using infra::acceptance::smoke_roundtrip_verified;

// The lower bound is exclusive: 20.5 is kept and 20.0 is replaced by 120. Negative, NaN, infinite
// and absent tempos take the same fallback.
TEST(SmokeRun, MidiTempoFallsBackTo120) {
    const std::pair<std::optional<float>, float> cases[] = {{112.0f, 112.0f},    {20.5f, 20.5f},  {20.0f, 120.0f},
                                                            {-5.0f, 120.0f},     {NAN, 120.0f},   {INFINITY, 120.0f},
                                                            {std::nullopt, 120.0f}};
    for (const auto& [tempo, want] : cases) EXPECT_EQ(smoke_midi_tempo(tempo), want);
}

TEST(SmokeRun, RoundTripNeedsEveryNoteASourceAndBothStems) {
    const auto session = infra::decode::build_demo_groove();
    const infra::bundle::OpenedProject opened{domain::session::session_to_document(session), std::nullopt};
    // One stereo frame, the least audio that still counts as a source.
    const pcm_core::AudioBuffer stem{pcm_core::Stereo{}, {0.0f, 0.0f}, 44100, false};
    const infra::bundle::BundleAudio whole{stem, stem, stem, "midnight-pocket-groove.wav", 10};
    const std::size_t notes = session.notes.size();
    ASSERT_GT(notes, 0u);
    EXPECT_TRUE(smoke_roundtrip_verified(opened, whole, notes));
    // The note count must match exactly; one too many expected is already a failure.
    EXPECT_FALSE(smoke_roundtrip_verified(opened, whole, notes + 1));

    // Each variant is a fresh copy of the whole bundle, so a false result has a single cause.
    auto no_bass = whole;
    no_bass.bass_stem.reset();
    EXPECT_FALSE(smoke_roundtrip_verified(opened, no_bass, notes));
    auto no_backing = whole;
    no_backing.accompaniment_stem.reset();
    EXPECT_FALSE(smoke_roundtrip_verified(opened, no_backing, notes));
    auto short_source = whole;
    // One sample under a stereo layout is only half a frame, so the source holds no complete
    // frame.
    short_source.source.samples = {0.0f};
    EXPECT_FALSE(smoke_roundtrip_verified(opened, short_source, notes));
    auto no_channels = whole;
    // With zero channels, samples cannot be divided into frames; the check has to answer false for
    // this layout too.
    no_channels.source.layout = pcm_core::Multi{0};
    EXPECT_FALSE(smoke_roundtrip_verified(opened, no_channels, notes));
}

}  // namespace

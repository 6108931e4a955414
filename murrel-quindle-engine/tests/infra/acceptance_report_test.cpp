#include <gtest/gtest.h>

#include "murrel-quindle-engine/infra/acceptance_smoke.hpp"

namespace {

using namespace murrel_quindle_engine::infra::acceptance;

TEST(SmokeReport, PrettyTextWithTheKeysInOrder) {
    AcceptanceSmokeReport r;
    r.notes_count = 64;
    r.chords_count = 8;
    r.midi_bytes = 1;
    r.pdf_bytes = 2;
    r.wav_bytes = 18446744073709551615ull;
    r.bundle_bytes = 4;
    r.text_bytes = 5;
    r.bundle_roundtrip_verified = true;
    r.onnx_runtime_initialized = true;
    r.bass_separator_ready = true;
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

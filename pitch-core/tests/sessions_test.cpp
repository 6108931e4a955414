/*
 * Runs the Basic Pitch and CREPE session loaders against a real ONNX Runtime library and checks
 * what the loaded Basic Pitch model computes. Each test does its runtime work in a child process,
 * because a loaded runtime is shared by the whole process and some tests count load attempts from
 * zero. Inside a child a failed check ends the work with a message, and an empty string means
 * success; the parent then looks at the exit code and captured output. One helper feeds a window
 * of samples to a session for both the tone test and the reference comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "pitch-core/transcription/sessions.hpp"
#include "test_support.hpp"

namespace {

using namespace pitch_core::transcription;
using namespace onnx_core::testing;
using onnx_core::identity::observe_runtime_identity;
using onnx_core::identity::runtime_load_attempts;
namespace fs = std::filesystem;

fs::path converted_basic_pitch() { return binary_dir() / "resources/models/basic-pitch-onnx/model.onnx"; }

// One model window through the session: the 172 x 88 note and onset matrices.
struct Window {
    std::vector<float> notes, onsets;
};
std::expected<Window, std::string> run_window(const BasicPitchSession& s, const std::vector<float>& samples) {
    using namespace onnx_core::session;
    const std::int64_t shape[] = {1, 43844, 1};
    auto input = make_f32_tensor(shape, samples);
    if (!input) return std::unexpected(input.error());
    // The pair holds a bare pointer, so `input` has to outlive the call to run_session.
    const std::pair<std::string, const Value*> inputs[] = {{"serving_default_input_2:0", &*input}};
    auto outputs = run_session(s.session, nullptr, inputs);
    if (!outputs) return std::unexpected(outputs.error());
    Window w;
    // Both outputs have the same shape, so the name alone tells notes from onsets.
    for (auto [name, into] : {std::pair{"StatefulPartitionedCall:1", &w.notes}, {"StatefulPartitionedCall:2", &w.onsets}}) {
        const Value* v = find_output(*outputs, name);
        if (v == nullptr) return std::unexpected(std::string("missing ") + name);
        auto view = f32_tensor_view(*v);
        if (!view) return std::unexpected(view.error());
        // Callers index the flat data as frame * 88 + bin, up to 171 * 88 + 87 = 15135, so any
        // other shape is refused before copying.
        if (view->shape != std::vector<std::int64_t>{1, 172, 88}) return std::unexpected(std::string("shape of ") + name);
        // Copied out because `outputs` ends with this function.
        into->assign(view->data.begin(), view->data.end());
    }
    return w;
}

TEST(PitchSessions, ConvertedBasicPitchHearsA110HzToneAsMidi45) {
    ASSERT_TRUE(fs::is_regular_file(converted_basic_pitch())) << "run ./setup.sh: " << converted_basic_pitch();
    const ChildResult r = run_in_child([] {
        auto runtime = observe_runtime_identity(runtime_library());
        CHECK_OR_REPORT(runtime, runtime.error().message());
        auto session = load_basic_pitch_session_with_runtime(converted_basic_pitch(), *runtime);
        CHECK_OR_REPORT(session, session.error().message());

        // 110 Hz lies two octaves below A4 = 440 Hz, MIDI 69, so the expected note is 69 - 24 =
        // 45, which is bin 24 of the 88.
        std::vector<float> tone(43844);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 110.0 * static_cast<double>(i) / 22050.0));
        auto w = run_window(*session, tone);
        CHECK_OR_REPORT(w, w.error());
        // Peak of each pitch over the 172 frames, so the tone counts wherever in the window it is
        // strongest.
        std::vector<float> strongest(88, 0.0f);
        for (std::size_t f = 0; f < 172; ++f)
            for (std::size_t b = 0; b < 88; ++b) strongest[b] = std::max(strongest[b], w->notes[f * 88 + b]);
        const auto bin = std::max_element(strongest.begin(), strongest.end()) - strongest.begin();
        // Bin 0 is MIDI 21, the lowest key of a piano. The line goes to the child's output, which
        // the parent prints at the end.
        std::printf("strongest note bin %td (MIDI %td), activation %.4f\n", bin, bin + 21, strongest[bin]);
        CHECK_OR_REPORT(bin + 21 == 45, "strongest bin is MIDI " + std::to_string(bin + 21));
        // max_element names a bin even when the whole matrix is near zero, so the right bin alone
        // proves little.
        CHECK_OR_REPORT(strongest[bin] > 0.5f, "weak activation " + std::to_string(strongest[bin]));
        return std::string();
    });
    EXPECT_EQ(r.exit_code, 0) << r.failure;
    // An empty error stream is part of the test: a warning printed there while loading or running
    // fails it.
    EXPECT_EQ(r.stderr_text, "");
    std::printf("%s", r.stdout_text.c_str());
}

// The build runs the original graph with TensorFlow.js into test-models/basic-pitch-reference;
// MQ_BASIC_PITCH_REFERENCE names another such folder.
TEST(PitchSessions, ConvertedBasicPitchMatchesTheTensorFlowJsGraph) {
    const char* named = std::getenv("MQ_BASIC_PITCH_REFERENCE");
    const fs::path reference = named != nullptr ? fs::path(named) : test_models() / "basic-pitch-reference";
    ASSERT_TRUE(fs::is_regular_file(reference / "notes.f32"))
        << "no TensorFlow.js reference in " << reference << ": run ./setup.sh (it needs node and .deps/tfjs)";
    const ChildResult r = run_in_child([dir = reference] {
        auto load = [&](const char* name) {
            const std::string bytes = read_file(dir / name);
            // Raw 32-bit floats in the machine's byte order, with no header; memcpy avoids reading
            // the string's bytes through a float pointer.
            std::vector<float> v(bytes.size() / sizeof(float));
            std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
            return v;
        };
        auto runtime = observe_runtime_identity(runtime_library());
        CHECK_OR_REPORT(runtime, runtime.error().message());
        auto session = load_basic_pitch_session_with_runtime(converted_basic_pitch(), *runtime);
        CHECK_OR_REPORT(session, session.error().message());
        auto w = run_window(*session, load("input.f32"));
        CHECK_OR_REPORT(w, w.error());
        for (auto [name, got] : {std::pair{"notes.f32", &w->notes}, {"onsets.f32", &w->onsets}}) {
            const std::vector<float> want = load(name);
            CHECK_OR_REPORT(want.size() == got->size(), std::string("size of ") + name);
            float worst = 0.0f;
            for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::fabs(want[i] - (*got)[i]));
            std::printf("%s: largest difference %.3g\n", name, worst);
            // An absolute bound, as two engines may round the same graph differently.
            CHECK_OR_REPORT(worst <= 1e-4f, std::string(name) + " differs by " + std::to_string(worst));
        }
        return std::string();
    });
    EXPECT_EQ(r.exit_code, 0) << r.failure;
    std::printf("%s", r.stdout_text.c_str());
}

TEST(PitchSessions, LoadersBindTheRuntimeFoundBesideTheModel) {
    const ChildResult r = run_in_child([] {
        TempDir app;
        fs::create_directories(app / "resources/models/basic-pitch-onnx");
        fs::create_directories(app / "resources/models/crepe-onnx");
        fs::create_directories(app / "resources/models/onnxruntime");
        fs::copy_file(test_models() / "basic_pitch.onnx", app / "resources/models/basic-pitch-onnx/model.onnx");
        fs::copy_file(test_models() / "crepe_full.onnx", app / "resources/models/crepe-onnx/full.onnx");
        // The runtime sits in a folder next to the model folders, where a loader given only the
        // model path has to find it.
        fs::create_symlink(runtime_library(), app / "resources/models/onnxruntime/libonnxruntime.so");

        auto bp = load_basic_pitch_session(app / "resources/models/basic-pitch-onnx/model.onnx");
        CHECK_OR_REPORT(bp, bp.error().message());
        auto crepe = load_crepe_session(app / "resources/models/crepe-onnx/full.onnx");
        CHECK_OR_REPORT(crepe, crepe.error().message());
        CHECK_OR_REPORT(crepe->batch_size == 256 && crepe->frame_stride == 1, "crepe session fields");
        // Two sessions from two loaders, one load: the second loader reuses the runtime bound by
        // the first.
        CHECK_OR_REPORT(runtime_load_attempts() == 1, "runtime loaded more than once");
        return std::string();
    });
    EXPECT_EQ(r.exit_code, 0) << r.failure;
    EXPECT_EQ(r.stderr_text, "");
}

TEST(PitchSessions, LoaderFailures) {
    const ChildResult r = run_in_child([] {
        TempDir app;
        const fs::path model = app / "m/model.onnx";
        fs::create_directories(model.parent_path());
        fs::copy_file(test_models() / "basic_pitch.onnx", model);

        auto none = load_basic_pitch_session(model);
        CHECK_OR_REPORT(!none, "loaded without a runtime");
        const std::string prefix = "backend unavailable: model runtime unavailable: ONNX Runtime binary was not found. "
                                   "Searched: " + (model / "Frameworks/linux-x64/libonnxruntime.so").string() + ", ";
        // rfind with position 0 tests for a prefix, so only the first place searched is pinned
        // down, not the rest of the list.
        CHECK_OR_REPORT(none.error().message().rfind(prefix, 0) == 0, none.error().message());

        auto runtime = observe_runtime_identity(runtime_library());
        CHECK_OR_REPORT(runtime, runtime.error().message());
        auto zero = load_crepe_session_with_runtime(test_models() / "crepe_full.onnx", 0, *runtime);
        CHECK_OR_REPORT(!zero && zero.error().message() == "analysis failed: CREPE batch size must be greater than zero",
                        zero ? "zero batch accepted" : zero.error().message());
        // Still 0 after the failed search, the identity check and the refused batch size, so none
        // of these loads the library; the counter has to be read before the successful load below.
        CHECK_OR_REPORT(runtime_load_attempts() == 0, "a zero batch size bound the runtime");

        auto missing = load_basic_pitch_session_with_runtime(app / "none.onnx", *runtime);
        CHECK_OR_REPORT(!missing && missing.error().message() ==
                                        "backend unavailable: model runtime unavailable: ONNX model file was not found: " +
                                            (app / "none.onnx").string(),
                        missing ? "missing model loaded" : missing.error().message());
        auto batch = load_crepe_session_with_runtime(test_models() / "crepe_full.onnx", 32, *runtime);
        CHECK_OR_REPORT(batch && batch->batch_size == 32, batch ? "batch size" : batch.error().message());
        return std::string();
    });
    EXPECT_EQ(r.exit_code, 0) << r.failure;
}

}  // namespace

/*
 * Loads models, plain and packed, into the real ONNX Runtime library and runs them. Each test does
 * its work in a forked child, because binding the runtime holds for the whole process. The child's
 * body returns an empty text on success or a description of what failed, and the parent checks the
 * exit code made from it. Within a child the order is: bind the runtime, make session options,
 * load the session, then build inputs and run options and run. One test leaves out the binding to
 * see the refusal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "onnx-core/identity.hpp"
#include "onnx-core/session.hpp"
#include "pack_support.hpp"
#include "test_support.hpp"

namespace {

using namespace onnx_core::session;
using namespace onnx_core::testing;
using onnx_core::identity::bind_exact_onnx_runtime;
using onnx_core::identity::observe_runtime_identity;
namespace fs = std::filesystem;

// Observes the library first, so that binding gets its exact path, size and digest. Returns an
// empty text on success; otherwise the prefix tells which of the two steps failed. It has to run
// before new_session_builder, which gives an error in an unbound process.
std::string bind_runtime() {
    auto id = observe_runtime_identity(runtime_library());
    if (!id) return "observe: " + id.error().message();
    if (auto b = bind_exact_onnx_runtime(*id); !b) return "bind: " + b.error().message();
    return {};
}

// Runs the CREPE stand-in on two frames and checks the first probability of each.
std::string run_crepe_model(const Session& session) {
    // The frames lie one after the other: the first 1024 values stay 0 and the next 1024 become
    // 0.05, so the two rows must give different results.
    std::vector<float> frames(2 * 1024, 0.0f);
    for (std::size_t i = 1024; i < frames.size(); ++i) frames[i] = 0.05f;
    const std::int64_t shape[] = {2, 1024};
    auto input = make_f32_tensor(shape, frames);
    // The macro evaluates its text only when the condition fails, so error() is not touched on a
    // result that holds a value.
    CHECK_OR_REPORT(input, "tensor: " + input.error());
    auto run_options = new_run_options();
    CHECK_OR_REPORT(run_options, run_options.error());
    // The list holds a pointer to the tensor, so input has to outlive the run.
    const std::pair<std::string, const Value*> inputs[] = {{"frames", &*input}};
    auto outputs = run_session(session, run_options->get(), inputs);
    CHECK_OR_REPORT(outputs, "run: " + outputs.error());
    const Value* probabilities = find_output(*outputs, "probabilities");
    CHECK_OR_REPORT(probabilities != nullptr, "no probabilities output");
    // An unknown name gives a null pointer, not an error.
    CHECK_OR_REPORT(find_output(*outputs, "missing") == nullptr, "found a missing output");
    auto view = f32_tensor_view(*probabilities);
    CHECK_OR_REPORT(view, view.error());
    // The inner parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the comma inside the braces.
    CHECK_OR_REPORT((view->shape == std::vector<std::int64_t>{2, 360}), "shape");
    // The logistic function of -0.5, about 0.378, for the frame of zeros; the second frame comes
    // to the logistic of 0, which is 0.5.
    const float want0 = 1.0f / (1.0f + std::exp(0.5f));
    const float want1 = 1.0f / (1.0f + std::exp(-(0.5f - 0.5f)));
    CHECK_OR_REPORT(std::fabs(view->data[0] - want0) < 1e-6f, "frame 0 value " + std::to_string(view->data[0]));
    // Each frame has 360 values, so index 360 is the first value of the second row.
    CHECK_OR_REPORT(std::fabs(view->data[360] - want1) < 1e-6f, "frame 1 value " + std::to_string(view->data[360]));
    return {};
}

TEST(ModelSessions, PlainAndPackedModelsLoadAndRun) {
    const ChildResult r = run_in_child([] {
        if (auto e = bind_runtime(); !e.empty()) return e;
        TempDir dir;
        const std::string model = read_file(test_models() / "crepe_full.onnx");
        write_file(dir / "plain/full.onnx", model);
        // Only the .cpak file is written in this folder, while the loop below asks for
        // packed/full.onnx, so loading has to find the neighbour by itself.
        write_file(dir / "packed/full.onnx.cpak", pack(model, 4));

        for (const fs::path& p : {dir / "plain/full.onnx", dir / "packed/full.onnx"}) {
            auto options = new_session_builder(0);  // one intra-op thread
            CHECK_OR_REPORT(options, options.error());
            // The options are moved into the load, which is why each model gets a new set.
            auto session = load_model_session(std::move(*options), p);
            CHECK_OR_REPORT(session, p.string() + ": " + session.error().message());
            auto in = session_input_names(*session);
            CHECK_OR_REPORT(in && *in == std::vector<std::string>{"frames"}, "inputs");
            if (auto e = run_crepe_model(*session); !e.empty()) return p.string() + ": " + e;
        }
        // The lambda's return type is deduced, so every return must give a std::string; an empty
        // pair of braces would not compile.
        return std::string();
    });
    EXPECT_EQ(r.exit_code, 0) << r.failure;
    // Loading and running must also leave stderr empty.
    EXPECT_EQ(r.stderr_text, "");
}

TEST(ModelSessions, LoadFailures) {
    const ChildResult r = run_in_child([] {
        if (auto e = bind_runtime(); !e.empty()) return e;
        TempDir dir;
        const std::string model = read_file(test_models() / "crepe_full.onnx");
        std::string tampered = pack(model, 2);
        // The digest starts after 4 + 1 + 1 + 8 = 14 bytes, so byte 20 lies inside it. The payload
        // stays intact and decodes; only the comparison at the end can fail.
        tampered[20] ^= 0x01;  // a digest byte
        write_file(dir / "bad/full.onnx.cpak", tampered);

        // Turns each outcome into one text, so the checks below compare strings whether the load
        // worked or not.
        auto load = [](const fs::path& p) {
            auto options = new_session_builder(1);
            if (!options) return "options: " + options.error();
            auto s = load_model_session(std::move(*options), p);
            return s ? std::string("loaded") : s.error().message();
        };
        const std::string digest = load(dir / "bad/full.onnx");
        CHECK_OR_REPORT(digest == "model runtime unavailable: packed-model SHA-256 verification failed", digest);
        const std::string missing = load(dir / "none/model.onnx");
        CHECK_OR_REPORT(missing == "model runtime unavailable: ONNX model file was not found: " +
                                       (dir / "none/model.onnx").string(),
                        missing);
        // The runtime's own parse error comes back unchanged.
        const std::string junk = load(test_models() / "not_a_model.onnx");
        // The wording belongs to the runtime, so only the prefix and the file name are checked.
        CHECK_OR_REPORT(junk.rfind("model runtime unavailable: ", 0) == 0 && junk.find("not_a_model.onnx") != std::string::npos,
                        junk);
        CHECK_OR_REPORT(junk != "model runtime unavailable: ", junk);
        return std::string();
    });
    EXPECT_EQ(r.exit_code, 0) << r.failure;
}

TEST(ModelSessions, UnboundProcessGetsNoOptions) {
    // bind_runtime() is left out on purpose. The fresh child guarantees an unbound process,
    // whichever tests ran before.
    const ChildResult r = run_in_child([] {
        auto options = new_session_builder(2);
        CHECK_OR_REPORT(!options, "options without a runtime");
        CHECK_OR_REPORT(options.error() == "ONNX Runtime is not bound in this process", options.error());
        return std::string();
    });
    EXPECT_EQ(r.exit_code, 0) << r.failure;
}

TEST(ModelSessions, TerminatedRunOptionsStopTheRun) {
    const ChildResult r = run_in_child([] {
        if (auto e = bind_runtime(); !e.empty()) return e;
        auto options = new_session_builder(1);
        CHECK_OR_REPORT(options, options.error());
        auto session = load_model_session(std::move(*options), test_models() / "crepe_full.onnx");
        CHECK_OR_REPORT(session, session.error().message());
        auto run_options = new_run_options();
        CHECK_OR_REPORT(run_options, run_options.error());
        // The flag is set before the run starts, so the result does not depend on timing.
        auto t = (*run_options)->set_terminate();
        CHECK_OR_REPORT(t, t.error());
        std::vector<float> frames(1024, 0.0f);
        const std::int64_t shape[] = {1, 1024};
        auto input = make_f32_tensor(shape, frames);
        CHECK_OR_REPORT(input, input.error());
        const std::pair<std::string, const Value*> inputs[] = {{"frames", &*input}};
        auto outputs = run_session(*session, run_options->get(), inputs);
        // Any error will do; only a run that succeeds despite the flag fails the test.
        CHECK_OR_REPORT(!outputs, "a terminated run succeeded");
        return std::string();
    });
    // If the child dies from a signal, the code is 128 plus the signal number and the failure text
    // is empty, as no report was written.
    EXPECT_EQ(r.exit_code, 0) << r.failure;
}

}  // namespace

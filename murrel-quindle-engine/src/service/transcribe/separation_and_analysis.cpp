#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"

namespace murrel_quindle_engine::service::transcribe {
namespace {

using HarmonyResult = std::expected<harmony::HarmonyAnalysis, std::string>;

// Nothing the analysis throws may leave its thread: it becomes the failure text.
HarmonyResult guarded_harmony(const pcm_core::AudioBuffer& source, const harmony::AnalysisReadyFn* ready) noexcept {
    try {
        return harmony::run_harmony_analysis(source, ready);
    } catch (...) {
        return std::unexpected(std::string(harmony_panicked_text));
    }
}

// Separation, or the harmony line when it does not run; a throw becomes the failure text.
SeparationOutcome separate_on_this_thread(const pcm_core::AudioBuffer& source, bool separate,
                                          const PipelineCallbacks& callbacks,
                                          const infra::resources::AiModelPaths& paths,
                                          const sync_core::CancelToken& cancel) noexcept {
    SeparationOutcome outcome = NotSeparated{};
    try {
        if (separate && paths.bass_separation_model) {
            if (callbacks.progress) {
                callbacks.progress(PipelineProgress{"separate", std::string(loading_separation_text.in(callbacks.language)), 0.16f});
            }
            const ProgressCallback relay = callbacks.progress;
            const Language language = callbacks.language;
            auto forward = std::make_shared<const std::function<void(const separation::dsp::SeparationUpdate&)>>(
                [relay, language](const separation::dsp::SeparationUpdate& update) {
                    relay_separation_progress(relay, language, update);
                });
            const onnx_core::identity::ExactRuntimeIdentity* runtime = paths.onnx_runtime ? &*paths.onnx_runtime : nullptr;
            outcome = separation::dsp::separate_bass_stem(source, paths.bass_separation_model->string(), runtime,
                                                             cancel, forward);
        } else if (callbacks.progress) {
            callbacks.progress(PipelineProgress{"harmony", std::string(harmony_text.in(callbacks.language)), 0.25f});
        }
    } catch (const std::bad_alloc&) {
        outcome = std::unexpected(std::string("bass separation failed: out of memory"));
    } catch (const std::exception& e) {
        outcome = std::unexpected(std::string("bass separation failed: ") + e.what());
    }

    return outcome;
}

// The harmony thread borrows the song: it is joined whatever way the scope is left.
struct JoinOnExit {
    std::thread& thread;
    ~JoinOnExit() {
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

void relay_separation_progress(const ProgressCallback& progress, Language language,
                               const separation::dsp::SeparationUpdate& update) {
    if (!progress) return;
    std::string text;
    if (update.segment && update.segments) {
        const std::string counter = std::to_string(*update.segment) + "/" + std::to_string(*update.segments);
        // The one line whose Chinese form is for Simplified Chinese only.
        text = language == Language::SimplifiedChinese ? "正在分离贝斯轨 · 第 " + counter + " 段"
                                                       : "Separating bass · " + counter;
    } else {
        text = std::string((update.loading_model ? loading_separation_text : isolating_text).in(language));
    }
    const float p = std::isnan(update.fraction) ? 0.0f : std::clamp(update.fraction, 0.0f, 1.0f);
    progress(PipelineProgress{"separate", std::move(text), 0.16f + 0.5f * p});
}

std::pair<std::expected<harmony::HarmonyAnalysis, std::string>, SeparationOutcome> run_separation_and_analysis(
    const pcm_core::AudioBuffer& source, bool separate, const PipelineCallbacks& callbacks,
    const infra::resources::AiModelPaths& paths, const sync_core::CancelToken& cancel) {
    const harmony::AnalysisReadyFn* ready = callbacks.analysis_ready ? &callbacks.analysis_ready : nullptr;
    HarmonyResult harmony = std::unexpected(std::string(harmony_panicked_text));
    std::thread thread;
    try {
        thread = std::thread([&harmony, &source, ready] {
            pthread_setname_np(pthread_self(), harmony_thread_name.data());  // a literal: NUL-terminated
            harmony = guarded_harmony(source, ready);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the analysis runs here once the separation is done.
    }
    const bool threaded = thread.joinable();
    SeparationOutcome separation = NotSeparated{};
    {
        JoinOnExit join{thread};
        separation = separate_on_this_thread(source, separate, callbacks, paths, cancel);
    }
    if (!threaded) harmony = guarded_harmony(source, ready);
    return {std::move(harmony), std::move(separation)};
}

}  // namespace murrel_quindle_engine::service::transcribe

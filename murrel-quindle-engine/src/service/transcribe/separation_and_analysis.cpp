/*
 * Runs bass separation beside the harmony analysis and returns both results as a pair. The
 * separation is passed to run_beside_analysis as a callback that leaves its outcome in a local of
 * the caller, and standard exceptions from it become failure text there instead of spreading.
 * Updates from the separator are put into the user's language and scaled to its share of the whole
 * progress bar.
 */
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"

namespace murrel_quindle_engine::service::transcribe {
namespace {

// Separation, or the harmony line when it does not run; a throw becomes the failure text.
SeparationOutcome separate_on_this_thread(const pcm_core::AudioBuffer& source, bool separate,
                                          const PipelineCallbacks& callbacks,
                                          const infra::resources::AiModelPaths& paths,
                                          const sync_core::CancelToken& cancel) noexcept {
    // Stays NotSeparated when separation is not asked for or has no model path, which keeps that
    // case apart from a failure.
    SeparationOutcome outcome = NotSeparated{};
    try {
        if (separate && paths.bass_separation_model) {
            if (callbacks.progress) {
                callbacks.progress(PipelineProgress{"separate", std::string(loading_separation_text.in(callbacks.language)), 0.16f});
            }
            // The relay holds its own copies of the callback and the language, so it does not
            // depend on how long `callbacks` lives.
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
        // bad_alloc is itself a std::exception, so it has to be caught ahead of the general
        // handler to get this text.
        outcome = std::unexpected(std::string("bass separation failed: out of memory"));
    } catch (const std::exception& e) {
        outcome = std::unexpected("bass separation failed: " + std::string(internal_error_text) + " (" + e.what() + ")");
    }

    return outcome;
}

}  // namespace

void relay_separation_progress(const ProgressCallback& progress, Language language,
                               const separation::dsp::SeparationUpdate& update) {
    if (!progress) return;
    std::string text;
    if (update.segment && update.segments) {
        const std::string counter = std::to_string(*update.segment) + "/" + std::to_string(*update.segments);
        text = std::string(separating_segment_text.in(language));
        // The text must hold "{segment}" in each language: without it find gives npos and replace
        // throws out_of_range. Segment 3 of 12 shows as "3/12".
        text.replace(text.find("{segment}"), std::string_view("{segment}").size(), counter);
    } else {
        text = std::string((update.loading_model ? loading_separation_text : isolating_text).in(language));
    }
    // NaN is caught first because clamp would hand it back unchanged.
    const float p = std::isnan(update.fraction) ? 0.0f : std::clamp(update.fraction, 0.0f, 1.0f);
    // Separation fills 0.16 to 0.66 of the bar: a fraction of 0.5 reports 0.41.
    progress(PipelineProgress{"separate", std::move(text), 0.16f + 0.5f * p});
}

std::pair<HarmonyResult, SeparationOutcome> run_separation_and_analysis(const pcm_core::AudioBuffer& source,
                                                                        bool separate,
                                                                        const PipelineCallbacks& callbacks,
                                                                        const infra::resources::AiModelPaths& paths,
                                                                        const sync_core::CancelToken& cancel,
                                                                        harmony::HarmonyEvidence* evidence) {
    // Declared before the analysis starts because the callback writes to it by reference; it is
    // read once run_beside_analysis has returned.
    SeparationOutcome separation = NotSeparated{};
    HarmonyResult harmony = run_beside_analysis(
        source, callbacks,
        [&](WorkShare&) { separation = separate_on_this_thread(source, separate, callbacks, paths, cancel); }, evidence,
        &cancel);
    return {std::move(harmony), std::move(separation)};
}

}  // namespace murrel_quindle_engine::service::transcribe

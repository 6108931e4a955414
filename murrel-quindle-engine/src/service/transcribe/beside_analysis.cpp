#include <pthread.h>

#include <system_error>
#include <thread>

#include "murrel-quindle-engine/service/harmony/harmony_job.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"

namespace murrel_quindle_engine::service::transcribe {
namespace {

// Nothing the analysis throws may leave its thread: it becomes the failure text.
HarmonyResult guarded_harmony(const pcm_core::AudioBuffer& source, const harmony::AnalysisReadyFn* ready,
                              harmony::HarmonyEvidence* evidence, const harmony::HarmonyStop& stopped) noexcept {
    try {
        return harmony::run_harmony_analysis(source, ready, evidence, stopped);
    } catch (...) {
        return std::unexpected(std::string(harmony_panicked_text));
    }
}

// The harmony thread borrows the song: it is let go of the share and joined whatever way the
// scope is left.
struct JoinOnExit {
    std::thread& thread;
    WorkShare& share;
    ~JoinOnExit() {
        share.close();
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

HarmonyResult run_beside_analysis(const pcm_core::AudioBuffer& source, const PipelineCallbacks& callbacks,
                                  const std::function<void(WorkShare&)>& work, harmony::HarmonyEvidence* evidence,
                                  const sync_core::CancelToken* cancel) {
    const harmony::AnalysisReadyFn* ready = callbacks.analysis_ready ? &callbacks.analysis_ready : nullptr;
    harmony::HarmonyStop stopped;
    if (cancel) stopped = [cancel] { return sync_core::cancel_token_is_cancelled(*cancel); };
    HarmonyResult harmony = std::unexpected(std::string(harmony_panicked_text));
    WorkShare share;
    std::thread thread;
    try {
        thread = std::thread([&harmony, &source, ready, &share, evidence, &stopped] {
            pthread_setname_np(pthread_self(), harmony_thread_name.data());  // a literal: NUL-terminated
            harmony = guarded_harmony(source, ready, evidence, stopped);
            share.help();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the analysis runs here once the work is done.
    }
    const bool threaded = thread.joinable();
    {
        JoinOnExit join{thread, share};
        work(share);
    }
    if (!threaded) harmony = guarded_harmony(source, ready, evidence, stopped);
    return harmony;
}

}  // namespace murrel_quindle_engine::service::transcribe

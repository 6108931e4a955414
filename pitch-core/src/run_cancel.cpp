/*
 * Ties a cancel token to a run in progress: firing the token terminates the run, through a weak
 * pointer so the registration never prolongs the options' life.
 */
#include "pitch-core/transcription/run_cancel.hpp"

namespace pitch_core::transcription {

sync_core::CancelRegistration terminate_run_on_cancel(const sync_core::CancelToken& token,
                                                      const std::shared_ptr<onnx_core::session::RunOptions>& options) {
    return sync_core::cancel_token_register(token, [weak = std::weak_ptr<onnx_core::session::RunOptions>(options)] {
        if (auto live = weak.lock()) (void)live->set_terminate();
    });
}

}  // namespace pitch_core::transcription

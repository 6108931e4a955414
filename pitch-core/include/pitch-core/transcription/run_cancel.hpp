#pragma once

#include <memory>

#include "onnx-core/session.hpp"
#include "sync-core/cancel_token.hpp"

namespace pitch_core::transcription {

// While the registration lives, firing the token sets the terminate flag of the run
// options, so a model run in progress stops early. The callback holds the options weakly:
// a fire after the run has released them does nothing.
sync_core::CancelRegistration terminate_run_on_cancel(const sync_core::CancelToken& token,
                                                      const std::shared_ptr<onnx_core::session::RunOptions>& options);

}  // namespace pitch_core::transcription

#include "runners.hpp"

namespace murrel_quindle_engine::service::worker::runners {

void transcribe_bass(TranscribeBass job, JobContext& context) {
    context.fail("Bass transcription is not available in this build");
    (void)job;
}

}  // namespace murrel_quindle_engine::service::worker::runners

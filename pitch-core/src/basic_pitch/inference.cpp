/*
 * Feeds a recording through the Basic Pitch network window by window and gathers the note and
 * onset activations. The audio is opened as a mono stream at the model's rate, the window plan
 * pulls samples from it, and each window makes one session run whose trimmed rows are appended to
 * two lists. When enough rows are in, both lists are cut to the recording's frame total and handed
 * over as the result. The cancel token is polled around each step and is also tied to the run
 * options. Failures travel as TranscriptionError values, and the public entry turns exceptions
 * into them as well.
 */
#include "pitch-core/transcription/basic_pitch/inference.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "pitch-core/transcription/basic_pitch/tensor_output.hpp"
#include "pitch-core/transcription/basic_pitch/windows.hpp"
#include "pitch-core/transcription/run_cancel.hpp"

namespace pitch_core::transcription::basic_pitch {

namespace {

using onnx_core::session::RunOptions;
using sync_core::cancel_token_is_cancelled;

using Result = std::expected<BasicPitchActivations, TranscriptionError>;

void report(const ProgressFn& progress, float fraction) {
    if (progress) progress(fraction);
}

// The network takes only full windows, so the zero-padded last one can give rows past the end of
// the recording; they are cut here. A list shorter than frame_total is not padded.
Result finish_basic_pitch_activations(std::vector<float> notes, std::vector<float> onsets, std::uint64_t frame_total) {
    const std::uint64_t keep = frame_total * pitch_bins;
    if (notes.size() > keep) notes.resize(keep);
    if (onsets.size() > keep) onsets.resize(keep);
    return new_basic_pitch_activations(std::move(notes), std::move(onsets));
}

Result run_windows(const BasicPitchSession& session, const pcm_core::AudioBuffer& audio,
                   const sync_core::CancelToken& token, const ProgressFn& progress) {
    namespace ort = onnx_core::session;
    if (cancel_token_is_cancelled(token)) return std::unexpected(TranscriptionError::cancelled());
    // The network's mono input is converted window by window as the runs read it, never held
    // whole beside the song.
    auto stream = open_model_audio(audio, model_sample_rate, &token);
    if (!stream) return std::unexpected(stream.error());
    // An empty recording is a success with empty activations: no session run and no progress
    // report.
    if (stream->total_frames() == 0) return BasicPitchActivations{};
    const std::size_t samples = stream->total_frames();
    // The reader keeps references to the local stream and token, so the plan must not outlive this
    // function. The stream only moves forward; samples shared by overlapping windows come from the
    // copy the plan keeps of its last window.
    BasicPitchWindows plan = stream_basic_pitch_windows(samples, [&stream, &token](std::span<float> out) {
        return read_model_audio(*stream, out, &token);
    });
    const std::uint64_t total = plan.frame_total;

    auto options = ort::new_run_options();
    if (!options) return std::unexpected(TranscriptionError::analysis_failed(options.error()));
    const std::shared_ptr<RunOptions> run_options = std::move(*options);
    // Has to stay a named local, so that the registration lasts through all the runs below. Being
    // declared after run_options, it is also destroyed before this function's hold on them.
    sync_core::CancelRegistration registration = terminate_run_on_cancel(token, run_options);
    // Catches a cancel that came while the stream was opened or before the registration was in
    // place.
    if (cancel_token_is_cancelled(token)) return std::unexpected(TranscriptionError::cancelled());

    // Room for every window's rows up front, so the lists never move while they grow.
    std::vector<float> notes, onsets;
    // The loop ends once total rows are in, so the last window overshoots by less than its own
    // rows; the extra window in the sum covers that.
    notes.reserve((total + kept_frames_per_window) * pitch_bins);
    onsets.reserve((total + kept_frames_per_window) * pitch_bins);
    constexpr std::int64_t input_shape[] = {1, static_cast<std::int64_t>(window_samples), 1};
    while (auto window = next_basic_pitch_window(plan)) {
        if (cancel_token_is_cancelled(token)) return std::unexpected(TranscriptionError::cancelled());
        auto input = ort::make_f32_tensor(input_shape, *window);
        if (!input) return std::unexpected(TranscriptionError::analysis_failed(input.error()));
        const std::pair<std::string, const ort::Value*> inputs[] = {{std::string(input_name), &*input}};
        auto outputs = ort::run_session(session.session, run_options.get(), inputs);
        if (!outputs) {
            // A run ended by the cancel comes back as an ordinary error, so the token decides
            // which of the two is reported.
            if (cancel_token_is_cancelled(token)) return std::unexpected(TranscriptionError::cancelled());
            return std::unexpected(TranscriptionError::analysis_failed(outputs.error()));
        }
        if (cancel_token_is_cancelled(token)) return std::unexpected(TranscriptionError::cancelled());
        if (auto read = read_basic_pitch_output(*outputs, note_output_name, notes); !read)
            return std::unexpected(read.error());
        if (auto read = read_basic_pitch_output(*outputs, onset_output_name, onsets); !read)
            return std::unexpected(read.error());
        // Progress follows the rows kept, not the windows run: 150 rows of 200 report 0.75, and an
        // overshoot to 210 is capped at 1.
        const std::uint64_t done = notes.size() / pitch_bins;
        if (total > 0) report(progress, std::min(1.0f, static_cast<float>(done) / static_cast<float>(total)));
        if (done >= total) break;
    }
    if (cancel_token_is_cancelled(token)) return std::unexpected(TranscriptionError::cancelled());
    // The window loop ends the same way when the audio is used up and when the source failed; only
    // plan.failure tells them apart. Without this check a partial result would pass as complete.
    if (plan.failure) return std::unexpected(std::move(*plan.failure));
    report(progress, 1.0f);
    return finish_basic_pitch_activations(std::move(notes), std::move(onsets), total);
}

}  // namespace

std::expected<BasicPitchActivations, TranscriptionError> run_basic_pitch(const BasicPitchSession& session,
                                                                         const pcm_core::AudioBuffer& audio,
                                                                         const sync_core::CancelToken& token,
                                                                         const ProgressFn& progress) {
    // Memory exhaustion or a throwing progress callback ends the run with a failure, never
    // with an exception through the caller's job.
    try {
        return run_windows(session, audio, token, progress);
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, the base of bad_alloc, or the
        // memory text would not be reached.
        return std::unexpected(TranscriptionError::analysis_failed("Basic Pitch ran out of memory"));
    } catch (const std::exception& e) {
        return std::unexpected(TranscriptionError::analysis_failed(std::string("Basic Pitch failed: ") + e.what()));
    } catch (...) {
        return std::unexpected(TranscriptionError::analysis_failed("Basic Pitch failed with an unknown error"));
    }
}

}  // namespace pitch_core::transcription::basic_pitch

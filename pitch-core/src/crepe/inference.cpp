/*
 * Runs the CREPE network over chosen frames of a recording and returns one row of pitch
 * activations for every frame. The whole recording is first converted to mono at the model's rate,
 * then a mask, a loudness gate and a stride decide which frames are worth a run. Those frames go
 * through the session in batches, and each output row is written to the frames it stands for;
 * frames passed over stay zero. The cancel token is checked around each batch and tied to the run
 * options, and the public entry turns exceptions into errors.
 */
#include "pitch-core/transcription/crepe/inference.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "pitch-core/transcription/run_cancel.hpp"

namespace pitch_core::transcription::crepe {

namespace {

namespace ort = onnx_core::session;
using sync_core::cancel_token_is_cancelled;
using Result = std::expected<CrepeActivations, TranscriptionError>;

std::unexpected<TranscriptionError> cancelled() { return std::unexpected(TranscriptionError::cancelled()); }
std::unexpected<TranscriptionError> failed(std::string text) {
    return std::unexpected(TranscriptionError::analysis_failed(std::move(text)));
}

void report(const ProgressFn& progress, float fraction) {
    if (progress) progress(fraction);
}

// Negative dimensions print as 0, matching the shape check below, which also clamps them before
// comparing.
std::string dims_text(std::span<const std::int64_t> shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(std::max<std::int64_t>(shape[i], 0));
    }
    return text + "]";
}

// Checks one batch's output and copies row r into the frames of the r-th batch frame.
std::expected<void, TranscriptionError> store_batch_output(const std::vector<ort::NamedValue>& outputs,
                                                           std::span<const std::uint64_t> batch, std::uint64_t stride,
                                                           std::uint64_t frames, std::vector<float>& result) {
    const std::string name(output_name);
    const ort::Value* value = ort::find_output(outputs, output_name);
    if (value == nullptr) return failed("CREPE output " + name + " is missing");
    auto view = ort::f32_tensor_view(*value);
    if (!view) return failed(view.error());
    const std::uint64_t count = batch.size();
    if (view->shape.size() != 2 || std::max<std::int64_t>(view->shape[0], 0) != static_cast<std::int64_t>(count) ||
        std::max<std::int64_t>(view->shape[1], 0) != static_cast<std::int64_t>(pitch_bins))
        return failed("CREPE output " + name + " has shape " + dims_text(view->shape) + ", expected [" +
                      std::to_string(count) + ", " + std::to_string(pitch_bins) + "]");
    // The row copies below rely on this check, as subspan does not test its range: row r needs the
    // values up to (r + 1) * pitch_bins.
    if (view->data.size() != count * pitch_bins)
        return failed("CREPE output " + name + " contains " + std::to_string(view->data.size()) + " values, expected " +
                      std::to_string(count * pitch_bins));
    for (std::size_t r = 0; r < batch.size(); ++r) {
        const auto row = view->data.subspan(r * pitch_bins, pitch_bins);
        // One computed row is held for the whole stride, up to the next position that could be
        // selected. With stride 4 and 10 frames, the row for frame 8 fills frames 8 and 9, and the
        // limit at frames keeps it inside result.
        for (std::uint64_t t = batch[r]; t < std::min(frames, batch[r] + stride); ++t)
            std::copy(row.begin(), row.end(), result.begin() + static_cast<std::ptrdiff_t>(t * pitch_bins));
    }
    return {};
}

Result run_batches(const CrepeSession& session, const pcm_core::AudioBuffer& audio,
                   std::optional<std::span<const std::uint8_t>> frame_mask, float rms_gate,
                   const sync_core::CancelToken& token, const ProgressFn& progress) {
    if (cancel_token_is_cancelled(token)) return cancelled();
    auto prepared = prepare_model_audio(audio, model_sample_rate, &token);
    if (!prepared) return std::unexpected(prepared.error());
    const std::span<const float> samples = prepared->samples;
    // An empty recording gives empty activations without a progress report.
    if (samples.empty()) return CrepeActivations{};

    const std::uint64_t frames = crepe_frame_count(samples.size());
    // The same stride must go to the selection and to the storing of rows. A smaller one when
    // storing would leave gaps of zeros, a larger one would write over later frames. Zero counts
    // as 1.
    const std::uint64_t stride = std::max<std::uint64_t>(session.frame_stride, 1);
    const std::vector<std::uint64_t> selected = select_crepe_frames(samples, frame_mask, rms_gate, stride);
    // Sized for all frames, not just the selected ones, so a row's index is its frame number.
    // Masked or gated frames keep these zeros.
    std::vector<float> result(frames * pitch_bins, 0.0f);
    // With nothing to run, the zero rows are already the answer, and progress still reaches its
    // end.
    if (selected.empty()) {
        report(progress, 1.0f);
        return CrepeActivations{std::move(result)};
    }

    auto options = ort::new_run_options();
    if (!options) return failed(options.error());
    const std::shared_ptr<ort::RunOptions> run_options = std::move(*options);
    // Held until the function returns, so that a cancel can reach whichever batch is running; the
    // token alone is only looked at between runs.
    const sync_core::CancelRegistration registration = terminate_run_on_cancel(token, run_options);

    const std::uint64_t batch_size = std::max<std::uint64_t>(session.batch_size, 1);
    // Reused by all batches to save allocations. build_crepe_frames sizes and clears it anew each
    // time, so a short last batch carries no rows from the one before.
    std::vector<float> matrix;
    for (std::uint64_t done = 0; done < selected.size();) {
        if (cancel_token_is_cancelled(token)) return cancelled();
        // The last batch takes what is left: 70 selected frames with a batch size of 32 run as 32,
        // 32 and 6. The input shape follows count, so no filler rows are needed.
        const std::uint64_t count = std::min<std::uint64_t>(batch_size, selected.size() - done);
        const std::span<const std::uint64_t> batch = std::span(selected).subspan(done, count);
        build_crepe_frames(samples, batch, matrix);
        const std::int64_t shape[] = {static_cast<std::int64_t>(count), static_cast<std::int64_t>(frame_length)};
        auto input = ort::make_f32_tensor(shape, matrix);
        if (!input) return failed(input.error());
        const std::pair<std::string, const ort::Value*> inputs[] = {{std::string(input_name), &*input}};
        auto outputs = ort::run_session(session.session, run_options.get(), inputs);
        if (!outputs) {
            // A terminated run also arrives here as an error; asking the token first keeps a
            // cancel from being reported as a failed analysis.
            if (cancel_token_is_cancelled(token)) return cancelled();
            return failed(outputs.error());
        }
        // A run may finish although the cancel came meanwhile; its output is then dropped.
        if (cancel_token_is_cancelled(token)) return cancelled();
        if (auto stored = store_batch_output(*outputs, batch, stride, frames, result); !stored)
            return std::unexpected(stored.error());
        done += count;
        // Measured against the selected frames, so a mostly masked recording still moves evenly
        // from 0 to 1.
        report(progress, std::min(1.0f, static_cast<float>(done) / static_cast<float>(selected.size())));
    }
    // A cancel raised during the last progress call still wins over the finished result.
    if (cancel_token_is_cancelled(token)) return cancelled();
    report(progress, 1.0f);
    return finish_crepe_activations(std::move(result));
}

}  // namespace

// Guarantees whole rows, so that readers can divide the size by pitch_bins to get the frame count.
// An empty list passes and means no frames.
std::expected<CrepeActivations, TranscriptionError> finish_crepe_activations(std::vector<float> probabilities) {
    if (probabilities.size() % pitch_bins != 0)
        return failed("CREPE output contains " + std::to_string(probabilities.size()) +
                      " values, which is not divisible by " + std::to_string(pitch_bins) + " pitch bins");
    return CrepeActivations{std::move(probabilities)};
}

// A mask holds one byte a frame, non-zero for wanted, and no mask wants them all. A gate of 0 or
// less is off. Both spare the network work, and what they leave out comes back as zero rows.
std::expected<CrepeActivations, TranscriptionError> run_crepe_batched(const CrepeSession& session,
                                                                      const pcm_core::AudioBuffer& audio,
                                                                      std::optional<std::span<const std::uint8_t>> frame_mask,
                                                                      float rms_gate,
                                                                      const sync_core::CancelToken& token,
                                                                      const ProgressFn& progress) {
    // Memory exhaustion or a throwing progress callback ends the run with a failure, never
    // with an exception through the caller's job.
    try {
        return run_batches(session, audio, frame_mask, rms_gate, token, progress);
    } catch (const std::bad_alloc&) {
        return failed("CREPE ran out of memory");
    } catch (const std::exception& e) {
        return failed(std::string("CREPE failed: ") + e.what());
    } catch (...) {
        return failed("CREPE failed with an unknown error");
    }
}

}  // namespace pitch_core::transcription::crepe

/*
 * Extracts the bass from a song and builds the matching backing without it. separate_bass_stem
 * brings the source to 44100 Hz stereo when needed, runs the separation with progress and
 * cancellation wired in, and lets take_bass_stem pick the bass from the result. bass_muted_backing
 * then takes such a stem, converts the source to the stem's layout and rate, and subtracts one
 * from the other sample by sample. Failures come back as text in the expected value.
 */
#include "murrel-quindle-engine/service/separation/separate.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "demix-core/separation/select.hpp"
#include "pcm-core/layout_conversion.hpp"
#include "resample-core/convert.hpp"

namespace murrel_quindle_engine::service::separation::dsp {

namespace sep = demix_core::separation;
using resample_core::finite::convert::ConformSpec;
using resample_core::finite::convert::conform_audio_copy;

namespace {

constexpr std::uint32_t model_rate = 44100;

// Must agree with the ConformSpec used in separate_bass_stem, since a source that passes here
// skips the conversion. Planar or interleaved order is not part of the test.
bool in_model_form(const pcm_core::AudioBuffer& audio) {
    return audio.sample_rate == model_rate && std::holds_alternative<pcm_core::Stereo>(audio.layout);
}

}  // namespace

// Translates the back end's progress into the service's own update. Nothing is sent when the
// pointer is null or the function it points to is empty.
void clamp_separation_progress(const sep::SeparationProgress& progress, const SeparationUpdateFn& forward) {
    if (!forward || !*forward) return;
    SeparationUpdate update;
    update.segment = progress.segment;
    update.segments = progress.segments;
    // The comparison is false for NaN as well as for negative values, so both are reported as 0;
    // 1.2 is reported as 1.
    update.fraction = progress.fraction >= 0.0f ? std::min(progress.fraction, 1.0f) : 0.0f;
    // Two back-end stages, verifying and loading, are merged into one flag.
    update.loading_model = progress.stage == sep::SeparationStage::VerifyingModel ||
                           progress.stage == sep::SeparationStage::LoadingModel;
    (*forward)(update);
}

std::expected<pcm_core::AudioBuffer, std::string> separate_bass_stem(
    const pcm_core::AudioBuffer& source, const std::string& model_path,
    const onnx_core::identity::ExactRuntimeIdentity* exact_runtime, const sync_core::CancelToken& cancel,
    const SeparationUpdateFn& progress) {
    // Checked before the conversion, so a cancelled job doesn't pay for resampling a whole song.
    if (sync_core::cancel_token_is_cancelled(cancel)) return std::unexpected("operation cancelled");

    // A song already in the model's form is handed over as it is; the back end only reads it.
    std::optional<pcm_core::AudioBuffer> conformed;
    if (!in_model_form(source)) {
        try {
            auto converted = conform_audio_copy(ConformSpec{pcm_core::Stereo{}, model_rate, false}, source);
            if (!converted)
                return std::unexpected("bass separation preprocess failed: " +
                                       resample_core::describe_resample_error(converted.error()));
            conformed = std::move(*converted);
        } catch (const std::bad_alloc&) {
            return std::unexpected("bass separation preprocess failed: out of memory");
        }
    }
    // Refers either to the local conversion or to the caller's buffer, so conformed has to stay
    // alive until the separation returns.
    const pcm_core::AudioBuffer& input = conformed ? *conformed : source;

    sep::SeparationRequest request = sep::with_model_path(sep::SeparationRequest{}, model_path);
    request.specialist = static_cast<std::uint8_t>(sep::SpecialistStem::Bass);
    // The runtime identity is optional; with a null pointer the request goes out without one.
    if (exact_runtime != nullptr) request = sep::with_exact_onnx_runtime(std::move(request), *exact_runtime);
    sep::SeparationOptions options;
    // The lambda captures the progress handle by value, so it doesn't depend on the caller's
    // reference. Without a handle no callback is installed at all.
    if (progress)
        options.progress = std::make_shared<const std::function<void(const sep::SeparationProgress&)>>(
            [progress](const sep::SeparationProgress& p) { clamp_separation_progress(p, progress); });
    // The same token goes along with the options, as the check at the top covers only the moment
    // of entry.
    options.cancel = cancel;
    options.mode = static_cast<std::uint8_t>(sep::StemMode::FourStem);
    options.overlap = static_cast<std::uint8_t>(sep::SegmentOverlap::ModelHop);

    auto result = sep::select_separation_model(std::move(request), input, options);
    if (!result) return std::unexpected(sep::fmt_separation_error(result.error()));
    return take_bass_stem(std::move(*result));
}

// Owns the result, so the bass audio can be moved out instead of copied. The first stem marked as
// bass is taken and the others are dropped with the result.
std::expected<pcm_core::AudioBuffer, std::string> take_bass_stem(sep::SeparationResult result) {
    for (auto& stem : result.stems)
        if (stem.kind.member == sep::StemKind::Member::Bass) return std::move(stem.audio);
    return std::unexpected("bass stem missing from separation result");
}

std::expected<pcm_core::AudioBuffer, std::string> bass_muted_backing(const pcm_core::AudioBuffer& source,
                                                                     const pcm_core::AudioBuffer& stem) {
    try {
        // The same conversion the separation input went through, so that the stem's frame f
        // and the converted source's frame f are the same moment.
        auto converted = conform_audio_copy(ConformSpec{stem.layout, stem.sample_rate, false}, source);
        if (!converted)
            return std::unexpected("bass-muted playback preprocess failed: " +
                                   resample_core::describe_resample_error(converted.error()));
        // The subtraction pairs samples by plain index, so both sides must be interleaved whatever
        // order they arrived in.
        pcm_core::AudioBuffer backing = converted->planar ? pcm_core::to_interleaved(*converted) : std::move(*converted);
        // Stays empty when the stem is already interleaved; the reference below then binds to the
        // stem's own samples and avoids a copy.
        const pcm_core::AudioBuffer interleaved_stem = stem.planar ? pcm_core::to_interleaved(stem) : pcm_core::AudioBuffer{};
        const std::vector<float>& bass = stem.planar ? interleaved_stem.samples : stem.samples;
        // The lengths may differ. With 10 source samples and 8 in the stem, the last two have 0
        // subtracted; a longer stem's tail is ignored, so the backing keeps the source's length.
        const std::size_t overlap = std::min(backing.samples.size(), bass.size());
        for (std::size_t i = 0; i < backing.samples.size(); ++i) {
            const float b = i < overlap ? bass[i] : 0.0f;
            // Subtracting can leave the range even when both inputs are within it: 0.5 - (-0.7) =
            // 1.2 is held to 1.
            backing.samples[i] = std::clamp(backing.samples[i] - b, -1.0f, 1.0f);
        }
        return backing;
    } catch (const std::bad_alloc&) {
        return std::unexpected("bass-muted playback preprocess failed: out of memory");
    }
}

}  // namespace murrel_quindle_engine::service::separation::dsp

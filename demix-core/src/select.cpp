/*
 * Checks a request and its audio, and runs the matching specialist model. Cancellation, mode and
 * audio format are tested first; then specialist_details turns the request into model details,
 * which go to run_separation. Those details point into the request, so it has to stay alive and
 * unchanged until the run returns.
 */
#include "demix-core/separation/select.hpp"

#include "allocation.hpp"
#include "demix-core/separation/model_digests.hpp"
#include "demix-core/separation/runner.hpp"

namespace demix_core::separation {

namespace {

using Kind = SeparationError::Kind;

constexpr std::string_view general_model_id = "htdemucs_ort_v1";

struct Specialist {
    const char* file_id;
    const char* display_id;
    std::string_view (*sha256)();
};

// The entries are static, so the returned pointer stays valid after the call. Null means that the
// value names neither drums nor bass.
const Specialist* specialist_for(std::uint8_t value) {
    static const Specialist drums{"htdemucs-ft-drums", "htdemucs_ft_drums", &drums_specialist_sha256};
    static const Specialist bass{"htdemucs-ft-bass", "htdemucs_ft_bass", &bass_specialist_sha256};
    switch (value) {
        case static_cast<std::uint8_t>(SpecialistStem::Drums): return &drums;
        case static_cast<std::uint8_t>(SpecialistStem::Bass): return &bass;
        default: return nullptr;
    }
}

}  // namespace

// Accepts a Multi layout when it has exactly two channels. The runner takes half the sample count
// as the frame count, so other channel counts must stop here.
std::expected<void, SeparationError> check_separation_input(const pcm_core::AudioBuffer& audio) {
    if (audio.sample_rate != htdemucs_sample_rate)
        return std::unexpected(SeparationError::unsupported_sample_rate(audio.sample_rate));
    const bool stereo = std::holds_alternative<pcm_core::Stereo>(audio.layout) ||
                        (std::holds_alternative<pcm_core::Multi>(audio.layout) && audio.channel_count() == 2);
    if (!stereo) return std::unexpected(SeparationError::with_text(Kind::UnsupportedChannelLayout, "HTDemucs requires stereo input"));
    return {};
}

std::expected<SeparationModelDetails, SeparationError> specialist_details(const SeparationRequest& request) {
    const Specialist* specialist = specialist_for(request.specialist);
    // This test comes before the path test, so a value without a specialist gets this error even
    // if the request does carry a model path.
    if (specialist == nullptr)
        return std::unexpected(
            SeparationError::with_text(Kind::ModelNotFound, std::string(general_model_id) + " requires a local ONNX model"));
    if (!request.model_path)
        return std::unexpected(SeparationError::with_text(
            Kind::ModelNotFound, std::string(specialist->display_id) + " requires an explicit local ONNX model"));
    SeparationModelDetails details;
    // The specialist value is also used as the row in stem_names and in the model output.
    // SpecialistStem values must therefore match the order of htdemucs_stem_names; plan_stems
    // catches a row out of range, but not a wrong one within it.
    details.target = SpecialistTarget{request.specialist};
    details.file_id = specialist->file_id;
    details.expected_sha256 = std::string(specialist->sha256());
    details.stem_names = htdemucs_stem_names();
    details.display_id = specialist->display_id;
    // Points into the optional held by the request, as does runtime below. The caller must keep
    // the request alive for as long as it uses the details, so a temporary will not do.
    details.model_path = &*request.model_path;
    details.runtime = request.exact_runtime ? &*request.exact_runtime : nullptr;
    // Makes the runner verify the file's digest and settle the runtime before it opens a session.
    details.prepare = true;
    return details;
}

// Takes the request by value, which keeps the pointers in the details valid for the whole run; the
// lambda refers to that same copy.
std::expected<SeparationResult, SeparationError> select_separation_model(SeparationRequest request,
                                                                         const pcm_core::AudioBuffer& audio,
                                                                         const SeparationOptions& options) {
    return detail::without_exceptions([&]() -> std::expected<SeparationResult, SeparationError> {
        if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());
        if (options.mode != static_cast<std::uint8_t>(StemMode::FourStem))
            return std::unexpected(SeparationError::with_text(Kind::InvalidInput, "specialist backend requires FourStem mode"));
        // Done before the details are built, so unsuitable audio is reported ahead of a missing
        // model.
        if (auto checked = check_separation_input(audio); !checked) return std::unexpected(checked.error());
        auto details = specialist_details(request);
        if (!details) return std::unexpected(details.error());
        return run_separation(*details, audio, options);
    });
}

}  // namespace demix_core::separation

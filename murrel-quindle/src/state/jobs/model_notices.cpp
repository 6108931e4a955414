/*
 * Turns an override notice into one translated sentence: which variable names which path, what is
 * wrong with that path, and what happens in its place. override_notice_message fills the outer
 * sentence, and the helpers give its problem and its consequence as fragments, which is why those
 * have no capital and no final stop. Everything comes from the notice itself; the file system is
 * not asked again.
 */
#include "murrel-quindle/state/jobs/model_notices.hpp"

#include "base-core/os_error_text.hpp"
#include "failure_words.hpp"

namespace murrel_quindle::state {
namespace {

using Notice = murrel_quindle_engine::infra::resources::OverrideNotice;
using Problem = Notice::Problem;
using Instead = Notice::Instead;

// Gives English only, and the caller translates it; instead_words below returns text that is
// already translated.
std::string_view problem_words(const Notice& n) {
    switch (n.problem) {
        case Problem::missing: return "which does not exist";
        case Problem::folder: return "which is a folder";
        case Problem::not_a_file: return "which is not a file";
        case Problem::unreadable: return "which cannot be read";
        case Problem::not_a_folder: return "which is not a folder";
        // The variable decides which endings are named: one for CREPE, two for the others.
        case Problem::wrong_extension:
            return n.variable == "CORVANE_SOFTWARE_CREPE_ONNX" ? "which does not end in .onnx"
                                                                 : "which does not end in .onnx or .ort";
    }
    // The switch has no default, so a compiler can warn about an enumerator without a case; a
    // value outside the list ends up here.
    return "which cannot be used";
}

std::string_view model_name(const Notice& n) {
    if (n.variable == "MURREL_QUINDLE_BASS_MODEL") return "bass separation model";
    if (n.variable == "CORVANE_SOFTWARE_CREPE_ONNX") return "CREPE model";
    return "Basic Pitch model";
}

std::string instead_words(const Notice& n, Locale locale) {
    const auto words = [&](std::string_view english) { return std::string(failure_words(english, locale)); };
    switch (n.instead) {
        case Instead::used_found:
            // The model's name is translated on its own before it fills the sentence. Without a
            // found path the quotes stay empty.
            return failure_words_filled("the {model} at \"{path}\" is used instead", locale,
                                        {{"model", failure_words(model_name(n), locale)},
                                         {"path", base_core::file::printable_text(n.found_path.value_or("").native())}});
        case Instead::full_mix: return words("the bass is not separated, and the notes are read from the full mix");
        case Instead::no_refinement: return words("the notes are transcribed without CREPE's pitch refinement");
        case Instead::no_transcription:
            return words("no Basic Pitch model was found elsewhere, so nothing can be transcribed");
        case Instead::usual_roots: return words("the models are looked for in the program's own resource folders");
        case Instead::runtime_fails:
            return words("the AI runtime cannot be loaded, so transcribing fails until it names the ONNX Runtime "
                         "library or is unset");
        case Instead::load_fails: return words("transcribing fails until the file can be read or the variable is unset");
    }
    return {};
}

}  // namespace

std::string override_notice_message(const Notice& notice, Locale locale) {
    // In English, MURREL_QUINDLE_BASS_MODEL set to /m/bass with missing and full_mix gives:
    // MURREL_QUINDLE_BASS_MODEL names "/m/bass", which does not exist: the bass is not separated,
    // and the notes are read from the full mix.
    return failure_words_filled("{variable} names \"{value}\", {problem}: {instead}.", locale,
                                {{"variable", notice.variable},
                                 {"value", base_core::file::printable_text(notice.value.native())},
                                 {"problem", failure_words(problem_words(notice), locale)},
                                 {"instead", instead_words(notice, locale)}});
}

}  // namespace murrel_quindle::state

/*
 * Explains an engine error about the ONNX Runtime library as one translated sentence about
 * ORT_DYLIB_PATH, or returns none when the text has no known form. A path that is no file goes
 * through problem_of into the same notice model_notices.cpp builds; a library that did not load
 * goes through load_cause. Phrases are searched in a lower-case copy while the words shown are cut
 * from the original, so an offset has to mean the same place in both.
 */
#include "runtime_failures.hpp"

#include <filesystem>

#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"
#include "failure_words.hpp"
#include "murrel-quindle/state/jobs/model_notices.hpp"

namespace murrel_quindle::state {
namespace {

namespace fs = std::filesystem;
using Notice = murrel_quindle_engine::infra::resources::OverrideNotice;

// These are compared with the lower-case copy, so a capital letter in one of them would keep it
// from matching.
constexpr std::string_view not_a_file = "explicit onnx runtime library is not a file: ";
constexpr std::string_view failed_to_load = "onnx runtime failed to load exact library ";
constexpr std::string_view unresolved = "exact onnx runtime library ";

// Looks at the path afresh, since the engine's text does not tell a missing file from a folder. A
// failed status query counts as missing; whatever else exists is not_a_file.
Notice::Problem problem_of(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return Notice::Problem::missing;
    if (fs::is_directory(st)) return Notice::Problem::folder;
    return Notice::Problem::not_a_file;
}

// Why the loader refused the file, in plain words.
std::string load_cause(std::string_view lower, std::string_view original, std::size_t detail_at, Locale locale) {
    const auto has = [&](std::string_view part) { return lower.find(part) != std::string_view::npos; };
    const auto words = [&](std::string_view english) { return std::string(failure_words(english, locale)); };
    if (has("invalid elf header") || has("file too short") || has("not an elf")) return words("it is not a shared library");
    if (has("wrong elf class") || has("elf file's class"))
        return words("it is a library built for another kind of processor");
    if (has("no ortgetapibase")) return words("it is a shared library, but not ONNX Runtime");
    // The version is the last word before the phrase: "library 1.2.3 does not provide API version
    // 9" gives 1.2.3. Without a space before it, rfind's npos plus one wraps to 0 and the whole
    // start is taken.
    if (const auto at = lower.find(" does not provide api version "); at != std::string_view::npos) {
        const std::string version(original.substr(0, at).substr(original.substr(0, at).rfind(' ') + 1));
        return failure_words_filled("its ONNX Runtime version ({version}) is older than this program needs", locale,
                                    {{"version", version}});
    }
    if (has("permission denied")) return words("it may not be read");
    // The loader's own words, after the path it repeats.
    std::string_view detail = original.substr(detail_at);
    // The last ": " is the cut, so "/a/x.so: cannot open: No such file" leaves "No such file";
    // without one the whole detail stays.
    if (const auto colon = detail.rfind(": "); colon != std::string_view::npos) detail = detail.substr(colon + 2);
    return std::string(base_core::text::trim_white_space(detail));
}

}  // namespace

std::optional<std::string> named_runtime_failure(std::string_view error, std::optional<std::string_view> variable,
                                                 Locale locale) {
    const std::string lower = base_core::text::ascii_lower(error);
    // Only the variable gives the runtime search a library of its own: the same words as the
    // notice at start.
    if (const auto at = lower.find(not_a_file); at != std::string::npos) {
        // Cut from the original text, because lower-casing could change which file the path means.
        // All that follows the phrase is taken as the path.
        const fs::path path(std::string(base_core::text::trim_white_space(error.substr(at + not_a_file.size()))));
        return override_notice_message(
            Notice{"ORT_DYLIB_PATH", path, problem_of(path), Notice::Instead::runtime_fails, {}}, locale);
    }
    // A file that is there but did not load: the variable's when it is set (it wins over the
    // search), else the installation's own, which the reinstall message is for.
    if (!variable || variable->empty()) return std::nullopt;
    std::size_t at = lower.find(failed_to_load);
    std::size_t detail_at = at == std::string::npos ? at : at + failed_to_load.size();
    if (at == std::string::npos) {
        at = lower.find(unresolved);
        // The second form counts only when the resolving phrase follows it; the opening words
        // alone are too general.
        if (at == std::string::npos || lower.find(" cannot be resolved: ", at) == std::string::npos) return std::nullopt;
        detail_at = at + unresolved.size();
    }
    const std::string cause = load_cause(lower, error, detail_at, locale);
    // The sentence shows the variable's own value, not the path in the error, so the user
    // recognises what was set.
    const std::string shown = base_core::file::printable_text(std::string(*variable));
    return failure_words_filled("ORT_DYLIB_PATH names \"{file}\", which could not be loaded as the AI runtime: {cause}. "
                                "Transcribing fails until it names the ONNX Runtime library or is unset.",
                                locale, {{"file", shown}, {"cause", cause}});
}

}  // namespace murrel_quindle::state

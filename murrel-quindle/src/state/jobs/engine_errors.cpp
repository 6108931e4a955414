#include "murrel-quindle/state/jobs/engine_errors.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "failure_words.hpp"
#include "file_failures.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "runtime_failures.hpp"

namespace murrel_quindle::state {

std::string shorten_message(std::string_view text) {
    const std::vector<char32_t> points = base_core::text::decode_utf8(text);
    if (points.size() <= 128) return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < 128; ++i) base_core::text::append_utf8(out, points[i]);
    out += "…";
    return out;
}

namespace {

constexpr std::string_view transcribe_memory_text =
    "There is not enough memory to transcribe the song. Close other programs and try again.";
constexpr std::string_view transcribe_memory_song_text =
    "There is not enough memory to transcribe \"{song}\". Close other programs and try again.";

// The file name in the runtime's "Load model from <path> failed:…", or nothing.
std::string loaded_model_name(std::string_view error) {
    constexpr std::string_view from = "Load model from ", failed = " failed:";
    const auto at = error.find(from);
    if (at == std::string_view::npos) return {};
    const auto end = error.find(failed, at + from.size());
    if (end == std::string_view::npos) return {};
    const std::filesystem::path path(std::string(error.substr(at + from.size(), end - at - from.size())));
    return base_core::file::printable_text(path.filename().native());
}

// The file name in the loaders' "ONNX model file was not found: <path>", the separation's
// "model file does not exist: <path>" and the runtime's "Load model from <path> failed:… File
// doesn't exist" (gone between our check and its open), or nothing.
std::optional<std::string> gone_model_name(std::string_view error) {
    if (error.find("File doesn't exist") != std::string_view::npos)
        if (std::string name = loaded_model_name(error); !name.empty()) return name;
    for (std::string_view marker : {std::string_view("ONNX model file was not found: "), std::string_view("model file does not exist: ")}) {
        const auto at = error.find(marker);
        if (at == std::string_view::npos) continue;
        std::string_view path = engine_error_line(error.substr(at + marker.size()));
        return base_core::file::printable_text(std::filesystem::path(std::string(path)).filename().native());
    }
    return std::nullopt;
}

// The first folder after "Searched:" on the engine text's first line (the install's own
// resource folder, searched first), or nothing.
std::string first_searched_folder(std::string_view error) {
    constexpr std::string_view marker = "Searched:";
    const auto at = error.find(marker);
    if (at == std::string_view::npos) return {};
    std::string_view list = error.substr(at + marker.size());
    if (const auto nl = list.find_first_of("\r\n"); nl != std::string_view::npos) list = list.substr(0, nl);
    if (const auto comma = list.find(", "); comma != std::string_view::npos) list = list.substr(0, comma);
    return base_core::file::printable_text(std::string(base_core::text::trim_white_space(list)));
}

// One of the well-known failures, when the text is one.
std::optional<std::string> fixed_message(std::string_view error, Locale locale, std::string_view song = {}) {
    const std::string lower = base_core::text::ascii_lower(error);
    const auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    const auto words = [&](std::string_view english) { return std::string(failure_words(english, locale)); };
    const auto filled = [&](std::string_view english, std::string_view name, std::string_view value) {
        return failure_words_filled(english, locale, {{name, value}});
    };
    const char* runtime_variable = std::getenv("ORT_DYLIB_PATH");
    if (auto named = named_runtime_failure(error, runtime_variable ? std::optional<std::string_view>(runtime_variable)
                                                                    : std::nullopt,
                                           locale))
        return named;
    if (has("onnx runtime") || has("libonnxruntime") || has("onnxruntime.dll"))
        return words("Local AI runtime (ONNX Runtime) could not be loaded. Please reinstall Murrel Quindle to restore "
                     "the runtime library.");
    if (has("basic pitch") && has("missing")) {
        // Where the file belongs, in one line: the whole search list filled half the window.
        const std::string folder = first_searched_folder(error);
        if (folder.empty()) return words("Basic Pitch AI model file is missing from application resources.");
        const std::string place = (std::filesystem::path(folder) / "models" / "basic-pitch-onnx").string();
        return filled("Basic Pitch AI model file is missing from application resources. Reinstall Murrel Quindle, or put "
                      "model.onnx in \"{place}\".",
                      "place", place);
    }
    if (has("crepe") && has("missing")) return words("CREPE AI model file is missing from application resources.");
    if (has("operation cancelled") || has("cancelled")) return words("Operation cancelled.");
    // A model file the lookup found that was gone by the time it was loaded (removed or moved
    // while the job ran): which model and which file, not the loader's words.
    if (auto gone = gone_model_name(error)) {
        const bool separation = !has("basic pitch") && !has("crepe");
        const std::string model =
            separation ? "bass separation model" : (has("crepe") ? "CREPE AI model" : "Basic Pitch AI model");
        return filled("The " + model + " file \"{file}\" is no longer there: it was removed or moved after the "
                      "transcription started.",
                      "file", *gone);
    }
    // A model file that is there but does not load: the runtime's parser words mean nothing
    // to the user, the file they name does.
    if (has("model load failed")) {
        const std::string name = loaded_model_name(error);
        const std::string file = name.empty() ? " file" : " file \"{file}\"";
        // What the user can do: the file the variable names, or the installation's own copy.
        if (has("basic pitch"))
            return filled("The Basic Pitch AI model" + file +
                              " could not be loaded: it is damaged or is not a model file. Reinstall Murrel Quindle, or "
                              "point MURREL_QUINDLE_BASIC_PITCH_ONNX at a sound copy.",
                          "file", name);
        if (has("crepe"))
            return filled("The CREPE AI model" + file +
                              " could not be loaded: it is damaged or is not a model file. Replace it with a sound copy, "
                              "or point CORVANE_SOFTWARE_CREPE_ONNX at one.",
                          "file", name);
    }
    constexpr std::string_view mismatch = "model checksum mismatch: ";
    if (const auto at = lower.find(mismatch); at != std::string::npos) {
        const std::string name = base_core::file::printable_text(
            std::filesystem::path(std::string(error.substr(at + mismatch.size()))).filename().native());
        // What the user can do: the right file, or no separation at all (the notes then come
        // from the whole mix). The switch is named as the window shows it.
        return failure_words_filled(
            "The bass separation model file \"{file}\" is not the one this build of Murrel Quindle expects (its "
            "checksum differs). Use the model this build came with, or turn off \"{toggle}\" in the settings to "
            "transcribe from the full mix.",
            locale, {{"file", name}, {"toggle", app_text(locale, "menu.auto_separate")}});
    }
    // The analysis' own words for a song it has nothing to work on, naming the song where known.
    if (has("entirely silent")) {
        if (song.empty()) return words("The song is silent: there is nothing to transcribe.");
        return filled("The song \"{song}\" is silent: there is nothing to transcribe.", "song", song);
    }
    if (has("too short for") || has("for empty audio")) {
        if (song.empty()) return words("The song is too short to analyze.");
        return filled("The song \"{song}\" is too short to analyze.", "song", song);
    }
    return std::nullopt;
}

void log_worker_error(std::string_view error, std::ostream& log) { log_engine_text(log, "worker error", error); }

}  // namespace

void log_engine_text(std::ostream& log, std::string_view kind, std::string_view error) {
    // One line per failure, so that the log reads line by line: the lines of a multi-line text
    // joined, and a text quoting megabytes kept to its start and its end.
    std::string joined;
    for (std::size_t at = 0; at <= error.size();) {
        std::size_t end = error.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = error.size();
        const std::string_view line = base_core::text::trim_white_space(error.substr(at, end - at));
        if (!line.empty()) joined += (joined.empty() ? "" : " | ") + std::string(line);
        at = end + 1;
    }
    log << "[murrel-quindle] " << kind << ": "
        << base_core::text::elide_middle(base_core::text::one_line(joined), max_logged_points, 700, 300) << '\n';
    log.flush();
}

// The part of an engine text a user reads: before a search list, its first line, trimmed.
std::string_view engine_error_line(std::string_view error) {
    std::string_view text = error;
    if (const auto at = text.find("Searched:"); at != std::string_view::npos) text = text.substr(0, at);
    if (const auto nl = text.find_first_of("\r\n"); nl != std::string_view::npos) text = text.substr(0, nl);
    return base_core::text::trim_white_space(text);
}

std::string engine_error_message(std::string_view error, Locale locale, std::ostream& log, std::string_view song) {
    log_worker_error(error, log);
    if (auto fixed = fixed_message(error, locale, song)) return std::move(*fixed);
    // A long song on a small machine: the stage that ran short ("Basic Pitch ONNX decode
    // failed", "bass separation preprocess failed") tells the user nothing they can act on.
    if (base_core::text::ascii_lower(error).find("out of memory") != std::string::npos) {
        if (song.empty()) return std::string(failure_words(transcribe_memory_text, locale));
        return failure_words_filled(transcribe_memory_song_text, locale, {{"song", song}});
    }
    // What threw is for the log above; the user learns that the job stopped, in their language.
    if (error.find(murrel_quindle_engine::service::transcribe::internal_error_text) != std::string_view::npos) {
        if (song.empty()) return std::string(failure_words("An internal error stopped the job.", locale));
        return failure_words_filled("An internal error stopped the work on \"{song}\".", locale, {{"song", song}});
    }
    return shorten_message(engine_error_line(error));
}

std::string file_failure_message(const FileTask& task, std::string_view error, std::string_view field, Locale locale,
                                 std::ostream& log) {
    log_worker_error(error, log);
    if (auto fixed = fixed_message(error, locale)) return std::move(*fixed);
    return compose_file_failure(task, engine_error_line(error), locale, field);
}

std::string file_failure_message(const FileTask& task, std::string_view error, Locale locale, std::ostream& log) {
    return file_failure_message(task, error, {}, locale, log);
}

std::string file_failure_message(const FileTask& task, std::string_view error, std::string_view field, Locale locale) {
    return file_failure_message(task, error, field, locale, std::cerr);
}

std::string engine_error_message(std::string_view error, Locale locale, std::string_view song) {
    return engine_error_message(error, locale, std::cerr, song);
}

}  // namespace murrel_quindle::state

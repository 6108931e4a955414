#include "file_failures.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "audio_failures.hpp"
#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"
#include "failure_words.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "project_failures.hpp"

namespace murrel_quindle::state {
namespace {

// ""<name>" is a file, not a folder": a file where the folder of a save or export should be.
constexpr std::string_view not_a_folder = "\" is a file, not a folder";

// "the song could not be copied from "<bundle>": <fault>", a save's song from the bundle it came from.
constexpr std::string_view song_copy_prefix = "the song could not be copied from \"";

// The same in the window's language.
std::optional<std::string> localized_song_copy(std::string_view detail, Locale locale) {
    if (!detail.starts_with(song_copy_prefix)) return std::nullopt;
    const auto close = detail.rfind("\": ");
    if (close == std::string_view::npos || close < song_copy_prefix.size()) return std::nullopt;
    const std::string name(detail.substr(song_copy_prefix.size(), close - song_copy_prefix.size()));
    const std::string_view fault = detail.substr(close + 3);
    return failure_words_filled("the song could not be copied from \"{name}\": {why}", locale,
                                {{"name", name}, {"why", failure_words(fault, locale)}});
}

// Long enough for a path-heavy detail, short enough for a toast.
constexpr std::size_t max_message_points = 400;

std::string cap_length(std::string text) {
    const std::vector<char32_t> points = base_core::text::decode_utf8(text);
    if (points.size() <= max_message_points) return text;
    std::string out;
    for (std::size_t i = 0; i < max_message_points; ++i) base_core::text::append_utf8(out, points[i]);
    return out + "…";
}

std::string shown_name(const std::filesystem::path& path) {
    std::string name = path.filename().native();
    if (name.empty()) name = path.native();
    // A name of hundreds of characters would leave no room for why: its start and its end.
    return base_core::text::elide_middle(base_core::file::printable_text(name), 80, 48, 24);
}

// "Could not <operation> "<file>"", in words the table holds.
std::string_view operation_head(FileOperation op) {
    switch (op) {
        case FileOperation::OpenAudio: return "Could not open the audio file \"{file}\"";
        case FileOperation::OpenProject: return "Could not open the project \"{file}\"";
        case FileOperation::Save: return "Could not save the project \"{file}\"";
        case FileOperation::Export: return "Could not export \"{file}\"";
    }
    return "Could not open the project \"{file}\"";
}

// What follows "the project file is damaged: " in the window's language; as it is when the
// words are not known.
std::string localized_damage(std::string_view what, Locale locale) {
    if (what.ends_with('.')) what.remove_suffix(1);
    const auto entry = [&](std::string_view words, std::string_view name) {
        return failure_words_filled(words, locale, {{"entry", name}});
    };
    constexpr std::string_view checksum = " fails its checksum", expand = " cannot be expanded", cut = " is cut short";
    constexpr std::string_view duplicate = "duplicate entry ";
    if (const auto at = what.find(checksum); at != std::string_view::npos)
        return entry("{entry} fails its checksum", what.substr(0, at));
    if (const auto at = what.find(expand); at != std::string_view::npos)
        return entry("{entry} cannot be expanded", what.substr(0, at));
    if (what.ends_with(cut)) return entry("{entry} is cut short", what.substr(0, what.size() - cut.size()));
    if (what.starts_with(duplicate)) return entry("duplicate entry {entry}", what.substr(duplicate.size()));
    if (what.starts_with("its central directory")) return std::string(failure_words("its central directory", locale));
    if (constexpr std::string_view unknown = "it gives an unknown "; what.starts_with(unknown) && what.ends_with(')')) {
        const auto open = what.rfind('(');
        return failure_words_filled("it gives an unknown format version ({version})", locale,
                                    {{"version", what.substr(open + 1, what.size() - open - 2)}});
    }
    static constexpr std::array<std::string_view, 11> endings{
        " is a stem its manifest lists that no project has",
        " is not where a stem belongs",
        " points outside the project",
        " would expand to more than 1 GiB",
        " is encrypted",
        " is not the size its archive gives",
        " is not the size its manifest gives",
        " is larger than its manifest gives",
        " is larger than it may be",
        " has an impossible size in its manifest",
        " is compressed in a way Murrel Quindle cannot read",
    };
    for (const std::string_view ending : endings)
        if (what.ends_with(ending))
            return entry("{entry}" + std::string(ending), what.substr(0, what.size() - ending.size()));
    if (has_translation(what, locale)) return std::string(failure_words(what, locale));
    constexpr std::string_view missing = " is missing";
    if (what.ends_with(missing)) return entry("{entry} is missing", what.substr(0, what.size() - missing.size()));
    return std::string(what);
}

}  // namespace

std::string localized_cause(std::string_view detail, Locale locale) {
    if (locale == Locale::En) return {};
    const std::string lower = base_core::text::ascii_lower(detail);
    constexpr std::string_view damaged = "the project file is damaged: ";
    if (const auto at = lower.find(damaged); at != std::string::npos) {
        return failure_words_filled("the project file is damaged: {what}", locale,
                                    {{"what", localized_damage(detail.substr(at + damaged.size()), locale)}});
    }
    // A field of the document, named by its key path at the end: "… (project.notes[3].startMs)".
    constexpr std::string_view document = "the project document is damaged: ";
    if (detail.starts_with(document) && detail.ends_with(')')) {
        const auto open = detail.rfind(" (");
        const std::string field(detail.substr(open + 2, detail.size() - open - 3));
        if (detail.find(" is missing (") != std::string_view::npos)
            return failure_words_filled("the project document is damaged: the field {field} is missing", locale,
                                        {{"field", field}});
        return failure_words_filled("the project document is damaged: the field {field} has a value that is not valid",
                                    locale, {{"field", field}});
    }
    // The song or a stem a bundle carries, and why it does not open.
    for (const std::string_view part : {std::string_view("its song"), std::string_view("its bass stem"),
                                        std::string_view("its backing stem")}) {
        const std::string head = std::string(part) + " does not open: ";
        if (!detail.starts_with(head)) continue;
        const std::string_view inner = detail.substr(head.size());
        const std::string cause = localized_cause(inner, locale);
        return failure_words_filled(head + "{cause}", locale, {{"cause", cause.empty() ? std::string(inner) : cause}});
    }
    // Found by these words in the engine's text, in this order.
    static constexpr std::array<std::string_view, 43> causes{
        "it ends before its first sound",
        "larger than a project document can be",
        "taken out of its .murq bundle",
        "saved by a newer release of murrel quindle",
        "it is a project of another program",
        "it gives no format version",
        "the file is empty",
        "but not a murrel quindle project",
        "the project document is damaged",
        "the project file is cut short",
        "it is not a murrel quindle project",
        "no audio could be decoded",
        "the file is read-only",
        "the folder is read-only",
        "the disk is full",
        "the disk quota is used up",
        "permission denied",
        "the file or folder does not exist",
        "does not exist",
        "too many temporary files",
        "the disk reported an input/output error",
        "not enough memory",
        "must name a regular file",
        "it is not an audio file, or its format is not supported",
        "its audio data is damaged",
        "it holds no audio track",
        "its channel layout",
        "it is a folder",
        "it is not a regular file",
        "a folder in the path is a file",
        "the name is too long",
        "it has more than 32 channels",
        "the file is larger than 16 gib",
        "it is too long for a session",
        "too many files are open",
        "the file is too large for this disk",
        "the file is on another disk",
        "too many symbolic links",
        "the file is in use",
        "the disk does not accept this name",
        "the disk is no longer connected",
        "the network folder cannot be reached",
        "an internal error stopped it",
    };
    // "its sample rate of 1 Hz is not one audio is recorded at (4000 to 768000 Hz)"
    if (constexpr std::string_view rate = "its sample rate of "; lower.find(rate) != std::string::npos) {
        const std::size_t from = lower.find(rate) + rate.size();
        const auto hz = detail.find(" Hz is not one audio"), open = detail.rfind('('), to = detail.rfind(" to ");
        if (hz != std::string_view::npos && hz > from && open != std::string_view::npos && to != std::string_view::npos &&
            to > open && detail.ends_with(" Hz)"))
            return failure_words_filled("its sample rate of {rate} Hz is not one audio is recorded at ({low} to {high})",
                                        locale,
                                        {{"rate", detail.substr(from, hz - from)},
                                         {"low", detail.substr(open + 1, to - open - 1)},
                                         {"high", detail.substr(to + 4, detail.size() - to - 5)}});
    }
    if (detail.starts_with('"') && detail.ends_with(not_a_folder) && detail.size() > not_a_folder.size())
        return failure_words_filled("\"{name}\" is a file, not a folder", locale,
                                    {{"name", detail.substr(1, detail.size() - 1 - not_a_folder.size())}});
    for (const std::string_view gone : {std::string_view("\" does not exist"), std::string_view("\" does not take new files")}) {
        constexpr std::string_view folder = "the folder \"";
        if (detail.starts_with(folder) && detail.ends_with(gone) && detail.size() >= folder.size() + gone.size())
            return failure_words_filled("the folder \"{name}" + std::string(gone), locale,
                                        {{"name", detail.substr(folder.size(), detail.size() - folder.size() - gone.size())}});
    }
    if (const auto at = lower.find("it has more than "); at != std::string::npos && lower.ends_with(" channels")) {
        const std::size_t from = at + 17;
        return failure_words_filled("it has more than {count} channels", locale,
                                    {{"count", detail.substr(from, detail.size() - from - 9)}});
    }
    for (const std::string_view needle : causes) {
        if (lower.find(needle) != std::string::npos) return std::string(failure_words(needle, locale));
    }
    return {};
}

namespace {

// "Not enough memory to open "<path>": it would take …": the file is named already.
std::optional<std::string> memory_cause(std::string_view given) {
    constexpr std::string_view prefix = "Not enough memory to open ", take = "\": it would take ";
    if (!given.starts_with(prefix)) return std::nullopt;
    const auto at = given.rfind(take);
    if (at == std::string_view::npos) return std::nullopt;
    return "there is not enough memory: it would take " + std::string(given.substr(at + take.size()));
}

// The same in the window's language: how much it would take and how much it may use.
std::optional<std::string> localized_memory_cause(std::string_view detail, Locale locale) {
    constexpr std::string_view take = "it would take ", decoded = " once decoded", than = "more than the ", use = " it may use";
    if (!detail.starts_with("there is not enough memory: ")) return std::nullopt;
    const std::string plain(failure_words("not enough memory", locale));
    // A decode that outgrew what it may use: how much it would take in all is not known.
    if (const auto at = detail.find("it would take more than the "); at != std::string_view::npos) {
        const std::size_t from = at + take.size() + than.size();
        const auto end = detail.find(use, from);
        if (end == std::string_view::npos) return plain;
        return failure_words_filled("there is not enough memory: it would take more than the {limit} it may use once decoded",
                                    locale, {{"limit", detail.substr(from, end - from)}});
    }
    const auto a = detail.find(take), b = detail.find(decoded), c = detail.rfind(than), d = detail.rfind(use);
    if (a == std::string_view::npos || b == std::string_view::npos || c == std::string_view::npos ||
        d == std::string_view::npos || b < a || d < c)
        return plain;
    return failure_words_filled(
        "there is not enough memory: it would take {need} once decoded, more than the {limit} it may use", locale,
        {{"need", detail.substr(a + take.size(), b - a - take.size())}, {"limit", detail.substr(c + than.size(), d - c - than.size())}});
}

// What the user can do about a save or export the place refused: the cause alone ("the disk is
// full") leaves them to work it out.
std::string_view write_hint(std::string_view detail) {
    if (detail == "the folder is read-only" || detail == "permission denied") return "Choose another folder.";
    if (detail == "the file is read-only" || detail == "the disk does not accept this name")
        return "Choose another name or folder.";
    if (detail == "the name is too long") return "Choose a shorter name.";
    if ((detail.starts_with("the folder \"") &&
         (detail.ends_with("\" does not exist") || detail.ends_with("\" does not take new files"))) ||
        (detail.starts_with('"') && detail.ends_with(not_a_folder)))
        return "Choose another folder.";
    if (detail == "the disk is full" || detail == "the disk quota is used up")
        return "Free some space, or choose a folder on another disk.";
    if (detail.starts_with(song_copy_prefix)) return "Restore that file and save again.";
    return {};
}

// The same for a file that would not open: a newer release's project says what to do already.
std::string_view open_hint(FileOperation op, std::string_view detail) {
    if (detail == "permission denied") return "Check the file's permissions or copy it somewhere you can read.";
    if (detail == "the file or folder does not exist") return "Check whether it was moved, renamed or deleted.";
    if (op == FileOperation::OpenAudio) {
        if (detail == "its audio data is damaged") return "Try another copy of the file.";
        if (detail == cut_before_sound_cause) return "Copy the file again in full.";
        return {};
    }
    if (detail == "the project file is cut short") return "Copy the file again in full, or open a backup copy.";
    if (detail.starts_with("the project file is damaged") || detail.starts_with("the project document is damaged") ||
        detail == "the file is empty")
        return "Open a backup copy if you have one.";
    return {};
}

std::string_view remedy(FileOperation op, std::string_view detail) {
    if (op == FileOperation::Save || op == FileOperation::Export) return write_hint(detail);
    return open_hint(op, detail);
}

}  // namespace

std::string compose_file_failure(const FileTask& task, std::string_view given, Locale locale, std::string_view field) {
    const std::string name = shown_name(task.path);
    // The file is named already; the decoder's internals and the steps of a save tell the user nothing.
    std::optional<std::string> plain = memory_cause(given);
    // What threw went to the log; the user is told the job stopped, not the thrown words.
    if (!plain && given.find(murrel_quindle_engine::service::transcribe::internal_error_text) != std::string_view::npos)
        plain = std::string(murrel_quindle_engine::service::transcribe::internal_error_text);
    if (!plain)
        plain = task.operation == FileOperation::OpenAudio ? audio_open_cause(given) : project_cause(given, task.path, field);
    // The decoder tells an empty file from any other it cannot read by nothing; its size does.
    if (task.operation == FileOperation::OpenAudio && plain && *plain == not_audio_cause) {
        std::error_code ec;
        if (std::filesystem::file_size(task.path, ec) == 0 && !ec) plain = "the file is empty";
    }
    // A save or export whose folder has gone: which folder, as the writers that check it say.
    if ((task.operation == FileOperation::Save || task.operation == FileOperation::Export) &&
        plain.value_or(std::string(given)) == "the file or folder does not exist") {
        std::error_code ec;
        // A folder that is there and still says so makes no files at all (/proc, /sys).
        plain = std::filesystem::is_directory(task.path.parent_path(), ec) ? refusing_folder_cause(task.path)
                                                                            : missing_folder_cause(task.path);
    }
    // A folder dropped on the window, named as one.
    if (task.operation == FileOperation::OpenAudio && plain && *plain == "it is not a regular file") {
        std::error_code ec;
        if (std::filesystem::is_directory(task.path, ec)) plain = "it is a folder";
    }
    const std::string_view detail = plain ? std::string_view(*plain) : given;
    const std::string_view hint = remedy(task.operation, detail);
    // The English words stand as the engine and the checks above gave them.
    std::string cause(detail);
    if (locale != Locale::En) {
        const std::string localized = localized_memory_cause(detail, locale)
                                          .or_else([&] { return localized_song_copy(detail, locale); })
                                          .value_or(localized_cause(detail, locale));
        if (!localized.empty()) cause = localized;
    }
    std::string text = failure_words_filled(operation_head(task.operation), locale, {{"file", name}});
    if (!cause.empty()) text = failure_words_filled("{head}: {cause}", locale, {{"head", text}, {"cause", cause}});
    if (!hint.empty())
        text = failure_words_filled("{text}. {hint}", locale, {{"text", text}, {"hint", failure_words(hint, locale)}});
    return cap_length(std::move(text));
}

}  // namespace murrel_quindle::state

#include "file_failures.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "audio_failures.hpp"
#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"
#include "project_failures.hpp"

namespace murrel_quindle::state {
namespace {

// ""<name>" is a file, not a folder": a file where the folder of a save or export should be.
constexpr std::string_view not_a_folder = "\" is a file, not a folder";

// "the song could not be copied from "<bundle>": <fault>", a save's song from the bundle it came from.
constexpr std::string_view song_copy_prefix = "the song could not be copied from \"";

// The same in Chinese.
std::optional<std::string> chinese_song_copy(std::string_view detail) {
    if (!detail.starts_with(song_copy_prefix)) return std::nullopt;
    const auto close = detail.rfind("\": ");
    if (close == std::string_view::npos || close < song_copy_prefix.size()) return std::nullopt;
    const std::string name(detail.substr(song_copy_prefix.size(), close - song_copy_prefix.size()));
    const std::string_view fault = detail.substr(close + 3);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> faults{{
        {"it is gone", "该文件已不存在"},
        {"it is no longer a project bundle", "该文件已不再是项目包"},
        {"it no longer holds the song it was opened with", "其中的歌曲已与打开时不同"},
    }};
    std::string why(fault);
    for (const auto& [english, chinese] : faults)
        if (fault == english) why = chinese;
    return "无法从“" + name + "”复制歌曲：" + why;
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

std::string_view english_operation(FileOperation op) {
    switch (op) {
        case FileOperation::OpenAudio: return "open the audio file";
        case FileOperation::OpenProject: return "open the project";
        case FileOperation::Save: return "save the project";
        case FileOperation::Export: return "export";
    }
    return "open";
}

std::string_view chinese_operation(FileOperation op) {
    switch (op) {
        case FileOperation::OpenAudio: return "打开音频文件";
        case FileOperation::OpenProject: return "打开项目";
        case FileOperation::Save: return "保存项目";
        case FileOperation::Export: return "导出";
    }
    return "打开";
}

// What follows "the project file is damaged: " in Chinese.
std::string chinese_damage(std::string_view what) {
    if (what.ends_with('.')) what.remove_suffix(1);
    constexpr std::string_view checksum = " fails its checksum", expand = " cannot be expanded", cut = " is cut short";
    constexpr std::string_view duplicate = "duplicate entry ";
    if (const auto at = what.find(checksum); at != std::string_view::npos) {
        return std::string(what.substr(0, at)) + " 校验失败";
    }
    if (const auto at = what.find(expand); at != std::string_view::npos) {
        return std::string(what.substr(0, at)) + " 无法解压";
    }
    if (what.ends_with(cut)) return std::string(what.substr(0, what.size() - cut.size())) + " 不完整";
    if (what.starts_with(duplicate)) return "条目 " + std::string(what.substr(duplicate.size())) + " 重复出现";
    if (what.starts_with("its central directory")) return "目录与其中的条目不一致";
    if (constexpr std::string_view unknown = "it gives an unknown "; what.starts_with(unknown) && what.ends_with(')')) {
        const auto open = what.rfind('(');
        return "格式版本未知（" + std::string(what.substr(open + 1, what.size() - open - 2)) + "）";
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> endings{{
        {" is a stem its manifest lists that no project has", " 是清单中列出的未知分轨"},
        {" is not where a stem belongs", " 不在分轨应在的位置"},
        {" points outside the project", " 指向项目之外"},
        {" would expand to more than 1 GiB", " 解压后超过 1 GiB"},
        {" is encrypted", " 已加密"},
        {" is not the size its archive gives", " 的大小与压缩包记录不符"},
        {" is not the size its manifest gives", " 的大小与清单不符"},
        {" is larger than its manifest gives", " 比清单记录的更大"},
        {" is larger than it may be", " 超过允许的大小"},
        {" has an impossible size in its manifest", " 在清单中的大小不合理"},
        {" is compressed in a way Murrel Quindle cannot read", " 的压缩方式 Murrel Quindle 无法读取"},
    }};
    for (const auto& [english, chinese] : endings)
        if (what.ends_with(english)) return std::string(what.substr(0, what.size() - english.size())) + std::string(chinese);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> wholes{{
        {"its entries are not the ones its manifest lists (project.json is missing, or an entry is not listed)",
         "其中的条目与清单不符（缺少 project.json，或有清单未列出的条目）"},
        {"it holds more entries than a project has", "其中的条目多于项目应有的数量"},
        {"it would expand to more than 3 GiB", "解压后超过 3 GiB"},
        {"its manifest does not read", "清单无法读取"},
        {"its manifest does not name project.json as its document", "清单没有把 project.json 列为项目文档"},
        {"its manifest gives project.json an impossible size", "清单中 project.json 的大小不合理"},
        {"its manifest puts the song outside assets/source", "清单把歌曲放在 assets/source 之外"},
        {"it holds a folder entry", "其中有文件夹条目"},
        {"an entry's name holds control characters", "有条目的名称含有控制字符"},
        {"its manifest gives more than 3 GiB of assets", "清单中的资源总计超过 3 GiB"},
        {"its manifest names an entry outside the project", "清单指向项目之外的条目"},
        {"its manifest holds a malformed checksum", "清单中的校验和格式错误"},
        {"its manifest gives an asset an unsafe file name", "清单中有资源的文件名不安全"},
        {"its manifest and its project document give different schema versions", "清单与项目文档的格式版本不一致"},
    }};
    for (const auto& [english, chinese] : wholes)
        if (what == english) return std::string(chinese);
    constexpr std::string_view missing = " is missing";
    if (what.ends_with(missing)) return std::string(what.substr(0, what.size() - missing.size())) + " 缺失";
    return std::string(what);
}

}  // namespace

std::string chinese_cause(std::string_view detail) {
    const std::string lower = base_core::text::ascii_lower(detail);
    constexpr std::string_view damaged = "the project file is damaged: ";
    if (const auto at = lower.find(damaged); at != std::string::npos) {
        return "项目文件已损坏：" + chinese_damage(detail.substr(at + damaged.size()));
    }
    // A field of the document, named by its key path at the end: "… (project.notes[3].startMs)".
    constexpr std::string_view document = "the project document is damaged: ";
    if (detail.starts_with(document) && detail.ends_with(')')) {
        const auto open = detail.rfind(" (");
        const std::string field(detail.substr(open + 2, detail.size() - open - 3));
        if (detail.find(" is missing (") != std::string_view::npos) return "项目文档已损坏：缺少字段 " + field;
        return "项目文档已损坏：字段 " + field + " 的值无效";
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 34> causes{{
        {"it ends before its first sound", "文件不完整（已被截断）：在第一个声音之前就结束了"},
        {"larger than a project document can be", "这不是 Murrel Quindle 项目：它不是 .murq 项目包，且大于项目文档的上限（16 MiB）"},
        {"taken out of its .murq bundle", "这是从 .murq 项目包中取出的项目文档：请改为打开该 .murq 项目包"},
        {"saved by a newer release of murrel quindle", "该项目由更新版本的 Murrel Quindle 保存：请更新 Murrel Quindle 后再打开"},
        {"it is a project of another program", "这是另一个程序的项目，不是 Murrel Quindle 项目"},
        {"it gives no format version", "项目文档已损坏：缺少格式版本"},
        {"the file is empty", "文件是空的"},
        {"but not a murrel quindle project", "这是一个 zip 压缩包，但不是 Murrel Quindle 项目"},
        {"the project document is damaged", "项目文档已损坏"},
        {"the project file is cut short", "项目文件不完整（已被截断）"},
        {"it is not a murrel quindle project", "这不是 Murrel Quindle 项目文件"},
        {"no audio could be decoded", "无法从文件中解码出任何音频"},
        {"the file is read-only", "文件是只读的"},
        {"the folder is read-only", "文件夹是只读的"},
        {"the disk is full", "磁盘已满"},
        {"the disk quota is used up", "磁盘配额已用完"},
        {"permission denied", "没有访问权限"},
        {"the file or folder does not exist", "文件或文件夹不存在"},
        {"does not exist", "文件夹不存在"},
        {"too many temporary files", "文件夹中的临时文件过多"},
        {"the disk reported an input/output error", "磁盘读写出错"},
        {"not enough memory", "内存不足"},
        {"must name a regular file", "目标不是普通文件"},
        {"it is not an audio file, or its format is not supported", "这不是音频文件，或其格式不受支持"},
        {"its audio data is damaged", "音频数据已损坏"},
        {"it holds no audio track", "文件中没有音轨"},
        {"its channel layout", "不支持该文件的声道布局"},
        {"it is a folder", "这是一个文件夹"},
        {"it is not a regular file", "这不是普通文件"},
        {"a folder in the path is a file", "路径中的某个文件夹是文件"},
        {"the name is too long", "名称过长"},
        {"it has more than 32 channels", "声道超过 32 个"},
        {"the file is larger than 16 gib", "文件大于 16 GiB"},
        {"it is too long for a session", "时长超出一个会话的上限（立体声最多两小时）"},
    }};
    // "its sample rate of 1 Hz is not one audio is recorded at (4000 to 768000 Hz)"
    if (constexpr std::string_view rate = "its sample rate of "; lower.find(rate) != std::string::npos) {
        const std::size_t from = lower.find(rate) + rate.size();
        const auto hz = detail.find(" Hz is not one audio"), open = detail.rfind('('), to = detail.rfind(" to ");
        if (hz != std::string_view::npos && hz > from && open != std::string_view::npos && to != std::string_view::npos &&
            to > open && detail.ends_with(" Hz)"))
            return "采样率 " + std::string(detail.substr(from, hz - from)) + " Hz 不是录音所用的采样率（" +
                   std::string(detail.substr(open + 1, to - open - 1)) + " 至 " +
                   std::string(detail.substr(to + 4, detail.size() - to - 5)) + "）";
    }
    if (detail.starts_with('"') && detail.ends_with(not_a_folder) && detail.size() > not_a_folder.size())
        return "“" + std::string(detail.substr(1, detail.size() - 1 - not_a_folder.size())) + "”是文件，不是文件夹";
    for (const auto& [gone, chinese] : {std::pair<std::string_view, std::string_view>{"\" does not exist", "”不存在"},
                                        {"\" does not take new files", "”不接受新文件"}}) {
        constexpr std::string_view folder = "the folder \"";
        if (detail.starts_with(folder) && detail.ends_with(gone) && detail.size() >= folder.size() + gone.size())
            return "文件夹“" + std::string(detail.substr(folder.size(), detail.size() - folder.size() - gone.size())) +
                   std::string(chinese);
    }
    if (const auto at = lower.find("it has more than "); at != std::string::npos && lower.ends_with(" channels")) {
        const std::size_t from = at + 17;
        return "声道超过 " + std::string(detail.substr(from, detail.size() - from - 9)) + " 个";
    }
    for (const auto& [needle, chinese] : causes) {
        if (lower.find(needle) != std::string::npos) return std::string(chinese);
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

// The same in Chinese: how much it would take and how much it may use.
std::optional<std::string> chinese_memory_cause(std::string_view detail) {
    constexpr std::string_view take = "it would take ", decoded = " once decoded", than = "more than the ", use = " it may use";
    if (!detail.starts_with("there is not enough memory: ")) return std::nullopt;
    // A decode that outgrew what it may use: how much it would take in all is not known.
    if (const auto at = detail.find("it would take more than the "); at != std::string_view::npos) {
        const std::size_t from = at + take.size() + than.size();
        const auto end = detail.find(use, from);
        if (end == std::string_view::npos) return "内存不足";
        return "内存不足：解码后需要超过可用的 " + std::string(detail.substr(from, end - from));
    }
    const auto a = detail.find(take), b = detail.find(decoded), c = detail.rfind(than), d = detail.rfind(use);
    if (a == std::string_view::npos || b == std::string_view::npos || c == std::string_view::npos ||
        d == std::string_view::npos || b < a || d < c)
        return "内存不足";
    return "内存不足：解码后需要 " + std::string(detail.substr(a + take.size(), b - a - take.size())) + "，超过可用的 " +
           std::string(detail.substr(c + than.size(), d - c - than.size()));
}

// What the user can do about a save or export the place refused: the cause alone ("the disk is
// full") leaves them to work it out.
std::string_view write_hint(std::string_view detail, bool zh) {
    if (detail == "the folder is read-only" || detail == "permission denied")
        return zh ? "请选择其他文件夹。" : "Choose another folder.";
    if (detail == "the file is read-only") return zh ? "请换一个文件名或文件夹。" : "Choose another name or folder.";
    if (detail == "the name is too long") return zh ? "请换一个较短的文件名。" : "Choose a shorter name.";
    if ((detail.starts_with("the folder \"") &&
         (detail.ends_with("\" does not exist") || detail.ends_with("\" does not take new files"))) ||
        (detail.starts_with('"') && detail.ends_with(not_a_folder)))
        return zh ? "请选择其他文件夹。" : "Choose another folder.";
    if (detail == "the disk is full" || detail == "the disk quota is used up")
        return zh ? "请腾出空间，或选择其他磁盘上的文件夹。" : "Free some space, or choose a folder on another disk.";
    if (detail.starts_with(song_copy_prefix)) return zh ? "请恢复该文件后再保存。" : "Restore that file and save again.";
    return {};
}

// The same for a file that would not open: a newer release's project says what to do already.
std::string_view open_hint(FileOperation op, std::string_view detail, bool zh) {
    if (detail == "permission denied")
        return zh ? "请检查文件的权限，或把它复制到可以读取的位置。"
                  : "Check the file's permissions or copy it somewhere you can read.";
    if (detail == "the file or folder does not exist")
        return zh ? "请检查它是否已被移动、重命名或删除。" : "Check whether it was moved, renamed or deleted.";
    if (op == FileOperation::OpenAudio) {
        if (detail == "its audio data is damaged") return zh ? "请换用该文件的另一份副本。" : "Try another copy of the file.";
        if (detail == cut_before_sound_cause) return zh ? "请重新完整复制该文件。" : "Copy the file again in full.";
        return {};
    }
    if (detail == "the project file is cut short")
        return zh ? "请重新完整复制该文件，或打开备份副本。" : "Copy the file again in full, or open a backup copy.";
    if (detail.starts_with("the project file is damaged") || detail.starts_with("the project document is damaged") ||
        detail == "the file is empty")
        return zh ? "如有备份副本，请打开备份。" : "Open a backup copy if you have one.";
    return {};
}

std::string_view remedy(FileOperation op, std::string_view detail, bool zh) {
    if (op == FileOperation::Save || op == FileOperation::Export) return write_hint(detail, zh);
    return open_hint(op, detail, zh);
}

}  // namespace

std::string compose_file_failure(const FileTask& task, std::string_view given, bool zh, std::string_view field) {
    const std::string name = shown_name(task.path);
    // The file is named already; the decoder's internals and the steps of a save tell the user nothing.
    std::optional<std::string> plain = memory_cause(given);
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
    const std::string_view hint = remedy(task.operation, detail, zh);
    if (zh) {
        const std::string cause =
            chinese_memory_cause(detail).or_else([&] { return chinese_song_copy(detail); }).value_or(chinese_cause(detail));
        return cap_length("无法" + std::string(chinese_operation(task.operation)) + "“" + name + "”：" +
                          (cause.empty() ? std::string(detail) : cause) + (hint.empty() ? "" : "。" + std::string(hint)));
    }
    std::string text = "Could not " + std::string(english_operation(task.operation)) + " \"" + name + "\"";
    if (!detail.empty()) text += ": " + std::string(detail);
    if (!hint.empty()) text += ". " + std::string(hint);
    return cap_length(std::move(text));
}

}  // namespace murrel_quindle::state

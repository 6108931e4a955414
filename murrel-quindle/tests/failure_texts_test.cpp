#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"
#include "base-core/user_folders.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/domain/session/document.hpp"
#include "murrel-quindle-engine/infra/bundle/reader.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/service/export/file_writer.hpp"
#include "access_overlap.hpp"
#include "gallery_process.hpp"
#include "program_run.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/state/jobs/engine_errors.hpp"
#include "murrel-quindle/state/settings/settings.hpp"
#include "murrel-quindle/state/jobs/playback_errors.hpp"
#include "murrel-quindle/state/jobs/model_notices.hpp"
#include "murrel-quindle/state/model/toasts.hpp"
#include "murrel-quindle-engine/infra/resources.hpp"
#include "murrel-quindle-engine/service/separation/separate.hpp"
#include "murrel-quindle-engine/service/transcribe/pipeline.hpp"
#include "onnx-core/identity.hpp"
#include "state/jobs/failure_words.hpp"
#include "pitch-core/transcription/sessions.hpp"

// What the window says when a job fails on one of the user's files, for each way a file
// operation fails: the real engine call fails, and the message names the file, the operation
// and the cause in plain words, in English and in Chinese.
extern char** environ;

namespace murrel_quindle::state {
namespace {

namespace fs = std::filesystem;
namespace bundle = murrel_quindle_engine::infra::bundle;
namespace exports = murrel_quindle_engine::service::exports;

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("mq-failure-texts-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

pcm_core::AudioBuffer tone(std::size_t frames) {
    pcm_core::AudioBuffer b{pcm_core::Stereo{}, std::vector<float>(2 * frames), 44100, false};
    for (std::size_t i = 0; i < b.samples.size(); ++i) b.samples[i] = static_cast<float>((i % 200) / 400.0);
    return b;
}

bundle::BundleMedia media() { return bundle::BundleMedia{pcm_core::share_audio_buffer(tone(22050)), pcm_core::share_audio_buffer(tone(22050)), bundle::InMemorySource{pcm_core::share_audio_buffer(tone(22050)), "Groove"}}; }

std::string save_failure(const fs::path& target) {
    auto saved = bundle::save_project_bundle(
        target.string(),
        murrel_quindle_engine::domain::session::session_to_document(murrel_quindle_engine::infra::decode::build_demo_groove()),
        media());
    return saved ? std::string("saved") : saved.error();
}

std::string open_failure(const fs::path& file) {
    auto opened = bundle::open_project_file(file.string(), {}, bundle::AssetDigests::while_decoding);
    if (!opened) return opened.error();
    if (!opened->bundle) return "opened";
    auto audio = bundle::decode_bundle_audio(*opened->bundle);
    return audio ? std::string("opened") : audio.error();
}

std::string export_failure(const fs::path& target) {
    auto written = exports::write_export_file(target, std::string(256 * 1024, 'x'));
    return written ? std::string("exported") : written.error();
}

std::string stem_failure(const fs::path& target) {
    auto written = murrel_quindle_engine::infra::decode::write_stem_wav(target.string(), tone(22050));
    return written ? std::string("exported") : written.error();
}

// A saved bundle rewritten by Python's zipfile (an archive this program would never write),
// `loop_body` writing back its entries one by one (i: the entry, b: its bytes), then opened;
// "skip: …" without python3.
std::string open_resaved(const fs::path& file, const std::string& loop_body, const std::string& arg = {}) {
    if (!fs::exists("/usr/bin/python3")) return "skip: no python3";
    if (save_failure(file) != "saved") return "save failed";
    const std::string script = "import json, sys, zipfile\n"
                               "src = zipfile.ZipFile(sys.argv[1]); items = [(i, src.read(i.filename)) for i in src.infolist()]\n"
                               "out = zipfile.ZipFile(sys.argv[1], 'w')\n"
                               "for i, b in items:\n" + loop_body + "out.close()\n";
    const auto run = mq_program_test::run_program("/usr/bin/python3", {"-c", script, file.string(), arg},
                                                  mq_program_test::clean_environment({}));
    if (run.exit_code != 0) return "python failed: " + run.err;
    return open_failure(file);
}

// `edit` applied to the manifest dict `m`.
std::string open_rewritten(const fs::path& file, const std::string& edit) {
    return open_resaved(file, "    if i.filename == 'manifest.json':\n"
                              "        m = json.loads(b)\n"
                              "        " + edit + "\n"
                              "        b = json.dumps(m).encode()\n"
                              "    out.writestr(i.filename, b, compress_type=i.compress_type)\n");
}

// A saved project with one archive entry left out.
std::string open_without(const fs::path& file, const std::string& entry) {
    return open_resaved(file, "    if i.filename != sys.argv[2]: out.writestr(i.filename, b, compress_type=i.compress_type)\n",
                        entry);
}

// A zip archive of Python's making holding `entries` ({name: text}).
std::string open_crafted_zip(const fs::path& file, const std::string& entries) {
    if (!fs::exists("/usr/bin/python3")) return "skip: no python3";
    const std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"
                               "for k, v in " + entries + ".items(): z.writestr(k, v)\nz.close()\n";
    const auto run = mq_program_test::run_program("/usr/bin/python3", {"-c", script, file.string()},
                                                  mq_program_test::clean_environment({}));
    if (run.exit_code != 0) return "python failed: " + run.err;
    return open_failure(file);
}

// The byte `from_start` bytes after the last occurrence of `marker`, flipped.
void flip_after(const fs::path& file, const std::string& marker, std::size_t from_start) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.rfind(marker) + from_start;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs `body` in a child process and hands back what it printed; "skip: …" when the child could
// not set itself up.
std::string in_child(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "skip: no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        const std::string text = body();
        (void)!::write(pipe_fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// In the child: a private mount table (with a user namespace when not root), then a tmpfs
// at `folder`.
bool mount_private_tmpfs(const fs::path& folder, const char* options, unsigned long flags) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", folder.c_str(), "tmpfs", flags, options) == 0;
}

// In the child: a user who may not write the folders root made (or, not being root, nothing
// to change: the folder is made unwritable for us).
bool become_other_user(const fs::path& folder) {
    if (::geteuid() != 0) return ::chmod(folder.c_str(), 0555) == 0;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0;
}

// The languages besides English and Simplified Chinese (whose texts the tests spell out).
constexpr Locale other_locales[] = {Locale::ZhHant, Locale::Ja, Locale::Ko, Locale::De,
                                    Locale::Es,     Locale::Fr, Locale::Pt, Locale::Ru};

// Characters only Simplified Chinese writes: a Traditional Chinese text holds none of them.
bool holds_simplified_only(const std::string& text) {
    for (const std::string_view c : {"项", "无", "开", "导", "载", "损", "坏", "败", "库", "径", "权", "设", "这", "个",
                                     "长", "为", "从", "复", "据", "声", "频", "码", "选", "择", "删", "错", "读", "写",
                                     "满", "额", "盘", "资", "变", "数", "扩", "结", "时", "条", "单"})
        if (text.find(c) != std::string::npos) return true;
    return false;
}

// A failure told in every other language: not the English words, the file the English text
// quotes still quoted, one line, Traditional Chinese in its own script.
void expect_told_in_every_language(const std::function<std::string(Locale)>& message, const std::string& english,
                                   const std::string& what) {
    std::string quoted;
    if (const auto open = english.find('"'); open != std::string::npos)
        if (const auto close = english.find('"', open + 1); close != std::string::npos)
            quoted = english.substr(open + 1, close - open - 1);
    for (const Locale locale : other_locales) {
        const std::string text = message(locale);
        SCOPED_TRACE(what + " in " + std::string(locale_name(locale)) + ": " + text);
        EXPECT_NE(text, english);
        EXPECT_FALSE(text.starts_with("Could not") || text.starts_with("The ")) << "English head";
        EXPECT_EQ(text.find('\n'), std::string::npos);
        if (!quoted.empty()) {
            EXPECT_NE(text.find(quoted), std::string::npos) << "the file it names";
        }
        if (locale == Locale::ZhHant) {
            EXPECT_FALSE(holds_simplified_only(text));
        }
    }
}

struct Case {
    std::string kind;
    FileOperation operation;
    std::function<std::string(const fs::path& dir, fs::path& file)> fail;  // the engine's text
    std::string english;                                                  // the whole message
    std::string chinese;
};

void flip_byte(const fs::path& file, std::uintmax_t from_end) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto at = static_cast<std::streamoff>(fs::file_size(file) - from_end);
    f.seekg(at);
    char c = 0;
    f.get(c);
    f.seekp(at);
    f.put(static_cast<char>(c ^ 0x5A));
}

TEST(FailureTexts, EachFileFailureNamesTheFileTheOperationAndTheCause) {
    const std::vector<Case> cases = {
        {"read-only folder", FileOperation::Save,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "mnt" / "song.murq";
             fs::create_directories(file.parent_path());
             return in_child([&] {
                 if (!mount_private_tmpfs(file.parent_path(), "size=1m", MS_RDONLY)) return std::string("skip: no mount");
                 return save_failure(file);
             });
         },
         "Could not save the project \"song.murq\": the folder is read-only. Choose another folder.",
         "无法保存项目“song.murq”：文件夹是只读的。请选择其他文件夹。"},
        {"full disk", FileOperation::Export,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "mnt" / "song-tab.pdf";
             fs::create_directories(file.parent_path());
             return in_child([&] {
                 if (!mount_private_tmpfs(file.parent_path(), "size=64k", 0)) return std::string("skip: no mount");
                 return export_failure(file);
             });
         },
         "Could not export \"song-tab.pdf\": the disk is full. Free some space, or choose a folder on another disk.",
         "无法导出“song-tab.pdf”：磁盘已满。请腾出空间，或选择其他磁盘上的文件夹。"},
        {"full disk on save", FileOperation::Save,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "mnt" / "song.murq";
             fs::create_directories(file.parent_path());
             return in_child([&] {
                 if (!mount_private_tmpfs(file.parent_path(), "size=64k", 0)) return std::string("skip: no mount");
                 return save_failure(file);
             });
         },
         "Could not save the project \"song.murq\": the disk is full. Free some space, or choose a folder on "
         "another disk.",
         "无法保存项目“song.murq”：磁盘已满。请腾出空间，或选择其他磁盘上的文件夹。"},
        {"permission denied", FileOperation::Export,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "locked" / "song.mid";
             fs::create_directories(file.parent_path());
             return in_child([&] {
                 if (!become_other_user(file.parent_path())) return std::string("skip: no other user");
                 return export_failure(file);
             });
         },
         "Could not export \"song.mid\": permission denied. Choose another folder.",
         "无法导出“song.mid”：没有访问权限。请选择其他文件夹。"},
        {"read-only file", FileOperation::Save,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             if (save_failure(file) != "saved") return std::string("first save failed");
             fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return save_failure(file);
         },
         "Could not save the project \"song.murq\": the file is read-only. Choose another name or folder.",
         "无法保存项目“song.murq”：文件是只读的。请换一个文件名或文件夹。"},
        // A folder where the file would go: the writers' "must name a regular file" once
        // reached the user as it stood.
        // A file the user may not read: the cause alone left them to work out what to do.
        {"unreadable project", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             if (save_failure(file) != "saved") return std::string("save failed");
             fs::permissions(file, fs::perms::owner_write);
             return in_child([&] {
                 if (::geteuid() == 0 && !become_other_user(dir)) return std::string("skip: no other user");
                 return open_failure(file);
             });
         },
         "Could not open the project \"song.murq\": permission denied. Check the file's permissions or copy it "
         "somewhere you can read.",
         "无法打开项目“song.murq”：没有访问权限。请检查文件的权限，或把它复制到可以读取的位置。"},
        {"unreadable song", FileOperation::OpenAudio,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "take.wav";
             std::ofstream(file, std::ios::binary) << "RIFF";
             fs::permissions(file, fs::perms::owner_write);
             return in_child([&] {
                 if (::geteuid() == 0 && !become_other_user(dir)) return std::string("skip: no other user");
                 auto decoded = murrel_quindle_engine::infra::decode::decode_audio_path(file.string());
                 return decoded ? std::string("opened") : decoded.error();
             });
         },
         "Could not open the audio file \"take.wav\": permission denied. Check the file's permissions or copy it "
         "somewhere you can read.",
         "无法打开音频文件“take.wav”：没有访问权限。请检查文件的权限，或把它复制到可以读取的位置。"},
        {"save over a folder", FileOperation::Save,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "album.murq";
             fs::create_directories(file);
             return save_failure(file);
         },
         "Could not save the project \"album.murq\": it is a folder", "无法保存项目“album.murq”：这是一个文件夹"},
        {"export over a folder", FileOperation::Export,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.mid";
             fs::create_directories(file);
             return export_failure(file);
         },
         "Could not export \"song.mid\": it is a folder", "无法导出“song.mid”：这是一个文件夹"},
        {"damaged entry", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             if (save_failure(file) != "saved") return std::string("save failed");
             flip_byte(file, 4000);  // inside the last entry, the bass stem, stored as it is
             return open_failure(file);
         },
         "Could not open the project \"song.murq\": the project file is damaged: assets/stems/bass.wav fails "
         "its checksum. Open a backup copy if you have one.",
         "无法打开项目“song.murq”：项目文件已损坏：assets/stems/bass.wav 校验失败。如有备份副本，请打开备份。"},
        {"truncated file", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             if (save_failure(file) != "saved") return std::string("save failed");
             fs::resize_file(file, fs::file_size(file) / 2);
             return open_failure(file);
         },
         "Could not open the project \"song.murq\": the project file is cut short. Copy the file again in "
         "full, or open a backup copy.",
         "无法打开项目“song.murq”：项目文件不完整（已被截断）。请重新完整复制该文件，或打开备份副本。"},
        {"not a bundle", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "holiday.murq";
             std::ofstream(file, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
             return open_failure(file);
         },
         "Could not open the project \"holiday.murq\": it is not a Murrel Quindle project "
         "(neither a .murq bundle nor a project document)",
         "无法打开项目“holiday.murq”：这不是 Murrel Quindle 项目文件"},
        {"missing file", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "gone.murq";
             return open_failure(file);
         },
         "Could not open the project \"gone.murq\": the file or folder does not exist. Check whether it was moved, "
         "renamed or deleted.",
         "无法打开项目“gone.murq”：文件或文件夹不存在。请检查它是否已被移动、重命名或删除。"},
        {"empty file", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "empty.murq";
             std::ofstream(file, std::ios::binary) << "";
             return open_failure(file);
         },
         "Could not open the project \"empty.murq\": the file is empty. Open a backup copy if you have one.",
         "无法打开项目“empty.murq”：文件是空的。如有备份副本，请打开备份。"},
        {"a folder", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "album.murq";
             fs::create_directories(file);
             return open_failure(file);
         },
         "Could not open the project \"album.murq\": it is a folder", "无法打开项目“album.murq”：这是一个文件夹"},
        {"a note", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "note.murq";
             std::ofstream(file, std::ios::binary) << "hello, this is a note\n";
             return open_failure(file);
         },
         "Could not open the project \"note.murq\": it is not a Murrel Quindle project",
         "无法打开项目“note.murq”：这不是 Murrel Quindle 项目文件"},
        {"a JSON project cut short", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "old.murq";
             std::ofstream(file, std::ios::binary) << "{\"product\": \"murrel-quindle\",\n \"schemaVersion\": 1,\n \"notes\": [";
             return open_failure(file);
         },
         "Could not open the project \"old.murq\": the project document is damaged (the text ends too early at line 3, "
         "column 12). Open a backup copy if you have one.",
         "无法打开项目“old.murq”：项目文档已损坏。如有备份副本，请打开备份。"},
        {"another program's zip", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "photos.murq";
             return open_crafted_zip(file, "{'readme.txt': 'hello'}");
         },
         "Could not open the project \"photos.murq\": it is a zip archive but not a Murrel Quindle project (it holds no "
         "manifest.json)",
         "无法打开项目“photos.murq”：这是一个 zip 压缩包，但不是 Murrel Quindle 项目"},
        {"an entry outside the project", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "evil.murq";
             return open_crafted_zip(file, "{'manifest.json': '{}', '../../evil.wav': 'x'}");
         },
         "Could not open the project \"evil.murq\": the project file is damaged: ../../evil.wav points outside "
         "the project. Open a backup copy if you have one.",
         "无法打开项目“evil.murq”：项目文件已损坏：../../evil.wav 指向项目之外。如有备份副本，请打开备份。"},
        {"more entries than a project has", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "many.murq";
             return open_crafted_zip(file, "{'e%d' % i: 'x' for i in range(9)}");
         },
         "Could not open the project \"many.murq\": the project file is damaged: it holds more entries than a "
         "project has. Open a backup copy if you have one.",
         "无法打开项目“many.murq”：项目文件已损坏：其中的条目多于项目应有的数量。如有备份副本，请打开备份。"},
        {"manifest that does not read", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             return open_crafted_zip(file, "{'manifest.json': '{not json'}");
         },
         "Could not open the project \"song.murq\": the project file is damaged: its manifest does not read. "
         "Open a backup copy if you have one.",
         "无法打开项目“song.murq”：项目文件已损坏：清单无法读取。如有备份副本，请打开备份。"},
        {"wrong project digest", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             return open_rewritten(file, "m['projectSha256'] = '0' * 64");
         },
         "Could not open the project \"song.murq\": the project file is damaged: project.json fails its "
         "checksum. Open a backup copy if you have one.",
         "无法打开项目“song.murq”：项目文件已损坏：project.json 校验失败。如有备份副本，请打开备份。"},
        {"wrong stem digest", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             return open_rewritten(file, "m['stems']['bass']['sha256'] = 'ab' * 32");
         },
         "Could not open the project \"song.murq\": the project file is damaged: assets/stems/bass.wav fails "
         "its checksum. Open a backup copy if you have one.",
         "无法打开项目“song.murq”：项目文件已损坏：assets/stems/bass.wav 校验失败。如有备份副本，请打开备份。"},
        // The reader gives the same text for an entry the manifest does not list and for a
        // missing project.json; the message once named only the first.
        {"project document left out", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             return open_without(file, "project.json");
         },
         "Could not open the project \"song.murq\": the project file is damaged: its entries are not the ones its "
         "manifest lists (project.json is missing, or an entry is not listed). Open a backup copy if you have one.",
         "无法打开项目“song.murq”：项目文件已损坏：其中的条目与清单不符（缺少 project.json，或有清单未列出的条目）。如有备份副本，请打开备份。"},
        {"stem left out", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             return open_without(file, "assets/source.wav");
         },
         "Could not open the project \"song.murq\": the project file is damaged: assets/source.wav is missing. "
         "Open a backup copy if you have one.",
         "无法打开项目“song.murq”：项目文件已损坏：assets/source.wav 缺失。如有备份副本，请打开备份。"},
        // A project of a newer release says so, where its version check once came as it stood.
        {"newer bundle version", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             return open_rewritten(file, "m['bundleVersion'] = 2");
         },
         "Could not open the project \"song.murq\": it was saved by a newer release of Murrel Quindle: update Murrel "
         "Quindle to open it",
         "无法打开项目“song.murq”：该项目由更新版本的 Murrel Quindle 保存：请更新 Murrel Quindle 后再打开"},
        {"newer document version in a bundle", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             return open_rewritten(file, "m['projectSchemaVersion'] = 3");
         },
         "Could not open the project \"song.murq\": it was saved by a newer release of Murrel Quindle: update Murrel "
         "Quindle to open it",
         "无法打开项目“song.murq”：该项目由更新版本的 Murrel Quindle 保存：请更新 Murrel Quindle 后再打开"},
        {"newer project document", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "take.json";
             std::ofstream(file, std::ios::binary) << R"({"product": "murrel-quindle", "schemaVersion": 3, "project": {}})";
             return open_failure(file);
         },
         "Could not open the project \"take.json\": it was saved by a newer release of Murrel Quindle: update Murrel "
         "Quindle to open it",
         "无法打开项目“take.json”：该项目由更新版本的 Murrel Quindle 保存：请更新 Murrel Quindle 后再打开"},
        // No bundle and larger than any project document (a disk image renamed): the reader's
        // words about "legacy project JSON" once came as they stood.
        {"huge file that is no bundle", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "huge.murq";
             std::ofstream(file, std::ios::binary) << "{";
             fs::resize_file(file, (std::uint64_t{1} << 24) + 1);
             return open_failure(file);
         },
         "Could not open the project \"huge.murq\": it is not a Murrel Quindle project: it is no .murq bundle, and "
         "larger than a project document can be (16 MiB)",
         "无法打开项目“huge.murq”：这不是 Murrel Quindle 项目：它不是 .murq 项目包，且大于项目文档的上限（16 MiB）"},
        {"a bundle's document on its own", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "project.json";
             std::ofstream(file, std::ios::binary) << murrel_quindle_engine::domain::session::write_project_document(
                 murrel_quindle_engine::domain::session::session_to_document(
                     murrel_quindle_engine::infra::decode::build_demo_groove()));
             return open_failure(file);
         },
         "Could not open the project \"project.json\": it is a project document taken out of its .murq bundle: open "
         "the .murq bundle instead",
         "无法打开项目“project.json”：这是从 .murq 项目包中取出的项目文档：请改为打开该 .murq 项目包"},
        // Another program's project, and JSON that is no project: the reader's sentences once
        // came as they stood after the colon.
        {"another program's bundle", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             return open_rewritten(file, "m['product'] = 'tabber'");
         },
         "Could not open the project \"song.murq\": it is a project of another program (\"tabber\"), not of Murrel "
         "Quindle",
         "无法打开项目“song.murq”：这是另一个程序的项目，不是 Murrel Quindle 项目"},
        {"another program's document", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "take.json";
             std::ofstream(file, std::ios::binary) << R"({"product": "tabber", "schemaVersion": 1})";
             return open_failure(file);
         },
         "Could not open the project \"take.json\": it is a project of another program (\"tabber\"), not of Murrel "
         "Quindle",
         "无法打开项目“take.json”：这是另一个程序的项目，不是 Murrel Quindle 项目"},
        {"JSON without a product", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "settings.json";
             std::ofstream(file, std::ios::binary) << R"({"volume": 3})";
             return open_failure(file);
         },
         "Could not open the project \"settings.json\": it is not a Murrel Quindle project",
         "无法打开项目“settings.json”：这不是 Murrel Quindle 项目文件"},
        {"a document without its version", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "take.json";
             std::ofstream(file, std::ios::binary) << R"({"product": "murrel-quindle", "project": {}})";
             return open_failure(file);
         },
         "Could not open the project \"take.json\": the project document is damaged: it gives no format "
         "version. Open a backup copy if you have one.",
         "无法打开项目“take.json”：项目文档已损坏：缺少格式版本。如有备份副本，请打开备份。"},
        {"a stem no project has", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             return open_rewritten(file, "m['stems']['drums'] = m['stems']['bass']");
         },
         "Could not open the project \"song.murq\": the project file is damaged: drums is a stem its manifest lists "
         "that no project has. Open a backup copy if you have one.",
         "无法打开项目“song.murq”：项目文件已损坏：drums 是清单中列出的未知分轨。如有备份副本，请打开备份。"},
        // No release wrote version 0.
        {"bundle version 0", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             return open_rewritten(file, "m['bundleVersion'] = 0");
         },
         "Could not open the project \"song.murq\": the project file is damaged: it gives an unknown bundle "
         "format (0). Open a backup copy if you have one.",
         "无法打开项目“song.murq”：项目文件已损坏：格式版本未知（0）。如有备份副本，请打开备份。"},
        {"damaged directory", FileOperation::OpenProject,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "song.murq";
             if (save_failure(file) != "saved") return std::string("save failed");
             flip_after(file, std::string("PK\x01\x02", 4), 12);  // the last entry's date in the directory, no longer its local header's
             return open_failure(file);
         },
         "Could not open the project \"song.murq\": the project file is damaged: its central directory does not match "
         "its entries. Open a backup copy if you have one.",
         "无法打开项目“song.murq”：项目文件已损坏：目录与其中的条目不一致。如有备份副本，请打开备份。"},
        {"save into a missing folder", FileOperation::Save,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "gone" / "song.murq";
             return save_failure(file);
         },
         // The folder by its name and what to do, where the writer's own sentence came as it was.
         "Could not save the project \"song.murq\": the folder \"gone\" does not exist. Choose another folder.",
         "无法保存项目“song.murq”：文件夹“gone”不存在。请选择其他文件夹。"},
        {"export into a missing folder", FileOperation::Export,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "gone" / "song.mid";
             return export_failure(file);
         },
         "Could not export \"song.mid\": the folder \"gone\" does not exist. Choose another folder.",
         "无法导出“song.mid”：文件夹“gone”不存在。请选择其他文件夹。"},
        {"stem into a missing folder", FileOperation::Export,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "gone" / "song-bass.wav";
             return stem_failure(file);
         },
         "Could not export \"song-bass.wav\": the folder \"gone\" does not exist. Choose another folder.",
         "无法导出“song-bass.wav”：文件夹“gone”不存在。请选择其他文件夹。"},
        {"stem onto a full disk", FileOperation::Export,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "mnt" / "song-bass.wav";
             fs::create_directories(file.parent_path());
             return in_child([&] {
                 if (!mount_private_tmpfs(file.parent_path(), "size=64k", 0)) return std::string("skip: no mount");
                 return stem_failure(file);
             });
         },
         "Could not export \"song-bass.wav\": the disk is full. Free some space, or choose a folder on another disk.",
         "无法导出“song-bass.wav”：磁盘已满。请腾出空间，或选择其他磁盘上的文件夹。"},
        {"stem into a read-only folder", FileOperation::Export,
         [](const fs::path& dir, fs::path& file) {
             file = dir / "mnt" / "song-bass.wav";
             fs::create_directories(file.parent_path());
             return in_child([&] {
                 if (!mount_private_tmpfs(file.parent_path(), "size=1m", MS_RDONLY)) return std::string("skip: no mount");
                 return stem_failure(file);
             });
         },
         "Could not export \"song-bass.wav\": the folder is read-only. Choose another folder.",
         "无法导出“song-bass.wav”：文件夹是只读的。请选择其他文件夹。"},
        // A file where the folder should be, and a name longer than a folder may hold: the
        // name shortened so that the cause still shows.
        {"export into a file", FileOperation::Export,
         [](const fs::path& dir, fs::path& file) {
             std::ofstream(dir / "take.wav") << "RIFF";
             file = dir / "take.wav" / "song.mid";
             return export_failure(file);
         },
         "Could not export \"song.mid\": \"take.wav\" is a file, not a folder. Choose another folder.",
         "无法导出“song.mid”：“take.wav”是文件，不是文件夹。请选择其他文件夹。"},
        {"export under a name too long", FileOperation::Export,
         [](const fs::path& dir, fs::path& file) {
             file = dir / (std::string(120, 'n') + "-" + std::string(150, 'm') + ".mid");
             return export_failure(file);
         },
         "Could not export \"" + std::string(48, 'n') + "…" + std::string(20, 'm') + ".mid\": the name is too long. Choose a shorter name.",
         "无法导出“" + std::string(48, 'n') + "…" + std::string(20, 'm') + ".mid”：名称过长。请换一个较短的文件名。"},
        // A folder that is there but makes no files: "does not exist" sent the user looking for it.
        {"export into /proc", FileOperation::Export,
         [](const fs::path&, fs::path& file) {
             file = "/proc/song.mid";
             if (!fs::is_directory("/proc")) return std::string("skip: no /proc");
             return export_failure(file);
         },
         "Could not export \"song.mid\": the folder \"proc\" does not take new files. Choose another folder.",
         "无法导出“song.mid”：文件夹“proc”不接受新文件。请选择其他文件夹。"},
        {"save into /proc", FileOperation::Save,
         [](const fs::path&, fs::path& file) {
             file = "/proc/song.murq";
             if (!fs::is_directory("/proc")) return std::string("skip: no /proc");
             return save_failure(file);
         },
         "Could not save the project \"song.murq\": the folder \"proc\" does not take new files. Choose another folder.",
         "无法保存项目“song.murq”：文件夹“proc”不接受新文件。请选择其他文件夹。"},
    };
    for (const Case& c : cases) {
        const fs::path dir = scratch(std::to_string(&c - cases.data()));
        fs::path file;
        const std::string engine_text = c.fail(dir, file);
        if (engine_text.starts_with("skip: ")) {
            std::printf("[ skipped  ] %s: %s\n", c.kind.c_str(), engine_text.c_str());
            fs::remove_all(dir);
            continue;
        }
        const FileTask task{c.operation, file};
        std::ostringstream log;
        EXPECT_EQ(file_failure_message(task, engine_text, Locale::En, log), c.english) << c.kind;
        EXPECT_EQ(file_failure_message(task, engine_text, Locale::ZhHans, log), c.chinese) << c.kind;
        expect_told_in_every_language([&](Locale l) { return file_failure_message(task, engine_text, l, log); },
                                      c.english, c.kind);
        // The user's file is named; no temporary ever is.
        EXPECT_EQ(engine_text.find(".murrel-"), std::string::npos) << c.kind << ": " << engine_text;
        // Nothing of a failed save or export is left beside the target.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(file.parent_path(), ec)) {
            EXPECT_FALSE(e.path().filename().string().starts_with(".murrel-")) << c.kind << ": " << e.path();
        }
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
}

// A song that does not open says why in words a user reads, not in the decoder's.
// A project whose document holds a wrong value names the field in plain words, wherever in
// the document it is; the reader's own words ("invalid type: …, expected u64") stay out.
TEST(FailureTexts, ADamagedProjectFieldIsNamedInPlainWords) {
    struct FieldCase {
        std::string project;  // the "project" record of a schema-1 document
        std::string english;  // after "the project document is damaged: "
        std::string chinese;
    };
    const std::vector<FieldCase> cases = {
        {R"({"chords":[{"chordName":"Am","startMs":0,"endMs":1,"confidence":1},{"chordName":"E","startMs":1500.0,"endMs":1,"confidence":1}]})",
         "startMs of chord 2 is 1500.0, where a whole number belongs (project.chords[1].startMs)",
         "字段 project.chords[1].startMs 的值无效"},
        {R"({"notes":[{"pitch":40,"startMs":0,"durationMs":10,"velocity":300}]})",
         "velocity of note 1 is 300, where a whole number from 0 to 255 belongs (project.notes[0].velocity)",
         "字段 project.notes[0].velocity 的值无效"},
        {R"({"tracks":[{"id":"t","instrument":"bass","notes":[]}]})", "drumHits of track 1 is missing (project.tracks[0].drumHits)",
         "缺少字段 project.tracks[0].drumHits"},
        {R"({"title":null})", "title is empty (null), where a text belongs (project.title)", "字段 project.title 的值无效"},
        {R"({"tempoBpm":"fast"})", "tempoBpm is the text \"fast\", where a number belongs (project.tempoBpm)",
         "字段 project.tempoBpm 的值无效"},
        {R"({"bassTab":{"strings":[[[null,3,0,500],[null,3,-1,500]]]}})",
         "startMs of note 2 of tab string 1 of bassTab is -1, where a whole number of 0 or more belongs "
         "(project.bassTab.strings[0][1].startMs)",
         "字段 project.bassTab.strings[0][1].startMs 的值无效"},
    };
    const fs::path dir = scratch("fields");
    for (const FieldCase& c : cases) {
        const fs::path file = dir / "take.json";
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << R"({"schemaVersion":1,"product":"murrel-quindle","project":)" << c.project << "}";
        auto opened = bundle::open_project(file.string());
        ASSERT_FALSE(opened) << c.project;
        EXPECT_TRUE(opened.error().text.starts_with("Invalid project data: ")) << opened.error().text;
        const FileTask task{FileOperation::OpenProject, file};
        std::ostringstream log;
        EXPECT_EQ(file_failure_message(task, opened.error().text, opened.error().field, Locale::En, log),
                  "Could not open the project \"take.json\": the project document is damaged: " + c.english +
                      ". Open a backup copy if you have one.");
        EXPECT_EQ(file_failure_message(task, opened.error().text, opened.error().field, Locale::ZhHans, log),
                  "无法打开项目“take.json”：项目文档已损坏：" + c.chinese + "。如有备份副本，请打开备份。");
        // The console line keeps the engine's own words.
        EXPECT_NE(log.str().find("worker error: " + opened.error().text), std::string::npos);
    }
    // Without the field (an older engine), the reader's words are still set apart as the cause.
    const FileTask task{FileOperation::OpenProject, dir / "take.json"};
    std::ostringstream log;
    EXPECT_EQ(file_failure_message(task, "Invalid project data: missing field `drumHits`", Locale::En, log),
              "Could not open the project \"take.json\": the project document is damaged: drumHits is missing. Open a "
              "backup copy if you have one.");
    fs::remove_all(dir);
}

// The 44 bytes before `data_bytes` of 16-bit stereo PCM at `rate`.
std::string wav_header(std::uint32_t rate, std::uint32_t data_bytes) {
    std::string h;
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&](std::uint16_t v) {
        h.push_back(static_cast<char>(v & 0xff));
        h.push_back(static_cast<char>(v >> 8));
    };
    h += "RIFF";
    u32(36 + data_bytes);
    h += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    h += "data";
    u32(data_bytes);
    return h;
}

TEST(FailureTexts, AnAudioFileThatDoesNotOpenSaysWhy) {
    struct Case {
        std::string kind, name;
        std::function<void(const fs::path&)> make;
        std::string english, chinese;
    };
    const auto write = [](std::string bytes) {
        return [bytes](const fs::path& file) { std::ofstream(file, std::ios::binary) << bytes; };
    };
    std::string noise(100000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string not_audio = "it is not an audio file, or its format is not supported";
    std::vector<Case> cases{
        {"missing file", "gone.wav", [](const fs::path&) {},
         "the file or folder does not exist. Check whether it was moved, renamed or deleted.",
         "文件或文件夹不存在。请检查它是否已被移动、重命名或删除。"},
        // A folder dropped on the window: named as one.
        {"a folder", "album.flac", [](const fs::path& f) { fs::create_directories(f); }, "it is a folder",
         "这是一个文件夹"},
        // Said to be no audio file once, which sends the user looking for another format.
        {"empty file", "empty.wav", write(""), "the file is empty", "文件是空的"},
        {"random bytes", "noise.mp3", write(noise), not_audio, "这不是音频文件，或其格式不受支持"},
        {"text", "notes.flac", write("bass line: E A D G\n"), not_audio, "这不是音频文件，或其格式不受支持"},
        {"header cut short", "cut.wav", write(std::string("RIFF\x10\0\0\0WAVEfmt ", 16)), not_audio,
         "这不是音频文件，或其格式不受支持"},
        {"quote in the name", "it': io error: x.wav", write("plain text"), not_audio,
         "这不是音频文件，或其格式不受支持"},
        // 17 KB of samples at 1 Hz: over an hour of "song".
        {"a rate no recording has", "slow.wav", write(wav_header(1, 17520) + std::string(17520, '\0')),
         "its sample rate of 1 Hz is not one audio is recorded at (4000 to 768000 Hz)",
         "采样率 1 Hz 不是录音所用的采样率（4000 至 768000 Hz）"},
    };
    // Videos of ffmpeg's making with no sound: the container reads, it just holds no sound.
    if (fs::exists("/usr/bin/ffmpeg")) {
        for (const char* name : {"clip.mp4", "clip.mkv", "clip.avi"}) {
            cases.push_back({std::string("video without sound ") + name, name,
                             [](const fs::path& f) {
                                 mq_program_test::run_program(
                                     "/usr/bin/ffmpeg",
                                     {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t",
                                      "1", "-an", "-c:v", "mpeg4", f.string()},
                                     mq_program_test::clean_environment({}));
                             },
                             "it holds no audio track", "文件中没有音轨"});
        }
        // A FLAC copied only as far as inside its header: a copy cut short, not another format.
        cases.push_back({"flac cut inside its header", "take.flac",
                         [](const fs::path& f) {
                             mq_program_test::run_program("/usr/bin/ffmpeg",
                                                          {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                           "sine=frequency=55:duration=2", f.string()},
                                                          mq_program_test::clean_environment({}));
                             fs::resize_file(f, 3000);  // its padding block runs to 8 KiB
                         },
                         "the file is cut short: it ends before its first sound. Copy the file again in full.",
                         "文件不完整（已被截断）：在第一个声音之前就结束了。请重新完整复制该文件。"});
    }
    const fs::path dir = scratch("audio");
    for (const Case& c : cases) {
        const fs::path file = dir / c.name;
        c.make(file);
        const auto decoded = murrel_quindle_engine::infra::decode::decode_audio_path(file.string());
        ASSERT_FALSE(decoded) << c.kind;
        const FileTask task{FileOperation::OpenAudio, file};
        std::ostringstream log;
        EXPECT_EQ(file_failure_message(task, decoded.error(), Locale::En, log),
                  "Could not open the audio file \"" + c.name + "\": " + c.english)
            << c.kind;
        EXPECT_EQ(file_failure_message(task, decoded.error(), Locale::ZhHans, log),
                  "无法打开音频文件“" + c.name + "”：" + c.chinese)
            << c.kind;
        // The decoder's own words stay in the console line.
        EXPECT_NE(log.str().find(decoded.error()), std::string::npos) << c.kind;
    }
    fs::remove_all(dir);
    // Damaged frames inside a file that otherwise reads: another copy is what helps.
    const FileTask task{FileOperation::OpenAudio, "/music/live.flac"};
    const std::string damaged = "Failed to decode '/music/live.flac': decode failed: Decode error: invalid frame crc";
    std::ostringstream log;
    EXPECT_EQ(file_failure_message(task, damaged, Locale::En, log),
              "Could not open the audio file \"live.flac\": its audio data is damaged. Try another copy of the file.");
    EXPECT_EQ(file_failure_message(task, damaged, Locale::ZhHans, log),
              "无法打开音频文件“live.flac”：音频数据已损坏。请换用该文件的另一份副本。");
}

// Pressing Play on a machine whose sound output does not open: the toast says so and what to
// check, not the sound system's words (they go to the console); a wrong output variable is told
// its rule.
TEST(FailureTexts, APlaybackThatDoesNotStartSaysTheSoundOutputDidNotOpen) {
    const std::string alsa = "ALSA: Couldn't open audio device: No such file or directory";
    const std::string english = "Could not play: the sound output did not open. Check that a sound device is connected "
                                "and not held by another program, then press Play again.";
    const std::string chinese = "无法播放：声音输出未能打开。请确认声音设备已连接且未被其他程序占用，然后再按播放。";
    const struct {
        std::string engine, english, chinese;
    } cases[] = {
        {"Audio output stream error: output stream failed with fixed buffer (audio stream error: " + alsa +
             "); default buffer also failed: audio stream error: " + alsa,
         english, chinese},
        {"Audio output device error: no default output device available", english, chinese},
        {"Audio output stream error: audio stream start timed out after 5000 ms", english, chinese},
        {"Audio output device error: MURREL_QUINDLE_AUDIO_OUTPUT must be sdl, null or file:<path>, not \"x\"",
         "Could not play: the sound output did not open (MURREL_QUINDLE_AUDIO_OUTPUT must be sdl, null or file:<path>, "
         "not \"x\")",
         "无法播放：声音输出未能打开（MURREL_QUINDLE_AUDIO_OUTPUT must be sdl, null or file:<path>, not \"x\"）"},
        // Not the output: shown as it is.
        {"playback buffer is empty", "playback buffer is empty", "playback buffer is empty"},
    };
    for (const auto& c : cases) {
        std::ostringstream log;
        EXPECT_EQ(playback_failure_message(c.engine, Locale::En, log), c.english) << c.engine;
        EXPECT_EQ(playback_failure_message(c.engine, Locale::ZhHans, log), c.chinese) << c.engine;
        if (c.english != c.chinese)
            expect_told_in_every_language([&](Locale l) { return playback_failure_message(c.engine, l, log); }, c.english,
                                          c.engine);
        EXPECT_NE(log.str().find("[murrel-quindle] playback error: " + c.engine), std::string::npos);
    }
}

// A transcription whose model files are missing or damaged: the toast says which model, which
// file and what is wrong with it, not the runtime's parser words, in English and in Chinese.
TEST(FailureTexts, AMissingOrDamagedModelSaysWhichAndWhat) {
    const fs::path dir = scratch("models");
    const fs::path build = fs::path(MURREL_QUINDLE_PROGRAM).parent_path().parent_path();
    const fs::path runtime_library = build / "resources/models/onnxruntime/libonnxruntime.so";
    std::string noise(50000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 11);
    std::ofstream(dir / "damaged.onnx", std::ios::binary) << noise;
    // The lookup of an install whose resource folder holds no Basic Pitch model.
    fs::create_directories(dir / "install/resources/models/onnxruntime");
    murrel_quindle_engine::infra::resources::ResourceEnvironment env;
    env.executable = dir / "install/murrel-quindle";
    env.variable = [](std::string_view) { return std::optional<std::string>{}; };
    const auto lookup = murrel_quindle_engine::infra::resources::locate_ai_models(env);
    ASSERT_FALSE(lookup);
    // The install's own resource folder is searched first: that is where the file goes.
    const std::string place = (dir / "install/resources/models/basic-pitch-onnx").string();
    struct Case {
        std::string kind, engine, english, chinese;
    };
    std::vector<Case> cases{
        // Where the file goes, in one line, not the nine folders the lookup tried.
        {"no Basic Pitch model", lookup.error(),
         "Basic Pitch AI model file is missing from application resources. Reinstall Murrel Quindle, or put model.onnx "
         "in \"" + place + "\".",
         "缺少本地 Basic Pitch AI 模型文件。请重新安装 Murrel Quindle，或把 model.onnx 放入“" + place + "”。"},
        {"separation model of another build", "inference failed: model checksum mismatch: " + (dir / "damaged.onnx").string(),
         // And what to do: the right file, or transcribe without separating.
         "The bass separation model file \"damaged.onnx\" is not the one this build of Murrel Quindle expects (its "
         "checksum differs). Use the model this build came with, or turn off \"Separate Bass Stem (HTDemucs)\" in the "
         "settings to transcribe from the full mix.",
         "低音分离模型文件“damaged.onnx”不是此版本 Murrel Quindle 所需的模型（校验和不同）。请换用此版本附带的模型，或在设置中关闭“分离贝斯音轨 "
         "(HTDemucs)”，直接从完整混音扒谱。"},
    };
    if (fs::exists(runtime_library)) {
        auto identity = onnx_core::identity::observe_runtime_identity(runtime_library);
        ASSERT_TRUE(identity) << identity.error().message();
        auto basic_pitch = pitch_core::transcription::load_basic_pitch_session_with_runtime(dir / "damaged.onnx", *identity);
        ASSERT_FALSE(basic_pitch);
        cases.push_back({"damaged Basic Pitch model", "Basic Pitch ONNX model load failed: " + basic_pitch.error().message(),
                         // Says what to do too, where it once stopped at what went wrong.
                         "The Basic Pitch AI model file \"damaged.onnx\" could not be loaded: it is damaged or is not a "
                         "model file. Reinstall Murrel Quindle, or point MURREL_QUINDLE_BASIC_PITCH_ONNX at a sound copy.",
                         "无法加载 Basic Pitch AI 模型文件“damaged.onnx”：文件已损坏或不是模型文件。请重新安装 Murrel "
                         "Quindle，或让 MURREL_QUINDLE_BASIC_PITCH_ONNX 指向完好的模型文件。"});
        auto crepe = pitch_core::transcription::load_crepe_session_with_runtime(dir / "damaged.onnx", 256, *identity);
        ASSERT_FALSE(crepe);
        cases.push_back({"damaged CREPE model", "CREPE full ONNX model load failed: " + crepe.error().message(),
                         "The CREPE AI model file \"damaged.onnx\" could not be loaded: it is damaged or is not a model "
                         "file. Replace it with a sound copy, or point CORVANE_SOFTWARE_CREPE_ONNX at one.",
                         "无法加载 CREPE AI 模型文件“damaged.onnx”：文件已损坏或不是模型文件。请换用完好的模型文件，或让 "
                         "CORVANE_SOFTWARE_CREPE_ONNX 指向它。"});
        // Gone since the lookup (removed while the job ran): which model and which file, where
        // the loader's words once came shortened, the file's name cut off.
        const fs::path gone_path = dir / "a-folder-of-models-with-a-long-name-for-the-evening/crepe-full-2024.onnx";
        auto gone = pitch_core::transcription::load_crepe_session_with_runtime(gone_path, 256, *identity);
        ASSERT_FALSE(gone);
        cases.push_back({"CREPE model gone", "CREPE full ONNX model load failed: " + gone.error().message(),
                         "The CREPE AI model file \"crepe-full-2024.onnx\" is no longer there: it was removed or moved "
                         "after the transcription started.",
                         "CREPE AI 模型文件“crepe-full-2024.onnx”已不在原处：扒谱开始后它被删除或移走了。"});
        auto gone_bp = pitch_core::transcription::load_basic_pitch_session_with_runtime(dir / "nmp.onnx", *identity);
        ASSERT_FALSE(gone_bp);
        cases.push_back({"Basic Pitch model gone", "Basic Pitch ONNX model load failed: " + gone_bp.error().message(),
                         "The Basic Pitch AI model file \"nmp.onnx\" is no longer there: it was removed or moved after "
                         "the transcription started.",
                         "Basic Pitch AI 模型文件“nmp.onnx”已不在原处：扒谱开始后它被删除或移走了。"});
    }
    // Gone between the loader's check and the runtime's open: the runtime's own words.
    cases.push_back({"Basic Pitch model gone under the runtime",
                     "Basic Pitch ONNX model load failed: model runtime unavailable: Load model from /m/nmp.onnx "
                     "failed:Load model /m/nmp.onnx failed. File doesn't exist",
                     "The Basic Pitch AI model file \"nmp.onnx\" is no longer there: it was removed or moved after the "
                     "transcription started.",
                     "Basic Pitch AI 模型文件“nmp.onnx”已不在原处：扒谱开始后它被删除或移走了。"});
    // The separation model, gone by the time the separation checks it.
    const auto separated = murrel_quindle_engine::service::separation::dsp::separate_bass_stem(
        tone(4410), (dir / "htdemucs_ft_bass.onnx").string(), nullptr, sync_core::new_cancel_token(), {});
    ASSERT_FALSE(separated);
    cases.push_back({"separation model gone", separated.error(),
                     "The bass separation model file \"htdemucs_ft_bass.onnx\" is no longer there: it was removed or "
                     "moved after the transcription started.",
                     "低音分离模型文件“htdemucs_ft_bass.onnx”已不在原处：扒谱开始后它被删除或移走了。"});
    for (const Case& c : cases) {
        std::ostringstream log;
        EXPECT_EQ(engine_error_message(c.engine, Locale::En, log), c.english) << c.kind << ": " << c.engine;
        EXPECT_EQ(engine_error_message(c.engine, Locale::ZhHans, log), c.chinese) << c.kind;
        expect_told_in_every_language([&](Locale l) { return engine_error_message(c.engine, l, log); }, c.english, c.kind);
        EXPECT_NE(log.str().find(c.engine), std::string::npos) << c.kind;
    }
    fs::remove_all(dir);
}

// Every check of a damaged project's archive and manifest reads in Chinese too, where some
// once came in English inside the Chinese sentence.
TEST(FailureTexts, EveryDamagedProjectCauseReadsInChinese) {
    const struct {
        const char* engine;
        const char* chinese;
    } cases[] = {
        {"Project bundle must not contain directory entries.", "其中有文件夹条目"},
        {"Project bundle contains an entry name with control characters.", "有条目的名称含有控制字符"},
        {"Project bundle total size exceeds safe limit.", "清单中的资源总计超过 3 GiB"},
        {"Unsafe entry path in project bundle.", "清单指向项目之外的条目"},
        {"Project asset SHA-256 digest is malformed.", "清单中的校验和格式错误"},
        {"A project asset has an unsafe original file name.", "清单中有资源的文件名不安全"},
        {"Project schema version does not match bundle manifest.", "清单与项目文档的格式版本不一致"},
        {"Bundle entry 'assets/stems/bass.wav' exceeds safe size limit.", "assets/stems/bass.wav 超过允许的大小"},
        {"Project asset 'assets/source/song.wav' has invalid size.", "assets/source/song.wav 在清单中的大小不合理"},
        {"Archive entry 'project.json' uses unsupported compression method 14.",
         "project.json 的压缩方式 Murrel Quindle 无法读取"},
        // Already Chinese: kept so.
        {"Project bundle contains unreferenced entries.", "其中的条目与清单不符（缺少 project.json，或有清单未列出的条目）"},
        {"Embedded project size does not match manifest.", "project.json 的大小与清单不符"},
    };
    const FileTask task{FileOperation::OpenProject, "/music/song.murq"};
    for (const auto& c : cases) {
        std::ostringstream log;
        EXPECT_EQ(file_failure_message(task, c.engine, Locale::ZhHans, log),
                  std::string("无法打开项目“song.murq”：项目文件已损坏：") + c.chinese + "。如有备份副本，请打开备份。")
            << c.engine;
        EXPECT_NE(file_failure_message(task, c.engine, Locale::En, log).find("the project file is damaged: "),
                  std::string::npos)
            << c.engine;
    }
}

// The faults of a pulled USB disk, a FAT disk that refuses a name and a network folder whose
// server went away reach the user in the window's language, as the system's words once stayed.
TEST(FailureTexts, ARemovableOrNetworkDiskFaultReadsInTheWindowsLanguage) {
    struct DiskCase {
        FileOperation operation;
        const char* path;
        std::string engine;
        const char* english;
        const char* chinese;
    };
    const std::vector<DiskCase> cases = {
        {FileOperation::Export, "/media/usb/a:b.mid", "Cannot publish export: " + base_core::file::plain_os_error(EINVAL),
         "Could not export \"a:b.mid\": the disk does not accept this name. Choose another name or folder.",
         "无法导出“a:b.mid”：磁盘不接受这个文件名。请换一个文件名或文件夹。"},
        {FileOperation::Save, "/media/usb/song.murq", "Cannot publish song.murq: " + base_core::file::plain_os_error(ENODEV),
         "Could not save the project \"song.murq\": the disk is no longer connected",
         "无法保存项目“song.murq”：磁盘已断开连接"},
        {FileOperation::OpenAudio, "/net/take.wav", std::string("Failed to decode '/net/take.wav': io error: ") + std::strerror(ESTALE),
         "Could not open the audio file \"take.wav\": the network folder cannot be reached",
         "无法打开音频文件“take.wav”：无法访问网络文件夹"},
        {FileOperation::OpenAudio, "/media/card/take.wav", std::string("Failed to decode '/media/card/take.wav': io error: ") + std::strerror(ENXIO),
         "Could not open the audio file \"take.wav\": the disk is no longer connected",
         "无法打开音频文件“take.wav”：磁盘已断开连接"},
        {FileOperation::OpenProject, "/net/set.murq", base_core::file::plain_os_error(ENOTCONN),
         "Could not open the project \"set.murq\": the network folder cannot be reached",
         "无法打开项目“set.murq”：无法访问网络文件夹"},
        {FileOperation::Export, "/net/song-tab.pdf", "Cannot publish export: " + base_core::file::plain_os_error(EBUSY),
         "Could not export \"song-tab.pdf\": the file is in use", "无法导出“song-tab.pdf”：文件正被使用"},
    };
    for (const DiskCase& c : cases) {
        std::ostringstream log;
        const FileTask task{c.operation, c.path};
        EXPECT_EQ(file_failure_message(task, c.engine, Locale::En, log), c.english) << c.engine;
        EXPECT_EQ(file_failure_message(task, c.engine, Locale::ZhHans, log), c.chinese) << c.engine;
        // No English is left in the other languages either, the file's name aside.
        const std::string german = file_failure_message(task, c.engine, Locale::De, log);
        for (std::string_view english : {"disk", "network", "in use"})
            EXPECT_EQ(german.find(english), std::string::npos) << german;
    }
}

TEST(FailureTexts, KnownFailuresKeepTheirFixedMessageAndUnknownOnesTheirText) {
    std::ostringstream log;
    const FileTask task{FileOperation::OpenProject, "/music/song.murq"};
    EXPECT_EQ(file_failure_message(task, "Operation cancelled", Locale::En, log), "Operation cancelled.");
    // A cause the window cannot translate is shown as the engine wrote it, in either language.
    EXPECT_EQ(file_failure_message(task, "Nobody foresaw this.", Locale::ZhHans, log),
              "无法打开项目“song.murq”：Nobody foresaw this.");
    EXPECT_EQ(file_failure_message(task, "  two\nlines", Locale::En, log), "Could not open the project \"song.murq\": two");
    EXPECT_NE(log.str().find("[murrel-quindle] worker error: Operation cancelled"), std::string::npos);
    // The audio a bundle carries says which one did not open, with the limit of its decode.
    const FileTask bundle_task{FileOperation::OpenProject, "/music/wide.murq"};
    EXPECT_EQ(file_failure_message(bundle_task,
                                   "Failed to decode embedded audio: audio decoded channel count exceeds its limit (65535 > 8)",
                                   Locale::En, log),
              "Could not open the project \"wide.murq\": its song does not open: it has more than 8 channels");
    EXPECT_EQ(file_failure_message(bundle_task,
                                   "Embedded bass stem decode failed: Failed to decode embedded audio: decode failed: Probe "
                                   "failed: Invalid data found when processing input",
                                   Locale::En, log),
              "Could not open the project \"wide.murq\": its bass stem does not open: it is not an audio file, or its "
              "format is not supported");
    EXPECT_EQ(file_failure_message(bundle_task,
                                   "Failed to decode embedded audio: audio decoded channel count exceeds its limit (65535 > 8)",
                                   Locale::ZhHans, log),
              "无法打开项目“wide.murq”：其中的歌曲无法打开：声道超过 8 个");
    EXPECT_EQ(file_failure_message(bundle_task,
                                   "Embedded bass stem decode failed: Failed to decode embedded audio: decode failed: Probe "
                                   "failed: Invalid data found when processing input",
                                   Locale::De, log),
              "Das Projekt „wide.murq“ konnte nicht geöffnet werden: seine Bassspur lässt sich nicht öffnen: es ist keine "
              "Audiodatei, oder ihr Format wird nicht unterstützt");
    // The bundle a save copies the song from went away under the open session (and the window
    // held no song of its own): that bundle is named, not the one being written.
    const FileTask save_task{FileOperation::Save, "/music/copy.murq"};
    EXPECT_EQ(file_failure_message(save_task, "The song could not be copied from \"take.murq\": it is gone.", Locale::En, log),
              "Could not save the project \"copy.murq\": the song could not be copied from \"take.murq\": it is gone. "
              "Restore that file and save again.");
    EXPECT_EQ(file_failure_message(save_task,
                                   "The song could not be copied from \"take.murq\": it no longer holds the song it was "
                                   "opened with.",
                                   Locale::ZhHans, log),
              "无法保存项目“copy.murq”：无法从“take.murq”复制歌曲：其中的歌曲已与打开时不同。请恢复该文件后再保存。");
    // A file refused before decoding because what it declares would not fit in memory.
    const FileTask song_task{FileOperation::OpenAudio, "/music/hours.wav"};
    const std::string memory = "Not enough memory to open \"/music/hours.wav\": it would take 2.4 GiB once decoded, more "
                               "than the 1.0 GiB it may use";
    EXPECT_EQ(file_failure_message(song_task, memory, Locale::En, log),
              "Could not open the audio file \"hours.wav\": there is not enough memory: it would take 2.4 GiB once "
              "decoded, more than the 1.0 GiB it may use");
    EXPECT_EQ(file_failure_message(song_task, memory, Locale::ZhHans, log),
              "无法打开音频文件“hours.wav”：内存不足：解码后需要 2.4 GiB，超过可用的 1.0 GiB");
    EXPECT_EQ(file_failure_message(bundle_task,
                                   "Not enough memory to open \"/music/wide.murq\": it would take 7.1 GiB once decoded "
                                   "(\"assets/source.wav\" alone 2.4 GiB), more than the 1.0 GiB it may use",
                                   Locale::En, log),
              "Could not open the project \"wide.murq\": there is not enough memory: it would take 7.1 GiB once decoded "
              "(\"assets/source.wav\" alone 2.4 GiB), more than the 1.0 GiB it may use");
    // A file that declared no length (or less than it holds) and outgrew the budget while decoding.
    const std::string outgrew = "Not enough memory to open \"/music/hours.flac\": it would take more than the 1.0 GiB "
                                "it may use once decoded";
    const FileTask flac_task{FileOperation::OpenAudio, "/music/hours.flac"};
    EXPECT_EQ(file_failure_message(flac_task, outgrew, Locale::En, log),
              "Could not open the audio file \"hours.flac\": there is not enough memory: it would take more than the "
              "1.0 GiB it may use once decoded");
    EXPECT_EQ(file_failure_message(flac_task, outgrew, Locale::ZhHans, log),
              "无法打开音频文件“hours.flac”：内存不足：解码后需要超过可用的 1.0 GiB");
}

// A job in which something threw: the thrown words go to the log only; the user reads, in
// their language, that an internal error stopped it, with the file or song named.
TEST(FailureTexts, AJobThatThrewSaysAnInternalErrorStoppedItWithoutTheThrownWords) {
    const std::string thrown = "vector::_M_range_check: __n (which is 9) >= this->size() (which is 3)";
    const std::string internal =
        std::string(murrel_quindle_engine::service::transcribe::internal_error_text) + " (" + thrown + ")";
    const FileTask open_task{FileOperation::OpenProject, "/music/song.murq"};
    const FileTask export_task{FileOperation::Export, "/music/song-bass.wav"};
    const struct {
        const char* what;
        std::optional<FileTask> task;
        std::string error;
        Locale locale;
        std::string song;
        std::string shown;
    } cases[] = {
        {"open, English", open_task, "Opening the project failed: " + internal, Locale::En, "",
         "Could not open the project \"song.murq\": an internal error stopped it"},
        {"open, German", open_task, "Opening the project failed: " + internal, Locale::De, "",
         "Das Projekt „song.murq“ konnte nicht geöffnet werden: ein interner Fehler hat den Vorgang abgebrochen"},
        {"export, Chinese", export_task, "Exporting the file failed: " + internal, Locale::ZhHans, "",
         "无法导出“song-bass.wav”：内部错误使其中止"},
        {"transcription of a named song, English", std::nullopt, "Bass transcription failed: " + internal, Locale::En,
         "take.wav", "An internal error stopped the work on \"take.wav\"."},
        {"transcription of a named song, Russian", std::nullopt, "Bass transcription failed: " + internal, Locale::Ru,
         "take.wav", "Внутренняя ошибка прервала работу над «take.wav»."},
        {"separation, no song, Japanese", std::nullopt, "bass separation failed: " + internal, Locale::Ja, "",
         "内部エラーで処理が中断しました。"},
    };
    for (const auto& c : cases) {
        std::ostringstream log;
        const std::string shown = c.task ? file_failure_message(*c.task, c.error, c.locale, log)
                                         : engine_error_message(c.error, c.locale, log, c.song);
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(shown.find("_M_range_check"), std::string::npos) << c.what;
        // The log keeps what threw.
        EXPECT_NE(log.str().find(thrown), std::string::npos) << c.what;
    }
}

// Each failure's words in every language keep every value the English gives (a translation that
// dropped "{file}" would say a file failed without naming it), and no English words are held twice.
TEST(FailureTexts, EveryTranslationKeepsTheValuesItsEnglishNames) {
    const auto values = [](std::string_view text) {
        std::set<std::string> names;
        for (std::size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1))
            if (const auto close = text.find('}', at); close != std::string_view::npos)
                names.insert(std::string(text.substr(at, close - at + 1)));
        return names;
    };
    std::set<std::string_view> seen;
    for (const FailureWords& row : failure_word_table()) {
        EXPECT_TRUE(seen.insert(row.english).second) << row.english;
        std::set<std::string> want = values(row.english);
        // The settings' path: English quotes it escaped, the others in their own quotes.
        if (want.erase("{quoted}")) want.insert("{name}");
        for (std::size_t i = 0; i < row.translations.size(); ++i) {
            SCOPED_TRACE(std::string(row.english) + " in " + std::string(locale_name(Locale(i + 1))));
            EXPECT_FALSE(row.translations[i].empty());
            EXPECT_EQ(values(row.translations[i]), want);
            EXPECT_EQ(failure_words(row.english, Locale(i + 1)), row.translations[i]);
        }
        EXPECT_EQ(failure_words(row.english, Locale::En), row.english);
    }
    // Filled in one pass: a file named like a placeholder stays as it is named.
    EXPECT_EQ(failure_words_filled("Could not export \"{file}\"", Locale::De, {{"file", "{file}.mid"}}),
              "„{file}.mid“ konnte nicht exportiert werden");
    EXPECT_EQ(failure_words_filled("{head}: {cause}", Locale::Fr, {{"head", "{cause}"}, {"cause", "x"}}), "{cause} : x");
    EXPECT_EQ(failure_words("words nobody wrote down", Locale::Ja), "words nobody wrote down");
}

// The log gets one line per failure however the engine's text runs: a search list over several
// lines, a value quoted from a file at megabytes, a control character that would clear a terminal.
TEST(FailureTexts, TheLogGetsOneBoundedLinePerFailure) {
    const std::string huge = "Bad value \"" + std::string(2'000'000, 'x') + "\" at the end";
    const struct {
        std::string engine, logged_start, logged_end;
    } cases[] = {
        {"Basic Pitch model is missing.\nSearched:\n  /usr/share/mq\n\n  /opt/mq\r\n",
         "Basic Pitch model is missing. | Searched: | /usr/share/mq | /opt/mq", "/opt/mq"},
        {huge, "Bad value \"xxx", "xxx\" at the end"},
        {"two\x1b[2J\u2028lines", "two [2J lines", "lines"},
        {"Operation cancelled", "Operation cancelled", "Operation cancelled"},
    };
    for (const auto& c : cases) {
        for (const bool playback : {false, true}) {
            std::ostringstream log;
            if (playback) playback_failure_message(c.engine, Locale::En, log);
            else engine_error_message(c.engine, Locale::En, log);
            const std::string text = log.str();
            const std::string head = playback ? "[murrel-quindle] playback error: " : "[murrel-quindle] worker error: ";
            ASSERT_TRUE(text.starts_with(head)) << text.substr(0, 80);
            ASSERT_TRUE(text.ends_with('\n'));
            const std::string line = text.substr(head.size(), text.size() - head.size() - 1);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.logged_start;
            EXPECT_TRUE(line.starts_with(c.logged_start)) << line.substr(0, 120);
            EXPECT_TRUE(line.ends_with(c.logged_end)) << line.substr(line.size() > 120 ? line.size() - 120 : 0);
            EXPECT_LE(base_core::text::decode_utf8(line).size(), 1001u);
        }
    }
}

// A model path the user set that names nothing is passed over by the lookup: the window says
// so once, at start, with what it does instead, and the message stays until dismissed.
TEST(FailureTexts, AModelPathVariableThatNamesNothingIsReportedOnceAtStart) {
    const fs::path dir = scratch("variables");
    const fs::path gone = dir / "htdemucs_ft_bass.onnx";
    const char* saved = std::getenv("MURREL_QUINDLE_BASS_MODEL");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("MURREL_QUINDLE_BASS_MODEL", gone.c_str(), 1);
    AppState state = initial_state({std::nullopt, false, true});
    if (before) ::setenv("MURREL_QUINDLE_BASS_MODEL", before->c_str(), 1);
    else ::unsetenv("MURREL_QUINDLE_BASS_MODEL");
    const auto said = std::find_if(state.toasts.begin(), state.toasts.end(),
                                   [](const Toast& t) { return t.text.starts_with("MURREL_QUINDLE_BASS_MODEL names "); });
    ASSERT_NE(said, state.toasts.end()) << "no word about the variable";
    EXPECT_EQ(said->level, ToastLevel::Error);
    // The build tree has no bass model of its own, so the whole mix is read.
    EXPECT_EQ(said->text, "MURREL_QUINDLE_BASS_MODEL names \"" + gone.string() +
                              "\", which does not exist: the bass is not separated, and the notes are read from the full mix.");

    using Notice = murrel_quindle_engine::infra::resources::OverrideNotice;
    const Notice crepe{"CORVANE_SOFTWARE_CREPE_ONNX", "/m/crepe.onnx", Notice::Problem::folder, Notice::Instead::used_found,
                       fs::path("/r/models/crepe-onnx/full.onnx")};
    EXPECT_EQ(override_notice_message(crepe, Locale::En),
              "CORVANE_SOFTWARE_CREPE_ONNX names \"/m/crepe.onnx\", which is a folder: the CREPE model at "
              "\"/r/models/crepe-onnx/full.onnx\" is used instead.");
    EXPECT_EQ(override_notice_message(crepe, Locale::ZhHans),
              "环境变量 CORVANE_SOFTWARE_CREPE_ONNX 指向的“/m/crepe.onnx”是一个文件夹：已改用位于"
              "“/r/models/crepe-onnx/full.onnx”的CREPE 模型。");
    EXPECT_EQ(override_notice_message(crepe, Locale::ZhHant),
              "環境變數 CORVANE_SOFTWARE_CREPE_ONNX 指向的「/m/crepe.onnx」是一個資料夾：已改用位於"
              "「/r/models/crepe-onnx/full.onnx」的CREPE 模型。");
    const Notice runtime{"ORT_DYLIB_PATH", "/x/libonnxruntime.so", Notice::Problem::missing, Notice::Instead::runtime_fails, {}};
    EXPECT_EQ(override_notice_message(runtime, Locale::En),
              "ORT_DYLIB_PATH names \"/x/libonnxruntime.so\", which does not exist: the AI runtime cannot be loaded, so "
              "transcribing fails until it names the ONNX Runtime library or is unset.");
    EXPECT_EQ(override_notice_message(runtime, Locale::Fr),
              "ORT_DYLIB_PATH désigne « /x/libonnxruntime.so », qui n’existe pas : le moteur d’IA ne peut pas être chargé, "
              "la transcription échouera donc tant qu’elle ne désigne pas la bibliothèque ONNX Runtime ou n’est pas retirée.");
    for (const Notice& notice : {crepe, runtime})
        expect_told_in_every_language([&](Locale l) { return override_notice_message(notice, l); },
                                      override_notice_message(notice, Locale::En), notice.variable);
    fs::remove_all(dir);
}

// A runtime library named by ORT_DYLIB_PATH that does not load fails the transcription with
// what is wrong with that file: reinstalling would not help. The installation's own runtime
// that does not load keeps the reinstall message.
TEST(FailureTexts, ARuntimeVariableThatDoesNotLoadSaysWhatIsWrongWithIt) {
    const fs::path dir = scratch("runtime");
    const fs::path gone = dir / "gone/libonnxruntime.so", folder = dir / "lib", text = dir / "notes.txt";
    fs::create_directories(folder);
    std::ofstream(text) << "not a library\n";
    const auto engine_text = [](const fs::path& library) {
        onnx_core::identity::RuntimeSearch search;
        search.explicit_library = library;
        const auto located = onnx_core::identity::locate_onnx_runtime(search);
        return located ? std::string() : located.error().message();
    };
    // The loader's own words for a file that is no library, as the bind reports them.
    dlerror();
    void* loaded = dlopen(text.c_str(), RTLD_NOW | RTLD_LOCAL);
    const std::string loader = loaded ? "" : dlerror();
    if (loaded) dlclose(loaded);
    ASSERT_FALSE(loader.empty());
    const std::string failed_load = "model runtime unavailable: ONNX Runtime failed to load exact library ";
    const std::string unset_after = ", so transcribing fails until it names the ONNX Runtime library or is unset.";
    const std::string loaded_after = ". Transcribing fails until it names the ONNX Runtime library or is unset.";
    const std::string reinstall =
        "Local AI runtime (ONNX Runtime) could not be loaded. Please reinstall Murrel Quindle to restore the runtime library.";
    struct Case {
        const char* what;
        std::optional<std::string> variable;
        std::string error, english;
    } cases[] = {
        {"a path that names nothing", gone.string(), engine_text(gone),
         "ORT_DYLIB_PATH names \"" + gone.string() + "\", which does not exist: the AI runtime cannot be loaded" + unset_after},
        {"a folder", folder.string(), engine_text(folder),
         "ORT_DYLIB_PATH names \"" + folder.string() + "\", which is a folder: the AI runtime cannot be loaded" + unset_after},
        {"a file that is no library", text.string(), failed_load + text.string() + ": " + loader,
         "ORT_DYLIB_PATH names \"" + text.string() + "\", which could not be loaded as the AI runtime: it is not a shared library" + loaded_after},
        {"another library", "/usr/lib/x86_64-linux-gnu/libm.so.6",
         failed_load + "/usr/lib/x86_64-linux-gnu/libm.so.6: the library has no OrtGetApiBase",
         "ORT_DYLIB_PATH names \"/usr/lib/x86_64-linux-gnu/libm.so.6\", which could not be loaded as the AI runtime: it is "
         "a shared library, but not ONNX Runtime" + loaded_after},
        {"an old runtime", "/opt/ort/libonnxruntime.so",
         failed_load + "/opt/ort/libonnxruntime.so: ONNX Runtime 1.9.0 does not provide API version 20",
         "ORT_DYLIB_PATH names \"/opt/ort/libonnxruntime.so\", which could not be loaded as the AI runtime: its ONNX Runtime "
         "version (1.9.0) is older than this program needs" + loaded_after},
        {"the installation's own runtime", std::nullopt,
         failed_load + "/opt/mq/resources/models/onnxruntime/libonnxruntime.so: " + loader, reinstall},
        {"no runtime anywhere", std::nullopt,
         "model runtime unavailable: ONNX Runtime binary was not found. Searched: /opt/mq/libonnxruntime.so", reinstall},
    };
    const char* before = std::getenv("ORT_DYLIB_PATH");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.error.empty());
        if (c.variable) ::setenv("ORT_DYLIB_PATH", c.variable->c_str(), 1);
        else ::unsetenv("ORT_DYLIB_PATH");
        std::ostringstream log;
        EXPECT_EQ(engine_error_message(c.error, Locale::En, log), c.english);
        expect_told_in_every_language([&](Locale l) { return engine_error_message(c.error, l, log); }, c.english, c.what);
    }
    ::setenv("ORT_DYLIB_PATH", text.c_str(), 1);
    std::ostringstream log;
    EXPECT_EQ(engine_error_message(failed_load + text.string() + ": " + loader, Locale::ZhHans, log),
              "环境变量 ORT_DYLIB_PATH 指向的“" + text.string() +
                  "”无法作为 AI 运行库加载：它不是共享库。在它指向 ONNX Runtime 库或被取消设置之前，扒谱都会失败。");
    if (saved) ::setenv("ORT_DYLIB_PATH", saved->c_str(), 1);
    else ::unsetenv("ORT_DYLIB_PATH");
    fs::remove_all(dir);
}

// A failure that came while the user looked away is still there when they look back; the
// other toasts go once they are six seconds old, and only they ask for a frame to go in.
TEST(FailureTexts, AnErrorToastStaysUntilDismissedWhileTheOthersExpire) {
    AppState state;
    state.committed_ui.startup_open = 0;
    push_toast(state, "Saved song.murq", ToastLevel::Success);
    push_toast(state, "Could not open the project \"a.murq\": the file is empty", ToastLevel::Error);
    push_toast(state, "Source file changed", ToastLevel::Warning);
    const Clock::time_point t0 = state.toasts.front().created;
    for (Toast& t : state.toasts) t.created = t0;
    ASSERT_EQ(next_toast_expiry(state), t0 + std::chrono::seconds(6));
    expire_toasts(state, t0 + std::chrono::milliseconds(5900));
    EXPECT_EQ(state.toasts.size(), 3u);
    expire_toasts(state, t0 + std::chrono::seconds(6));
    ASSERT_EQ(state.toast_items.size(), 1u);
    EXPECT_EQ(state.toast_items[0].level, ToastLevel::Error);
    EXPECT_FALSE(next_toast_expiry(state)) << "an error toast alone needs no repaint to expire";
    expire_toasts(state, t0 + std::chrono::hours(1));
    ASSERT_EQ(state.toasts.size(), 1u);
    EXPECT_TRUE(dismiss_toast(state, state.toasts[0].id));
    EXPECT_TRUE(state.toast_items.empty());
    // Four newer toasts still push the oldest error out.
    push_toast(state, "first failure", ToastLevel::Error);
    for (int i = 0; i < 4; ++i) push_toast(state, "info " + std::to_string(i), ToastLevel::Info);
    EXPECT_EQ(state.toasts.front().text, "info 0");
}

// A toast shown under a dialog (a settings warning under the startup dialog) lies dimmed
// beneath its scrim: it is kept, and asks for no frame, until the dialog closes; its six
// seconds start then.
TEST(FailureTexts, AToastUnderADialogWaitsForTheDialogToClose) {
    AppState state;
    ASSERT_EQ(state.committed_ui.startup_open, 1);
    push_toast(state, "Settings file is malformed: the text ends too early at line 2, column 1", ToastLevel::Warning);
    const Clock::time_point t0 = state.toasts.front().created;
    expire_toasts(state, t0 + std::chrono::seconds(30));
    ASSERT_EQ(state.toasts.size(), 1u);
    EXPECT_FALSE(next_toast_expiry(state));
    state.committed_ui.startup_open = 0;
    EXPECT_EQ(next_toast_expiry(state), t0 + std::chrono::seconds(36));
    expire_toasts(state, t0 + std::chrono::milliseconds(35900));
    EXPECT_EQ(state.toasts.size(), 1u);
    expire_toasts(state, t0 + std::chrono::seconds(36));
    EXPECT_TRUE(state.toasts.empty());
}

// A message already on screen that comes again (the runtime variable's start-up warning,
// then the failed transcription's own) takes the place of its card: one card, the newest id,
// the others kept in their order; the same words at another level are another message.
TEST(FailureTexts, TheSameMessageAgainTakesThePlaceOfItsCard) {
    AppState state;
    push_toast(state, "ORT_DYLIB_PATH names \"/x.so\", which does not exist", ToastLevel::Error);
    push_toast(state, "Saved song.murq", ToastLevel::Success);
    push_toast(state, "ORT_DYLIB_PATH names \"/x.so\", which does not exist", ToastLevel::Error);
    push_toast(state, "Saved song.murq", ToastLevel::Info);
    ASSERT_EQ(state.toast_items.size(), 3u);
    EXPECT_EQ(state.toast_items[0].text, "Saved song.murq");
    EXPECT_EQ(state.toast_items[0].level, ToastLevel::Success);
    EXPECT_EQ(state.toast_items[1].text, "ORT_DYLIB_PATH names \"/x.so\", which does not exist");
    EXPECT_EQ(state.toast_items[1].id, 3u);
    EXPECT_EQ(state.toast_items[2].level, ToastLevel::Info);
    // Four cards still at most: the repeat makes no room for itself by dropping another.
    push_toast(state, "one", ToastLevel::Info);
    push_toast(state, "Saved song.murq", ToastLevel::Success);
    ASSERT_EQ(state.toasts.size(), 4u);
    EXPECT_EQ(state.toasts.front().text, "ORT_DYLIB_PATH names \"/x.so\", which does not exist");
    EXPECT_EQ(state.toasts.back().id, 6u);
    // Whatever a message quotes from a file, a bidi override or a control character in it
    // neither turns the words after it around nor breaks the card's line; the repeat of the
    // same words still takes the card's place.
    push_toast(state, "Loaded \u202Eeno ekat\u0085 \u2067x\u2069", ToastLevel::Success);
    EXPECT_EQ(state.toasts.back().text, "Loaded eno ekat  x");
    const std::uint64_t first = state.toasts.back().id;
    push_toast(state, "Loaded eno ekat  x", ToastLevel::Success);
    EXPECT_EQ(std::count_if(state.toasts.begin(), state.toasts.end(), [&](const Toast& t) { return t.id == first; }), 0);
}

// A message that quotes megabytes from a file (an edited project's value of the wrong kind)
// keeps its start and its end: laid out whole, it held the window up for minutes.
TEST(FailureTexts, AMessageQuotingMegabytesKeepsItsStartAndItsEnd) {
    const std::string start = "Could not open the project \"x.murq\": tempoBpm is the text \"";
    const std::string end = "\", where a number belongs (project.tempoBpm)";
    const struct {
        const char* what;
        std::string text;
        std::size_t shown;  // code points
    } cases[] = {
        {"a message as long as they come", start + std::string(longest_toast - start.size() - end.size(), 'w') + end,
         longest_toast},
        {"four megabytes quoted", start + std::string(4 << 20, 'w') + end, 400 + 1 + 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppState state;
        push_toast(state, c.text, ToastLevel::Error);
        ASSERT_EQ(state.toast_items.size(), 1u);
        const std::string& shown = state.toast_items[0].text;
        EXPECT_EQ(base_core::text::decode_utf8(shown).size(), c.shown);
        EXPECT_TRUE(shown.starts_with(start)) << shown.substr(0, 80);
        EXPECT_TRUE(shown.ends_with(end)) << shown.substr(shown.size() - std::min<std::size_t>(shown.size(), 80));
    }
}

// The window under Xvfb opening `file`, running dir/script.txt with the dialog answers of
// dir/answers.txt and its settings in dir/config; tried again when a parallel test took the
// display first (`seed` spreads the display numbers of the tests).
int run_window(const fs::path& dir, const fs::path& file, int seed) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("MURREL_QUINDLE_") && !entry.starts_with("XDG_CONFIG_HOME=")) env.push_back(entry);
    }
    env.push_back("MURREL_QUINDLE_AUDIO_OUTPUT=null");
    env.push_back("MURREL_QUINDLE_UI_SCRIPT=" + (dir / "script.txt").string());
    env.push_back("MURREL_QUINDLE_DIALOG_ANSWERS=" + (dir / "answers.txt").string());
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    int rc = 1;
    for (int attempt = 0; attempt < 3 && rc == 1; ++attempt) {
        rc = views::testing::spawn_with_environment(
            {"xvfb-run", "-a", "-n", std::to_string(100 + (::getpid() * seed + attempt * (30 + seed)) % 800), "-s",
             "-screen 0 1600x1000x24", MURREL_QUINDLE_PROGRAM, file.string()},
            env);
    }
    return rc;
}

// The window at its narrowest opens a cut-short project given on its command line: the error
// toast holds its whole text inside its box (wrapped over lines), and it is still there long
// after an ordinary toast would have gone. In English and in the languages whose texts run
// longest or differ most in script. The screenshots are kept with MQ_VIEWS_KEEP_SHOTS.
TEST(FailureTexts, ALongFailureToastWrapsInsideItsBoxAtTheNarrowestWindow) {
    if (!views::testing::on_path("xvfb-run")) GTEST_SKIP() << "no X server can be started: install xvfb (xvfb-run)";
    const std::string name = "a-rather-long-project-name-for-the-evening-rehearsal-take-three.murq";
    const struct {
        Locale locale;
        std::string cause;
    } looks[] = {
        {Locale::En, "the project file is cut short"},
        {Locale::De, "die Projektdatei ist unvollständig"},
        {Locale::Ru, "файл проекта обрезан"},
        {Locale::ZhHant, "專案檔不完整"},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(std::string(locale_name(look.locale)));
        const fs::path dir = scratch("window-" + std::string(locale_name(look.locale)));
        const fs::path bundle_file = dir / name;
        ASSERT_EQ(save_failure(bundle_file), "saved");
        fs::resize_file(bundle_file, fs::file_size(bundle_file) / 2);
        AppSettings settings;
        settings.locale = look.locale;
        const fs::path settings_file =
            dir / "config" / base_core::file::vendor_folder / settings_product_folder / settings_file_name;
        fs::create_directories(settings_file.parent_path());
        ASSERT_TRUE(write_settings_file(settings_file, settings));
        // Found by the file it names; it stays past the 6 s an ordinary toast lasts.
        std::ofstream(dir / "script.txt") << "resize 980 660\nframes 3\nwait_for 120 " << name
                                          << "\nidle 7\nframes 2\nshot toast\n";
        std::ofstream(dir / "answers.txt") << "";
        ASSERT_EQ(run_window(dir, bundle_file, 7 + static_cast<int>(look.locale)), 0);
        // The toast's message label (not the notification that holds it and names the toast by
        // it): its whole text, its box within the 980-point window.
        bool readable = false;
        const auto nodes = views::testing::tree_nodes(dir / "toast.access.json", readable);
        ASSERT_TRUE(readable);
        const auto label = std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) {
            return n.kind == "label" && n.in_toast && n.label.find(name) != std::string::npos;
        });
        ASSERT_NE(label, nodes.end()) << "the failure toast is still shown";
        EXPECT_NE(label->label.find(look.cause), std::string::npos) << label->label;
        EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const auto& n) { return n.kind == "notification"; }))
            << "as a notification";
        // The card stands in the piano roll's lower right corner, the text inside it, and covers
        // no control: in the window's top-right corner it hid the deck's Export and view tools.
        const std::string roll_name(app_text(look.locale, "roll.access_name"));
        const auto roll = std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.label == roll_name; });
        ASSERT_NE(roll, nodes.end());
        EXPECT_GE(label->x0, roll->x0);
        EXPECT_LE(label->x1, roll->x1 - 16 - 12);
        EXPECT_LE(label->y1, roll->y1);
        EXPECT_GT(label->y1 - label->y0, 3 * 12.5f) << "the text wraps over several lines";
        EXPECT_EQ(views::testing::controls_under_toasts(dir / "toast.access.json"), std::vector<std::string>{});
        if (!std::getenv("MQ_VIEWS_KEEP_SHOTS")) fs::remove_all(dir);
    }
}

}  // namespace
}  // namespace murrel_quindle::state

namespace murrel_quindle::state {
namespace {

// A plucked low line: an E1, A1 and B1 of half a second each, decaying, at 44.1 kHz stereo.
pcm_core::AudioBuffer plucked_line() {
    constexpr double rate = 44100;
    const double hz[] = {41.2, 55.0, 61.7, 41.2, 55.0, 61.7, 41.2, 55.0};
    const std::size_t note = 22050;
    pcm_core::AudioBuffer b{pcm_core::Stereo{}, std::vector<float>(2 * note * std::size(hz)), 44100, false};
    for (std::size_t k = 0; k < std::size(hz); ++k)
        for (std::size_t i = 0; i < note; ++i) {
            const double t = double(i) / rate, env = std::exp(-4.0 * t);
            double v = 0;
            for (int h = 1; h <= 4; ++h) v += std::sin(2 * M_PI * hz[k] * h * t) / h;
            b.samples[2 * (k * note + i)] = b.samples[2 * (k * note + i) + 1] = static_cast<float>(0.4 * env * v);
        }
    return b;
}

// In the real window: a song whose file name holds a line break is shown on one line, exports
// into a folder that makes no files say so, and the session saves (the name once failed every
// save). The screenshots are kept with MQ_VIEWS_KEEP_SHOTS.
TEST(FailureTexts, ASongNamedOverTwoLinesSavesAndAFolderThatMakesNoFilesIsToldSo) {
    if (!views::testing::on_path("xvfb-run")) GTEST_SKIP() << "no X server can be started: install xvfb (xvfb-run)";
    const fs::path program(MURREL_QUINDLE_PROGRAM);
    if (!fs::exists(program.parent_path().parent_path() / "resources/models/basic-pitch-onnx/model.onnx"))
        GTEST_SKIP() << "the converted Basic Pitch network is not in the build";
    if (!fs::is_directory("/proc")) GTEST_SKIP() << "no /proc";
    const fs::path dir = scratch("named-window");
    const fs::path song = dir / "two\nlines.wav", kept = dir / "kept.murq";
    ASSERT_TRUE(murrel_quindle_engine::infra::decode::write_stem_wav(song.string(), plucked_line()));
    fs::create_directories(dir / "config");
    std::ofstream(dir / "script.txt") << "wait_for 120 Transcribed\n"
                                          "key e ctrl\n"
                                          "wait_for 30 Export MIDI Bass Track (.mid)\n"
                                          "click_named Export MIDI Bass Track (.mid)\n"
                                          "wait_for 60 does not take new files\n"
                                          "log_labels Could not export\n"
                                          "key s ctrl shift\n"
                                          "wait_for 60 Saved kept.murq\n"
                                          "frames 2\n"
                                          "shot saved\n";
    std::ofstream(dir / "answers.txt") << "/proc/take.mid\n" << kept.string() << "\n";
    const int rc = run_window(dir, song, 11);
    std::ifstream log_file(dir / "log.txt");
    const std::string log((std::istreambuf_iterator<char>(log_file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rc, 0) << log;
    EXPECT_NE(log.find("label: Could not export \"take.mid\": the folder \"proc\" does not take new files. Choose "
                       "another folder.\n"),
              std::string::npos)
        << log;
    // Saved, and the title on one line without the unsaved mark.
    EXPECT_NE(log.find("\ntitle Murrel Quindle · two lines\n"), std::string::npos) << log;
    auto opened = bundle::open_project_file(kept.string());
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_TRUE(opened->bundle && opened->bundle->manifest.source);
    EXPECT_EQ(opened->bundle->manifest.source->original_name, "two_lines.wav");
    std::ifstream in(dir / "saved.access.json");
    const std::string tree((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(tree.find("\"label\": \"Ready · two lines\""), std::string::npos);
    EXPECT_EQ(tree.find("two\\nlines"), std::string::npos) << "a label still breaks the name over two lines";
    EXPECT_EQ(views::testing::controls_under_toasts(dir / "saved.access.json"), std::vector<std::string>{});
    if (!std::getenv("MQ_VIEWS_KEEP_SHOTS")) fs::remove_all(dir);
}

}  // namespace
}  // namespace murrel_quindle::state

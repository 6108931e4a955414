#include "murrel-quindle/state/jobs/model_notices.hpp"

#include "base-core/os_error_text.hpp"

namespace murrel_quindle::state {
namespace {

using Notice = murrel_quindle_engine::infra::resources::OverrideNotice;
using Problem = Notice::Problem;
using Instead = Notice::Instead;

std::string quoted(const std::filesystem::path& path, bool zh) {
    const std::string text = base_core::file::printable_text(path.native());
    return zh ? "“" + text + "”" : "\"" + text + "\"";
}

std::string english_problem(const Notice& n) {
    switch (n.problem) {
        case Problem::missing: return "does not exist";
        case Problem::folder: return "is a folder";
        case Problem::not_a_file: return "is not a file";
        case Problem::unreadable: return "cannot be read";
        case Problem::not_a_folder: return "is not a folder";
        case Problem::wrong_extension:
            return n.variable == "CORVANE_SOFTWARE_CREPE_ONNX" ? "does not end in .onnx" : "does not end in .onnx or .ort";
    }
    return "cannot be used";
}

std::string chinese_problem(const Notice& n) {
    switch (n.problem) {
        case Problem::missing: return "不存在";
        case Problem::folder: return "是一个文件夹";
        case Problem::not_a_file: return "不是文件";
        case Problem::unreadable: return "无法读取";
        case Problem::not_a_folder: return "不是文件夹";
        case Problem::wrong_extension:
            return n.variable == "CORVANE_SOFTWARE_CREPE_ONNX" ? "扩展名不是 .onnx" : "扩展名不是 .onnx 或 .ort";
    }
    return "无法使用";
}

std::string_view model_name(const Notice& n, bool zh) {
    if (n.variable == "MURREL_QUINDLE_BASS_MODEL") return zh ? "低音分离模型" : "bass separation model";
    if (n.variable == "CORVANE_SOFTWARE_CREPE_ONNX") return zh ? "CREPE 模型" : "CREPE model";
    return zh ? "Basic Pitch 模型" : "Basic Pitch model";
}

std::string english_instead(const Notice& n) {
    switch (n.instead) {
        case Instead::used_found:
            return "the " + std::string(model_name(n, false)) + " at " + quoted(n.found_path.value_or(""), false) +
                   " is used instead";
        case Instead::full_mix: return "the bass is not separated, and the notes are read from the full mix";
        case Instead::no_refinement: return "the notes are transcribed without CREPE's pitch refinement";
        case Instead::no_transcription: return "no Basic Pitch model was found elsewhere, so nothing can be transcribed";
        case Instead::usual_roots: return "the models are looked for in the program's own resource folders";
        case Instead::runtime_fails:
            return "the AI runtime cannot be loaded, so transcribing fails until it names the ONNX Runtime library or is unset";
        case Instead::load_fails: return "transcribing fails until the file can be read or the variable is unset";
    }
    return {};
}

std::string chinese_instead(const Notice& n) {
    switch (n.instead) {
        case Instead::used_found:
            return "已改用位于" + quoted(n.found_path.value_or(""), true) + "的" + std::string(model_name(n, true));
        case Instead::full_mix: return "不分离低音，直接从完整混音中扒谱";
        case Instead::no_refinement: return "扒谱时不使用 CREPE 音高细化";
        case Instead::no_transcription: return "其他位置也没有找到 Basic Pitch 模型，因此无法扒谱";
        case Instead::usual_roots: return "改在程序自带的资源文件夹中查找模型";
        case Instead::runtime_fails: return "AI 运行库无法加载；在它指向 ONNX Runtime 库或被取消设置之前，扒谱都会失败";
        case Instead::load_fails: return "在文件可以读取或该变量被取消设置之前，扒谱都会失败";
    }
    return {};
}

}  // namespace

std::string override_notice_message(const Notice& notice, Locale locale) {
    if (chinese_messages(locale)) {
        return "环境变量 " + notice.variable + " 指向的" + quoted(notice.value, true) + chinese_problem(notice) + "：" +
               chinese_instead(notice) + "。";
    }
    return notice.variable + " names " + quoted(notice.value, false) + ", which " + english_problem(notice) + ": " +
           english_instead(notice) + ".";
}

}  // namespace murrel_quindle::state

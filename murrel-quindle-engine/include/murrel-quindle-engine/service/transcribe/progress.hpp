#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "murrel-quindle-engine/service/transcribe/options.hpp"

namespace murrel_quindle_engine::service::transcribe {

// One progress line of the transcription: stage key ("decode", "waveform", "separate",
// "harmony", "transcribe", "tab"), the text to show and the completed share.
struct PipelineProgress {
    std::string stage;
    std::string text;
    float fraction = 0.0f;
    friend bool operator==(const PipelineProgress&, const PipelineProgress&) = default;
};

using ProgressCallback = std::function<void(const PipelineProgress&)>;

// A line in English and Simplified Chinese.
struct ProgressText {
    std::string_view english;
    std::string_view chinese;
    std::string_view in(Language language) const noexcept { return uses_chinese_text(language) ? chinese : english; }
};

inline constexpr ProgressText locating_models_text{"Locating local AI models…", "正在加载本地 AI 模型…"};
inline constexpr ProgressText decoding_text{"Decoding audio…", "正在解码音频…"};
inline constexpr ProgressText waveform_text{"Building waveform…", "正在生成波形…"};
inline constexpr ProgressText loading_separation_text{"Loading bass separation model…", "正在加载贝斯分离模型…"};
inline constexpr ProgressText isolating_text{"Isolating bass stem (HTDemucs)…", "正在分离贝斯分轨…"};
inline constexpr ProgressText harmony_text{"Analyzing tempo, key & chords…", "正在分析速度、调式与和弦…"};
inline constexpr ProgressText detecting_text{"Detecting bass notes (Basic Pitch)…", "正在 AI 识别贝斯音符…"};
inline constexpr ProgressText transients_text{"Refining bass transients…", "正在细化贝斯瞬态起音…"};
inline constexpr ProgressText crepe_text{"Refining bass pitch (CREPE)…", "正在校准贝斯音高精度…"};
inline constexpr ProgressText fingering_text{"Optimizing bass tablature fingering…", "正在优化贝斯指法把位…"};

}  // namespace murrel_quindle_engine::service::transcribe

/*
 * Holds the progress record of a transcription and a fixed table of its display lines in ten
 * languages. Each ProgressText is a compile-time constant whose rows follow the order of Language,
 * so picking a line is an array lookup that allocates nothing. The chosen text then has to be
 * copied into the owning string of a PipelineProgress, which can outlive the step that built it.
 * The tables share no mutable state and may be read from several threads at once.
 */
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "murrel-quindle-engine/service/transcribe/options.hpp"

namespace murrel_quindle_engine::service::transcribe {

// One progress line of the transcription: stage key ("decode", "waveform", "separate",
// "harmony", "transcribe", "tab"), the text to show and the completed share.
struct PipelineProgress {
    // A stable key beside the translated text: code that needs to know the stage compares this,
    // since the text changes with the interface language.
    std::string stage;
    std::string text;
    float fraction = 0.0f;
    // Compares the three members, the fraction exactly, so two lines that differ only in their
    // completed share count as different.
    friend bool operator==(const PipelineProgress&, const PipelineProgress&) = default;
};

using ProgressCallback = std::function<void(const PipelineProgress&)>;

// A line in each interface language, in the order of Language.
struct ProgressText {
    // Rows must stay in the order of Language, as nothing here checks it. An eleventh row does not
    // compile, but a missing one does, leaving the last view empty.
    std::array<std::string_view, 10> texts;
    // An index outside the table falls back to the first row, English: 3 reads the Japanese row,
    // 10 reads English. The view points at a string literal, so it stays valid for the whole run.
    std::string_view in(Language language) const noexcept {
        const auto i = static_cast<std::size_t>(language);
        return i < texts.size() ? texts[i] : texts[0];
    }
};

// The outer braces open the struct and the inner ones its array. Being inline, each table is one
// object shared by all sources that include this header.
inline constexpr ProgressText locating_models_text{{
    "Locating local AI models…",
    "正在加载本地 AI 模型…",
    "正在載入本機 AI 模型…",
    "ローカル AI モデルを探しています…",
    "로컬 AI 모델을 찾는 중…",
    "Lokale KI-Modelle werden gesucht…",
    "Buscando los modelos de IA locales…",
    "Recherche des modèles d’IA locaux…",
    "Localizando os modelos de IA locais…",
    "Поиск локальных моделей ИИ…",
}};
inline constexpr ProgressText decoding_text{{
    "Decoding audio…",
    "正在解码音频…",
    "正在解碼音訊…",
    "オーディオをデコードしています…",
    "오디오를 디코딩하는 중…",
    "Audio wird dekodiert…",
    "Decodificando el audio…",
    "Décodage de l’audio…",
    "Decodificando o áudio…",
    "Декодирование аудио…",
}};
inline constexpr ProgressText waveform_text{{
    "Building waveform…",
    "正在生成波形…",
    "正在產生波形…",
    "波形を作成しています…",
    "파형을 만드는 중…",
    "Wellenform wird erstellt…",
    "Creando la forma de onda…",
    "Création de la forme d’onde…",
    "Gerando a forma de onda…",
    "Построение волны…",
}};
// Covers loading the model only; the separation itself has isolating_text and the counted
// separating_segment_text.
inline constexpr ProgressText loading_separation_text{{
    "Loading bass separation model…",
    "正在加载贝斯分离模型…",
    "正在載入貝斯分離模型…",
    "ベース分離モデルを読み込んでいます…",
    "베이스 분리 모델을 불러오는 중…",
    "Bass-Trennmodell wird geladen…",
    "Cargando el modelo de separación del bajo…",
    "Chargement du modèle de séparation de la basse…",
    "Carregando o modelo de separação do baixo…",
    "Загрузка модели отделения баса…",
}};
// The two Chinese rows leave out the model name that the other eight carry, so a search for it
// does not find each translation.
inline constexpr ProgressText isolating_text{{
    "Isolating bass stem (HTDemucs)…",
    "正在分离贝斯分轨…",
    "正在分離貝斯分軌…",
    "ベースのステムを分離しています (HTDemucs)…",
    "베이스 스템을 분리하는 중 (HTDemucs)…",
    "Bassspur wird getrennt (HTDemucs)…",
    "Aislando la pista de bajo (HTDemucs)…",
    "Isolation de la piste de basse (HTDemucs)…",
    "Isolando a faixa de baixo (HTDemucs)…",
    "Выделение дорожки баса (HTDemucs)…",
}};
inline constexpr ProgressText harmony_text{{
    "Analyzing tempo, key & chords…",
    "正在分析速度、调式与和弦…",
    "正在分析速度、調式與和弦…",
    "テンポ・キー・コードを解析しています…",
    "템포, 키, 코드를 분석하는 중…",
    "Tempo, Tonart und Akkorde werden analysiert…",
    "Analizando tempo, tonalidad y acordes…",
    "Analyse du tempo, de la tonalité et des accords…",
    "Analisando andamento, tonalidade e acordes…",
    "Анализ темпа, тональности и аккордов…",
}};
inline constexpr ProgressText detecting_text{{
    "Detecting bass notes (Basic Pitch)…",
    "正在 AI 识别贝斯音符…",
    "正在 AI 辨識貝斯音符…",
    "ベースの音を検出しています (Basic Pitch)…",
    "베이스 음을 찾는 중 (Basic Pitch)…",
    "Bassnoten werden erkannt (Basic Pitch)…",
    "Detectando las notas del bajo (Basic Pitch)…",
    "Détection des notes de basse (Basic Pitch)…",
    "Detectando as notas do baixo (Basic Pitch)…",
    "Распознавание нот баса (Basic Pitch)…",
}};
inline constexpr ProgressText transients_text{{
    "Refining bass transients…",
    "正在细化贝斯瞬态起音…",
    "正在細化貝斯瞬態起音…",
    "ベースのアタックを精密化しています…",
    "베이스 어택을 다듬는 중…",
    "Bass-Anschläge werden verfeinert…",
    "Afinando los ataques del bajo…",
    "Affinage des attaques de la basse…",
    "Refinando os ataques do baixo…",
    "Уточнение атак баса…",
}};
// A refinement of pitch, kept apart from transients_text, which speaks of the attacks.
inline constexpr ProgressText crepe_text{{
    "Refining bass pitch (CREPE)…",
    "正在校准贝斯音高精度…",
    "正在校準貝斯音高精度…",
    "ベースの音高を精密化しています (CREPE)…",
    "베이스 음높이를 다듬는 중 (CREPE)…",
    "Bass-Tonhöhe wird verfeinert (CREPE)…",
    "Afinando la altura del bajo (CREPE)…",
    "Affinage de la hauteur de la basse (CREPE)…",
    "Refinando a altura do baixo (CREPE)…",
    "Уточнение высоты баса (CREPE)…",
}};
inline constexpr ProgressText fingering_text{{
    "Optimizing bass tablature fingering…",
    "正在优化贝斯指法把位…",
    "正在最佳化貝斯指法把位…",
    "ベースタブの運指を最適化しています…",
    "베이스 타브 운지를 최적화하는 중…",
    "Bass-Tabulatur-Fingersatz wird optimiert…",
    "Optimizando la digitación de la tablatura…",
    "Optimisation du doigté de la tablature…",
    "Otimizando a digitação da tablatura…",
    "Оптимизация аппликатуры табулатуры…",
}};

// "Separating bass · 3/12": the separation's segment counter.
inline constexpr ProgressText separating_segment_text{{
    "Separating bass · {segment}",
    "正在分离贝斯轨 · 第 {segment} 段",
    "正在分離貝斯軌 · 第 {segment} 段",
    "ベースを分離しています · {segment}",
    "베이스 분리 중 · {segment}",
    "Bass wird getrennt · {segment}",
    "Separando el bajo · {segment}",
    "Séparation de la basse · {segment}",
    "Separando o baixo · {segment}",
    "Отделение баса · {segment}",
}};

}  // namespace murrel_quindle_engine::service::transcribe

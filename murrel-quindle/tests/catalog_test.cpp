/*
 * Checks the translated text tables of the application against the English one, row by row: the
 * same keys in the same order, the same placeholders, numbers, marks and names, and a text that
 * differs from the English where it should. The helpers at the top reduce a text to something
 * countable, so that two languages can be compared without understanding either. The later tests
 * index a translation by the English row number and so rely on the equal lengths that the first
 * test asserts. The last test goes through the lookup by locale instead and ties the worker's
 * progress lines to their rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "murrel-quindle-engine/service/worker/progress_lines.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/state/jobs/jobs.hpp"
#include "zelo-kit/i18n/catalog.hpp"

namespace {

using namespace murrel_quindle::state;
using zelo_kit::i18n::CatalogEntry;
using zelo_kit::i18n::CatalogTranslation;
using zelo_kit::i18n::Language;
using zelo_kit::i18n::language_code;

// Counts bytes sequences that do not overlap, as the search resumes behind the piece just found:
// "//" occurs once in "///". The piece must not be empty, since an empty one would be found at the
// same place again and the loop would never end.
std::size_t count_of(std::string_view text, std::string_view piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

// The runs of digits, in order: "44.1 kHz" and "44,1 kHz" both give {44, 1}.
std::vector<std::string> digit_runs(std::string_view text) {
    std::vector<std::string> runs;
    std::string run;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            run += c;
        } else if (!run.empty()) {
            // Only a run that has begun is stored, so the ", " in "4, 5" yields no empty strings
            // between {4, 5}. The runs stay text, which keeps leading zeros: "05" and "5" differ.
            runs.push_back(run);
            run.clear();
        }
    }
    // A text that ends in a digit, such as "Em7", has no later character to close its last run.
    if (!run.empty()) runs.push_back(run);
    return runs;
}

// The name as a word of its own: "WAV" is not in "WAVEFORM".
bool has_name(std::string_view text, std::string_view name) {
    // Only ASCII letters count, so the bytes of a Chinese or Cyrillic character are a word
    // boundary: "WAV" written directly against such a character is still found.
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // Moves on by one byte, not by the length of the name, so that a rejected hit cannot hide one
    // that overlaps it.
    for (auto at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        // A boundary is needed only where the name itself has a letter at that edge. ".mid" is
        // found in "song.mid" because it begins with a dot, and "MP3" in "MP3s" because it ends in
        // a digit, while "WAV" in "WAVEFORM" fails at its end.
        const bool starts = at == 0 || !letter(text[at - 1]) || !letter(name.front());
        const bool ends = end == text.size() || !letter(text[end]) || !letter(name.back());
        if (starts && ends) return true;
    }
    return false;
}

// The "{name}" placeholders of a text, and any brace that opens none.
std::multiset<std::string> placeholders(std::string_view text) {
    // At an opening brace the whole placeholder is tried first and the single brace only if that
    // fails. "{name}" gives one entry, but "{Name}" gives "{" and "}", so a placeholder with a
    // changed spelling shows up as a difference.
    static const std::regex placeholder(R"(\{[a-z]+\}|[{}])");
    // A multiset leaves a translation free to reorder its placeholders, yet still notices one that
    // is doubled or dropped.
    std::multiset<std::string> out;
    // The regex iterators point into this string, so it has to be a named copy that outlives the
    // loop.
    const std::string s(text);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder); it != std::sregex_iterator(); ++it) out.insert(it->str());
    return out;
}

bool has_non_ascii(std::string_view text) {
    // Read as unsigned, because where char is signed the bytes of a UTF-8 sequence are negative
    // and would never reach 0x80.
    for (unsigned char c : text)
        if (c >= 0x80) return true;
    return false;
}

TEST(AppCatalog, EveryTableHoldsEveryKeyInTheEnglishOrder) {
    const auto en = app_catalog_english();
    // Adding or removing a catalogue row means changing this number as well.
    ASSERT_EQ(en.size(), 267u);
    const std::regex key_form(R"([a-z]+\.[a-z_]+)");
    std::set<std::string_view> keys;
    for (const CatalogEntry& e : en) {
        // The second member of the insert result is false when the key was already there, which is
        // how a duplicate is noticed.
        EXPECT_TRUE(keys.insert(e.key).second) << "duplicate " << e.key;
        EXPECT_TRUE(std::regex_match(std::string(e.key), key_form)) << e.key;
        EXPECT_FALSE(e.value.empty()) << e.key;
    }

    // The position in this list is the expected position of the table. English is absent, as it is
    // the reference and has its own accessor.
    const Language order[] = {Language::zh_cn, Language::zh_hant, Language::ja, Language::ko, Language::de,
                              Language::es,    Language::fr,      Language::pt, Language::ru};
    const auto translations = app_catalog_translations();
    ASSERT_EQ(translations.size(), std::size(order));
    for (std::size_t t = 0; t < translations.size(); ++t) {
        const CatalogTranslation& table = translations[t];
        EXPECT_EQ(table.language, order[t]);
        // Asserted rather than expected, because the loop below reads this table at English row
        // numbers and a shorter table would be read past its end.
        ASSERT_EQ(table.entries.size(), en.size()) << language_code(table.language);
        for (std::size_t i = 0; i < en.size(); ++i) {
            // Comparing row by row also proves that a translation has no duplicate, missing or
            // extra key, since the English keys were found unique above.
            EXPECT_EQ(table.entries[i].key, en[i].key) << language_code(table.language) << " row " << i;
            EXPECT_FALSE(table.entries[i].value.empty()) << language_code(table.language) << " " << en[i].key;
            // A text that tells a value names it as the English text does, and names nothing else.
            EXPECT_EQ(placeholders(table.entries[i].value), placeholders(en[i].value))
                << language_code(table.language) << " " << en[i].key;
        }
    }
}

// What a translation must carry over from the English text unchanged: the typographic marks the
// layout counts on, every number, and the names of formats, keys, models and the product.
TEST(AppCatalog, TranslationsKeepMarksNumbersAndNames) {
    const std::string_view marks[] = {"…", "·", "—", "→", "↑↓", "/", "+"};
    // Matching is case-sensitive and by whole word, through has_name. The names with punctuation
    // at an edge, such as "Alt+" or ".wav", may touch a letter there.
    const std::string_view names[] = {"Ctrl+O", "Alt+", "Shift", "HTDemucs", "Basic Pitch", "CREPE", "ONNX", ".murq",
                                      "MIDI", "SMF", "PDF", "TSV", "DAW", "MP3", "WAV", "FLAC", "M4A", "OGG",
                                      ".mid", ".pdf", ".wav", ".txt", "BPM", "kHz", "Em7", "1m7", "Murrel Quindle",
                                      "Midnight Pocket Groove", "A/B", "(ms)"};
    const auto en = app_catalog_english();
    for (const CatalogTranslation& table : app_catalog_translations()) {
        const auto code = language_code(table.language);
        for (std::size_t i = 0; i < en.size(); ++i) {
            const std::string_view want = en[i].value;
            const std::string_view got = table.entries[i].value;
            for (std::string_view mark : marks) {
                // Slashes and plus signs may grow ("4-/5-Saiter", "ein/aus"), never vanish.
                const bool may_grow = mark == "/" || mark == "+";
                if (may_grow) {
                    EXPECT_GE(count_of(got, mark), count_of(want, mark)) << code << " " << en[i].key << " " << mark;
                } else {
                    EXPECT_EQ(count_of(got, mark), count_of(want, mark)) << code << " " << en[i].key << " " << mark;
                }
            }
            // Sorted before comparing, because word order may move the numbers: "3 of 10" may
            // become "10 ... 3". Splitting at the decimal mark lets "44.1" and "44,1" agree.
            std::vector<std::string> want_digits = digit_runs(want), got_digits = digit_runs(got);
            std::sort(want_digits.begin(), want_digits.end());
            std::sort(got_digits.begin(), got_digits.end());
            EXPECT_EQ(got_digits, want_digits) << code << " " << en[i].key;
            for (std::string_view name : names) {
                // The check runs in one direction: a name in the English text must be in the
                // translation, but a name that only the translation has passes.
                if (!has_name(want, name)) continue;
                // Russian writes its own units, French its own word for a DAW.
                const bool localised = (table.language == Language::ru && (name == "(ms)" || name == "kHz")) ||
                                       (table.language == Language::fr && name == "DAW");
                if (!localised) {
                    EXPECT_TRUE(has_name(got, name)) << code << " " << en[i].key << " " << name;
                }
            }
        }
    }
}

// No English left behind: the CJK and Russian tables have a non-ASCII text for every key but the
// product's name; the Latin-script tables repeat the English text only where the word is theirs too.
TEST(AppCatalog, NoEnglishIsLeftUntranslated) {
    // The lists bind both ways. A listed key must read exactly as in English and an unlisted one
    // must not, so rewording either side can require an edit here. Languages without an entry are
    // held to the non-ASCII rule instead.
    const std::map<Language, std::set<std::string_view>> same_as_english = {
        {Language::de,
         {"common.reset", "theme.system", "dock.col_note", "mixer.bass", "mixer.backing_synth", "mixer.bass_solo",
          "mixer.synth_only", "mixer.synth", "tech.ghost", "tech.hammer", "tech.pull", "tech.slide", "tech.slap",
          "startup.title", "about.version", "about.website", "mixer.solo_strip", "lane.nav", "inspector.ms"}},
        {Language::es, {"tech.hammer", "tech.pull", "tech.slide", "tech.slap", "startup.title", "mixer.solo_strip", "roll.access_name", "lane.nav", "inspector.ms"}},
        {Language::fr,
         {"accent.graphite", "dock.col_note", "inspector.technique", "mixer.master", "tech.hammer", "tech.pull",
          "tech.slap", "startup.title", "about.version", "mixer.solo_strip", "timeline.access_name", "roll.access_name", "lane.nav",
          "inspector.ms"}},
        {Language::pt,
         {"mixer.master", "mixer.backing_synth", "mixer.synth_only", "mixer.synth", "tech.ghost", "tech.hammer",
          "tech.pull", "tech.slide", "tech.slap", "startup.title", "mixer.solo_strip", "roll.access_name", "lane.nav",
          "inspector.ms"}},
    };
    const auto en = app_catalog_english();
    for (const CatalogTranslation& table : app_catalog_translations()) {
        const auto code = language_code(table.language);
        const auto latin = same_as_english.find(table.language);
        for (std::size_t i = 0; i < en.size(); ++i) {
            const std::string_view key = en[i].key, text = table.entries[i].value;
            // No entry means a table in a non-Latin script. One non-ASCII character is enough to
            // pass, so a text may still contain Latin names such as "MIDI".
            if (latin == same_as_english.end()) {
                if (key != "startup.title") {
                    EXPECT_TRUE(has_non_ascii(text)) << code << " " << key << ": " << text;
                }
                // Must leave this row here, since latin is the end iterator and is dereferenced
                // below.
                continue;
            }
            // One comparison covers both faults: an English text left in place without being
            // listed, and a listed key that has since been translated.
            EXPECT_EQ(text == en[i].value, latin->second.contains(key)) << code << " " << key << ": " << text;
        }
    }
}

// The two Chinese tables each keep to their own script.
TEST(AppCatalog, ChineseTablesKeepToTheirScript) {
    // Characters written differently in the two scripts, all common in this interface.
    const std::string_view simplified_only[] = {"贝", "关", "选", "设", "轨", "编", "辑", "载", "开", "时", "间", "调",
                                                "换", "导", "显", "视", "试", "听", "节", "线", "键", "与", "专", "储",
                                                "说", "应", "频", "画", "录", "复", "谱", "点", "动", "变", "击"};
    const std::string_view traditional_only[] = {"貝", "關", "選", "設", "軌", "編", "輯", "載", "開", "時", "間", "調",
                                                 "換", "匯", "顯", "視", "試", "聽", "節", "線", "鍵", "與", "專", "儲",
                                                 "說", "應", "頻", "畫", "錄", "復", "譜", "點", "動", "變", "擊"};
    const auto translations = app_catalog_translations();
    for (const CatalogTranslation& table : translations) {
        const bool hans = table.language == Language::zh_cn;
        // Tables other than the two Chinese ones are passed over; the Japanese one, for example,
        // may share characters with either list.
        if (!hans && table.language != Language::zh_hant) continue;
        for (const CatalogEntry& row : table.entries) {
            // Each table is searched for the forms of the other script: zh_cn for the traditional
            // ones, zh_hant for the simplified ones.
            for (std::string_view c : hans ? traditional_only : simplified_only)
                EXPECT_EQ(count_of(row.value, c), 0u) << language_code(table.language) << " " << row.key << " " << c;
        }
    }
}

// Looks up a sample of rows in every locale, then checks the mapping of the worker's lines and the
// kit language numbers.
TEST(AppCatalog, LooksUpByLocale) {
    struct Row {
        const char* key;
        // A row with fewer texts than there are locales still compiles and ends in null pointers,
        // so a new locale needs its text in every row.
        std::array<const char*, locale_count> texts;  // by Locale: en, zh-CN, zh-Hant, ja, ko, de, es, fr, pt, ru
    };
    const Row rows[] = {
        {"common.close", {"Close", "关闭", "關閉", "閉じる", "닫기", "Schließen", "Cerrar", "Fermer", "Fechar", "Закрыть"}},
        {"theme.system", {"System", "跟随系统", "系統", "システム", "시스템", "System", "Sistema", "Système", "Sistema", "Система"}},
        {"menu.recent_empty",
         {"No recent files", "暂无最近文件", "尚無最近檔案", "履歴なし", "최근 파일 없음", "Keine Dateien", "Sin recientes",
          "Aucun fichier récent", "Sem recentes", "Нет недавних"}},
        {"tech.hammer", {"H-On", "击弦", "擊弦", "ハンマ", "해머링", "H-On", "H-On", "H-On", "H-On", "Хаммер"}},
        {"mixer.speed", {"Speed", "速度", "速度", "速度", "속도", "Tempo", "Velocidad", "Vitesse", "Velocidade", "Темп"}},
        {"oled.note",
         {"ACTIVE BASS", "当前贝斯音", "目前貝斯音", "現在のベース音", "현재 베이스 음", "AKTIVER BASS", "BAJO ACTIVO",
          "BASSE ACTIVE", "BAIXO ATIVO", "АКТИВНЫЙ БАС"}},
        {"settings.lang_label",
         {"Interface Language", "界面语言", "介面語言", "表示言語", "인터페이스 언어", "Sprache", "Idioma", "Langue", "Idioma",
          "Язык интерфейса"}},
        {"menu.about",
         {"About Murrel Quindle", "关于 Murrel Quindle", "關於 Murrel Quindle", "Murrel Quindle について",
          "Murrel Quindle 정보", "Über Murrel Quindle", "Acerca de Murrel Quindle", "À propos de Murrel Quindle",
          "Sobre o Murrel Quindle", "О программе Murrel Quindle"}},
        {"job.decoding_file",
         {"Decoding audio file", "正在解码音频文件", "正在解碼音訊檔案", "オーディオファイルをデコードしています",
          "오디오 파일을 디코딩하는 중", "Audiodatei wird dekodiert", "Decodificando el archivo de audio",
          "Décodage du fichier audio", "Decodificando o arquivo de áudio", "Декодирование аудиофайла"}},
        {"deck.four_string", {"4-Str", "4 弦", "4 弦", "4弦", "4현", "4-Saiter", "4 cuerdas", "4 cordes", "4 cordas", "4-стр."}},
        // Missing everywhere: the key itself.
        {"menu.no_such_row",
         {"menu.no_such_row", "menu.no_such_row", "menu.no_such_row", "menu.no_such_row", "menu.no_such_row",
          "menu.no_such_row", "menu.no_such_row", "menu.no_such_row", "menu.no_such_row", "menu.no_such_row"}},
    };
    // The column index is cast straight to a Locale, so the columns must stand in the order of
    // that enumeration.
    for (const Row& row : rows)
        for (std::size_t l = 0; l < locale_count; ++l)
            EXPECT_EQ(app_text(static_cast<Locale>(l), row.key), row.texts[l]) << row.key << " locale " << l;
    // Each file job's line from the worker has its row, whose English text is the line itself: a
    // line reworded in the worker alone would show untranslated.
    namespace lines = murrel_quindle_engine::service::worker::progress_lines;
    for (std::string_view line : {lines::decoding_audio_file, lines::building_waveform, lines::verifying_project,
                                  lines::decoding_embedded, lines::packing_bundle, lines::synthesizing_demo,
                                  lines::exporting_file}) {
        const auto key = progress_line_key(line);
        // Asserted because the key is dereferenced in the next two checks.
        ASSERT_TRUE(key) << line;
        EXPECT_EQ(app_text(Locale::En, *key), line);
        // Russian stands for the translated locales: a row that only fell back to English would
        // equal the line.
        EXPECT_NE(app_text(Locale::Ru, *key), line);
    }
    EXPECT_FALSE(progress_line_key("Decoding audio…")) << "the transcription's lines come translated";
    // The catalogue record of a locale names the kit language: Spanish is 7, French 6.
    EXPECT_EQ(app_catalog(Locale::Es).active, 7);
    EXPECT_EQ(app_catalog(Locale::Fr).active, 6);
}

}  // namespace

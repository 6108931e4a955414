/*
 * Checks the dialog text tables by field number and by language number. Fixed rows catch texts
 * that slid into a neighbouring field, and sweeps over all tables check that nothing is empty,
 * that placeholders match English and that translations differ from it. The last test covers how a
 * context or a raw number picks its table, with table 0, English, as the fallback.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "kit_harness.hpp"
#include "zelo-kit/dialogs/texts.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"

namespace {

using namespace zelo_kit::dialogs;
using zelo_kit::i18n::Language;

// A multiset keeps repeats but ignores position, so a translation may move {product} to the front
// yet may not drop it or use it twice. Only lower-case names in braces count.
std::multiset<std::string> placeholders(std::string_view text) {
    std::multiset<std::string> out;
    const std::string s(text);
    static const std::regex re(R"(\{[a-z]+\})");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it) out.insert(it->str());
    return out;
}

TEST(DialogTexts, EnglishFieldsByNumber) {
    const DialogTexts& en = dialog_texts_for(0);
    struct Case {
        std::size_t field;
        std::string_view text;
    };
    // The numbers fix the field order, which every table shares. "Clear" stands at 8, 39 and 64 as
    // three separate fields, because other languages may need different words for them.
    const Case cases[] = {
        {0, "Close"}, {8, "Clear"}, {9, "Search…"}, {13, "Don’t ask again"}, {14, "About {product}"},
        {18, "Official Direct Release"}, {25, "Save changes before closing {product}?"},
        {28, "Save changes before switching to “{target}”?"}, {33, "Save As…"}, {35, "Keep Editing"},
        {38, "RECENT"}, {39, "Clear"}, {44, "Keyboard Shortcuts"}, {47, "No shortcuts match “{query}”."},
        {56, "Maximum length is {max} characters."}, {64, "Clear"}, {65, "Type “{token}” to confirm"},
        {68, "Copy Diagnostics"},
    };
    for (const Case& c : cases) EXPECT_EQ(dialog_text_field(en, c.field), c.text) << "field " << c.field;
    // A number past the last field gives an empty text instead of failing.
    EXPECT_EQ(dialog_text_field(en, 69), "");
}

TEST(DialogTexts, EveryTableCompleteWithTheEnglishPlaceholders) {
    const auto& en = dialog_text_fields(dialog_texts_for(0));
    for (std::size_t lang = 0; lang < dialog_language_count; ++lang) {
        const auto fields = dialog_text_fields(dialog_text_tables()[lang]);
        for (std::size_t i = 0; i < dialog_text_count; ++i) {
            EXPECT_FALSE(fields[i].empty()) << "language " << lang << " field " << i;
            EXPECT_EQ(placeholders(fields[i]), placeholders(en[i])) << "language " << lang << " field " << i;
            // An ellipsis must be the single character, as in "Search…", not three dots.
            EXPECT_EQ(fields[i].find("..."), std::string_view::npos) << "language " << lang << " field " << i;
        }
    }
}

TEST(DialogTexts, TranslatedRows) {
    struct Case {
        Language language;
        std::size_t field;
        std::string_view text;
    };
    // Fields 8, 39 and 64 are all "Clear" in English, but in zh_cn field 39 has its own word, so
    // merging them would lose a distinction.
    const Case cases[] = {
        {Language::ja, 14, "{product} について"},
        {Language::zh_cn, 16, "发行渠道"},
        {Language::de, 16, "Ausgabe"},
        {Language::de, 28, "Änderungen vor dem Wechsel zu „{target}“ speichern?"},
        {Language::zh_cn, 44, "快捷键速查"},
        {Language::fr, 47, "Aucun raccourci ne correspond à « {query} »."},
        {Language::ru, 18, "Официальная прямая сборка"},
        {Language::zh_cn, 66, "操作未能完成"},
        {Language::zh_cn, 8, "清空"},
        {Language::zh_cn, 39, "清除"},
        {Language::zh_cn, 64, "清空"},
        {Language::ko, 35, "계속 편집"},
        {Language::es, 25, "¿Guardar los cambios antes de cerrar {product}?"},
        {Language::pt, 0, "Fechar"},
        {Language::zh_hant, 0, "關閉"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialog_text_field(dialog_texts_for(static_cast<std::uint8_t>(c.language)), c.field), c.text)
            << "language " << int(c.language) << " field " << c.field;
}

// Translations are real: a language shares at most a handful of texts with English
// (words such as "Version" or "Website" that the language borrows).
TEST(DialogTexts, TranslationsAreNotEnglishCopies) {
    const auto en = dialog_text_fields(dialog_texts_for(0));
    // Starts at 1 because table 0 is English and would match itself in every field.
    for (std::size_t lang = 1; lang < dialog_language_count; ++lang) {
        const auto fields = dialog_text_fields(dialog_text_tables()[lang]);
        int same = 0;
        // Each comparison adds 0 or 1; up to three equal texts are accepted per language.
        for (std::size_t i = 0; i < dialog_text_count; ++i) same += fields[i] == en[i];
        EXPECT_LE(same, 3) << "language " << lang;
    }
}

TEST(DialogTexts, UnsetAndUnknownLanguagesUseEnglish) {
    using namespace zelo_kit::testing;
    Context ctx(bare());
    // Addresses are compared, not contents, so the very same table has to come back. With no
    // language set that is table 0.
    EXPECT_EQ(&dialog_texts(ctx), &dialog_text_tables()[0]);
    zelo_kit::i18n::set_language(ctx, Language::ru);
    EXPECT_EQ(&dialog_texts(ctx), &dialog_text_tables()[9]);
    // Russian sits at 9, so 10 tests the number right after it and 200 one far outside.
    EXPECT_EQ(&dialog_texts_for(10), &dialog_text_tables()[0]);
    EXPECT_EQ(&dialog_texts_for(200), &dialog_text_tables()[0]);
}

}  // namespace

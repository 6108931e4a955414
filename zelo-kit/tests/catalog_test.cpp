/*
 * Checks the text side of the kit: looking up messages by language and key, filling placeholders,
 * and writing numbers, percentages and the about text. Lookups fall back in steps, from the
 * language's table to English and then to the key itself, so a missing text still shows something.
 * Languages are passed as small numbers, and 10 stands for none chosen. The built-in tables are
 * also compared entry by entry with the English one, so a key added in only one place fails here.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <regex>
#include <set>

#include "kit_harness.hpp"
#include "zelo-kit/i18n/catalog.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/i18n/text_values.hpp"

namespace {

using namespace zelo_kit::i18n;
using namespace zelo_kit::testing;

TEST(Catalog, LookupsInSeveralLanguages) {
    struct Row {
        std::uint8_t language;
        const char* key;
        const char* want;
    };
    const Row rows[] = {
        {0, "window.close", "Close"},
        {3, "window.close", "閉じる"},
        {5, "window.close", "Schließen"},
        {1, "window.close", "关闭"},
        {2, "window.close", "關閉"},
        {4, "window.close", "닫기"},
        {6, "action.save", "Enregistrer"},
        {7, "action.save", "Guardar"},
        {8, "action.save", "Salvar"},
        {5, "page.summary", "{start}–{end} von {total}"},
        {3, "page.summary", "{total} 件中 {start}–{end} 件"},
        {5, "bar.pass", "Durchlauf {pass} von {count}"},
        {9, "window.close", "Закрыть"},
        {9, "page.summary", "{start}–{end} из {total}"},
        {10, "window.close", "Close"},         // no language stored
        {200, "search.placeholder", "Search…"},
        {5, "no.such.key", "no.such.key"},     // missing everywhere: the key
        {0, "", ""},
    };
    // Both ways in are tried with each row: the direct call and the general lookup on the built-in
    // catalog have to agree.
    for (const Row& r : rows) {
        EXPECT_EQ(translate_builtin(r.language, r.key), r.want) << int(r.language) << " " << r.key;
        EXPECT_EQ(translate(builtin_catalog(r.language), r.key), r.want) << int(r.language) << " " << r.key;
    }
}

TEST(Catalog, AKeyMissingFromATranslationFallsBackToEnglish) {
    static constexpr CatalogEntry english[] = {{"a.b", "English AB"}, {"a.c", "English AC"}};
    static constexpr CatalogEntry german[] = {{"a.b", "Deutsch AB"}};
    // French is listed with an empty table, which has to act like a missing one: number 6 finds
    // its translation but no key in it and goes on to English.
    static constexpr CatalogTranslation translations[] = {{german, Language::de}, {{}, Language::fr}};
    EXPECT_EQ(translate({english, translations, 5}, "a.b"), "Deutsch AB");
    EXPECT_EQ(translate({english, translations, 5}, "a.c"), "English AC");
    EXPECT_EQ(translate({english, translations, 6}, "a.b"), "English AB");  // empty table
    EXPECT_EQ(translate({english, translations, 0}, "a.b"), "English AB");
    // "a" is only the beginning of the stored keys; a lookup needs the whole key, so the key
    // itself comes back.
    EXPECT_EQ(translate({english, translations, 5}, "a"), "a");
}

TEST(Catalog, EveryTableHoldsEveryKeyInOrderWithItsPlaceholders) {
    const auto en = builtin_english();
    // The count is fixed on purpose: adding or removing a key means changing it here as well as in
    // each translation.
    ASSERT_EQ(en.size(), 119u);
    std::set<std::string_view> keys;
    for (const auto& e : en) EXPECT_TRUE(keys.insert(e.key).second) << "duplicate " << e.key;
    const std::regex placeholder(R"(\{[a-z]+\})");
    // Collects the names in a multiset because word order differs between languages, as in the
    // Japanese page summary, which puts {total} first. How often each name occurs still counts.
    auto names = [&](std::string_view text) {
        std::multiset<std::string> out;
        // The iterator works on std::string and keeps pointing into it, so the copy has to live as
        // long as the loop.
        const std::string s(text);
        for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder); it != std::sregex_iterator(); ++it) out.insert(it->str());
        return out;
    };
    ASSERT_EQ(builtin_translations().size(), 9u);
    for (const CatalogTranslation& t : builtin_translations()) {
        // Equal sizes are asserted first, since the loop below uses one index for both tables.
        ASSERT_EQ(t.entries.size(), en.size()) << language_code(t.language);
        for (std::size_t i = 0; i < en.size(); ++i) {
            EXPECT_EQ(t.entries[i].key, en[i].key) << language_code(t.language);
            EXPECT_FALSE(t.entries[i].value.empty()) << language_code(t.language) << " " << en[i].key;
            EXPECT_EQ(names(t.entries[i].value), names(en[i].value)) << language_code(t.language) << " " << en[i].key;
        }
    }
}

TEST(Catalog, LanguageStore) {
    Context ctx(bare());
    // A new context reports 10, which is distinct from English chosen explicitly, 0.
    EXPECT_EQ(active_language(ctx), 10);
    set_language(ctx, Language::ja);
    EXPECT_EQ(active_language(ctx), 3);
    set_language(ctx, Language::en);
    EXPECT_EQ(active_language(ctx), 0);
    EXPECT_EQ(language_code(Language::zh_hant), "zh-Hant");
    EXPECT_EQ(language_code(Language(10)), "");
}

TEST(TextValues, Placeholders) {
    EXPECT_EQ(fill_placeholders("{count} results", "count", "3"), "3 results");
    EXPECT_EQ(fill_placeholders("{count} of {count}", "count", "2"), "2 of 2");
    EXPECT_EQ(fill_placeholders("{total} items", "count", "2"), "{total} items");
    EXPECT_EQ(fill_placeholders("{count}", "count", "{count}"), "{count}");  // no second pass over the value
}

TEST(TextValues, LocalizedNumbers) {
    struct Row {
        const char* text;
        std::uint8_t language;
        const char* want;
    };
    // Only text that is a number as a whole is changed. "1.2.3", "1.5 dB" and the unfinished
    // exponent "1.5e" come back as they were, while ".5", "1." and a number after the minus sign
    // U+2212 are accepted. Number 10 takes the decimal comma here, although its messages and
    // percentages match English.
    const Row rows[] = {
        {"3.25", 5, "3,25"},         {"3.25", 0, "3.25"},       {"3.25", 3, "3.25"},
        {"1.5 dB", 6, "1.5 dB"},     {"\u22121.5", 7, "\u22121,5"}, {"1.2.3", 8, "1.2.3"},
        {"-0.5", 9, "-0,5"},         {"+2.0e3", 5, "+2,0e3"},   {"42", 5, "42"},
        {"3.25", 10, "3,25"},        {".5", 6, ",5"},           {"inf", 5, "inf"},
        {"1.", 5, "1,"},             {"\u2212-1.5", 5, "\u2212-1,5"}, {"1.5e", 5, "1.5e"},
    };
    for (const Row& r : rows) EXPECT_EQ(localize_number(r.text, r.language), r.want) << r.text << " " << int(r.language);
}

TEST(TextValues, Percent) {
    struct Row {
        std::uint8_t language;
        const char* want;
    };
    // Languages 5, 6, 7 and 9 put a no-break space before the sign, so the number and its sign are
    // not split across lines.
    const Row rows[] = {{0, "42%"}, {8, "42%"}, {10, "42%"}, {3, "42%"}, {5, "42\u00A0%"}, {6, "42\u00A0%"}, {7, "42\u00A0%"}, {9, "42\u00A0%"}};
    for (const Row& r : rows) EXPECT_EQ(format_percent(r.language, 42), r.want) << int(r.language);
}

TEST(TextValues, PlatformInfoNamesThisSystem) {
    struct utsname u {};
    ASSERT_EQ(::uname(&u), 0);
    // The expected text is built from uname at run time, so the test holds on whatever machine
    // runs it.
    const std::string platform = std::string(u.sysname) + " \u00B7 " + u.machine;
    EXPECT_EQ(platform_text(), platform);

    AboutInfo info{"Murrel Quindle", "1.2.0", {{"Engine", "onnx 1.29"}}, AboutRow{"Models", "found"}};
    // Empty labels select the English defaults. The rows follow the platform line, and the final
    // row comes last.
    EXPECT_EQ(platform_info_text(info, {}),
              "Murrel Quindle v1.2.0\nBuild: Official Direct Release\nPlatform: " + platform + "\nEngine: onnx 1.29\nModels: found");
    info.rows.clear();
    // A value of blanks only is trimmed away together with the space after the colon, but its
    // label stays.
    info.final_row = AboutRow{"Note", "  "};
    EXPECT_EQ(platform_info_text(info, {"Build", "Plattform", "Offiziell"}),
              "Murrel Quindle v1.2.0\nBuild: Offiziell\nPlattform: " + platform + "\nNote:");
}

}  // namespace

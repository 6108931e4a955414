#include <gtest/gtest.h>

#include "export_test_support.hpp"
#include "murrel-quindle-engine/service/export/pdf_tab.hpp"

namespace {

using namespace murrel_quindle_engine::service::exports;
using murrel_quindle_engine::domain::harmony::KeySignature;
using murrel_quindle_engine::domain::session::ExportView;
using murrel_quindle_engine::domain::session::TabNote;
using murrel_quindle_engine::domain::session::TranscriptionTrack;
namespace tab = engrave_core::tab::bass;
namespace fs = std::filesystem;
using export_test::chord;

std::vector<fs::path> no_fonts() { return {}; }
std::vector<fs::path> wqy() { return {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"}; }

ExportView empty_view() {
    ExportView view;
    view.tuning_name = "standard";
    view.tab.resize(4);
    view.tracks = {TranscriptionTrack{"bass-main", "bass", std::nullopt, {}, {}}};
    view.tempo_bpm = 120.0f;
    return view;
}

TEST(TabExportInput, TuningNames) {
    using Tuning = std::vector<tab::StringPitch>;
    const Tuning standard = {{4, 1}, {9, 1}, {2, 2}, {7, 2}};
    const std::vector<std::pair<const char*, Tuning>> cases = {
        {"standard", standard},
        {"", standard},
        {" Standard_5 ", {{11, 0}, {4, 1}, {9, 1}, {2, 2}, {7, 2}}},
        {"  DROP D ", {{2, 1}, {9, 1}, {2, 2}, {7, 2}}},
        {"drop -d", standard},
        {"standard-6", {{11, 0}, {4, 1}, {9, 1}, {2, 2}, {7, 2}, {0, 3}}},
    };
    for (const auto& [name, tuning] : cases) {
        ExportView view;
        view.tuning_name = name;
        const TabExportInput input = build_tab_export_input(view, 2);
        EXPECT_EQ(input.request.tuning, tuning) << name;
        EXPECT_EQ(input.notes.size(), tuning.size()) << name;  // no tab strings: one empty list per string
    }
}

TEST(TabExportInput, TextsGridAndChords) {
    ExportView view = empty_view();
    view.title = "  My  Song ";
    view.key = KeySignature{" E ", " Major", 0.5f};
    view.chords = {chord("Em", 0, 10), chord(nullptr, 10, 20)};
    TabExportInput input = build_tab_export_input(view, 2);
    EXPECT_EQ(input.request.title, "  My  Song ");
    EXPECT_EQ(input.request.key, "E major");
    EXPECT_EQ(input.request.footer, "Transcribed with Murrel Quindle");
    EXPECT_EQ(input.request.time_signature, "4/4");
    EXPECT_EQ(input.request.quantize_grid, 0.25f);
    EXPECT_EQ(input.request.tempo, 120.0f);
    ASSERT_EQ(input.request.chords.size(), 2u);
    EXPECT_EQ(input.request.chords[1].name, "N");
    EXPECT_EQ(input.request.chords[1].start, 10u);

    view.title = "   ";
    view.key = KeySignature{"E", "maj", 0.5f};
    input = build_tab_export_input(view, 4);
    EXPECT_FALSE(input.request.title);
    EXPECT_FALSE(input.request.key);
    EXPECT_FALSE(input.request.quantize_grid);
    const std::vector<std::pair<std::uint8_t, float>> grids = {{0, 1.0f}, {1, 0.5f}, {3, 0.125f}};
    for (const auto& [choice, step] : grids) EXPECT_EQ(build_tab_export_input(view, choice).request.quantize_grid, step);
}

TEST(TabExportInput, NoteTimesAndTechniqueMarks) {
    ExportView view = empty_view();
    auto& notes = view.tracks[0].notes;
    const std::vector<std::optional<std::string>> techniques = {"pop", "ghost", "dead", "muted", "/", "slide", "h",
                                                                "pull-off", std::nullopt, "tremolo"};
    for (const auto& t : techniques) {
        notes.emplace_back();
        notes.back().technique = t;
    }
    for (std::uint64_t i = 0; i < techniques.size(); ++i) view.tab[0].push_back(TabNote{i, 1.2345, 0.5, 0, 0, 3});
    view.tab[1] = {TabNote{std::nullopt, -0.2, 0.25, 0, 0, 5}, TabNote{99, 0.0, 0.25, 0, 0, 5}};
    const TabExportInput input = build_tab_export_input(view, 4);
    ASSERT_EQ(input.notes.size(), 4u);
    using M = tab::TabMark;
    const std::vector<M> marks = {M::Slap, M::Ghost, M::Ghost, M::Ghost, M::SlideUp,
                                  M::SlideUp, M::HammerOn, M::PullOff, M::None, M::None};
    ASSERT_EQ(input.notes[0].size(), marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(input.notes[0][i].mark, static_cast<std::uint8_t>(marks[i]));
    EXPECT_EQ(input.notes[0][0].start, 1235u);
    EXPECT_EQ(input.notes[0][0].duration, 500u);
    EXPECT_EQ(input.notes[1][0].start, 0u);
    EXPECT_EQ(input.notes[1][0].mark, static_cast<std::uint8_t>(M::None));
    EXPECT_EQ(input.notes[1][1].mark, static_cast<std::uint8_t>(M::None));
}

TEST(PdfTabExport, EmptySessionExportsOnePage) {
    export_test::ScratchDir dir;
    ExportView view = empty_view();
    view.chords = {chord("Am", 0, 1000), chord("D", 1999, 2100), chord("G", 2000, 3000)};
    const fs::path path = dir.path / "tab.pdf";
    const auto result = export_tab_pdf(view, path, 2, &no_fonts);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(result->warning);
    EXPECT_EQ(export_test::run("qpdf --check '" + path.string() + "'").second, 0);
    EXPECT_NE(export_test::run("pdfinfo '" + path.string() + "'").first.find("Pages:           1"), std::string::npos);
    const std::string text = export_test::run("pdftotext '" + path.string() + "' -").first;
    EXPECT_NE(text.find("Tuning E A D G"), std::string::npos) << text;
    EXPECT_NE(text.find("Am"), std::string::npos);
    EXPECT_EQ(text.find("G\n\nD"), std::string::npos);
    EXPECT_NE(text.find("Transcribed with Murrel Quindle"), std::string::npos);
    EXPECT_NE(text.find("Page 1 / 1"), std::string::npos);
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"tab.pdf"}));
}

TEST(PdfTabExport, MissingCjkFontWarnsAndStillWrites) {
    export_test::ScratchDir dir;
    ExportView view = empty_view();
    view.title = "\xE4\xBD\xA0\xE5\xA5\xBD";
    const fs::path path = dir.path / "tab.pdf";
    const auto missing = export_tab_pdf(view, path, 2, &no_fonts);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->warning, std::string(kMissingCjkFontWarning));
    EXPECT_TRUE(fs::exists(path));
    if (!fs::exists(wqy().front())) GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    const auto found = export_tab_pdf(view, path, 2, &wqy);
    ASSERT_TRUE(found.has_value());
    EXPECT_FALSE(found->warning);
    const std::string text = export_test::run("pdftotext '" + path.string() + "' -").first;
    EXPECT_NE(text.find("\xE4\xBD\xA0\xE5\xA5\xBD"), std::string::npos) << text;
}

TEST(PdfTabExport, HugeNoteTimeFailsWithItsCauseAndWritesNothing) {
    export_test::ScratchDir dir;
    ExportView view = empty_view();
    view.tab[0] = {TabNote{0, 1e12, 0.5, 0, 0, 3}};
    const fs::path path = dir.path / "tab.pdf";
    const auto result = export_tab_pdf(view, path, 2, &no_fonts);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Failed to render PDF: the notes run past measure 20000, the most a tab can hold.");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(PdfTabExport, WriteErrorsPassThrough) {
    export_test::ScratchDir dir;
    const auto result = export_tab_pdf(empty_view(), dir.path / "none" / "tab.pdf", 2, &no_fonts);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Export folder '" + (dir.path / "none").string() + "' does not exist.");
}

}  // namespace

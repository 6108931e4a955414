/*
 * Checks the bass tab export in two layers. The first tests convert a session view into engraver
 * input and compare title, key, tuning, grid, chords and notes field by field, with no file
 * involved. The later ones write a real PDF into a scratch directory and read it back through
 * qpdf, pdfinfo, pdftotext and pdftoppm, or by searching its raw bytes, so those tools must be
 * installed. The candidate font list goes in as a function pointer, which keeps the results
 * independent of the fonts on the machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>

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

// The tests index tracks[0] and tab[0] to tab[3] directly, so the bass track and the four string
// lists must exist even though they hold no notes. At 120 BPM a beat lasts 500 ms and a 4/4 bar
// 2000 ms, which the times used below rely on.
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
    // Pairs are pitch class and octave from the lowest string up: {4, 1} is E1 and {7, 2} is G2.
    const Tuning standard = {{4, 1}, {9, 1}, {2, 2}, {7, 2}};
    // Outer spaces and letter case don't matter, and an underscore or hyphen may join the words. A
    // space followed by a hyphen is not accepted, so "drop -d" gets the standard tuning like the
    // empty name.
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
    // A title with visible text keeps its spaces as they are; only one made of nothing but spaces,
    // tried further down, counts as no title.
    view.title = "  My  Song ";
    // The key is trimmed and its mode lowercased. The mode has to be a known word: "maj" below
    // drops the whole key.
    view.key = KeySignature{" E ", " Major", 0.5f};
    view.chords = {chord("Em", 0, 10), chord(nullptr, 10, 20)};
    TabExportInput input = build_tab_export_input(view, 2);
    EXPECT_EQ(input.request.title, "  My  Song ");
    EXPECT_EQ(input.request.key, "E major");
    EXPECT_EQ(input.request.footer, "Transcribed with Murrel Quindle");
    EXPECT_EQ(input.request.time_signature, "4/4");
    EXPECT_EQ(input.request.quantize_grid, 0.25f);
    EXPECT_EQ(input.request.tempo, 120.0f);
    // A region without a chord still goes through, named "N", so the chord before it is seen to
    // end at 10 ms.
    ASSERT_EQ(input.request.chords.size(), 2u);
    EXPECT_EQ(input.request.chords[1].name, "N");
    EXPECT_EQ(input.request.chords[1].start, 10u);

    view.title = "   ";
    view.key = KeySignature{"E", "maj", 0.5f};
    input = build_tab_export_input(view, 4);
    EXPECT_FALSE(input.request.title);
    EXPECT_FALSE(input.request.key);
    EXPECT_FALSE(input.request.quantize_grid);
    // The step halves with each choice, from a whole beat at 0 to an eighth of a beat at 3; choice
    // 4, checked above, sets no grid.
    const std::vector<std::pair<std::uint8_t, float>> grids = {{0, 1.0f}, {1, 0.5f}, {3, 0.125f}};
    for (const auto& [choice, step] : grids) EXPECT_EQ(build_tab_export_input(view, choice).request.quantize_grid, step);
}

TEST(TabExportInput, NoteTimesAndTechniqueMarks) {
    ExportView view = empty_view();
    auto& notes = view.tracks[0].notes;
    // Pairs up by index with marks below. The last two entries, no technique and an unknown word,
    // must both end as None.
    const std::vector<std::optional<std::string>> techniques = {"pop", "ghost", "dead", "muted", "/", "slide", "h",
                                                                "pull-off", std::nullopt, "tremolo"};
    for (const auto& t : techniques) {
        notes.emplace_back();
        notes.back().technique = t;
    }
    // The first field is the index of the track note whose technique applies, followed by start
    // and duration in seconds. 1.2345 s is 1234.5 ms and must round to 1235; truncating would give
    // 1234.
    for (std::uint64_t i = 0; i < techniques.size(); ++i) view.tab[0].push_back(TabNote{i, 1.2345, 0.5, 0, 0, 3});
    // One note has no index and the other points past the ten track notes, so neither may pick up
    // a technique. The start of -0.2 s is clamped to 0, as the result is unsigned.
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
    // D starts 1 ms before the second bar and G exactly on it at 2000 ms, so two names compete for
    // almost the same spot.
    view.chords = {chord("Am", 0, 1000), chord("D", 1999, 2100), chord("G", 2000, 3000)};
    const fs::path path = dir.path / "tab.pdf";
    const auto result = export_tab_pdf(view, path, 2, &no_fonts);
    ASSERT_TRUE(result.has_value()) << result.error();
    // Having no fonts is no reason to warn here, because the text needs no CJK glyphs.
    EXPECT_FALSE(result->warning);
    EXPECT_EQ(export_test::run("qpdf --check '" + path.string() + "'").second, 0);
    // The spaces are pdfinfo's column padding and have to match exactly.
    EXPECT_NE(export_test::run("pdfinfo '" + path.string() + "'").first.find("Pages:           1"), std::string::npos);
    const std::string text = export_test::run("pdftotext '" + path.string() + "' -").first;
    EXPECT_NE(text.find("Tuning E A D G"), std::string::npos) << text;
    EXPECT_NE(text.find("Am"), std::string::npos);
    EXPECT_EQ(text.find("G\n\nD"), std::string::npos);
    EXPECT_NE(text.find("Transcribed with Murrel Quindle"), std::string::npos);
    EXPECT_NE(text.find("Page 1 / 1"), std::string::npos);
    // Also shows that no temporary file stays behind.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"tab.pdf"}));
}

TEST(PdfTabExport, MissingCjkFontWarnsAndStillWrites) {
    export_test::ScratchDir dir;
    ExportView view = empty_view();
    view.title = "\xE4\xBD\xA0\xE5\xA5\xBD";
    const fs::path path = dir.path / "tab.pdf";
    const auto missing = export_tab_pdf(view, path, 2, &no_fonts);
    ASSERT_TRUE(missing.has_value());
    // A missing font is a warning on a successful result, not an error, so the file must still
    // exist.
    EXPECT_EQ(missing->warning, std::string(kMissingCjkFontWarning));
    EXPECT_TRUE(fs::exists(path));
    // Skipping leaves the test here, after the half that needs no font has already run.
    if (!fs::exists(wqy().front())) GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    // Writes over the first PDF, so the text read below comes from the version with the font.
    const auto found = export_tab_pdf(view, path, 2, &wqy);
    ASSERT_TRUE(found.has_value());
    EXPECT_FALSE(found->warning);
    const std::string text = export_test::run("pdftotext '" + path.string() + "' -").first;
    EXPECT_NE(text.find("\xE4\xBD\xA0\xE5\xA5\xBD"), std::string::npos) << text;
}

TEST(PdfTabExport, HugeNoteTimeFailsWithItsCauseAndWritesNothing) {
    export_test::ScratchDir dir;
    ExportView view = empty_view();
    // 1e12 s at 120 BPM is 5e11 bars, far beyond the limit of 20000.
    view.tab[0] = {TabNote{0, 1e12, 0.5, 0, 0, 3}};
    const fs::path path = dir.path / "tab.pdf";
    const auto result = export_tab_pdf(view, path, 2, &no_fonts);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Failed to render PDF: the notes run past measure 20000, the most a tab can hold.");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(PdfTabExport, WriteErrorsPassThrough) {
    export_test::ScratchDir dir;
    // The exporter does not create the parent folder, and its error arrives without the "Failed to
    // render PDF" prefix.
    const auto result = export_tab_pdf(empty_view(), dir.path / "none" / "tab.pdf", 2, &no_fonts);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Export folder '" + (dir.path / "none").string() + "' does not exist.");
}

// A page rendered by pdftoppm in 8-bit gray at 72 dpi: one pixel per point, rows from the top.
struct GrayPage {
    int width = 0, height = 0;
    std::string pixels;
    // There is no bounds check, so callers must stay inside the page. The cast keeps light pixels
    // at 128 to 255 where char is signed.
    unsigned char at(int x, int y) const { return static_cast<unsigned char>(pixels[std::size_t(y) * width + x]); }
};
std::optional<GrayPage> render_page(const fs::path& pdf, int page, const fs::path& stem) {
    // With -singlefile the output is named stem.pgm, with no page number added.
    const auto [out, status] = export_test::run("pdftoppm -gray -r 72 -f " + std::to_string(page) + " -l " +
                                                std::to_string(page) + " -singlefile '" + pdf.string() + "' '" +
                                                stem.string() + "'");
    if (status != 0) return std::nullopt;
    std::istringstream in(export_test::read_bytes(stem.string() + ".pgm"));
    std::string magic;
    int maxval = 0;
    GrayPage g;
    in >> magic >> g.width >> g.height >> maxval;
    // Exactly one whitespace byte separates the PGM header from the pixels; leaving it in would
    // shift the image by one pixel.
    in.get();
    if (magic != "P5" || maxval != 255 || g.width <= 0 || g.height <= 0) return std::nullopt;
    g.pixels.resize(std::size_t(g.width) * g.height);
    in.read(g.pixels.data(), static_cast<std::streamsize>(g.pixels.size()));
    // A file shorter than its header promises fails the read and is rejected here.
    if (!in) return std::nullopt;
    return g;
}

// The names of the chord symbols a page stream draws (8.5 pt bold), in order.
std::vector<std::string> chord_symbols(const std::string& pdf) {
    std::vector<std::string> out;
    const std::string font = "/F2 8.5 Tf\n";
    for (std::size_t at = pdf.find(font); at != std::string::npos; at = pdf.find(font, at + 1)) {
        // Takes the first string shown after the font is selected, so "(A) Tj" yields "A". If no
        // opening is found, the second search starts at npos and fails too, and the loop ends.
        const std::size_t open = pdf.find("\n(", at + font.size()), close = pdf.find(") Tj", open);
        if (open == std::string::npos || close == std::string::npos) break;
        out.push_back(pdf.substr(open + 2, close - open - 2));
    }
    return out;
}

TEST(PdfTabExport, ChordsOncePerChangeNoStrayBarAndBarNumbersClearOfStems) {
    // 15 bars of eighths at 120 BPM, each bar opening on its downbeat; the very last note rings
    // 50 ms past the end of bar 15. The harmony gives one region per beat: A for bars 1 to 8,
    // D for bars 9 to 15.
    export_test::ScratchDir dir;
    ExportView view = empty_view();
    view.title = "Pocket";
    for (int bar = 0; bar < 15; ++bar)
        for (int k = 0; k < 8; ++k) {
            const double start = bar * 2.0 + k * 0.25;
            // The last note starts at 29.75 s and ends at 30.05 s, while bar 15 ends at 30.0 s;
            // that overhang must not open a bar 16.
            const bool last = bar == 14 && k == 7;
            view.tab[3].push_back(TabNote{std::nullopt, start, last ? 0.3 : 0.25, 40, 100, std::uint8_t(k % 5)});
        }
    // The 60 regions must shrink to six symbols: a system repeats the chord in force at its start,
    // giving A at bars 1, 4 and 7, and D at its entry in bar 9 and again at 10 and 13.
    for (std::uint64_t beat = 0; beat < 60; ++beat)
        view.chords.push_back(chord(beat < 32 ? "A" : "D", beat * 500, beat * 500 + 500));
    const fs::path path = dir.path / "tab.pdf";
    ASSERT_TRUE(export_tab_pdf(view, path, 1, &no_fonts).has_value());
    const std::string bytes = export_test::read_bytes(path);
    // Eighths fit three bars to a row: systems open at bars 1, 4, 7, 10 and 13.
    EXPECT_EQ(chord_symbols(bytes), (std::vector<std::string>{"A", "A", "A", "D", "D", "D"}));
    EXPECT_NE(bytes.find("(15) Tj"), std::string::npos);
    EXPECT_EQ(bytes.find("(16) Tj"), std::string::npos);

    const auto page = render_page(path, 1, dir.path / "page-1");
    ASSERT_TRUE(page) << "pdftoppm could not render the tab";
    // A4 in points. The fixed pixel positions below hold only for this size.
    ASSERT_EQ(page->width, 595);
    ASSERT_EQ(page->height, 842);
    // Setting MQ_PDF_KEEP to a folder saves a PNG for viewing; it does not affect the outcome.
    if (const char* keep = std::getenv("MQ_PDF_KEEP"); keep && *keep)
        export_test::run("pdftoppm -png -r 110 '" + path.string() + "' '" + (fs::path(keep) / "tab").string() + "'");
    // Staff systems, counted down the column just left of the right margin, where only staff
    // lines are drawn between the header rule and the footer: four lines each.
    int lines = 0;
    // Counts only steps from light to dark, so a line smeared over two pixel rows still counts
    // once.
    for (int y = 100; y < page->height - 40; ++y)
        if (page->at(542, y) < 235 && page->at(542, y - 1) >= 235) ++lines;
    EXPECT_EQ(lines, 5 * 4);
    // Nothing below the fifth system's bar numbers (baseline 276 points up) but the footer.
    int lowest_ink = 0;
    // Rows are scanned downwards, so the last assignment is the lowest inked row.
    for (int y = 0; y < page->height - 40; ++y)
        for (int x = 0; x < page->width; ++x)
            if (page->at(x, y) < 200) lowest_ink = y;
    EXPECT_LT(lowest_ink, 842 - 276 + 4) << "something is drawn below the fifth system's bar numbers";
}

}  // namespace

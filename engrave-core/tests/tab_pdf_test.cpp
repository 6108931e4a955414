/*
 * Renders small bass tabs to PDF and checks them in two ways: by searching the raw bytes for exact
 * objects and text operators, and by saving the file and reading it back with qpdf, pdfinfo,
 * pdftotext and pdffonts. The fixture gives each test its own directory for those files. Documents
 * come from one builder that fixes the row count, and a font-list function passed to the renderer
 * decides whether CJK text can be embedded. The title-fitting test also calls the measuring
 * helpers directly, to compare widths with the room between the margins.
 */
#include <gtest/gtest.h>

#include <set>

#include "base-core/atomic_file.hpp"
#include "engrave-core/tab/bass/convert.hpp"
#include "engrave-core/tab/bass/document.hpp"
#include "engrave-core/tab/bass/renderer.hpp"
#include "base-core/unicode_text.hpp"
#include "tool_helpers.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engrave_core::tab::bass;
using test_tools::quoted;
using test_tools::run;

// Passing this as the font source keeps a render independent of the fonts installed on the
// machine.
std::vector<fs::path> no_fonts() { return {}; }
std::vector<fs::path> wqy_only() { return {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"}; }

// One measure per row: each holds a sixteenth run that only fits two to a row... except a lone measure.
BassTabDocument document_with_rows(std::size_t rows, std::uint8_t strings = 4) {
    BassTabDocument doc;
    // Steps of five semitones from 4 give 4, 9, 2, 7, which the header prints as E A D G; a fifth
    // string wraps to (4 + 20) % 12 = 0.
    for (std::uint8_t s = 0; s < strings; ++s) doc.tuning.push_back({static_cast<std::uint8_t>((4 + 5 * s) % 12), 1});
    doc.title = "Groove";
    doc.tempo = 120.0f;
    doc.footer = "Transcribed with Murrel Quindle";
    // Sparse measures pack 5 to a row, so rows x 5 measures give exactly that many rows.
    for (std::size_t m = 0; m < rows * 5; ++m) {
        TabMeasure measure;
        measure.number = static_cast<std::int32_t>(m + 1);
        // One onset per measure keeps it sparse; the 3 is the digit drawn on the string, which the
        // quantize test searches for.
        measure.notes.push_back(TabNote{0.0f, 1.0f, 1, 3, 8});
        doc.measures.push_back(measure);
    }
    return doc;
}

class TabPdfFiles : public ::testing::Test {
protected:
    // The random suffix keeps test processes running at the same time out of each other's files.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mq-tabpdf-" + base_core::file::random_name_suffix());
        fs::create_directories(dir_);
    }
    // GoogleTest calls this after a failed ASSERT too, so the directory goes away either way.
    void TearDown() override { fs::remove_all(dir_); }

    // A second save under the same name replaces the first file, which the loops below rely on.
    fs::path save(const std::string& bytes, const std::string& name = "tab.pdf") {
        const fs::path p = dir_ / name;
        test_tools::write_bytes(p, bytes);
        return p;
    }
    // The exit status is dropped and run merges in standard error, so a failing pdftotext shows up
    // as odd text in the assertion message.
    static std::string text_of(const fs::path& p) { return run("pdftotext -layout " + quoted(p) + " -").first; }
    // Returns -1 when pdfinfo prints no page line, a value that matches no expected count. The 6
    // skips "Pages:", and stoi skips the padding after it.
    static int page_count(const fs::path& p) {
        const std::string info = run("pdfinfo " + quoted(p)).first;
        const auto at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
    }

    fs::path dir_;
};

TEST_F(TabPdfFiles, ValidA4Pdf15WithHeaderLabelsAndFooter) {
    BassTabDocument doc = document_with_rows(3);
    doc.key = "E minor";
    doc.measures[0].chords.push_back(TabChord{"Em7", 0.0f});
    doc.measures[1].notes[0].mark = static_cast<std::uint8_t>(TabMark::HammerOn);
    const auto pdf = render_tab_pdf(doc, &no_fonts);
    ASSERT_TRUE(pdf.has_value()) << pdf.error().message;
    // The middle dots in the header line are in WinAnsi, so a document like this one needs no CJK
    // font.
    EXPECT_FALSE(pdf->cjk_font_missing);
    // rfind with position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(pdf->bytes.rfind("%PDF-1.5", 0), 0u);
    const fs::path file = save(pdf->bytes);
    const auto [check, status] = run("qpdf --check " + quoted(file));
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
    const std::string info = run("pdfinfo " + quoted(file)).first;
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("PDF version:     1.5"), std::string::npos) << info;
    const std::string text = text_of(file);
    EXPECT_NE(text.find("Groove"), std::string::npos);
    // pdftotext collapses the spaces around the separator; the page content holds them.
    EXPECT_NE(text.find("Tuning E A D G \xC2\xB7 Tempo 120 BPM \xC2\xB7 4/4 \xC2\xB7 Key E minor"), std::string::npos)
        << text;
    // In the page content the dot is the single WinAnsi byte B7, while pdftotext returns it as
    // UTF-8 C2 B7. The raw search works only while content streams are written uncompressed.
    EXPECT_NE(pdf->bytes.find("(Tuning E A D G   \xB7   Tempo 120 BPM   \xB7   4/4   \xB7   Key E minor) Tj"),
              std::string::npos);
    EXPECT_NE(text.find("Page 1 / 1"), std::string::npos);
    EXPECT_NE(text.find("Transcribed with Murrel Quindle"), std::string::npos);
    EXPECT_NE(text.find("Em7"), std::string::npos);
}

TEST_F(TabPdfFiles, PageCountRulesForFourAndFiveStrings) {
    // 4 strings: 7 rows on the first page, 8 on each later one.
    const std::vector<std::tuple<std::size_t, std::uint8_t, int>> cases = {
        {7, 4, 1}, {8, 4, 2}, {15, 4, 2}, {16, 4, 3}, {6, 5, 1}, {7, 5, 2}, {13, 5, 2}, {14, 5, 3}};
    // Each pair of cases sits on a page boundary. Four strings: 7 + 8 = 15 rows still fill two
    // pages and 16 need a third. Five strings are taller, with 6 rows and then 7, so 13 fill two
    // pages and 14 need a third.
    for (const auto& [rows, strings, pages] : cases) {
        const auto pdf = render_tab_pdf(document_with_rows(rows, strings), &no_fonts);
        ASSERT_TRUE(pdf.has_value());
        const fs::path file = save(pdf->bytes, "rows.pdf");
        EXPECT_EQ(page_count(file), pages) << rows << " rows, " << int(strings) << " strings";
        if (pages == 3) {
            const std::string text = text_of(file);
            for (const char* label : {"Page 1 / 3", "Page 2 / 3", "Page 3 / 3"}) {
                EXPECT_NE(text.find(label), std::string::npos) << label;
            }
            // Every page carries the footer.
            EXPECT_EQ(test_tools::count_of(text, "Transcribed with Murrel Quindle"), 3u);
        }
    }
}

// Pins the object order for one page: page tree 1, fonts 2 to 5, resources 6, content 7, page 8,
// catalog 9, info 10. Inserting an object shifts every later number and the references to it, so
// these strings must change together.
TEST_F(TabPdfFiles, ObjectNumberingAndInfoDictionary) {
    BassTabDocument doc = document_with_rows(1);
    auto pdf = render_tab_pdf(doc, &no_fonts);
    ASSERT_TRUE(pdf.has_value());
    const std::string& b = pdf->bytes;
    EXPECT_NE(b.find("1 0 obj\n<</Type /Pages /Kids [8 0 R] /Count 1 >>"), std::string::npos);
    EXPECT_NE(b.find("2 0 obj\n<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"),
              std::string::npos);
    EXPECT_NE(b.find("5 0 obj\n<</Type /Font /Subtype /Type1 /BaseFont /Courier-Bold"), std::string::npos);
    EXPECT_NE(b.find("6 0 obj\n<</Font <</F1 2 0 R /F2 3 0 R /F3 4 0 R /F4 5 0 R >> >>"), std::string::npos);
    EXPECT_NE(b.find("8 0 obj\n<</Type /Page /Parent 1 0 R /MediaBox [0 0 595 842] /Resources 6 0 R /Contents 7 0 R >>"),
              std::string::npos);
    EXPECT_NE(b.find("9 0 obj\n<</Type /Catalog /Pages 1 0 R >>"), std::string::npos);
    EXPECT_NE(b.find("10 0 obj\n<</Title (Groove) /Creator (vedu-zuve) /Producer (vedu-zuve tab renderer) >>"),
              std::string::npos);
    EXPECT_NE(b.find("/Root 9 0 R /Info 10 0 R"), std::string::npos);
    // The first page label is 36.472 points wide and ends at the right margin.
    EXPECT_NE(b.find("508.528 26 Td\n(Page 1 / 1) Tj"), std::string::npos);

    // Without a title the whole info dictionary is left out, creator and producer included, not
    // just the title entry.
    doc.title.reset();
    pdf = render_tab_pdf(doc, &no_fonts);
    ASSERT_TRUE(pdf.has_value());
    EXPECT_EQ(pdf->bytes.find("/Info"), std::string::npos);
    EXPECT_EQ(pdf->bytes.find("vedu-zuve"), std::string::npos);
}

// The same title is encoded twice. The info entry becomes hex UTF-16 with the FEFF mark, four
// digits per character here, so é is 00E9 and parentheses need no escape. The page text is a
// WinAnsi literal, where é is the byte E9 and parentheses take a backslash.
TEST_F(TabPdfFiles, AccentedTitleIsUtf16InInfoAndWinAnsiOnPage) {
    BassTabDocument doc = document_with_rows(1);
    doc.title = "Caf\xC3\xA9 (live)";
    const auto pdf = render_tab_pdf(doc, &no_fonts);
    ASSERT_TRUE(pdf.has_value());
    EXPECT_FALSE(pdf->cjk_font_missing);
    EXPECT_NE(pdf->bytes.find("/Title <FEFF00430061006600E900200028006C0069007600650029>"), std::string::npos);
    EXPECT_NE(pdf->bytes.find("/F2 18 Tf\n50 774 Td\n(Caf\xE9 \\(live\\)) Tj"), std::string::npos);
    const fs::path file = save(pdf->bytes);
    EXPECT_EQ(run("qpdf --check " + quoted(file)).second, 0);
}

// Needs the real font file, so it is skipped where that is absent. Embedding adds five objects
// ahead of the resources, which move from 6 to 11, with F5 at object 10.
TEST_F(TabPdfFiles, CjkTitleEmbedsSubsetCidTrueTypeFont) {
    if (!fs::exists(wqy_only().front())) GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    BassTabDocument doc = document_with_rows(2);
    doc.title = "\xE4\xBD\xA0\xE5\xA5\xBD Bass";  // 你好 Bass
    // A chord name goes through the same embedded font as the title, so its characters must be in
    // the subset too.
    doc.measures[3].chords.push_back(TabChord{"\xE5\x92\x8C\xE5\xBC\xA6", 0.0f});  // 和弦
    const auto pdf = render_tab_pdf(doc, &wqy_only);
    ASSERT_TRUE(pdf.has_value());
    EXPECT_FALSE(pdf->cjk_font_missing);
    const fs::path file = save(pdf->bytes);
    const auto [check, status] = run("qpdf --check " + quoted(file));
    EXPECT_EQ(status, 0) << check;
    const std::string fonts = run("pdffonts " + quoted(file)).first;
    // name, type "CID TrueType", encoding "Identity-H", emb yes, sub yes, uni yes
    const auto line_at = fonts.find("CID TrueType");
    ASSERT_NE(line_at, std::string::npos) << fonts;
    // Cuts out the whole line around the match: from just after the newline before it up to the
    // next newline.
    const std::string line = fonts.substr(fonts.rfind('\n', line_at) + 1, fonts.find('\n', line_at) - fonts.rfind('\n', line_at) - 1);
    EXPECT_NE(line.find("+WenQuanYiMicroHei"), std::string::npos) << line;
    EXPECT_NE(line.find("Identity-H       yes yes yes"), std::string::npos) << line;
    // A subset font name starts with a six-letter tag and a plus sign, so the plus is at index 6.
    EXPECT_EQ(line[6], '+');
    const std::string text = text_of(file);
    EXPECT_NE(text.find("\xE4\xBD\xA0\xE5\xA5\xBD Bass"), std::string::npos) << text;
    EXPECT_NE(text.find("\xE5\x92\x8C\xE5\xBC\xA6"), std::string::npos) << text;
    // The CJK objects sit between the standard fonts and the resources.
    EXPECT_NE(pdf->bytes.find("11 0 obj\n<</Font <</F1 2 0 R /F2 3 0 R /F3 4 0 R /F4 5 0 R /F5 10 0 R >> >>"),
              std::string::npos);
}

// A missing font is reported through the flag, not as an error. Each of the two CJK characters
// turns into one question mark, and the Latin word after them survives.
TEST_F(TabPdfFiles, MissingCjkFontStillRendersWithQuestionMarks) {
    BassTabDocument doc = document_with_rows(1);
    doc.title = "\xE4\xBD\xA0\xE5\xA5\xBD Bass";
    const auto pdf = render_tab_pdf(doc, &no_fonts);
    ASSERT_TRUE(pdf.has_value());
    EXPECT_TRUE(pdf->cjk_font_missing);
    EXPECT_EQ(pdf->bytes.find("/F5"), std::string::npos);
    const std::string text = text_of(save(pdf->bytes));
    EXPECT_NE(text.find("?? Bass"), std::string::npos) << text;
}

TEST_F(TabPdfFiles, QuantizeGridResnapsNotesBeforeLayout) {
    BassTabDocument doc = document_with_rows(1);
    // A grid of one beat moves 0.9 to 1.0. The note centre is then 50 + 12 + 8 + 71 / 4 = 87.75,
    // and taking off half the digit's 5.4 points gives the 85.05 searched for below; the baseline
    // is 673 - 3.15 = 669.85.
    doc.measures[0].notes[0].position = 0.9f;
    doc.quantize_grid = 1.0f;
    const auto snapped = render_tab_pdf(doc, &no_fonts);
    doc.quantize_grid = NAN;
    // Left at 0.9, the note would be centred at 70 + 0.9 * 71 / 4 = 85.975, so the two files
    // cannot be the same.
    const auto raw = render_tab_pdf(doc, &no_fonts);
    ASSERT_TRUE(snapped && raw);
    EXPECT_NE(snapped->bytes, raw->bytes);
    // First measure: x0 = 50, reserve 12, note area 99 - 16 - 12 = 71, so p = 1 is centred at 87.75;
    // the bottom line lies at 715 - 3 * 14.
    EXPECT_NE(snapped->bytes.find("85.05 669.85 Td\n(3) Tj"), std::string::npos);
}

// A default document has an empty tuning; the failure comes back as an error value with a fixed
// text, before any file is involved.
TEST(TabPdf, EmptyTuningFails) {
    BassTabDocument doc;
    const auto pdf = render_tab_pdf(doc, &no_fonts);
    ASSERT_FALSE(pdf.has_value());
    EXPECT_EQ(pdf.error().message, "the tab has no strings to engrave.");
}

// A title or subtitle longer than the row ends in "…" inside the right margin; one that fits is
// drawn whole.
TEST_F(TabPdfFiles, ALongTitleEndsInAnEllipsisInsideTheMargin) {
    const std::string long_latin =
        "The Extremely Long Title Of A Live Bootleg Recording (Remastered Deluxe Anniversary Edition) Part Two";
    std::string cjk;  // forty CJK characters and a word
    for (int i = 0; i < 40; ++i) cjk += "\xE4\xBD\xA0";
    cjk += " Bass";
    const std::string ellipsis = "\xE2\x80\xA6";
    const float room = kRowRightMargin - kRowLeftMargin;
    struct Case {
        std::string title, subtitle;
        bool cjk, title_cut, subtitle_cut;
    };
    // The flags say which text must be cut. Sixty W at 0.944 em and 18 points need about 1020
    // points and hold no space, so that cut has to fall inside a word.
    const Case cases[] = {
        {"Groove", "Live", false, false, false},
        {long_latin, "Live", false, true, false},
        {"Groove", long_latin + " " + long_latin, false, false, true},
        {std::string(60, 'W'), "", false, true, false},
        {cjk, "", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.substr(0, 24));
        // Passes over just this case; GTEST_SKIP would return from the test and drop the checks
        // after it.
        if (c.cjk && !fs::exists(wqy_only().front())) continue;
        BassTabDocument doc = document_with_rows(1);
        doc.title = c.title;
        if (!c.subtitle.empty()) doc.subtitle = c.subtitle;
        const auto pdf = render_tab_pdf(doc, c.cjk ? &wqy_only : &no_fonts);
        ASSERT_TRUE(pdf.has_value());
        const fs::path file = save(pdf->bytes);
        EXPECT_EQ(run("qpdf --check " + quoted(file)).second, 0);
        const std::string text = text_of(file);
        // The title is the topmost text on the page, so a cut subtitle cannot put its ellipsis on
        // this line.
        const std::string first_line = text.substr(0, text.find('\n'));
        EXPECT_EQ(first_line.find(ellipsis) != std::string::npos, c.title_cut) << first_line;
        // Six bytes are two whole CJK characters, so the search never splits a UTF-8 sequence.
        EXPECT_NE(first_line.find(c.title.substr(0, 6)), std::string::npos) << first_line;

        std::set<char32_t> wanted;
        // The subset holds the requested characters, so the ellipsis must be asked for along with
        // the title or the cut text would lack its glyph.
        for (char32_t ch : base_core::text::decode_utf8(c.title + ellipsis)) wanted.insert(ch);
        const TabPageWriter writer(doc, c.cjk ? embed_cjk_font(wqy_only(), wanted) : std::nullopt);
        const std::string title = fit_tab_text(writer, c.title, "F2", 18.0f, room);
        EXPECT_LE(tab_text_width(writer, title, "F2", 18.0f), room) << title;
        EXPECT_EQ(title.ends_with(ellipsis), c.title_cut) << title;
        if (c.title_cut) {
            EXPECT_GT(tab_text_width(writer, c.title, "F2", 18.0f), room);
            // The cut also drops a space or opening parenthesis that would be left hanging before
            // the ellipsis.
            EXPECT_FALSE(title.ends_with(" " + ellipsis) || title.ends_with("(" + ellipsis)) << title;
        } else {
            EXPECT_EQ(title, c.title);
        }
        if (!c.subtitle.empty()) {
            const std::string sub = fit_tab_text(writer, c.subtitle, "F1", 12.0f, room);
            EXPECT_EQ(sub.ends_with(ellipsis), c.subtitle_cut) << sub;
            EXPECT_LE(tab_text_width(writer, sub, "F1", 12.0f), room) << sub;
        }
    }
    // Bold is measured with its own widths: "Wild" is 944 + 278 + 278 + 611 thousandths (regular 944 + 222 + 222 + 556).
    const BassTabDocument doc = document_with_rows(1);
    const TabPageWriter plain(doc, std::nullopt);
    EXPECT_FLOAT_EQ(tab_text_width(plain, "Wild", "F2", 10.0f), 21.11f);
    EXPECT_FLOAT_EQ(tab_text_width(plain, "Wild", "F1", 10.0f), 19.44f);
}

TEST(TabPdf, HelveticaWidths) {
    // Widths are in ems. Digits share one width, so "Page 1 / 1" is 4.559 too, and at 8 points
    // that is the 36.472 used to place the page label.
    EXPECT_FLOAT_EQ(helvetica_text_width("Page 1 / 3"), 4.559f);
    EXPECT_FLOAT_EQ(helvetica_text_width("\xC2\xB7"), 0.278f);
    // A character outside WinAnsi is measured as the question mark that replaces it, 0.556.
    EXPECT_FLOAT_EQ(helvetica_text_width("\xE4\xBD\xA0"), 0.556f);
}

}  // namespace

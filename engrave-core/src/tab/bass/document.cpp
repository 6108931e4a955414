/*
 * Turns a bass tab document into the bytes of a PDF. Rendering may first snap a copy of the
 * measures to a grid, then gathers the characters WinAnsi cannot hold and embeds a CJK font for
 * them before anything is drawn. The title block and the rows then go through one page writer,
 * which is handed over to be assembled into PDF objects. Footers and page labels come last,
 * because a label needs the final page count. The text width functions here serve both that label
 * and the fitting of titles.
 */
#include "engrave-core/tab/bass/document.hpp"

#include <algorithm>
#include <cmath>

#include "engrave-core/pdf/document.hpp"
#include "engrave-core/tab/bass/convert.hpp"
#include "base-core/unicode_text.hpp"

namespace engrave_core::tab::bass {

namespace {

// Indexed by character code minus 0x20, so the entries must stay in ASCII order: 'A' is 0x41,
// index 33, and reads 667.
constexpr std::uint16_t kHelveticaWidths[] = {
    278, 278, 355, 556, 556, 889, 667, 222, 333, 333, 389, 584, 278, 333, 278, 278,  // space .. /
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556,                                // 0 .. 9
    278, 278, 584, 584, 584, 556, 1015,                                              // : .. @
    667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,                 // A .. M
    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,                 // N .. Z
    278, 278, 278, 469, 556, 333,                                                    // [ .. `
    556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,                 // a .. m
    556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500,                 // n .. z
    334, 260, 334, 584,                                                              // { .. ~
};
// Catches a dropped or doubled entry, which would shift the width of each character after it.
static_assert(std::size(kHelveticaWidths) == 0x7E - 0x20 + 1);

// Helvetica-Bold advance widths, space to tilde, in thousandths of the size.
constexpr std::uint16_t kHelveticaBoldWidths[] = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,  // space .. /
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556,                                // 0 .. 9
    333, 333, 584, 584, 584, 611, 975,                                               // : .. @
    722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833,                 // A .. M
    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,                 // N .. Z
    333, 278, 333, 584, 556, 333,                                                    // [ .. `
    556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889,                 // a .. m
    611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500,                 // n .. z
    389, 280, 389, 584,                                                              // { .. ~
};
static_assert(std::size(kHelveticaBoldWidths) == 0x7E - 0x20 + 1);

// One character outside WinAnsi puts the whole text in the set, its plain letters included,
// because draw_tab_text then sets the entire string in the CJK font.
void collect_if_not_win_ansi(const std::optional<std::string>& text, std::set<char32_t>& out) {
    if (text) {
        if (!is_win_ansi_text(*text)) {
            for (const char32_t c : base_core::text::decode_utf8(*text)) out.insert(c);
        }
    }
}

// Must visit the same texts that are later drawn, since the result decides which characters the
// embedded font is asked for. A newly drawn text taken from the document belongs here too.
std::set<char32_t> non_win_ansi_characters(const BassTabDocument& doc) {
    std::set<char32_t> set;
    collect_if_not_win_ansi(doc.title, set);
    collect_if_not_win_ansi(doc.subtitle, set);
    // A CJK title too long for its row ends in an ellipsis of the CJK font.
    if (!set.empty()) set.insert(0x2026);
    // Built with the same call the title block uses. Its middle dot separators fit WinAnsi, so in
    // practice only the key can bring in other characters.
    collect_if_not_win_ansi(format_tab_header_line(doc), set);
    collect_if_not_win_ansi(doc.footer, set);
    for (const TabMeasure& m : doc.measures) {
        collect_if_not_win_ansi(m.label, set);
        for (const TabChord& chord : m.chords) collect_if_not_win_ansi(chord.name, set);
    }
    return set;
}

// Names a standard PDF font without embedding a font file. The encoding entry has to match the
// bytes that encode_win_ansi produces.
pdf::Dictionary type1_font(const char* base) {
    pdf::Dictionary d;
    d.set("Type", pdf::name("Font"))
        .set("Subtype", pdf::name("Type1"))
        .set("BaseFont", pdf::name(base))
        .set("Encoding", pdf::name("WinAnsiEncoding"));
    return d;
}

// Printable ASCII from the table; the middle dot and the ellipsis as the font draws them; other
// characters at `other`.
float text_width(const std::uint16_t (&widths)[0x7E - 0x20 + 1], std::string_view text, float other) {
    float sum = 0.0f;
    for (const char32_t c : base_core::text::decode_utf8(text)) {
        if (c >= 0x20 && c <= 0x7E) sum += widths[c - 0x20];
        else if (c == 0xB7) sum += 278;
        else if (c == 0x2026) sum += 1000;
        else sum += other;
    }
    // The result is the width at size 1, which callers multiply by the point size: "Page" sums to
    // 667 + 556 + 556 + 556 = 2335, so 2.335, or 18.68 points at size 8.
    return sum / 1000.0f;
}

}  // namespace

float helvetica_text_width(std::string_view text) { return text_width(kHelveticaWidths, text, 556); }
// Accented letters at 722: no wider in the font.
float helvetica_bold_text_width(std::string_view text) { return text_width(kHelveticaBoldWidths, text, 722); }

// Takes the writer by value because it empties the page list and then reuses the writer for
// drawing footers. The document behind writer.document must still be alive here.
std::expected<std::string, pdf::PdfError> build_tab_pdf_document(TabPageWriter writer) {
    const BassTabDocument& doc = *writer.document;
    const std::size_t page_count = writer.pages.size();
    // Footers and labels are drawn onto each page in turn; draw_tab_text writes to the last page.
    std::vector<PageOperations> pages = std::move(writer.pages);
    for (std::size_t i = 0; i < page_count; ++i) {
        // After the move above, or after the previous turn, the list holds nothing useful.
        // Clearing it makes page i the only page, and so the last one, which is where drawing
        // goes.
        writer.pages.clear();
        writer.pages.push_back(std::move(pages[i]));
        if (doc.footer) draw_tab_text(writer, *doc.footer, 50.0f, 26.0f, "F1", 8.0f, 0.45f);
        const std::string label = "Page " + std::to_string(i + 1) + " / " + std::to_string(page_count);
        // Right-aligns the label by starting it one text width before the margin: "Page 1 / 2"
        // measures 4.559, so at size 8 it starts 36.47 points to the left of it.
        const float width = helvetica_text_width(label) * 8.0f;
        draw_tab_text(writer, label, kRowRightMargin - width, 26.0f, "F1", 8.0f, 0.45f);
        pages[i] = std::move(writer.pages.back());
    }

    pdf::Document pdf("1.5");
    // Each page names the page tree as its parent, but the tree lists the pages and can only be
    // built after them. Reserving the number first breaks that circle; pdf.set fills it in below.
    const std::uint32_t pages_id = pdf.reserve();
    pdf::Dictionary fonts;
    // The keys F1 to F5 are the names draw_tab_text writes into the page content, so both places
    // must change together.
    fonts.set("F1", pdf::ref(pdf.add(type1_font("Helvetica"))));
    fonts.set("F2", pdf::ref(pdf.add(type1_font("Helvetica-Bold"))));
    fonts.set("F3", pdf::ref(pdf.add(type1_font("Courier"))));
    fonts.set("F4", pdf::ref(pdf.add(type1_font("Courier-Bold"))));
    // There are two layers to check: an error ends the build, while an empty inner value only
    // leaves F5 out of the resources.
    auto cjk = add_cjk_font_objects(pdf, writer.cjk_font);
    if (!cjk) return std::unexpected(cjk.error());
    if (*cjk) fonts.set("F5", pdf::ref(**cjk));
    pdf::Dictionary resources;
    resources.set("Font", std::move(fonts));
    // A single resources object is shared by the pages, so the fonts are written once.
    const std::uint32_t resources_id = pdf.add(std::move(resources));

    pdf::Array kids;
    for (const PageOperations& page : pages) {
        auto content = pdf::encode_content(page);
        if (!content) return std::unexpected(content.error());
        const std::uint32_t content_id = pdf.add_stream(pdf::Stream{{}, std::move(*content)});
        pdf::Dictionary page_dict;
        // The media box is A4 in points with the origin at the lower left, so y falls as the
        // layout moves down the page and the footer at y = 26 sits near the bottom edge.
        page_dict.set("Type", pdf::name("Page"))
            .set("Parent", pdf::ref(pages_id))
            .set("MediaBox", pdf::Array{{0, 0, 595, 842}})
            .set("Resources", pdf::ref(resources_id))
            .set("Contents", pdf::ref(content_id));
        kids.items.emplace_back(pdf::ref(pdf.add(std::move(page_dict))));
    }
    pdf::Dictionary tree;
    tree.set("Type", pdf::name("Pages"))
        .set("Kids", std::move(kids))
        .set("Count", static_cast<std::int64_t>(page_count));
    pdf.set(pages_id, std::move(tree));

    pdf::Dictionary catalog;
    catalog.set("Type", pdf::name("Catalog")).set("Pages", pdf::ref(pages_id));
    pdf.set_root(pdf.add(std::move(catalog)));

    // The information dictionary is written only for a titled document; without a title, creator
    // and producer are left out as well.
    if (doc.title) {
        pdf::Dictionary info;
        info.set("Title", pdf::text_string(*doc.title))
            .set("Creator", pdf::String{"vedu-zuve", false})
            .set("Producer", pdf::String{"vedu-zuve tab renderer", false});
        pdf.set_info(pdf.add(std::move(info)));
    }
    return pdf.serialize();
}

// A CJK font that cannot be embedded is not an error: the PDF is still made, characters without a
// WinAnsi byte print as '?', and the second field of the result reports it.
std::expected<TabPdf, TabRenderError> render_tab_pdf(const BassTabDocument& document, CjkFontLocator locate_fonts) {
    if (document.tuning.empty()) return std::unexpected(TabRenderError{"the tab has no strings to engrave."});
    std::optional<BassTabDocument> snapped;
    // A missing, non-finite, zero or negative grid turns snapping off. Other values are clamped,
    // so 0.01 becomes 0.0625 and 2 becomes 1. Snapping works on a copy, as the caller's document
    // is const.
    if (document.quantize_grid && std::isfinite(*document.quantize_grid) && *document.quantize_grid > 0.0f) {
        snapped = document;
        snap_measures_to_grid(snapped->measures, std::clamp(*document.quantize_grid, 0.0625f, 1.0f),
                              document.beats_per_measure);
    }
    // The writer keeps a pointer to this object, so the snapped copy has to live until the PDF is
    // built.
    const BassTabDocument& doc = snapped ? *snapped : document;

    std::optional<CjkFont> font;
    bool missing = false;
    const std::set<char32_t> characters = non_win_ansi_characters(doc);
    if (!characters.empty()) {
        // Without a locator the list of font paths is empty.
        font = embed_cjk_font(locate_fonts ? locate_fonts() : std::vector<std::filesystem::path>{}, characters);
        missing = !font;
    }
    TabPageWriter writer(doc, std::move(font));
    // The title block must come first: it moves the cursor down to where the first row starts.
    render_tab_title_block(writer);
    render_tab_rows(writer);
    auto bytes = build_tab_pdf_document(std::move(writer));
    if (!bytes) return std::unexpected(TabRenderError{bytes.error().message});
    return TabPdf{std::move(*bytes), missing};
}

}  // namespace engrave_core::tab::bass

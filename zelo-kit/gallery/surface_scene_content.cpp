// The dialog layer's contents: toasts, a sheet with its header and corner button, the About
// body and footer, the unsaved-changes body and buttons, and the shortcuts list with its
// filter, category chips and empty state.
#include <algorithm>

#include "surface_scene_parts.hpp"
#include "zelo-kit/components/dialog_content.hpp"
#include "zelo-kit/components/sheet_content.hpp"
#include "zelo-kit/components/plates.hpp"
#include "zelo-kit/components/search_field.hpp"
#include "zelo-kit/i18n/text_values.hpp"

namespace zelo_kit::gallery {
namespace {

using namespace zelo_kit::components;
using theme::Palette;
using theme::Tone;
using ui_toolkit::Align;
using ui_toolkit::Id;
using ui_toolkit::Layout;
using ui_toolkit::Rect;
using ui_toolkit::Vec2;

// One row of the shortcuts list. The filter searches the label and compares category for equality;
// keys holds one string per key, so Ctrl+Z is two entries.
struct Shortcut {
    std::string label;
    std::vector<std::string> keys;
    std::uint64_t category;
};

// Lays out three columns by fixed coordinates: toasts at the left, the About and unsaved-changes
// sheets in the middle, shortcuts at the right. The content helpers report through members such as
// events_, copied_, outcome_ and choice_. content() logs these after drawing and resets them, so
// one action gives one log entry instead of one per frame.
class ContentScene : public ThemedSurfaceScene {
public:
    using ThemedSurfaceScene::ThemedSurfaceScene;

protected:
    void content(Ui& root, const Palette& p) override {
        const auto& texts = dialogs::dialog_texts(root.ctx());
        // Toasts.
        Ui toasts = root.child({{16, 16}, {396, 600}}, Layout::top_down());
        toasts.set_spacing({8, 8});
        // The three items cover different shapes: the first has both optional texts, the second
        // has neither and the third has only the first. The line breaks in the first text exercise
        // multi-line content with a blank line.
        const ToastItem items[3] = {
            {std::string("Separated in 12.4 s\r\n\r\nNotes: 214"), std::string("Show"), "Transcription finished", 1, Tone::success, true},
            {std::nullopt, std::nullopt, "The model file is missing", 2, Tone::warning, false},
            {std::string("Permission denied"), std::nullopt, "Export failed", 3, Tone::danger, true},
        };
        for (std::uint64_t i = 0; i < 3; ++i) {
            // The width of 380 equals the toast column, which runs from x 16 to 396. The loop
            // index travels with the card and comes back in its events.
            ToastValues v{p, 380, items[i], i, events_, texts.close};
            toast_card_content(toasts, v);
        }
        // Events are read only after the three cards are drawn, and the list is then cleared.
        // Without the clear, old events would be logged again on the next frame.
        for (const ToastEvent& e : events_) note("toast event " + std::to_string(e.kind) + " " + std::to_string(e.index));
        events_.clear();

        // About sheet.
        const Rect sheet{{410, 16}, {834, 420}};
        // The scrim is painted before the sheet so that it lies beneath it. It reaches 6 units
        // past each edge: the sheet starts at 410, 16 and the scrim at 404, 10.
        paint_scrim_rect(root.painter(), {{404, 10}, {840, 426}}, 14, p.dark != 0, 1);
        Ui about = root.child(sheet, Layout::top_down());
        sheet_surface_content(about, 1.0f, p.surface, [&](Ui& body) {
            body.add_space(16);
            const float w = sheet.width();
            detail_header(body, w, p);
            AboutInfo info;
            info.name = "Murrel Quindle";
            info.version = "1.4.2";
            info.description = "Bass transcription workstation.";
            info.note = "Models are loaded from the resources folder.";
            info.id = Id::from_name("gallery-about");
            info.show_shortcuts = true;
            info.show_notices = true;
            const std::string platform = i18n::platform_text();
            const std::string pinfo = "Murrel Quindle v1.4.2\nPlatform: " + platform + "\n";
            IconTileContent tile = icon::Icon::MusicNotes;
            // The child gets 400 units of height as room, not as its final size. After the body is
            // drawn, its measured height plus a gap of 12 is reserved in the parent, which places
            // the footer directly below whatever the text needed.
            Ui centre = body.child({{body.cursor().x, body.cursor().y}, {body.cursor().x + w, body.cursor().y + 400}},
                                   Layout::top_down(Align::center));
            about_body_content(centre, {p, info, platform, texts, pinfo, copied_, tile});
            body.allocate_space({w, centre.min_rect().height() + 12});
            Ui footer = body.child({{body.cursor().x + 16, body.cursor().y}, {body.cursor().x + w - 16, body.cursor().y + 60}},
                                   Layout::top_down());
            AboutLinks links{std::string("https://example.org/murrel-quindle"), "https://example.org/privacy"};
            // The footer is inset by 16 on both sides, so its content gets w - 32. With the sheet
            // 424 wide, that is 392.
            about_links_content(footer, w - 32, info, texts, p, outcome_, links);
            body.allocate_space({w, footer.min_rect().height() + 12});
        });
        bool close = false;
        // The corner button is drawn on root after the sheet, so it lies above the sheet's
        // surface. The local flag is only logged, and the sheet is drawn again on the next frame.
        sheet_close_slot_content(root, 1.0f, sheet, texts.close, close);
        if (close) note("about closed");
        // The comma joins the log call and the reset into one statement, so both depend on the
        // condition. The outcome_ and choice_ lines below use the same form, with 0 meaning that
        // nothing was chosen.
        if (copied_) note("copied"), copied_ = false;
        if (outcome_ != 0) note("about outcome " + std::to_string(outcome_)), outcome_ = 0;

        // Unsaved changes.
        Ui unsaved = root.child({{410, 440}, {834, 640}}, Layout::top_down());
        sheet_surface_content(unsaved, 1.0f, p.surface, [&](Ui& body) {
            body.add_space(14);
            // The inner column runs from 18 to 406 within the 424-wide sheet, which leaves 18 on
            // each side. The button rows must be given the same width, 388.
            Ui in = body.child({{body.cursor().x + 18, body.cursor().y}, {body.cursor().x + 406, body.cursor().y + 200}}, Layout::top_down());
            in.set_spacing({8, 10});
            unsaved_message_row(in, p, 133, Tone::warning, 320, "Save changes before closing Murrel Quindle?", p.text, p.text_muted,
                                texts.unsaved_warning_save);
            neutral_tag_content(in, texts.unsaved_tag);
            unsaved_buttons_content(in, 388, false, true, {texts.save_and_close, texts.discard_changes, texts.keep_editing}, choice_);
            // A second row with the two flags swapped shows the other variant beside the first.
            // Both rows write to choice_, so the log does not tell them apart.
            unsaved_buttons_content(in, 388, true, false, {texts.save_and_close, texts.discard_changes, texts.keep_editing}, choice_);
            body.allocate_space({424, in.min_rect().height() + 16});
        });
        if (choice_ != 0) note("unsaved choice " + std::to_string(choice_)), choice_ = 0;

        // Shortcuts.
        Ui sc = root.child({{850, 16}, {1250, 640}}, Layout::top_down());
        sheet_surface_content(sc, 1.0f, p.surface, [&](Ui& body) {
            // Insets of 16 within the 400-wide sheet leave 368, the width used again for the
            // search field, the empty state and each row. Change these together.
            Ui in = body.child({{body.cursor().x + 16, body.cursor().y + 14}, {body.cursor().x + 384, body.cursor().y + 620}},
                               Layout::top_down());
            in.set_spacing({8, 8});
            dialog_header_titles(in, 300, texts.shortcuts_title, p.text, p.text_muted, std::string(texts.shortcuts_subtitle));
            SearchFieldOptions so;
            so.placeholder = texts.shortcuts_filter_placeholder;
            so.clear_label = texts.clear;
            so.id = Id::from_name("dk-sc-query").value();
            // The field edits query_ directly. It and the category chips run before the filter
            // below, so the list already follows input made in this frame.
            so.text = &query_;
            so.width = 368;
            search_field_widget(in, so);
            bool changed = false;
            in.horizontal([&](Ui& chips) { shortcut_category_chips(chips, categories_, category_, changed); });
            if (changed) note("category " + (category_ ? std::to_string(*category_) : std::string("all")));
            // The pointers refer to elements of shortcuts_, which must not be resized or reordered
            // while this list is in use.
            std::vector<const Shortcut*> shown;
            std::string q = query_;
            std::transform(q.begin(), q.end(), q.begin(), ::tolower);
            for (const Shortcut& s : shortcuts_) {
                std::string l = s.label;
                std::transform(l.begin(), l.end(), l.begin(), ::tolower);
                // An entry must pass both tests, and an empty query or an unset category passes
                // everything. The query "re" finds "Loop region" and "Redo"; with category_ set to
                // 1 only "Redo" remains.
                if ((q.empty() || l.find(q) != std::string::npos) && (!category_ || *category_ == s.category)) shown.push_back(&s);
            }
            if (shown.empty()) {
                Ui empty = in.child({{in.cursor().x, in.cursor().y}, {in.cursor().x + 368, in.cursor().y + 200}}, Layout::top_down(Align::center));
                // The message is built from query_ as typed, not from the lowercased copy used for
                // matching.
                shortcuts_empty_state(empty, shortcuts_empty_message(texts, query_), p.text_muted, query_, category_, texts.clear);
                in.allocate_space({368, empty.min_rect().height()});
            } else {
                in.horizontal([&](Ui& h) {
                    h.label("Transport");
                    shortcut_group_count(h, shown.size(), p.text_muted);
                });
                for (const Shortcut* s : shown) {
                    const Rect row = Rect::from_min_size({in.cursor().x, in.cursor().y + 8}, {368, 28});
                    Ui r = in.child(row, Layout::left_to_right(Align::center));
                    shortcut_row_content(r, row, {s->keys}, s->label, 120);
                    in.allocate_space({368, 28});
                }
            }
            // This runs for the empty list too, so a filter that matches nothing is logged as 0.
            note_shown(shown.size());
            // The extra 28 covers the inset of 14 above the column and leaves the same amount
            // below it.
            body.allocate_space({400, in.min_rect().height() + 28});
        });
    }

    // Draws the icon and titles in a row 44 high but reserves 48 in the parent, which leaves a gap
    // of 4 before the sheet's next content. The title column is measured from the same 32-unit
    // inset as the row.
    void detail_header(Ui& body, float w, const Palette& p) {
        Ui row = body.child({{body.cursor().x + 16, body.cursor().y}, {body.cursor().x + w - 16, body.cursor().y + 44}},
                            Layout::left_to_right(Align::center));
        row.set_spacing({12, 0});
        icon_tile(row, p, icon::Icon::Info, 38, Tone::accent, false, 0);
        dialog_header_titles(row, dialog_header_column_width(w - 32, true), "About Murrel Quindle", p.text, p.text_muted,
                             std::string("Version and links"));
        body.allocate_space({w, 48});
    }
    // Called on each pass, but logs only when the count differs from the previous one, so an
    // unchanged filter does not fill the log.
    void note_shown(std::size_t n) {
        if (n != last_shown_) note("shortcuts shown " + std::to_string(n));
        last_shown_ = n;
    }

private:
    std::vector<ToastEvent> events_;
    bool copied_ = false;
    DecisionOutcome outcome_ = 0;
    UnsavedChoice choice_ = 0;
    std::string query_;
    std::optional<std::uint64_t> category_;
    // Starts at a count that the six shortcuts cannot reach, so the first frame logs its count as
    // well.
    std::size_t last_shown_ = 999;
    std::vector<ShortcutCategory> categories_ = {{"Transport", 100}, {"Editing", 80}, {"View", 40}};
    std::vector<Shortcut> shortcuts_ = {
        {"Play / Pause", {"Space"}, 0}, {"Stop", {"Esc"}, 0},        {"Loop region", {"L"}, 0},
        {"Undo", {"Ctrl", "Z"}, 1},     {"Redo", {"Ctrl", "Shift", "Z"}, 1}, {"Zoom in", {"Ctrl", "+"}, 2},
    };
};

}  // namespace

void add_content_scenes(std::map<std::string, SceneFactory>& scenes) {
    scenes["content"] = make_scene<ContentScene>(false, std::uint8_t{0});
    scenes["content-dark"] = make_scene<ContentScene>(true, std::uint8_t{2});
}

}  // namespace zelo_kit::gallery

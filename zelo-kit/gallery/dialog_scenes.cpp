/*
 * Two gallery scenes that submit their widgets anew on each pass and keep a few fields in between.
 * The first reads its keys, updates dialog kind, theme and language, then paints the background
 * and last the selected dialog, so a key press shows in the pass that read it. The second draws
 * two widgets, then the dialog while its open flag is set, and compares the focus at the end. Both
 * report events through note(). The function at the bottom returns factories, so a scene is built
 * when its factory is called with a Context.
 */
#include "dialog_scenes.hpp"

#include <array>
#include <cmath>

#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/modal/widget.hpp"
#include "zelo-kit/components/settings_row.hpp"
#include "zelo-kit/components/toast_stack.hpp"
#include "zelo-kit/dialogs/decision.hpp"
#include "zelo-kit/dialogs/shortcuts/shortcuts_dialog.hpp"
#include "zelo-kit/dialogs/texts.hpp"
#include "zelo-kit/dialogs/unsaved_changes.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::gallery {
namespace {

using namespace ui_toolkit;
using ui_toolkit::gallery::Scene;

// A window full of things: lanes of coloured note blocks, a grid of buttons and labels.
std::vector<Rect> busy_background(Context& ctx, const theme::Palette& p, int& clicks) {
    // Filled in drawing order, one rect for each of the 14 track buttons.
    std::vector<Rect> buttons;
    show_root(ctx, [&](Ui& ui) {
        const Rect area = ui.max_rect();
        const Painter painter = ui.painter();
        painter.rect_filled(area, {}, p.background);
        for (int lane = 0; lane < 6; ++lane) {
            // Lanes are 60 px high on a 70 px pitch, which leaves a 10 px gap. The last one (lane
            // 5) runs from 410 to 470, clear of the labels that start at 500.
            const float y = area.min.y + 60 + lane * 70;
            painter.rect_filled(Rect{{area.min.x, y}, {area.max.x, y + 60}}, Rounding::same(6), p.panel);
            for (int n = 0; n < 28; ++n) {
                // Odd lanes are shifted by 18 px so that the notes of neighbouring lanes don't
                // line up.
                const float x = area.min.x + 20 + n * 52 + (lane % 2) * 18;
                // The remainder keeps the shade between 80 and 229, so neither the cast nor 255 -
                // shade below leaves the byte range. For lane 1, note 4: 37 * 4 + 53 = 201, 201 %
                // 150 = 51, shade 131.
                const auto shade = static_cast<std::uint8_t>(80 + (n * 37 + lane * 53) % 150);
                // Notes are 14 px high and sit at one of three offsets: 10, 22 or 34. The lowest
                // ends at 48, still inside the 60 px lane.
                painter.rect_filled(Rect{{x, y + 10 + (n % 3) * 12}, {x + 40, y + 24 + (n % 3) * 12}}, Rounding::same(3),
                                    Color32::rgb(shade, 120, 255 - shade));
            }
        }
        for (int i = 0; i < 14; ++i) {
            // 88 px wide on a 96 px pitch leaves 8 px between buttons. They end at 38, above the
            // first lane at 60.
            const Rect r = Rect::from_min_size({area.min.x + i * 96, area.min.y + 8}, {88, 30});
            // The id comes from the index, so a button keeps its identity from pass to pass as
            // long as the loop order stays the same.
            const Response b = ui.interact(r, ui.make_id(std::uint64_t(i)), Sense::clicks());
            painter.rect_filled(r, Rounding::same(6), b.hovered ? p.hover : p.surface);
            painter.galley(r.min + Vec2{10, 8}, ctx.layout("Track " + std::to_string(i + 1), ui.style().font(TextStyle::body)), p.text);
            if (b.clicked()) ++clicks;
            buttons.push_back(r);
        }
        // Eight labels to a row: i = 10 lands in column 2 (10 % 8) of row 1 (10 / 8, integer
        // division).
        for (int i = 0; i < 40; ++i)
            painter.galley({area.min.x + 20 + (i % 8) * 170, area.min.y + 500 + (i / 8) * 22},
                           ctx.layout("Bar " + std::to_string(i + 1) + " · E A D G · 120 BPM", ui.style().font(TextStyle::small)),
                           p.text_muted);
    });
    return buttons;
}

// Rebuilt for each pass that shows the dialog. The fixed id is what ties one pass's dialog to the
// next, so it must not vary with the content.
dialogs::ShortcutsDialog shortcuts_options() {
    dialogs::ShortcutsDialog s;
    s.id = Id::from_name("gallery-shortcuts");
    s.width = 560;
    s.groups = {
        {"Playback", {{"Space", "Play or pause"}, {"L / [ / ]", "Loop region"}, {"F", "Follow playhead"}}, icon::Icon(104)},
        {"Editing",
         {{"0-9", "Set fret"}, {"Up / Down", "Transpose"}, {"Left / Right", "Move note"}, {"S", "Split"}, {"Q", "Quantize"},
          {"Cmd+Z", "Undo"}, {"Cmd+D", "Duplicate"}},
         icon::Icon(115)},
        {"File", {{"Cmd+S", "Save project"}, {"Cmd+E", "Export"}}, icon::Icon(50)},
    };
    return s;
}

// The order matters: the index is also compared as 1 for German and 2 for Japanese in the texts
// below, and it picks the row of the settings titles and descriptions. A new language needs an
// entry in each of those places.
const std::array<i18n::Language, 3> gallery_languages{i18n::Language::en, i18n::Language::de, i18n::Language::ja};

class DialogsScene : public Scene {
public:
    // The default member values are already set when this body runs, so apply() installs the light
    // palette and English before the first pass.
    explicit DialogsScene(Context& ctx) {
        fonts::install_fonts(ctx);
        apply(ctx);
    }
    void ui(Context& ctx) override {
        // Takes the key out of the input, so a Ctrl shortcut handled here is not left for the
        // dialog drawn later in the pass.
        const auto key = [&](Key k) { return ctx.input([&](InputState& in) { return in.consume_key(Modifiers::ctrl_key(), k); }); };
        // The position in this array is the value of kind_, and so the case taken in the switch:
        // Key::u is index 1 and shows the unsaved-changes dialog.
        const std::array<Key, 4> kinds{Key::a, Key::u, Key::k, Key::m};
        // All four keys are tried without a break; should two arrive in one pass, both are
        // consumed and the later entry wins.
        for (int i = 0; i < 4; ++i)
            if (key(kinds[i])) kind_ = i;
        if (key(Key::t)) {
            dark_ = !dark_;
            apply(ctx);
        }
        if (key(Key::l)) {
            // Wraps round after the last entry: 0, 1, 2, then (2 + 1) % 3 = 0.
            lang_ = (lang_ + 1) % gallery_languages.size();
            apply(ctx);
        }
        // Read after the key handling, because apply() may just have replaced the theme. Read
        // earlier, the palette would be one pass behind the dialogs.
        const theme::Palette p = theme::context_theme(ctx);
        busy_background(ctx, p, clicks_);
        // Fetched after a possible language change, for the same reason as the palette.
        const dialogs::DialogTexts& t = dialogs::dialog_texts(ctx);
        switch (kind_) {
            case 0: {
                dialogs::DecisionDialog d;
                d.id = Id::from_name("gallery-about");
                d.width = 424;
                d.product_id = "murrel-quindle";
                d.product_name = "Murrel Quindle";
                d.version = "0.1.14";
                d.description = lang_ == 1 ? "Bassläufe aus Aufnahmen heraushören, bearbeiten und als Tabulatur ausgeben."
                                : lang_ == 2 ? "録音からベースラインを聴き取り、編集し、タブ譜として書き出します。"
                                             : "Hear bass lines out of recordings, edit them and write them out as tab.";
                d.facts = {{"Engine", "velmora 2.3", false}, {"Models", "separation · pitch · refinement", false},
                           {"Build id", "mq-0.1.14-7f3a9c2e41b", true}};
                d.path_fact = dialogs::PathFact{"Settings", "/home/ann/.config/murrel-quindle/settings.json"};
                d.show_shortcuts = true;
                const auto o = dialogs::decision_dialog(d, ctx);
                // Any value but none is logged as its enum number. kind_ stays as it is, so the
                // same dialog is submitted again on the next pass.
                if (o != dialogs::DecisionOutcome::none) note("about " + std::to_string(int(o)));
                break;
            }
            case 1: {
                dialogs::UnsavedDialog u;
                u.id = Id::from_name("gallery-unsaved");
                u.reason = dialogs::unsaved_reason::CloseApp{"Murrel Quindle"};
                u.info_a = "midnight-pocket-groove-final-mix-v3.murq";
                u.info_b = lang_ == 2 ? "12 件の編集 · 3 分前" : lang_ == 1 ? "12 Bearbeitungen · vor 3 Minuten" : "12 edits · 3 minutes ago";
                u.offer_save = true;
                const auto c = dialogs::unsaved_changes_dialog(u, ctx);
                if (c != dialogs::UnsavedChoice::none) note("unsaved " + std::to_string(int(c)));
                break;
            }
            case 2: {
                if (dialogs::shortcuts_dialog(shortcuts_options(), ctx)) note("shortcuts closed");
                break;
            }
            // Reached with kind_ 3. This case puts a modal and a toast on screen together, both
            // submitted in the same pass.
            default: {
                components::ModalOptions m;
                m.id = Id::from_name("gallery-settings");
                m.title = lang_ == 1 ? "Einstellungen" : lang_ == 2 ? "設定" : "Settings";
                m.subtitle = lang_ == 1 ? "Darstellung, Sprache und Arbeitsablauf" : lang_ == 2 ? "外観、言語、ワークフロー" : "Appearance, language and workflow";
                m.close_label = std::string(t.close);
                m.max_width = 632;
                m.icon = icon::Icon(195);
                m.tone = 1;
                // The first callback fills the body, the second adds the note on saving. Both
                // capture by reference, so they use the current lang_ and palette.
                const auto r = components::show_modal(
                    m, ctx,
                    [&](Ui& ui) {
                        components::show_card(ui, [&](Ui& card) {
                            const char* titles[3][3] = {{"Follow playhead", "Audition notes", "Separate automatically"},
                                                        {"Wiedergabeposition folgen", "Noten vorhören", "Automatisch trennen"},
                                                        {"再生位置に追従", "ノートを試聴", "自動で分離"}};
                            const char* descs[3] = {"Keeps the playhead in view while the song plays.",
                                                    "Hält die Wiedergabeposition beim Abspielen im sichtbaren Bereich.",
                                                    "再生中は再生位置が常に見えるようにスクロールします。"};
                            for (int i = 0; i < 3; ++i) {
                                // Just the first row gets a description; the other two pass an
                                // empty one, so rows with and without the extra text can be
                                // compared.
                                components::show_settings_row(card, icon::Icon(std::array<int, 3>{46, 116, 43}[i]), titles[lang_][i],
                                                              i == 0 ? descs[lang_] : "", [&](Ui& row) {
                                                                  // The switch is a drawing: its look follows from i,
                                                                  // with the middle row off and the others on, and the
                                                                  // response supplies the rect.
                                                                  const Response s = row.allocate_exact_size({32, 18}, Sense::clicks());
                                                                  row.painter().rect_filled(s.rect, Rounding::same(9), i == 1 ? p.border : p.accent);
                                                                  // The knob has radius 7 and its centre lies 9 px
                                                                  // from the end, half the 18 px height, which leaves
                                                                  // a 2 px rim. With the rect at x 100 to 132 the
                                                                  // centre is at 109 when off and 123 when on.
                                                                  row.painter().circle({i == 1 ? s.rect.min.x + 9 : s.rect.max.x - 9, s.rect.center().y}, 7,
                                                                                       Color32::white());
                                                              });
                            }
                        });
                    },
                    [&](Ui& ui) { ui.label(lang_ == 1 ? "Änderungen werden sofort gespeichert." : lang_ == 2 ? "変更はすぐに保存されます。" : "Changes are saved at once."); });
                if (r.closed) note("modal closed");
                components::ToastItem toast;
                // The same id on every pass marks this as one continuing toast, although the item
                // is built anew each time.
                toast.id = 1;
                toast.kind = 2;
                toast.message = lang_ == 1 ? "Projekt gespeichert" : lang_ == 2 ? "プロジェクトを保存しました" : "Project saved";
                toast.detail = "midnight-pocket-groove.murq";
                components::show_toast_stack(components::ToastStack::make(Id::from_name("gallery-toasts")).with_dismiss_label(std::string(t.close)),
                                             ctx, {toast});
            }
        }
    }

private:
    // Sets palette, theme preference and language together from dark_ and lang_. Call it after
    // changing either field; changing the field alone leaves the context as it was.
    void apply(Context& ctx) {
        theme::install_theme(dark_ ? theme::default_dark_palette() : theme::default_light_palette(), ctx);
        ctx.set_theme_preference(dark_ ? ThemePreference::dark : ThemePreference::light);
        i18n::set_language(ctx, gallery_languages[lang_]);
    }
    int kind_ = 0;
    bool dark_ = false;
    // Index into gallery_languages, kept below its size by the remainder in ui().
    std::size_t lang_ = 0;
    int clicks_ = 0;
};

// Open the dialog from a button, Tab inside it, Escape, and see where the focus goes.
class DialogFlowScene : public Scene {
public:
    explicit DialogFlowScene(Context& ctx) {
        fonts::install_fonts(ctx);
        theme::install_theme(theme::default_light_palette(), ctx);
    }
    void ui(Context& ctx) override {
        const theme::Palette p = theme::context_theme(ctx);
        // Named here because two places need the same id: the button below and the focus
        // comparison at the end.
        const Id opener = Id::from_name("flow-open");
        show_root(ctx, [&](Ui& ui) {
            ui.painter().rect_filled(ui.max_rect(), {}, p.background);
            const Response o = ui.interact(Rect::from_min_size({20, 20}, {140, 32}), opener, Sense::clicks());
            ui.painter().rect_filled(o.rect, Rounding::same(6), o.has_focus ? p.accent_soft : p.surface);
            ui.painter().galley(o.rect.min + Vec2{12, 8}, ctx.layout("Open dialog", ui.style().font(TextStyle::body)), p.text);
            // The order of the && matters: Enter is consumed only while the button has focus.
            // Otherwise the key stays in the input for whatever else wants it, such as the dialog.
            if (o.clicked() || (o.has_focus && ctx.input([](InputState& in) { return in.consume_key(Modifiers::none(), Key::enter); })))
                open_ = true;
            // A target for stray clicks: a logged "under clicked" shows that a click reached the
            // window below.
            const Response under = ui.interact(Rect::from_min_size({20, 200}, {140, 32}), Id::from_name("flow-under"), Sense::clicks());
            ui.painter().rect_filled(under.rect, Rounding::same(6), p.surface);
            ui.painter().galley(under.rect.min + Vec2{12, 8}, ctx.layout("Under", ui.style().font(TextStyle::body)), p.text);
            if (under.clicked()) note("under clicked");
        });
        // Tested after the root has run, so the click that sets open_ also shows the dialog in the
        // same pass.
        if (open_) {
            dialogs::UnsavedDialog u;
            u.id = Id::from_name("flow-unsaved");
            u.reason = dialogs::unsaved_reason::OpenFile{};
            u.info_a = "groove.murq";
            const auto c = dialogs::unsaved_changes_dialog(u, ctx);
            if (c != dialogs::UnsavedChoice::none) {
                note("choice " + std::to_string(int(c)));
                // The dialog exists only as long as it is submitted; clearing the flag means the
                // next pass leaves it out.
                open_ = false;
            }
        }
        // Read after the button and the dialog have run, so focus changes they made in this pass
        // are included.
        const Id f = ctx.focused();
        // Logs changes, not states: while the focus stays put the log stays quiet.
        if (f != last_focus_) {
            last_focus_ = f;
            // Must be the same name as u.id above, since the dialog's button ids are derived from
            // it. If the two differ, its buttons are logged as "other".
            const Id dk = Id::from_name("flow-unsaved");
            std::string name = "other";
            if (f == opener) name = "opener";
            else if (f.is_null()) name = "none";
            else if (f == dk.with("dk-discard")) name = "discard";
            else if (f == dk.with("dk-keep")) name = "keep";
            else if (f == dk.with("dk-close")) name = "close";
            note("focus " + name);
        }
    }

private:
    bool open_ = false;
    Id last_focus_{};
};

}  // namespace

std::map<std::string, ui_toolkit::gallery::SceneFactory> dialog_scenes() {
    // Each factory call makes a fresh scene, so runs share no open_, kind_ or focus state.
    return {
        {"dialogs", [](Context& ctx) -> std::unique_ptr<Scene> { return std::make_unique<DialogsScene>(ctx); }},
        {"dialog-flow", [](Context& ctx) -> std::unique_ptr<Scene> { return std::make_unique<DialogFlowScene>(ctx); }},
    };
}

}  // namespace zelo_kit::gallery

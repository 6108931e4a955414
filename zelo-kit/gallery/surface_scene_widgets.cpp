// Surfaces, cards, rows, tags and the small dialog widgets.
#include <string>
#include <vector>

#include "surface_scene_parts.hpp"
#include "zelo-kit/components/cards.hpp"
#include "zelo-kit/components/dialog_widgets.hpp"
#include "zelo-kit/components/plates.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/primitives/text.hpp"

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

// Lays out three columns at fixed positions: the first two through child Uis that stack their
// widgets, the third with direct painting at absolute coordinates. Widget results go to note() in
// the pass that returns them.
class SurfacesScene : public ThemedSurfaceScene {
public:
    using ThemedSurfaceScene::ThemedSurfaceScene;

protected:
    void content(Ui& root, const Palette& p) override {
        // Column 1: progress bars, settings sections, list rows, tags.
        Ui a = root.child({{16, 14}, {336, 780}}, Layout::top_down());
        a.set_spacing({8, 10});
        ProgressBarOptions bar;
        bar.id = Id::from_name("bar-1");
        bar.title = "Separating the bass stem";
        bar.fraction = 0.62f;
        bar.show_percent = true;
        show_progress_bar(a, bar);
        ProgressBarOptions busy;
        busy.id = Id::from_name("bar-2");
        busy.title = "Loading the model";
        // The fraction is left unset here; the bar is marked busy and given its own value text
        // instead of a percentage.
        busy.busy = true;
        busy.value_text = "busy";
        busy.tone = Tone::warning;
        show_progress_bar(a, busy);
        ProgressBarOptions thin = simple_progress_options("Downloading", 0.25f);
        // The helper returns ordinary options, so the tone can still be changed before drawing.
        thin.tone = Tone::success;
        show_progress_bar(a, thin);
        SettingsSectionOptions sec;
        sec.eyebrow = "PLAYBACK";
        sec.title = "Audio output";
        sec.icon = 107;
        sec.description = "Device, buffer size and latency.";
        sec.divider = true;
        // The callback draws extra content for the section into the Ui it is handed, here a single
        // tag.
        settings_section(a, sec, [&](Ui& t) { status_tag(t, "Default", Tone::accent); });
        SettingsSectionOptions large;
        large.eyebrow = "GENERAL";
        large.title = "Appearance";
        large.large = true;
        settings_section(a, large, [&](Ui& t) { status_tag(t, "System", Tone::neutral); });
        list_row(a, p, 57, "Bass stem", "Separated with the stem model; 44.1 kHz stereo.", 320);
        // The long title with an empty detail string shows how a row of the same 320 px width
        // handles wrapping.
        list_row(a, p, 230, "A row without an icon whose title is long enough to wrap onto a second line", "", 320);
        a.horizontal([&](Ui& row) {
            // The index picks both the label and the tone, so the two orders must agree: t = 3
            // gives "Stale" with the fourth tone. It must stop at 4, because button.hpp uses tone
            // byte 5 for "no dot".
            for (int t = 0; t < 5; ++t) status_tag(row, t == 0 ? "Draft" : t == 1 ? "Live" : t == 2 ? "Saved" : t == 3 ? "Stale" : "Error",
                                                   static_cast<Tone>(t));
        });
        separator_line(a);
        a.horizontal([&](Ui& row) {
            const std::uint8_t marks[5] = {132, 105, 131, 133, 134};
            // Entry t of marks is paired with tone t, so reordering the array changes which icon
            // gets which colour.
            for (int t = 0; t < 5; ++t) tone_icon(row, p, marks[t], static_cast<Tone>(t));
        });
        a.horizontal([&](Ui& row) {
            status_badge(row, p, 230, "v1.4.2", Tone::accent, false);
            status_badge(row, p, 131, "Verified", Tone::success, false);
            status_badge(row, p, 230, "Live", Tone::danger, true, 0.5f);
        });
        a.horizontal([&](Ui& row) {
            // The ids are fixed by name and differ between the two links, so each keeps its own
            // identity whatever is drawn before it.
            link_label(row, p, Id::from_name("g-link-1"), "Privacy Policy", "https://example.org/privacy");
            link_label(row, p, Id::from_name("g-link-2"), "Website", "https://example.org/");
        });
        a.horizontal([&](Ui& row) {
            // These widgets report activation in two ways: the copy and close buttons return a
            // value tested directly, while the footer buttons return a response whose clicked() is
            // read.
            if (copy_button_with_feedback(row, Id::from_name("g-copy"), dialogs::dialog_texts(row.ctx()), "Copy Info", "gallery info")) note("copied");
            if (dialog_footer_button(row, "Keep", Tone::neutral, 80).clicked()) note("footer keep");
            if (dialog_footer_button(row, "Delete", Tone::danger, 80).clicked()) note("footer delete");
            if (dialog_close_button(row, true, "Close")) note("close clicked");
        });

        // Column 2: notice cards at wide and narrow widths, the card frame.
        Ui b = root.child({{356, 14}, {756, 780}}, Layout::top_down());
        b.set_spacing({8, 10});
        NoticeCardOptions n;
        n.id = Id::from_name("n-1");
        n.title = "Version 1.5 is ready to install";
        n.detail = "Downloaded and verified. The program restarts to finish.";
        n.action = "Install";
        n.close_label = "Dismiss";
        n.tone = Tone::accent;
        n.dismissible = true;
        n.tooltip = "From the release feed";
        const auto r1 = notice_card(b, n);
        if (r1.action_clicked) note("notice action");
        if (r1.dismissed) note("notice dismissed");
        // Copying n carries over the close label, the dismissible flag and the tooltip. The id
        // must then be replaced, or both cards would share one identity within the same pass.
        NoticeCardOptions w = n;
        w.id = Id::from_name("n-2");
        w.tone = Tone::warning;
        w.title = "The separation model was not found";
        w.detail = "Set MURREL_QUINDLE_BASS_MODEL or put the model beside the program.";
        w.action = "Show Folder";
        b.add_space(10);
        // This child gets an explicit rectangle at b's cursor, 300 px wide, to force the narrow
        // layout. The 400 px height is only room to draw in; the space really used is reserved
        // below.
        Ui narrow = b.child({{b.cursor().x, b.cursor().y}, {b.cursor().x + 300, b.cursor().y + 400}}, Layout::top_down());
        const auto r2 = notice_card(narrow, w);
        // Reserves the height the card reported, so the next card starts beneath it. This has to
        // follow notice_card, since the height is not known earlier.
        b.allocate_space({300, r2.response.rect.height()});
        NoticeCardOptions tiny = n;
        tiny.id = Id::from_name("n-3");
        tiny.tone = Tone::danger;
        tiny.title = "Export failed";
        tiny.detail = "";
        // Clearing the optional removes the action inherited from n, and the empty detail drops
        // its text, leaving the title as the main content of the smallest card.
        tiny.action.reset();
        Ui small = b.child({{b.cursor().x, b.cursor().y + 10}, {b.cursor().x + 150, b.cursor().y + 400}}, Layout::top_down());
        const auto r3 = notice_card(small, tiny);
        // The child began 10 px below the cursor, so that gap is added to the reserved height: a
        // card 60 px high takes 70 px.
        b.allocate_space({150, r3.response.rect.height() + 10});
        // Starts from default options rather than a copy of n, so no action, close label or
        // dismissible flag is carried over.
        NoticeCardOptions calm;
        calm.id = Id::from_name("n-4");
        calm.title = "Everything is up to date";
        calm.detail = "Checked a moment ago.";
        calm.tone = Tone::neutral;
        notice_card(b, calm);
        CardContent cc;
        cc.icon = 54;
        cc.tone = 1;
        cc.title = "Export settings";
        cc.subtitle = "MIDI, PDF tab and text";
        cc.close_label = "Close";
        cc.closable = true;
        // Set to false again in each pass and used only for the note, so closing the card does not
        // remove it from the scene.
        bool closed = false;
        card_frame(b, p, 380, cc, closed);
        if (closed) note("card closed");

        // Column 3: display plate, slider thumbs, scrim.
        const ui_toolkit::Painter painter = root.painter();
        // From here on everything is drawn with the root's painter and takes no layout space, so
        // positions must be kept clear of the other columns by hand.
        const Rect plate{{772, 20}, {1100, 200}};
        paint_display_plate(painter, plate, 10, p.dark != 0, p.accent, "Drop audio or a project to open it");
        for (int i = 0; i < 3; ++i) {
            // The tracks are 6 px high and 40 px apart, with tops at 240, 280 and 320.
            const Rect track{{790, 240.0f + i * 40}, {1080, 246.0f + i * 40}};
            painter.rect_filled(track, ui_toolkit::Rounding::same(3), p.border);
            // A made-up response shows the thumb's states without a pointer: the first is at rest,
            // the second hovered, the third dragged.
            ui_toolkit::Response fake;
            fake.hovered = i == 1;
            fake.dragged = i == 2;
            // Thumb centres fall at x = 800, 930 and 1060, inside the track's 790 to 1080.
            paint_slider_thumb(painter, p, track, track.center().y, 800.0f + i * 130, fake);
        }
        const Rect scrim{{772, 370}, {1100, 520}};
        // The surface and its text must be painted before the scrim, which is laid over them to
        // show how it dims what lies beneath.
        painter.rect_filled(scrim, ui_toolkit::Rounding::same(10), p.surface);
        primitives::paint_galley(painter, primitives::layout_text(painter, "Under the scrim", {14, {}}), scrim.min + Vec2{16, 16}, p.text);
        paint_scrim_rect(painter, scrim, 10, p.dark != 0, 1);
    }
};

}  // namespace

void add_surface_widget_scenes(std::map<std::string, SceneFactory>& scenes) {
    // The accent is written as std::uint8_t because make_scene deduces its argument types; a plain
    // 0 would be captured as an int. Assigning through [] replaces any scene already stored under
    // the same name.
    scenes["surfaces"] = make_scene<SurfacesScene>(false, std::uint8_t{0});
    scenes["surfaces-dark"] = make_scene<SurfacesScene>(true, std::uint8_t{0});
    scenes["surfaces-teal"] = make_scene<SurfacesScene>(false, std::uint8_t{1});
    scenes["surfaces-amber-dark"] = make_scene<SurfacesScene>(true, std::uint8_t{2});
}

}  // namespace zelo_kit::gallery

/*
 * Drives the drop-down select and its helpers through real frames, feeding events in and reading
 * back the response, the painted shapes and the accessibility nodes. The filter and keyboard steps
 * are first checked alone with tables, then together in one long session that opens, filters,
 * picks and closes. State such as the choice, the query and the open popup lives across frames, so
 * the order of the show calls matters: a click acts in its own frame, while the resulting focus
 * and row list are read a frame later. Row content, icon outlines and anchored menu popups follow
 * at the end.
 */
#include <gtest/gtest.h>

#include <array>

#include "controls_harness.hpp"
#include "zelo-kit/components/list_row_content.hpp"
#include "zelo-kit/components/search_field.hpp"
#include "zelo-kit/components/select.hpp"
#include "zelo-kit/icon/canvas.hpp"
#include "zelo-kit/primitives/color.hpp"

namespace {

using namespace zelo_kit::components;
using namespace zelo_kit::testing;
using zelo_kit::theme::Palette;

// Each entry is description, label, icon, enabled. The tests below refer to entries by index, so
// the order is part of the fixture: 1 is the starting choice of Chooser, 3 is the one disabled
// entry, and 0, 2 and 4 carry descriptions that the filter can match.
const std::array<SelectOption, 5> languages{{
    {"Default of the system", "English"},
    {std::nullopt, "Deutsch"},
    {"Simplified", "中文", zelo_kit::icon::Icon::Search},
    {std::nullopt, "Español", zelo_kit::icon::Icon::None, false},
    {"Brazil", "Português"},
}};

// Keeps the select's state between frames. The search option holds a pointer to this object's own
// query, so a copied or moved Chooser would still edit the string of the one it came from.
struct Chooser {
    Rig rig;
    std::optional<std::size_t> choice = 1;
    std::string query;
    SelectOptions options;
    Response r;
    bool disabled = false;
    explicit Chooser(bool search = true, const Palette& p = zelo_kit::theme::default_light_palette()) : rig(p) {
        options.id = 5;
        options.width = 200;
        if (search) options.search = SelectSearch{&query, "Filter"};
    }
    // Runs one frame and replaces r, so r.changed speaks of the latest frame alone. Calling it
    // without events lets effects of the previous frame, such as a focus change, become visible.
    void show(std::vector<Event> events = {}, double dt = 1.0 / 60) {
        rig.frame(std::move(events), [&](Ui& ui) {
            if (disabled) ui.disable();
            r = select_dropdown(ui, options, choice, languages);
        }, dt);
    }
    // Rebuilds the select's id from the rig's name and options.id; the 5 has to stay equal to the
    // one set in the constructor or open() would ask about another popup.
    Id select() const { return Id::from_name("rig").with(std::uint64_t(5)); }
    bool open() const { return popup_is_open(rig.ctx, select_popup_id(select())); }
    // Matches on the kind as well as the label, because the closed button also carries the chosen
    // label, but as a combo_box. The pointer leads into rig.last, so take what you need before
    // showing another frame.
    const AccessNode* row(std::string_view label) const {
        for (const auto& n : rig.last.access.nodes)
            if (n.kind == AccessKind::selectable_label && n.label == label) return &n;
        return nullptr;
    }
    bool shows_text(std::string_view text) const {
        for (const auto& t : rig.all<TextShape>())
            if (t.galley->text == text) return true;
        return false;
    }
};

TEST(SelectFilter, CaseInsensitiveTrimmedAndInDescriptions) {
    struct Case {
        // Matching ignores case but keeps accents apart: "es" finds "Español" and not "Português",
        // whose last letters are "ês". "or" finds 4 through its label and "BRAZ" finds it through
        // its description. An empty query returns everything, the disabled entry 3 included.
        const char* query;
        std::vector<std::size_t> want;
    } cases[] = {{"", {0, 1, 2, 3, 4}}, {"  DEU ", {1}}, {"es", {3}}, {"simpl", {2}}, {"BRAZ", {4}}, {"zzz", {}}, {"or", {4}}};
    for (const Case& c : cases) {
        std::vector<std::size_t> got;
        // The first member is the index in the full list, not the position among the matches, so a
        // choice keeps its meaning while the list is filtered.
        for (const auto& e : filter_select_options(languages, c.query)) got.push_back(e.first);
        EXPECT_EQ(got, c.want) << c.query;
    }
}

TEST(SelectKeys, ArrowsWrapSkipDisabledAndEnterFallsBackToTheFirst) {
    Rig rig;
    const auto all = filter_select_options(languages, "");
    // The step function gets a list without disabled entries; skipping them is a matter of what
    // the caller passes in. Down from 2 therefore lands on 4, and down from 4 wraps to 0.
    std::vector<SelectEntry> enabled;
    for (const auto& e : all)
        if (e.second->enabled) enabled.push_back(e);  // 0, 1, 2, 4
    // A selection that is not in the list counts as none: from 3, up goes to the last entry, 4,
    // and Enter takes the first, 0.
    struct Case {
        std::optional<std::size_t> from;
        Key key;
        std::optional<std::size_t> want;
        bool close;
    } cases[] = {
        {std::nullopt, Key::down, 0, false}, {std::nullopt, Key::up, 4, false}, {2, Key::down, 4, false},
        {4, Key::down, 0, false},            {0, Key::up, 4, false},            {3, Key::up, 4, false},  // 3 is filtered out
        {2, Key::enter, 2, true},            {3, Key::enter, 0, true},          {std::nullopt, Key::enter, 0, true},
    };
    for (const Case& c : cases) {
        std::optional<std::size_t> sel = c.from;
        SelectStep step;
        rig.frame(tap(c.key), [&](Ui& ui) { step = step_select_option(ui.ctx(), enabled, sel); });
        EXPECT_EQ(sel, c.want);
        EXPECT_EQ(step.close, c.close);
        // Enter reports close and not moved, even in the cases where it changes the selection, as
        // from 3 to 0.
        EXPECT_EQ(step.moved, !c.close);
    }
}

// One continuous session; each block starts from the choice, focus and popup state that the block
// before it left behind.
TEST(Select, OpensFiltersChoosesAndCloses) {
    Chooser k;
    k.show();
    EXPECT_EQ(k.r.rect.size(), (Vec2{200, 28}));
    ASSERT_TRUE(k.rig.node("Deutsch"));
    EXPECT_EQ(k.rig.node("Deutsch")->kind, AccessKind::combo_box);
    // An opening click empties the query and focuses the search input.
    k.query = "leftover";
    // The click lands on the button's rectangle from the previous frame, which is why a plain show
    // has to come first.
    k.show(click_at(k.r.rect.center()));
    EXPECT_TRUE(k.open());
    EXPECT_TRUE(k.query.empty());
    k.show();
    // The input's id is derived from the select's id, so focus can be checked without searching
    // the tree for the field.
    EXPECT_TRUE(k.rig.ctx.focused() == search_input_id(k.select().with(std::uint64_t(0x7365617263680000ull))));
    // Every option is listed, disabled ones too; the choice is selected in the tree.
    for (const auto& o : languages) ASSERT_TRUE(k.row(o.label)) << o.label;
    EXPECT_EQ(k.row("Deutsch")->selected, true);
    EXPECT_EQ(k.row("Español")->enabled, false);
    // The popup is a foreground layer with a 220-point minimum width.
    bool foreground = false;
    for (const auto& l : k.rig.last.layers) foreground |= l.layer.order == Order::foreground;
    EXPECT_TRUE(foreground);
    // The select is 200 wide, so the 220 minimum decides the popup's width; the rows are 14
    // narrower, which gives 206.
    EXPECT_NEAR(k.row("Deutsch")->rect.width(), 220 - 14, 1.0);
    // Typing filters; a query that matches nothing shows the empty text.
    k.show({TextEvent{"zzz"}});
    // The text event reaches the focused search field; this extra frame draws the list with the
    // query already in place.
    k.show();
    EXPECT_FALSE(k.row("Deutsch"));
    EXPECT_TRUE(k.shows_text("No matching options"));
    // Escape clears the query first and keeps the popup open.
    k.show(tap(Key::escape));
    EXPECT_TRUE(k.query.empty());
    EXPECT_TRUE(k.open());
    // Down moves the choice, Enter confirms and closes, focus returns to the button.
    k.show(tap(Key::down));
    // The query is empty again, so the step runs over all enabled entries and goes from 1 to 2.
    EXPECT_EQ(k.choice, 2u);
    EXPECT_TRUE(k.r.changed);
    k.show(tap(Key::enter));
    EXPECT_FALSE(k.open());
    k.show();
    EXPECT_TRUE(k.rig.ctx.focused() == k.select());
    // The closed button takes the label of the new choice as its accessible name.
    EXPECT_TRUE(k.rig.node("中文"));
    // Enter on the focused button opens it again; Escape on the empty query closes it.
    k.show(tap(Key::enter));
    EXPECT_TRUE(k.open());
    k.show();
    k.show(tap(Key::escape));
    EXPECT_FALSE(k.open());
    // Clicking a disabled row does nothing; clicking another row picks it and closes.
    k.show(click_at(k.r.rect.center()));
    k.show();
    // Copied rather than kept as a pointer, since the click below produces a new set of nodes.
    const Rect spanish = k.row("Español")->rect;
    k.show(click_at(spanish.center()));
    EXPECT_TRUE(k.open());
    // The popup stays open after the click on the disabled row, so the next click can use a row
    // rectangle from the same session.
    EXPECT_EQ(k.choice, 2u);
    const Rect portuguese = k.row("Português")->rect;
    k.show(click_at(portuguese.center()));
    EXPECT_EQ(k.choice, 4u);
    EXPECT_TRUE(k.r.changed);
    EXPECT_FALSE(k.open());
    // Picking the chosen row again closes without a change.
    k.show(click_at(k.r.rect.center()));
    k.show();
    k.show(click_at(k.row("Português")->rect.center()));
    EXPECT_FALSE(k.r.changed);
    EXPECT_FALSE(k.open());
    // A click outside closes the popup and reaches nothing of it.
    k.show(click_at(k.r.rect.center()));
    k.show();
    // Far from both the button and the popup, yet still on the 800-point-wide screen.
    k.show(click_at({700, 560}));
    EXPECT_FALSE(k.open());
    // A disabled Ui closes it and ignores clicks.
    k.show(click_at(k.r.rect.center()));
    k.disabled = true;
    // The popup was opened in the frame before; drawing the select once in a disabled Ui is enough
    // to close it.
    k.show();
    EXPECT_FALSE(k.open());
    k.show(click_at(k.r.rect.center()));
    EXPECT_FALSE(k.open());
    // The button is still reported with the chosen label, 4, but as disabled.
    EXPECT_EQ(k.rig.node("Português")->enabled, false);
}

TEST(Select, IndexBindingPromptAndPopupWidth) {
    Rig rig;
    // Beyond the five entries, so the select brings it down to the last index, 4, and reports that
    // as a change.
    std::size_t index = 9;
    Response r;
    SelectOptions o;
    o.id = 1;
    rig.idle([&](Ui& ui) { r = select_index(ui, o, index, languages); });
    EXPECT_EQ(index, 4u);  // written back without user input
    EXPECT_TRUE(r.changed);
    // No width was set in the options, so this is the default.
    EXPECT_EQ(r.rect.width(), 180);
    std::size_t none = 3;
    // With no options there is no valid index to move to; the value 3 is left alone and the prompt
    // stands in for a label.
    rig.idle([&](Ui& ui) { r = select_index(ui, o, none, {}); });
    EXPECT_EQ(none, 3u);
    EXPECT_FALSE(r.changed);
    EXPECT_TRUE(rig.node("Select…"));
    // A popup wider than the screen keeps 24 points of margin.
    o.popup_width = 5000;
    std::size_t i = 0;
    rig.idle([&](Ui& ui) { r = select_index(ui, o, i, languages); });
    rig.frame(click_at(r.rect.center()), [&](Ui& ui) { r = select_index(ui, o, i, languages); });
    rig.idle([&](Ui& ui) { r = select_index(ui, o, i, languages); });
    const AccessNode* row = nullptr;
    for (const auto& n : rig.last.access.nodes)
        if (n.kind == AccessKind::selectable_label && n.label == "Deutsch") row = &n;
    ASSERT_TRUE(row);
    // The 5000 asked for is cut to 800 - 24 = 776, and the rows lose another 14, leaving 762.
    EXPECT_NEAR(row->rect.width(), 800 - 24 - 14, 1.0);
}

// The texts have an order of precedence: an override wins even when it is an empty string, an
// absent one falls back to the catalogue, and with no catalogue set the message key itself is
// shown.
TEST(SelectPopupBody, TextsFromOverridesOrTheCatalogue) {
    struct Case {
        std::optional<std::string_view> clear, empty;
        bool empty_catalogue;
        std::string want_clear, want_empty;
    } cases[] = {
        {std::nullopt, std::nullopt, false, "Clear search", "No matching options"},
        {"Wipe", "", false, "Wipe", ""},
        {std::nullopt, std::nullopt, true, "search.clear", "select.empty"},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Matches no option, so the empty text and the button that clears the query are both
        // present in the same frame.
        std::string query = "zzz";
        std::optional<std::size_t> sel;
        // Starts as true so that the check below can tell an assignment from an OR.
        bool changed = true;
        SelectPopupInputs in;
        in.select = Id::from_name("sel");
        in.query = SelectSearch{&query, "Filter"};
        in.empty_text_override = c.empty;
        in.clear_label_override = c.clear;
        if (!c.empty_catalogue) in.catalog = zelo_kit::i18n::builtin_catalog(0);
        in.options = languages;
        // The inputs carry addresses of locals, which therefore have to outlive the frame that
        // uses them.
        in.selection = &sel;
        in.palette = zelo_kit::theme::default_light_palette();
        rig.idle([&](Ui& ui) { select_popup_body(ui, in, changed); });
        EXPECT_FALSE(changed);  // replaced, not OR-ed
        bool empty_shown = false;
        for (const auto& t : rig.all<TextShape>()) empty_shown |= t.galley->text == c.want_empty;
        EXPECT_TRUE(empty_shown || c.want_empty.empty()) << c.want_empty;
        bool clear_label = false;
        for (const auto& n : rig.last.access.nodes) clear_label |= n.kind == AccessKind::button && n.label == c.want_clear;
        EXPECT_TRUE(clear_label) << c.want_clear;
    }
}

// Rows are drawn one after the other and share one changed flag, so a later, unclicked row must
// not reset what an earlier row reported. Clicking the first row leaves four more to be drawn
// after the change.
TEST(SelectOptionRows, AChangeIsNeverUndoneAndEveryRowIsDrawn) {
    Rig rig;
    std::optional<std::size_t> sel = 1;
    bool changed = false;
    const auto entries = filter_select_options(languages, "");
    // Click the first row: it reports a change; the later rows none.
    rig.idle([&](Ui& ui) { select_option_rows(ui, Id::from_name("s"), entries, changed, sel, zelo_kit::theme::default_light_palette(), false); });
    // Only the rows add nodes in this frame, so node 0 is the first row; its rectangle is needed
    // before a click can be aimed at it.
    const Rect first = rig.last.access.nodes[0].rect;
    changed = false;
    rig.frame(click_at(first.center()), [&](Ui& ui) {
        select_option_rows(ui, Id::from_name("s"), entries, changed, sel, zelo_kit::theme::default_light_palette(), false);
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(sel, 0u);
    int rows = 0;
    for (const auto& n : rig.last.access.nodes) rows += n.kind == AccessKind::selectable_label;
    // The disabled entry counts too.
    EXPECT_EQ(rows, 5);
    // Rows stand 2 points apart; 40 high with a description, 28 without.
    EXPECT_FLOAT_EQ(rig.last.access.nodes[0].rect.height(), 40);
    EXPECT_FLOAT_EQ(rig.last.access.nodes[1].rect.height(), 28);
    EXPECT_FLOAT_EQ(rig.last.access.nodes[1].rect.min.y - rig.last.access.nodes[0].rect.max.y, 2);
    // The chosen row: soft fill at 0.55, the accent bar and the check mark in accent_strong.
    const Palette p = zelo_kit::theme::default_light_palette();
    // Takes the pointer away from the row clicked before, so the idle frame after it shows the
    // chosen row's resting look and not its hovered one.
    rig.frame(click_at({700, 560}), [&](Ui& ui) { select_option_rows(ui, Id::from_name("s"), entries, changed, sel, p, false); });
    rig.idle([&](Ui& ui) { select_option_rows(ui, Id::from_name("s"), entries, changed, sel, p, false); });
    bool soft = false, bar = false;
    for (const auto& r : rig.all<RectShape>()) {
        soft |= r.fill == p.accent_soft.gamma_multiply(0.55f);
        // The bar is 10 points shorter than the 40-point row.
        bar |= r.fill == p.accent && r.rect.width() == 2.5f && r.rect.height() == 30;
    }
    EXPECT_TRUE(soft);
    EXPECT_TRUE(bar);
}

TEST(ListRowContent, IconCellAndTextColumn) {
    for (auto icon : {zelo_kit::icon::Icon::None, zelo_kit::icon::Icon::Search}) {
        Rig rig;
        Rect column{};
        float width = 0;
        const Palette p = zelo_kit::theme::default_light_palette();
        rig.idle([&](Ui& ui) {
            ui.horizontal([&](Ui& row) {
                ListRowContent c{rig.ctx.layout("Title", {13, text::FontFamily::proportional()}), icon, p.text_muted, p.accent_strong,
                                 200, "More"};
                // The callback stands in for the code that draws the text column, so the test can
                // capture where the column starts and how wide it is told to be.
                list_row_content(row, c, [&](Ui& col, auto, float w, std::string_view, Color32) {
                    column = Rect{col.cursor(), col.cursor()};
                    width = w;
                });
            });
        });
        // The width is the 200 passed in, with or without an icon: the icon cell moves the column
        // but takes nothing from it.
        EXPECT_EQ(width, 200);
        if (icon == zelo_kit::icon::Icon::None) {
            EXPECT_FLOAT_EQ(column.min.x, 20);  // no cell, no gap
        } else {
            // The region starts at 20; a 16-point cell and a gap of 10 put the text at 46.
            EXPECT_FLOAT_EQ(column.min.x, 20 + 16 + 10);
            bool tinted = false;
            // The search icon includes a stroked circle, whose colour shows which of the two
            // colours passed in reached the icon.
            for (const auto& c : rig.all<CircleShape>()) tinted |= c.stroke.color == p.accent_strong;
            EXPECT_TRUE(tinted);
        }
    }
}

TEST(EllipsePoints, WorkedExample) {
    Rig rig;
    std::vector<Vec2> pts;
    const zelo_kit::icon::IconCanvas canvas(Painter(rig.ctx, {}, Rect::everything()), {100, 100}, 2, Color32::white());
    // The canvas maps a point to origin + 2 * point, so the centre (10, 10) lands on (120, 120)
    // and the radius 3.4 becomes 6.8. Point i of 18 lies at i * 20 degrees: point 3 is at 60
    // degrees, x = 120 + 6.8 * 0.5 = 123.4 and y = 120 + 6.8 * 0.866 = 125.889. Point 17 stops at
    // 340 degrees, so the first point is not repeated.
    zelo_kit::icon::ellipse_points(0, 18, 18, canvas, 10, 10, 3.4f, 3.4f, pts);
    ASSERT_EQ(pts.size(), 18u);
    EXPECT_NEAR(pts[0].x, 126.8f, 1e-3);
    EXPECT_NEAR(pts[0].y, 120, 1e-3);
    EXPECT_NEAR(pts[3].x, 123.4f, 1e-3);
    EXPECT_NEAR(pts[3].y, 125.889f, 1e-3);
    EXPECT_NEAR(pts[9].x, 113.2f, 1e-3);
    EXPECT_NEAR(pts[9].y, 120, 1e-3);
    EXPECT_NEAR(pts[17].x, 126.39f, 1e-2);
    EXPECT_NEAR(pts[17].y, 117.674f, 1e-2);
    std::vector<Vec2> none;
    // Start and end are equal, an empty range, so nothing is appended.
    zelo_kit::icon::ellipse_points(5, 5, 18, canvas, 10, 10, 3, 3, none);
    EXPECT_TRUE(none.empty());
    // The outline asks for at least 12 points.
    Rig r2;
    r2.idle([&](Ui& ui) {
        const zelo_kit::icon::IconCanvas c(ui.painter(), {0, 0}, 1, Color32::white());
        // Asks for 8 points and gets 12.
        c.stroke_ellipse(10, 10, 4, 4, 8);
    });
    ASSERT_EQ(r2.all<PathShape>().size(), 1u);
    EXPECT_EQ(r2.all<PathShape>()[0].points.size(), 12u);
}

}  // namespace

namespace {

// A primary click replaces the caller's request by a toggle; otherwise the request passes through
// as given, also on a secondary click.
TEST(OpenPopupOnActivate, PrimaryAndKeyboardClicksToggleOtherButtonsKeep) {
    Rig rig;
    const Id popup = Id::from_name("menu-popup");
    struct Case {
        bool primary, secondary;
        PopupRequest caller, want;
    } cases[] = {{true, false, PopupRequest::keep, PopupRequest::toggle},
                 {false, true, PopupRequest::open, PopupRequest::open},
                 {false, false, PopupRequest::close, PopupRequest::close}};
    for (const Case& c : cases) {
        Response anchor;
        anchor.clicked_by[0] = c.primary;
        anchor.clicked_by[1] = c.secondary;
        MenuPopup m;
        // This only builds the request. The popup's open state changes in show, so after these
        // cases the popup is still closed for the sequence below.
        rig.idle([&](Ui& ui) { m = open_popup_on_activate(ui.ctx(), anchor, popup, c.caller); });
        EXPECT_EQ(m.request, c.want);
        EXPECT_EQ(m.id, popup);
    }
    // Shown: toggled open by the anchor's click, closed by the next.
    Response a;
    bool open = false;
    const auto show = [&](bool click) {
        rig.idle([&](Ui& ui) {
            a = ui.allocate_exact_size({80, 24}, Sense::clicks(), Id::from_name("anchor"));
            // The click is set by hand on the response, so no pointer events are needed to play
            // the anchor's activation.
            a.clicked_by[0] = click;
            const MenuPopup m = open_popup_on_activate(ui.ctx(), a, popup, PopupRequest::keep);
            // show returns a value only while the popup is open, which makes it the measure of the
            // open state.
            open = m.show(ui, 200, PopupFrame{}, [](Ui& inner) { inner.allocate_space({100, 40}); }).has_value();
        });
    };
    show(true);
    EXPECT_TRUE(open);
    show(false);
    EXPECT_TRUE(open);
    show(true);
    EXPECT_FALSE(open);
}

}  // namespace

/*
 * Checks what widget reports leave in the accessibility output of a pass. The tests build a bare
 * context, run one pass through in_pass, report hand-made or allocated responses inside it and
 * then inspect the nodes that come out. Two of them switch accessibility on first; the last leaves
 * it off and expects no nodes.
 */
#include <gtest/gtest.h>

#include "kit_harness.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/access/widget_report.hpp"

namespace zelo_kit::access {
namespace {

using namespace zelo_kit::testing;

TEST(WidgetReport, EachKindReachesItsNodeAndRole) {
    struct Kind {
        WidgetKind kind;
        const char* role;
    } kinds[] = {
        {WidgetKind::label, "label"},
        {WidgetKind::link, "link"},
        {WidgetKind::text_edit, "entry"},
        {WidgetKind::button, "push button"},
        {WidgetKind::check_box, "check box"},
        {WidgetKind::radio_button, "radio button"},
        {WidgetKind::selectable_label, "toggle button"},
        {WidgetKind::combo_box, "combo box"},
        {WidgetKind::progress_indicator, "progress bar"},
    };
    Context ctx(bare());
    ctx.set_accessibility(true);
    int i = 0;
    const auto out = in_pass(ctx, 1, {}, [&](Context& c) {
        for (const Kind& k : kinds) {
            Response r;
            // The counter gives each response its own Id, so reports do not land on the same node.
            r.id = Id::from_name("w").with(i++);
            EXPECT_TRUE(report_widget_access(c, r, {k.kind, true, std::nullopt, "label", {}}));
        }
    });
    // An assertion and not an expectation, because the loop below indexes nodes by position and
    // would read past the end of a shorter list. That loop also fixes the order: nodes come out as
    // they were reported.
    ASSERT_EQ(out.access.nodes.size(), std::size(kinds));
    for (std::size_t n = 0; n < std::size(kinds); ++n) {
        EXPECT_EQ(out.access.nodes[n].kind, kinds[n].kind);
        EXPECT_STREQ(access_role(out.access.nodes[n].kind), kinds[n].role);
    }
}

TEST(WidgetReport, DisabledRegionsSelectionValuesAndTexts) {
    Context ctx(bare());
    ctx.set_accessibility(true);
    const Id seg = Id::from_name("segment"), bar = Id::from_name("bar"), field = Id::from_name("field");
    const auto out = in_pass(ctx, 1, {}, [&](Context& c) {
        show_root(c, [&](Ui& ui) {
            // Has to come before the report, which reads ui.enabled(). The segment's own state is
            // true, so the disabled node expected below can only come from the region.
            ui.disable();
            const Response r = ui.allocate_exact_size({10, 10}, Sense::clicks(), seg);
            // A segment reports the region's and its own enabled state together.
            report_widget_access(c, r, {WidgetKind::radio_button, ui.enabled() && true, true, "Tab", {}});
        });
        Response p;
        p.id = bar;
        // 0.666 is 66.6 percent and is expected as 67, so the value is rounded and not cut off.
        // The dereference relies on a known fraction giving a value.
        report_widget_access(c, p, {WidgetKind::progress_indicator, true, std::nullopt, "Separating", *progress_percent(0.666f)});
        Response f;
        f.id = field;
        report_widget_access(c, f, {WidgetKind::text_edit, true, std::nullopt, std::nullopt, TextEditValue{"bass", "bas", "Search"}});
        // The report above passes no label, so the label expected below has to come from this
        // call, which finds the node by the same Id.
        set_access_text(c, field, "Search notes");
    });
    EXPECT_FALSE(out.access.find(seg)->enabled);
    EXPECT_EQ(out.access.find(seg)->selected, true);
    EXPECT_EQ(out.access.find(bar)->numeric_value, 67);
    EXPECT_EQ(out.access.find(field)->label, "Search notes");
    EXPECT_EQ(out.access.find(field)->text_value->previous, "bas");
    EXPECT_FALSE(progress_percent(std::nullopt));  // indeterminate: no value
    // Zero progress is a real value and must not be confused with the indeterminate case.
    EXPECT_EQ(progress_percent(0.0f), 0);
}

TEST(WidgetReport, WithoutAnAssistiveClientNothingIsBuilt) {
    // set_accessibility is deliberately not called, which is the only setup difference from the
    // tests above. Both calls must then return false, and the node list must stay empty.
    Context ctx(bare());
    const auto out = in_pass(ctx, 1, {}, [&](Context& c) {
        Response r;
        r.id = Id::from_name("x");
        EXPECT_FALSE(report_widget_access(c, r, {WidgetKind::button, true, std::nullopt, "Save", {}}));
        EXPECT_FALSE(set_access_text(c, r.id, "Save"));
    });
    EXPECT_TRUE(out.access.nodes.empty());
}

}  // namespace
}  // namespace zelo_kit::access

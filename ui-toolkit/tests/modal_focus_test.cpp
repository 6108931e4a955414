// Where the focus goes as dialogs open over each other and close again, frame by frame.
#include <gtest/gtest.h>

#include "ui-toolkit/modal_focus.hpp"

namespace ui_toolkit::detail {
namespace {

const LayerId workbench{Order::background, Id(1)};
const LayerId settings{Order::foreground, Id(2)};
const LayerId about{Order::foreground, Id(3)};
const Id opener(10), other(11), close_x(20), first_action(21), second_action(22), about_ok(30);

// A frame showing the workbench's two buttons and the dialogs given, top-most last.
struct Frame {
    ModalFocusFrame f;
    explicit Frame(std::vector<LayerId> dialogs, Id focused, Id before = Id{}) {
        f.order = {{opener, 0}, {other, 0}};
        int rank = 1'000'000;
        for (const LayerId& d : dialogs) {
            f.modal_layers.push_back({d, ++rank});
            if (d == settings) f.order.insert(f.order.end(), {{close_x, rank}, {first_action, rank}, {second_action, rank}});
            if (d == about) f.order.push_back({about_ok, rank});
        }
        f.focused = focused;
        f.focused_before = before.is_null() ? focused : before;
    }
    Frame& offer(Id id) {
        f.offers.push_back(id);
        return *this;
    }
    Frame& without_widgets_of(Id first, Id last) {
        std::erase_if(f.order, [&](const auto& e) { return e.id.value() >= first.value() && e.id.value() <= last.value(); });
        return *this;
    }
};

TEST(ModalFocus, ADialogStartsOnItsOfferedWidgetAndGivesTheFocusBackWhenItCloses) {
    ModalFocusStack s;
    EXPECT_FALSE(s.update(Frame({}, opener).f).changed);
    // Opened from the opener: the first offer of the dialog wins over its order.
    auto placed = s.update(Frame({settings}, opener).offer(first_action).offer(close_x).f);
    EXPECT_TRUE(placed.changed);
    EXPECT_EQ(placed.focused, first_action);
    // Later frames leave a focus the user moved alone.
    EXPECT_FALSE(s.update(Frame({settings}, second_action).offer(first_action).f).changed);
    // Closed: back on the opener.
    placed = s.update(Frame({}, Id{}).f);
    EXPECT_EQ(placed.focused, opener);
    EXPECT_TRUE(s.empty());
}

TEST(ModalFocus, WithoutAnOfferTheFirstWidgetOfTheDialogAndNeverOneBeneathIt) {
    ModalFocusStack s;
    s.update(Frame({}, other).f);
    // The focus left beneath the dialog counts as none; an offer from beneath does not count.
    const auto placed = s.update(Frame({settings}, other).offer(opener).f);
    EXPECT_EQ(placed.focused, close_x);
    EXPECT_EQ(s.update(Frame({}, close_x).f).focused, other);
}

TEST(ModalFocus, ADialogWhoseWidgetsComeAFrameLaterIsFocusedThen) {
    ModalFocusStack s;
    const auto first = s.update(Frame({settings}, Id{}).without_widgets_of(close_x, second_action).f);
    EXPECT_FALSE(first.changed);
    EXPECT_EQ(s.update(Frame({settings}, Id{}).offer(first_action).f).focused, first_action);
}

TEST(ModalFocus, ADialogThatFocusedItselfKeepsIt) {
    ModalFocusStack s;
    EXPECT_FALSE(s.update(Frame({settings}, second_action, opener).offer(first_action).f).changed);
    EXPECT_EQ(s.update(Frame({}, second_action).f).focused, opener);
}

TEST(ModalFocus, StackedDialogsGiveTheFocusBackOneByOne) {
    ModalFocusStack s;
    s.update(Frame({}, opener).f);
    EXPECT_EQ(s.update(Frame({settings}, opener).offer(first_action).f).focused, first_action);
    s.update(Frame({settings}, second_action).f);
    // About over the settings: its own widget; closed: back on the settings' second action.
    EXPECT_EQ(s.update(Frame({settings, about}, second_action).f).focused, about_ok);
    EXPECT_EQ(s.update(Frame({settings}, Id{}).f).focused, second_action);
    EXPECT_EQ(s.update(Frame({}, Id{}).f).focused, opener);
}

TEST(ModalFocus, ADialogThatReplacesAnotherGivesBackWhatTheFirstWould) {
    ModalFocusStack s;
    s.update(Frame({}, opener).f);
    s.update(Frame({settings}, opener).f);
    // The settings' About button closes them and opens About in one frame.
    EXPECT_EQ(s.update(Frame({about}, first_action).f).focused, about_ok);
    EXPECT_EQ(s.update(Frame({}, Id{}).f).focused, opener);
}

TEST(ModalFocus, AGoneWidgetIsNotGivenBack) {
    ModalFocusStack s;
    s.update(Frame({}, opener).f);
    s.update(Frame({settings}, opener).f);
    auto gone = Frame({}, first_action).without_widgets_of(opener, opener);
    const auto placed = s.update(gone.f);
    EXPECT_EQ(placed.focused, Id{}) << "neither the gone opener nor the closed dialog's widget";
    // Back beneath a dialog whose earlier focus is gone: that dialog's first widget again.
    ModalFocusStack t;
    t.update(Frame({settings}, Id{}).offer(first_action).f);
    t.update(Frame({settings}, second_action).f);
    t.update(Frame({settings, about}, second_action).f);
    EXPECT_EQ(t.update(Frame({settings}, Id{}).without_widgets_of(second_action, second_action).offer(first_action).f).focused,
              first_action);
}

// A dialog chosen from a menu: the row that held the focus went with its menu, so the focus
// goes back to the menu's title that opened it (the last widget before the row that is still
// shown). A dialog opened while nothing held the focus gives nothing back: the focus goes to
// the window's main work area when it has one, else nowhere.
TEST(ModalFocus, ADialogOpenedFromAMenuGivesTheFocusBackToTheMenuTitle) {
    const Id title(40), row(41), next_row(42);
    const auto workbench_with = [&](std::vector<LayerId> dialogs, Id focused, std::vector<ModalFocusFrame::Focusable> popup = {}) {
        Frame f(std::move(dialogs), focused);
        f.f.order.insert(f.f.order.begin(), {title, 0});
        f.f.order.insert(f.f.order.end(), popup.begin(), popup.end());
        return f;
    };
    for (const bool rows_stale : {false, true}) {
        ModalFocusStack s;
        s.update(workbench_with({}, other).f);
        s.update(workbench_with({}, title).f);
        s.update(workbench_with({}, row, {{row, 500}, {next_row, 500}}).f);
        s.update(workbench_with({}, next_row, {{row, 500}, {next_row, 500}}).f);
        // The row was chosen: its menu closed and the dialog opened (the row's id may linger
        // as the focus for a frame).
        const Id left = rows_stale ? next_row : Id{};
        Frame opened = workbench_with({settings}, left, {});
        opened.f.focused_before = next_row;
        EXPECT_EQ(s.update(opened.offer(first_action).f).focused, first_action);
        EXPECT_EQ(s.update(workbench_with({}, first_action).f).focused, title) << (rows_stale ? "stale row" : "no row");
    }
    for (const Id home : {Id{}, other}) {
        ModalFocusStack none;
        none.update(workbench_with({}, title).f);
        none.update(workbench_with({}, Id{}).f);
        none.update(workbench_with({settings}, Id{}).offer(first_action).f);
        Frame closed = workbench_with({}, first_action);
        closed.f.home = home;
        EXPECT_EQ(none.update(closed.f).focused, home) << "nothing was focused before the dialog";
        // The home is only where nothing else goes: a dialog opened from the title gives it back.
        none.update(workbench_with({}, title).f);
        none.update(workbench_with({settings}, title).f);
        Frame back = workbench_with({}, first_action);
        back.f.home = home;
        EXPECT_EQ(none.update(back.f).focused, title);
    }
}

// A gone opener: the work area takes the focus when the window has one.
TEST(ModalFocus, AGoneOpenerLeavesTheFocusToTheWorkArea) {
    ModalFocusStack s;
    s.update(Frame({}, opener).f);
    s.update(Frame({settings}, opener).f);
    auto gone = Frame({}, first_action).without_widgets_of(opener, opener);
    gone.f.home = other;
    EXPECT_EQ(s.update(gone.f).focused, other);
    // A home that is not shown is no home.
    ModalFocusStack t;
    t.update(Frame({}, opener).f);
    t.update(Frame({settings}, opener).f);
    auto hidden = Frame({}, first_action).without_widgets_of(opener, other);
    hidden.f.home = other;
    EXPECT_EQ(t.update(hidden.f).focused, Id{});
}

// Nothing placed the focus yet: the work area takes it as soon as it is shown, once; a focus
// the user gave first stays, and so does a focus given after.
TEST(ModalFocus, TheWorkAreaTakesAFocusNobodyPlacedOnceItIsShown) {
    ModalFocusStack s;
    auto hidden = Frame({}, Id{});  // the work area is not offered yet (a song is loading)
    EXPECT_EQ(s.update(hidden.f).focused, Id{});
    auto shown = Frame({}, Id{});
    shown.f.home = other;
    EXPECT_EQ(s.update(shown.f).focused, other);
    EXPECT_EQ(s.update(Frame({}, opener).f).focused, opener) << "taken once only";
    auto later = Frame({}, Id{});
    later.f.home = other;
    EXPECT_EQ(s.update(later.f).focused, Id{}) << "a focus dropped later is not taken again";

    ModalFocusStack t;  // the user focused something before the work area showed
    EXPECT_EQ(t.update(Frame({}, opener).f).focused, opener);
    auto home = Frame({}, opener);
    home.f.home = other;
    EXPECT_EQ(t.update(home.f).focused, opener);

    ModalFocusStack u;  // a dialog closed while the work area was not shown: it takes the focus when it is
    u.update(Frame({settings}, Id{}).f);
    EXPECT_EQ(u.update(Frame({}, Id{}).f).focused, Id{});
    auto back = Frame({}, Id{});
    back.f.home = other;
    EXPECT_EQ(u.update(back.f).focused, other);
}

}  // namespace
}  // namespace ui_toolkit::detail

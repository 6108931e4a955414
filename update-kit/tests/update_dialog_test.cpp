/*
 * Checks the update dialog from its helper functions up to whole clicks. The first tests call the
 * number formatting, header look, primary button and text table directly, with no window. The
 * others use DialogDriver, which draws the dialog headless, keeps the last frame's accessibility
 * tree and dialog result, and finds buttons and texts in that tree. The driver does not act on the
 * events it gets back: a test sets `status` itself, draws frames so that the dialog follows, then
 * clicks and reads the result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui-toolkit/context.hpp"
#include "update-kit/ui/dialog.hpp"
#include "update-kit/ui/texts.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace update_kit::ui;
namespace st = update_kit::release::status;
namespace ev = update_kit::release::event;
using update_kit::release::Download;
using update_kit::release::UpdateStatus;

TEST(UpdateDialogNumbers, SizesDetailsAndFractions) {
    struct Size {
        std::uint64_t bytes;
        std::string text;
    };
    // Megabytes here are millions of bytes: 12'345'678 gives 12.3, where dividing by 1024 twice
    // would give 11.8. 3'050'000 must give 3.0, so the half tenth is not rounded up, and a million
    // megabytes stays in MB instead of moving to a larger unit.
    for (const Size& s : {Size{12'345'678, "12.3 MB"}, Size{999, "0.0 MB"}, Size{0, "0.0 MB"}, Size{3'050'000, "3.0 MB"},
                          Size{1'000'000'000'000, "1000000.0 MB"}})
        EXPECT_EQ(format_megabytes(s.bytes), s.text) << s.bytes;
    EXPECT_EQ(download_detail(3'500'000, 12'345'678), "3.5 / 12.3 MB");
    EXPECT_EQ(download_detail(0, 0), "0.0 / 0.0 MB");
    struct Fraction {
        std::uint64_t received, total;
        float fraction;
    };
    // A total of 0 means the size is not known yet and must give 0 instead of a division by zero,
    // even with 5 bytes received. 9 of 4 would be 2.25 and is held at 1.
    for (const Fraction& f : {Fraction{0, 0, 0}, Fraction{5, 0, 0}, Fraction{1, 4, 0.25f}, Fraction{9, 4, 1}, Fraction{4, 4, 1}})
        EXPECT_FLOAT_EQ(download_fraction(f.received, f.total), f.fraction) << f.received << "/" << f.total;
}

// Pairs each status with its header and its main button. The four states in which work is running
// or the installer has taken over expect no main button, while both failure states lead back to
// the check button.
TEST(UpdateDialogLook, HeaderAndPrimaryButtonPerState) {
    const UpdateTexts& t = update_texts_for(0);
    const Download d{"0.1.15", "f", 1, std::string(64, 'a'), "u", "linux-x64", "x86_64", "appimage"};
    struct Case {
        UpdateStatus status;
        HeaderLook header;
        std::optional<std::string_view> primary;
    };
    const Case cases[] = {
        {st::Idle{}, {209, 1}, t.check_button},
        {st::Checking{}, {209, 1}, std::nullopt},
        {st::UpToDate{}, {139, 2}, t.check_button},
        {st::Available{d}, {61, 1}, t.download_button},
        {st::Downloading{1, 2}, {61, 1}, std::nullopt},
        {st::Downloaded{d, "/tmp/x", std::nullopt}, {61, 1}, t.install_button},
        {st::Installing{}, {61, 1}, std::nullopt},
        {st::InstallerStarted{}, {139, 2}, std::nullopt},
        {st::Failed{"boom"}, {134, 4}, t.check_button},
        {st::Incomplete{}, {134, 3}, t.check_button},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update_header_look(c.status), c.header) << c.status.index();
        const auto p = update_primary_button(c.status, t);
        EXPECT_EQ(p.has_value(), c.primary.has_value()) << c.status.index();
        // EXPECT_EQ lets the test go on after a mismatch, so both optionals are tested again
        // before they are dereferenced.
        if (p && c.primary) {
            EXPECT_EQ(p->label, *c.primary) << c.status.index();
        }
    }
}

// Samples single texts by language number to catch swapped columns, then sweeps languages 0 to 9
// for gaps. Number 10 stands outside the sweep because it has no column of its own and falls back
// to English.
TEST(UpdateTexts, EveryLanguageHasItsOwnColumn) {
    EXPECT_EQ(update_texts_for(0).title, "Software Update");
    EXPECT_EQ(update_texts_for(1).title, "软件更新");
    EXPECT_EQ(update_texts_for(2).new_version, "可更新至");
    EXPECT_EQ(update_texts_for(3).checking, "確認中…");
    EXPECT_EQ(update_texts_for(5).download_button, "Update laden");
    EXPECT_EQ(update_texts_for(6).title, "Mises à jour");     // French is kit language 6
    EXPECT_EQ(update_texts_for(7).title, "Actualizaciones");  // Spanish 7
    EXPECT_EQ(update_texts_for(9).incomplete_notice, "Не удалось обновить");
    EXPECT_EQ(update_texts_for(10).title, "Software Update");  // not set
    // Every text present in every language, and the ellipsis is the one character.
    for (std::uint8_t l = 0; l < 10; ++l) {
        const UpdateTexts& t = update_texts_for(l);
        // The fields are listed by hand, so a text added to UpdateTexts is checked for gaps only
        // once it is added here too.
        for (std::string_view s : {t.title, t.automatic_label, t.check_button, t.checking, t.up_to_date, t.new_version,
                                   t.download_button, t.downloading, t.show_installer_button, t.install_button,
                                   t.preparing_install, t.ready_notice, t.incomplete_notice})
            EXPECT_FALSE(s.empty()) << int(l);
        EXPECT_TRUE(t.checking.ends_with("…")) << int(l);
        // English is the reference and is left out; a title equal to it elsewhere would point to a
        // column copied but not translated.
        if (l != 0) {
            EXPECT_NE(t.title, update_texts_for(0).title) << int(l);
        }
    }
    // A context with no language chosen gives English, and the same context must follow a later
    // change of language.
    ui_toolkit::Context ctx;
    EXPECT_EQ(update_texts(ctx).title, "Software Update");
    zelo_kit::i18n::set_language(ctx, zelo_kit::i18n::Language::ru);
    EXPECT_EQ(update_texts(ctx).title, "Обновление программы");
}

// The dialog driven headless: events in drawing order, one per click, and Close.
struct DialogDriver {
    // System fonts stay off so that text sizes, and with them the button positions that click()
    // aims at, do not depend on the machine.
    ui_toolkit::Context ctx{[] {
        ui_toolkit::ContextOptions o;
        o.load_system_fonts = false;
        return o;
    }()};
    double t = 0;
    ui_toolkit::FrameOutput out;
    update_kit::release::UpdateDialogResult result;
    UpdateStatus status = st::Idle{};
    bool automatic = true;

    DialogDriver() {
        zelo_kit::fonts::install_fonts(ctx);
        zelo_kit::theme::install_theme(zelo_kit::theme::default_light_palette(), ctx);
        // labels(), shows() and click() read nothing but the accessibility tree, so it has to be
        // switched on before the first frame.
        ctx.set_accessibility(true);
    }
    // Draws one frame with the given input. `out` and `result` are replaced each time, so a test
    // sees the events of the latest frame alone and must read them before it draws again.
    void frame(std::vector<ui_toolkit::Event> events = {}) {
        t += 1.0;  // past the entrance
        ui_toolkit::RawInput raw;
        raw.time = t;
        raw.screen_rect = {{0, 0}, {900, 700}};
        raw.events = std::move(events);
        out = ctx.run(std::move(raw), [&](ui_toolkit::Context& c) {
            result = show_update_dialog(c, update_dialog_id(), "0.1.14", automatic, status, update_texts(c));
        });
    }
    std::vector<std::string> labels(ui_toolkit::AccessKind kind) const {
        std::vector<std::string> found;
        for (const auto& n : out.access.nodes)
            if (n.kind == kind && n.label) found.push_back(*n.label);
        return found;
    }
    // Matches part of a label on a node of any kind, so "12.3 MB" is found inside a longer line.
    bool shows(std::string_view text) const {
        for (const auto& n : out.access.nodes)
            if (n.label && n.label->find(text) != std::string::npos) return true;
        return false;
    }
    // Clicks the control whose whole label equals `label`, passing over plain text nodes with the
    // same words; the last match wins. It relies on the tree of the previous frame, so at least
    // one frame must have been drawn and the layout must have settled. The failed assertion
    // returns from this method, not from the calling test.
    void click(std::string_view label) {
        const ui_toolkit::AccessNode* hit = nullptr;
        for (const auto& n : out.access.nodes)
            if (n.label && *n.label == label && n.kind != ui_toolkit::AccessKind::label) hit = &n;
        ASSERT_NE(hit, nullptr) << label;
        // The centre is copied out now because `hit` points into `out`, which the next frame
        // replaces.
        const ui_toolkit::Vec2 at = hit->rect.center();
        using ui_toolkit::PointerButton;
        // Move, press and release each get a frame of their own, and the release comes last, so
        // `result` then holds what the finished click raised.
        frame({ui_toolkit::PointerMovedEvent{at}});
        frame({ui_toolkit::PointerButtonEvent{at, PointerButton::primary, true, {}}});
        frame({ui_toolkit::PointerButtonEvent{at, PointerButton::primary, false, {}}});
    }
};

// Takes one driver through the states in turn, so each panel also has to replace the one before
// it. Downloaded appears twice: without a message, and with one that must be shown together with
// the incomplete notice.
TEST(UpdateDialog, EachStateShowsItsPanelAndFooter) {
    DialogDriver d;
    const UpdateTexts& t = update_texts_for(0);
    const Download dl{"0.1.15", "f", 12'345'678, std::string(64, 'a'), "u", "linux-x64", "x86_64", "appimage"};
    struct Case {
        UpdateStatus status;
        std::vector<std::string> buttons;  // footer and panel buttons, as the tree lists them
        std::vector<std::string> texts;    // shown somewhere
    };
    const std::string close = "Close";
    const Case cases[] = {
        {st::Idle{}, {std::string(t.check_button), close}, {std::string(t.automatic_label)}},
        {st::Checking{}, {close}, {std::string(t.checking)}},
        {st::UpToDate{}, {std::string(t.check_button), close}, {std::string(t.up_to_date), "v0.1.14"}},
        {st::Available{dl}, {std::string(t.download_button), close}, {std::string(t.new_version), "12.3 MB", "v0.1.15"}},
        {st::Downloading{0, 0}, {close}, {std::string(t.downloading)}},
        {st::Downloaded{dl, "/tmp/i", std::nullopt},
         {std::string(t.show_installer_button), std::string(t.install_button), close},
         {"v0.1.15"}},
        {st::Downloaded{dl, "/tmp/i", "the disk is full"},
         {std::string(t.show_installer_button), std::string(t.install_button), close},
         {"the disk is full", std::string(t.incomplete_notice)}},
        {st::Installing{}, {close}, {std::string(t.preparing_install)}},
        {st::InstallerStarted{}, {close}, {std::string(t.ready_notice)}},
        {st::Failed{"Update information exceeds the size limit."}, {std::string(t.check_button), close},
         {"Update information exceeds the size limit.", std::string(t.incomplete_notice)}},
        {st::Incomplete{}, {std::string(t.check_button), close}, {std::string(t.incomplete_notice)}},
    };
    for (const Case& c : cases) {
        d.status = c.status;
        d.frame();
        d.frame();
        // The dismiss area and the header's close button are left out, so that "Close" has to come
        // from the footer. Each wanted label must be present; order and additional buttons are not
        // compared.
        std::vector<std::string> buttons;
        for (const std::string& b : d.labels(ui_toolkit::AccessKind::button))
            if (b != "Dismiss" && b != close + "-header") buttons.push_back(b);
        for (const std::string& want : c.buttons)
            EXPECT_NE(std::find(buttons.begin(), buttons.end(), want), buttons.end()) << c.status.index() << " " << want;
        for (const std::string& text : c.texts) EXPECT_TRUE(d.shows(text)) << c.status.index() << " " << text;
        // Starting out idle must not look like a failed update.
        if (std::holds_alternative<st::Idle>(c.status)) {
            EXPECT_FALSE(d.shows(std::string(t.incomplete_notice)));
        }
    }
}

// Walks through one update: offer, downloaded installer, switch for automatic checks, failure,
// close. After each click exactly one event is expected, which would expose a click that is
// reported twice or carried over from an earlier one.
TEST(UpdateDialog, ClicksRaiseOneEventEachInOrder) {
    DialogDriver d;
    const UpdateTexts& t = update_texts_for(0);
    const Download dl{"0.1.15", "f", 100, std::string(64, 'a'), "u", "linux-x64", "x86_64", "appimage"};
    d.status = st::Available{dl};
    for (int i = 0; i < 4; ++i) d.frame();
    d.click(t.download_button);
    ASSERT_EQ(d.result.events.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<ev::Download>(d.result.events[0]));
    // The event carries the complete download record of the status, not just a version or an
    // address.
    EXPECT_EQ(std::get<ev::Download>(d.result.events[0]).download, dl);
    EXPECT_FALSE(d.result.closed);

    d.status = st::Downloaded{dl, "/tmp/inst", std::nullopt};
    d.frame();  // the card settles at its new size and place
    d.frame();
    d.frame();
    d.click(t.show_installer_button);
    ASSERT_EQ(d.result.events.size(), 1u);
    EXPECT_EQ(std::get<ev::ShowInstaller>(d.result.events[0]).installer, "/tmp/inst");
    d.click(t.install_button);
    ASSERT_EQ(d.result.events.size(), 1u);
    EXPECT_EQ(std::get<ev::Install>(d.result.events[0]).installer, "/tmp/inst");

    d.click(t.automatic_label);
    ASSERT_EQ(d.result.events.size(), 1u);
    // The driver starts with `automatic` true, so the click asks for false. The event holds the
    // wanted new value; the driver's own field stays as it was.
    EXPECT_FALSE(std::get<ev::SetAutomatic>(d.result.events[0]).automatic);

    d.status = st::Failed{"x"};
    d.frame();
    d.frame();
    d.frame();
    d.click(t.check_button);
    ASSERT_EQ(d.result.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ev::CheckNow>(d.result.events[0]));

    // Escape closes; so does the footer's Close.
    d.frame({ui_toolkit::KeyEvent{ui_toolkit::Key::escape, true, false, {}}});
    // `closed` reports the frame in which closing was asked for. The driver keeps showing the
    // dialog, and two frames without input later it must be false again.
    EXPECT_TRUE(d.result.closed);
    d.frame();
    d.frame();
    EXPECT_FALSE(d.result.closed);
}

}  // namespace

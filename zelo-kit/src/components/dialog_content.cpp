/*
 * Draws the contents of toasts, the About dialog, the unsaved-changes prompt and the keyboard
 * shortcut list in immediate mode. Nothing is stored here between frames: each function paints
 * from the values it is given and reports clicks through references owned by the caller, such as
 * an event list, a numeric outcome or a filter. Those outputs are written when something is
 * clicked and otherwise left alone, so the caller must initialise them. Rows with controls at the
 * far edge draw the leading part first and then open a right-to-left child in the remaining space,
 * which makes the order of calls part of the layout. Where a row must be centred or may not fit,
 * its texts are measured before it is drawn.
 */
#include "zelo-kit/components/dialog_content.hpp"

#include <algorithm>
#include <cmath>

#include "kit_layout.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/icon_button.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/i18n/text_values.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {

using detail::proportional;
using primitives::mix_color;
using theme::Palette;
using theme::Tone;
using ui_toolkit::Align;
using ui_toolkit::Layout;
using ui_toolkit::Rect;
using ui_toolkit::Rounding;
using ui_toolkit::Sense;
using ui_toolkit::Vec2;

namespace {

// Shared setup for the text buttons below. Callers that give no icon pass the code 230 on as the
// default.
ButtonOptions plain_button(std::string_view label, ButtonKind kind, ControlSize size, std::uint8_t icon = 230) {
    ButtonOptions o;
    o.label = std::string(label);
    o.kind = kind;
    o.size = size;
    o.leading_icon = static_cast<Icon>(icon);
    return o;
}

// Snaps to a grid of 1/32: 10.02 * 32 = 320.64 rounds to 321, giving 10.03125.
float round_32nd(float v) { return std::round(v * 32) / 32; }

}  // namespace

// ---- toasts ----

std::uint8_t toast_icon(Tone kind) { return detail::tone_default_icon(kind); }

// Splits at newlines and drops empty lines, so "a\r\n\nb" gives "a" and "b". The results are views
// into the argument, whose text must outlive them.
std::vector<std::string_view> toast_detail_lines(std::string_view detail) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The comparison includes the end position, so text ending in a newline gets one last pass
    // that finds an empty line and adds nothing. The step past the end then stops the loop.
    while (start <= detail.size()) {
        std::size_t end = detail.find('\n', start);
        if (end == std::string_view::npos) end = detail.size();
        std::string_view line = detail.substr(start, end - start);
        // Removes one carriage return left by a CRLF ending, before the empty test, so that a
        // blank CRLF line is dropped too.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) out.push_back(line);
        start = end + 1;
    }
    return out;
}

// Event code 1 reports a dismissal; the action button in toast_text_column reports code 0. The
// index tells the receiver which toast was meant, and nothing is removed here.
void toast_dismiss_button(Ui& ui, std::string_view label, std::vector<ToastEvent>& events, std::uint64_t index) {
    IconButtonOptions o;
    o.label = label;
    o.icon = Icon::Close;
    o.badge = no_badge;
    o.kind = ButtonKind::ghost;
    o.size = IconButtonSize::small;
    if (icon_button(ui, o).clicked()) events.push_back({1, index});
}

void toast_text_column(Ui& ui, float column_width, const ToastItem& item, Color32 text, Color32 text_muted,
                       std::vector<ToastEvent>& events, std::uint64_t index) {
    detail::fixed_width(ui, column_width, Layout::top_down(), [&](Ui& col) {
        col.set_spacing({col.spacing().x, 3});
        detail::text_label(col, item.message, detail::strong(12.5f), text, true);
        // Each detail line becomes its own wrapped label, so the column's spacing of 3 also
        // separates the lines.
        if (item.detail && !item.detail->empty())
            for (std::string_view line : toast_detail_lines(*item.detail))
                detail::text_label(col, line, proportional(11.5f), text_muted, true);
        if (item.action) {
            col.add_space(3);
            if (button(col, plain_button(*item.action, ButtonKind::secondary, ControlSize::small)).clicked())
                events.push_back({0, index});
        }
    });
}

// Places the tinted icon tile, the text column and the optional dismiss button in that order.
void toast_row_content(Ui& ui, const ToastValues& v) {
    const Palette& p = v.palette;
    const bool dark = p.dark != 0;
    const Color32 tone = detail::tone_color(p, v.item.kind);
    const Response slot = ui.allocate_exact_size({26, 26}, Sense::hover());
    const ui_toolkit::Painter painter = ui.painter();
    painter.rect_filled(slot.rect, Rounding::same(8), mix_color(p.surface, tone, dark ? 0.18f : 0.11f));
    primitives::stroke_rect_inside(painter, slot.rect, Rounding::same(8), 1, mix_color(p.border, tone, dark ? 0.40f : 0.30f));
    const Vec2 c = slot.rect.center();
    icon::paint_icon(static_cast<icon::Icon>(toast_icon(v.item.kind)), painter, {{c.x - 7.25f, c.y - 7.25f}, {c.x + 7.25f, c.y + 7.25f}},
                     tone);
    // Read after the icon slot is taken, so the available width already excludes it. With 300
    // left, spacing 8 and a dismiss button, the column gets 300 - 8 - 28 = 264. The floor of 48
    // keeps text readable in a tiny toast, even if the row then overflows.
    const float column = std::max(ui.available_size().x - ui.spacing().x - (v.item.dismissible ? 28.0f : 0.0f), 48.0f);
    toast_text_column(ui, column, v.item, p.text, p.text_muted, v.events, v.index);
    if (v.item.dismissible)
        detail::child_at_cursor(ui, Layout::right_to_left(Align::min), std::nullopt,
                                [&](Ui& rtl) { toast_dismiss_button(rtl, v.dismiss_label, v.events, v.index); });
}

void toast_card_content(Ui& ui, const ToastValues& v) {
    const Palette& p = v.palette;
    const bool dark = p.dark != 0;
    const Color32 tone = detail::tone_color(p, v.item.kind);
    Frame f;
    f.fill = p.surface;
    f.stroke_width = 1;
    f.stroke = mix_color(p.border, tone, dark ? 0.34f : 0.24f);
    f.margin_left = 12;
    f.margin_right = 10;
    f.margin_top = f.margin_bottom = 11;
    f.rounding = Rounding::same(11);
    f.shadow = primitives::Shadow{Color32::premultiplied(0, 0, 0, dark ? 168 : 36), 0, std::int8_t(dark ? 18 : 14),
                                  std::uint8_t(dark ? 44 : 36), 0};
    // Keeps the horizontal direction of the surrounding layout, so a toast hosted in a
    // right-to-left parent starts its row from the right.
    const Response frame = show_frame(ui, f, [&](Ui& inner) {
        const Layout row = inner.layout().main == ui_toolkit::Direction::right_to_left ? Layout::right_to_left(Align::min)
                                                                                       : Layout::left_to_right(Align::min);
        // The 24 equals the side margins 12 + 10 plus a stroke of 1 on each side, so a toast 360
        // wide gets a row of 336. Adjust it along with the frame values above.
        detail::fixed_width(inner, v.width - 24, row, [&](Ui& r) { toast_row_content(r, v); }, 26.0f);
    });
    // Painted after the frame because it needs the finished rectangle, and it lands on top of the
    // fill.
    primitives::paint_top_highlight(ui.painter(), frame.rect, primitives::CornerRadius::same(11),
                                    Color32::premultiplied(dark ? 24 : 150, dark ? 24 : 150, dark ? 24 : 150, dark ? 24 : 150));
}

// ---- About ----

std::string about_version_badge_text(const AboutInfo& info) { return "v" + info.version; }

// Channel "Beta" on platform "Linux" gives "Beta · Linux". The default replaces a missing channel,
// not one that is present but empty.
std::string about_channel_line(const AboutInfo& info, std::string_view default_channel, std::string_view platform) {
    return (info.channel ? *info.channel : std::string(default_channel)) + " \u00B7 " + std::string(platform);
}

// Left padding that centres badge and channel as one group. The badge counts as its text plus 16,
// at least 28, followed by a gap of 8. With 400 available and texts of 40 and 120, the group is 56
// + 8 + 120 = 184 and the indent 108. A group wider than the space starts at 0.
float about_version_indent(float available, float w1, float w2) {
    return std::max((available - (std::max(w1 + 16, 28.0f) + 8 + w2)) * 0.5f, 0.0f);
}

// Item spacing is set to zero so that the row holds just the indent, the badge, the gap of 8 and
// the label that about_version_indent counted.
void about_version_row(Ui& ui, float indent, const Palette& p, std::string_view version, std::string_view channel, Color32 muted) {
    ui.set_spacing({0, ui.spacing().y});
    ui.add_space(round_32nd(indent));
    status_badge(ui, p, 230, version, Tone::accent, false);
    ui.add_space(8);
    detail::text_label(ui, channel, detail::monospace(11.5f), muted);
}

void about_description_label(Ui& ui, float width, const AboutInfo& info, Color32 muted) {
    detail::fixed_width(ui, width, Layout::top_down(Align::center),
                        [&](Ui& c) { detail::text_label(c, info.description, proportional(12.5f), muted, true); });
}

void about_note_label(Ui& ui, float width, std::string_view note, Color32 tint) {
    detail::fixed_width(ui, width, Layout::top_down(Align::center), [&](Ui& c) { detail::text_label(c, note, proportional(12), tint, true); });
}

// The id derives from the dialog's own id, which keeps the copy feedback of different dialogs
// apart. The flag is raised on a copy and never lowered here.
void about_copy_info_button(Ui& ui, const AboutInfo& info, const dialogs::DialogTexts& texts, std::string_view platform_info,
                            bool& copied) {
    if (copy_button_with_feedback(ui, info.id.with("copy-info"), texts, texts.copy_info, platform_info)) copied = true;
}

// Vertical spacing is zero, so each add_space is the full gap. Optional parts add their gap inside
// their own condition, and leaving one out leaves no hole.
void about_body_content(Ui& ui, const AboutBodyValues& v) {
    const Palette& p = v.palette;
    ui.set_spacing({ui.spacing().x, 0});
    ui.add_space(6);
    icon_tile(ui, p, v.tile, 66, Tone::accent, false, 0);
    ui.add_space(14);
    detail::text_label(ui, v.info.name, detail::strong(22), p.text);
    ui.add_space(8);
    const std::string version = about_version_badge_text(v.info);
    const std::string channel = about_channel_line(v.info, v.texts.build_channel, v.platform);
    // The channel is measured in the same font that about_version_row draws it with; if the two
    // differed, the row would sit off centre.
    const float w1 = ui.ctx().layout(version, detail::monospace(11))->size.x;
    const float w2 = ui.ctx().layout(channel, detail::monospace(11.5f))->size.x;
    const float avail = ui.available_size().x;
    const float indent = about_version_indent(avail, w1, w2);
    detail::fixed_width(ui, avail, Layout::left_to_right(Align::center),
                        [&](Ui& row) { about_version_row(row, indent, p, version, channel, p.text_muted); }, 22.0f);
    // Paragraphs are inset by 24 in total, so 300 available gives 276. Below 204 the floor of 180
    // takes over.
    const float para = std::max(avail - 24, 180.0f);
    if (!v.info.description.empty()) {
        ui.add_space(10);
        about_description_label(ui, para, v.info, p.text_muted);
    }
    if (v.info.note) {
        ui.add_space(8);
        about_note_label(ui, para, *v.info.note, mix_color(p.text, p.text_muted, 0.22f));
    }
    ui.add_space(12);
    detail::child_at_cursor(ui, Layout::top_down(Align::center), std::nullopt,
                            [&](Ui& c) { about_copy_info_button(c, v.info, v.texts, v.platform_info, v.copied); });
}

// Outcome 3 stands for shortcuts and 2 for notices. This is the left-to-right variant used by the
// stacked footer.
void about_footer_buttons(Ui& ui, const AboutInfo& info, std::string_view notices, std::string_view shortcuts, DecisionOutcome& outcome) {
    ui.set_spacing({6, ui.spacing().y});
    if (info.show_shortcuts && button(ui, plain_button(shortcuts, ButtonKind::ghost, ControlSize::small, 205)).clicked()) outcome = 3;
    if (info.show_notices && button(ui, plain_button(notices, ButtonKind::ghost, ControlSize::small, 54)).clicked()) outcome = 2;
}

// Adds the same buttons in reverse, because its row fills from the right; on screen shortcuts
// still stands to the left of notices, as in the stacked footer.
void about_footer_buttons_trailing(Ui& ui, const AboutInfo& info, std::string_view notices, std::string_view shortcuts,
                                   DecisionOutcome& outcome) {
    ui.set_spacing({6, ui.spacing().y});
    if (info.show_notices && button(ui, plain_button(notices, ButtonKind::ghost, ControlSize::small, 54)).clicked()) outcome = 2;
    if (info.show_shortcuts && button(ui, plain_button(shortcuts, ButtonKind::ghost, ControlSize::small, 205)).clicked()) outcome = 3;
}

void about_footer_links(Ui& ui, const dialogs::DialogTexts& texts, Color32 muted, const AboutLinks& links, const Palette& p,
                        ui_toolkit::Id dialog) {
    ui.set_spacing({6, ui.spacing().y});
    detail::text_label(ui, texts.legal_notice, proportional(11), muted);
    // The website link needs both a target and a label. Its separator dot sits inside the
    // condition, so no doubled dot remains when the link is left out.
    if (links.website && !texts.website.empty()) {
        detail::text_label(ui, "\u00B7", proportional(11), muted);
        link_label(ui, p, dialog.with("link-web"), texts.website, *links.website);
    }
    detail::text_label(ui, "\u00B7", proportional(11), muted);
    link_label(ui, p, dialog.with("link-priv"), texts.privacy_policy, links.privacy);
}

// Paints no frame; it gives the footer links a left-to-right row of their own.
void framed_section(Ui& ui, const Palette& p, ui_toolkit::Id dialog, const dialogs::DialogTexts& texts, const AboutLinks& links) {
    detail::child_at_cursor(ui, Layout::left_to_right(Align::center), std::nullopt,
                            [&](Ui& row) { about_footer_links(row, texts, p.text_muted, links, p, dialog); });
}

// Fallback for narrow dialogs: buttons on the first row, links on the second, 6 apart.
void about_footer_stacked(Ui& ui, const AboutInfo& info, const dialogs::DialogTexts& texts, const Palette& p, DecisionOutcome& outcome,
                          const AboutLinks& links) {
    detail::child_at_cursor(ui, Layout::top_down(), std::nullopt, [&](Ui& col) {
        col.set_spacing({col.spacing().x, 6});
        detail::child_at_cursor(col, Layout::left_to_right(Align::center), 24.0f,
                                [&](Ui& row) { about_footer_buttons(row, info, texts.notices, texts.shortcuts, outcome); });
        framed_section(col, p, info.id, texts, links);
    });
}

// Requires a gap of 16 between the groups: links 300 and buttons 190 make 506, which stacks at 500
// but not at 506. With no buttons there is nothing to separate, so the links keep a single row at
// any width.
bool about_footer_stacks(float available, float links, float buttons, bool any_button) {
    return any_button && links + buttons + 16 > available;
}

// Estimates both groups from their label widths before drawing, then picks one row or two. Each
// further link adds 18 for the dot and its spacing, so labels of 120 and 80 count as 218. Each
// button adds 40 to its label. Links or buttons added to the footer functions must be counted here
// too.
void about_links_row(Ui& ui, const AboutInfo& info, const dialogs::DialogTexts& texts, const Palette& p, DecisionOutcome& outcome,
                     const AboutLinks& links) {
    auto& ctx = ui.ctx();
    const auto w11 = [&](std::string_view s) { return ctx.layout(s, proportional(11))->size.x; };
    const auto w12 = [&](std::string_view s) { return ctx.layout(s, proportional(12))->size.x; };
    float links_w = w11(texts.legal_notice) + 18 + w11(texts.privacy_policy);
    if (links.website && !texts.website.empty()) links_w += w11(texts.website) + 18;
    float buttons_w = 0;
    int n = 0;
    if (info.show_shortcuts) buttons_w += w12(texts.shortcuts) + 40, ++n;
    if (info.show_notices) buttons_w += w12(texts.notices) + 40, ++n;
    // Matches the item spacing of 6 that the button functions set between two buttons.
    if (n == 2) buttons_w += 6;
    if (about_footer_stacks(ui.available_size().x, links_w, buttons_w, n > 0)) {
        about_footer_stacked(ui, info, texts, p, outcome, links);
        return;
    }
    // The links come first, and the right-aligned child then fills what they leave. The stacking
    // test above is what keeps the two from overlapping.
    detail::child_at_cursor(ui, Layout::left_to_right(Align::center), 28.0f, [&](Ui& row) {
        about_footer_links(row, texts, p.text_muted, links, p, info.id);
        detail::child_at_cursor(row, Layout::right_to_left(Align::center), std::nullopt,
                                [&](Ui& rtl) { about_footer_buttons_trailing(rtl, info, texts.notices, texts.shortcuts, outcome); });
    });
}

// Fixing the width first makes the available size read in about_links_row the dialog's width, on
// which the stacking choice depends.
void about_links_content(Ui& ui, float width, const AboutInfo& info, const dialogs::DialogTexts& texts, const Palette& p,
                         DecisionOutcome& outcome, const AboutLinks& links) {
    detail::fixed_width(ui, width, Layout::top_down(), [&](Ui& c) { about_links_row(c, info, texts, p, outcome, links); });
}

// ---- unsaved changes ----

void unsaved_message_texts(Ui& ui, float column_width, std::string_view message, Color32 message_color, Color32 detail_color,
                           std::string_view detail) {
    detail::fixed_width(ui, column_width, Layout::top_down(), [&](Ui& col) {
        col.set_spacing({col.spacing().x, 5});
        detail::text_label(col, message, detail::strong(16.5f), message_color, true);
        // An empty detail still takes its line.
        const Response line = detail::text_label(col, detail, proportional(12.5f), detail_color, true);
        // The height test avoids reserving the line twice: one row of the detail font is added
        // when the empty label came back with practically no height. The buttons below thus keep
        // their place with or without a detail.
        if (detail.empty() && line.rect.height() < 1)
            col.allocate_space({1, col.ctx().fonts([](ui_toolkit::text::Fonts& f) { return f.row_height(proportional(12.5f)); })});
    });
}

// The column width is used as passed. The tile of 42 and the gap of 14 are not deducted, so the
// caller has to allow for these 56.
void unsaved_message_row(Ui& ui, const Palette& p, std::uint8_t icon, Tone tone, float column_width, std::string_view message,
                         Color32 message_color, Color32 detail_color, std::string_view detail) {
    detail::child_at_cursor(ui, Layout::left_to_right(Align::min), std::nullopt, [&](Ui& row) {
        row.set_spacing({14, row.spacing().y});
        icon_tile(row, p, static_cast<icon::Icon>(icon), 42, tone, false, 0);
        detail::child_at_cursor(row, Layout::top_down(Align::min), std::nullopt, [&](Ui& c) {
            unsaved_message_texts(c, column_width, message, message_color, detail_color, detail);
        });
    });
}

void neutral_tag_content(Ui& ui, std::string_view text) { status_tag(ui, text, Tone::neutral); }

// Runs in a right-to-left row, so save ends up at the right edge. Outcome codes across the prompt
// are 1 for save, 2 for discard and 3 for keep editing.
void unsaved_trailing_buttons_with_save(Ui& ui, std::string_view save, std::string_view keep, UnsavedChoice& outcome) {
    ui.set_spacing({8, ui.spacing().y});
    if (button(ui, plain_button(save, ButtonKind::primary, ControlSize::medium, 65)).clicked()) outcome = 1;
    if (button(ui, plain_button(keep, ButtonKind::secondary, ControlSize::medium)).clicked()) outcome = 3;
}

void unsaved_trailing_buttons(Ui& ui, std::string_view discard, std::string_view keep, UnsavedChoice& outcome) {
    ui.set_spacing({8, ui.spacing().y});
    if (button(ui, plain_button(discard, ButtonKind::danger, ControlSize::medium)).clicked()) outcome = 2;
    if (button(ui, plain_button(keep, ButtonKind::secondary, ControlSize::medium)).clicked()) outcome = 3;
}

// When saving is offered, discard moves to the left edge in the softer danger style, away from the
// primary button. Otherwise discard is itself the main choice and takes the right edge in the full
// danger style.
void unsaved_buttons(Ui& ui, bool save_offered, const UnsavedLabels& l, UnsavedChoice& outcome) {
    if (save_offered) {
        if (button(ui, plain_button(l.discard, ButtonKind::danger_soft, ControlSize::medium)).clicked()) outcome = 2;
        detail::child_at_cursor(ui, Layout::right_to_left(Align::center), std::nullopt,
                                [&](Ui& rtl) { unsaved_trailing_buttons_with_save(rtl, l.save, l.keep_editing, outcome); });
    } else {
        detail::child_at_cursor(ui, Layout::right_to_left(Align::center), std::nullopt,
                                [&](Ui& rtl) { unsaved_trailing_buttons(rtl, l.discard, l.keep_editing, outcome); });
    }
}

void unsaved_buttons_row(Ui& ui, bool enabled, bool save_offered, const UnsavedLabels& l, UnsavedChoice& outcome) {
    // Must come before the row is created, so that the buttons inside inherit the disabled state.
    if (!enabled) ui.disable();
    detail::child_at_cursor(ui, Layout::left_to_right(Align::center), 30.0f, [&](Ui& row) { unsaved_buttons(row, save_offered, l, outcome); });
}

void unsaved_buttons_content(Ui& ui, float width, bool busy, bool save_offered, const UnsavedLabels& l, UnsavedChoice& outcome) {
    detail::fixed_width(ui, width, Layout::top_down(), [&](Ui& c) {
        // The scope confines the disabling during a busy state to these buttons; without it,
        // anything drawn later in the same column would be disabled as well.
        c.scope([&](Ui& scope) { unsaved_buttons_row(scope, !busy, save_offered, l, outcome); });
    });
}

// ---- keyboard shortcuts ----

void shortcut_category_chips(Ui& ui, const std::vector<ShortcutCategory>& categories, std::optional<std::uint64_t>& filter,
                             bool& changed) {
    ui.set_spacing({6, 6});
    for (std::size_t i = 0; i < categories.size(); ++i) {
        ChipOptions o;
        o.label = categories[i].label;
        o.removal_text = "Remove";
        // The filter holds a category index. An empty filter equals no index, so no chip shows as
        // selected.
        o.selected = filter == std::optional<std::uint64_t>(i);
        o.removable = false;
        o.size = ControlSize::small;
        o.leading_icon = static_cast<Icon>(categories[i].icon);
        if (chip(ui, o).response.clicked()) {
            // At most one category is active: with filter 2, clicking chip 2 clears the filter and
            // clicking chip 0 changes it to 0. The new value already applies to the chips drawn
            // later in this loop, while the clicked chip shows it on the next frame.
            if (o.selected) filter.reset();
            else filter = i;
            changed = true;
        }
    }
}

void shortcut_group_count(Ui& ui, std::size_t rows, Color32 muted) {
    ui.set_spacing({0, ui.spacing().y});
    ui.add_space(8);
    detail::text_label(ui, std::to_string(rows), detail::monospace(10.5f), muted.linear_multiply(0.72f));
}

// Intersects the two rectangles: x from 0 to 100 with x from 20 to 140 gives 20 to 100. If they do
// not meet, the minimum ends up above the maximum, which leaves no visible area.
Rect shortcut_row_clip(Rect clip, Rect row) {
    // A NaN edge gives way to the other operand, so one undefined coordinate does not spoil the
    // clip. Plain std::max and std::min would depend on argument order here.
    const auto inner_min = [](float a, float b) { return std::isnan(b) ? a : std::isnan(a) ? b : std::max(a, b); };
    const auto inner_max = [](float a, float b) { return std::isnan(b) ? a : std::isnan(a) ? b : std::min(a, b); };
    return {{inner_min(clip.min.x, row.min.x), inner_min(clip.min.y, row.min.y)},
            {inner_max(clip.max.x, row.max.x), inner_max(clip.max.y, row.max.y)}};
}

void shortcut_row_content(Ui& ui, Rect row, const ShortcutRowData& data, std::string_view label, float key_cap_width) {
    // Narrows the current clip instead of replacing it, so a row scrolled partly out of view stays
    // inside the list's area. It must precede the drawing, since it affects what is painted
    // afterwards.
    ui.set_clip_rect(shortcut_row_clip(ui.clip_rect(), row));
    ui.set_spacing({0, ui.spacing().y});
    shortcut_row_layout(ui, data, label, key_cap_width);
}

std::string shortcuts_empty_message(const dialogs::DialogTexts& texts, std::string_view query) {
    return i18n::fill_placeholders(texts.shortcuts_no_match, "query", query);
}

void shortcuts_empty_state(Ui& ui, std::string_view message, Color32 muted, std::string& query, std::optional<std::uint64_t>& filter,
                           std::string_view clear_label) {
    ui.add_space(28);
    const Response slot = ui.allocate_exact_size({22, 22}, Sense::hover());
    icon::paint_icon(icon::Icon::Search, ui.painter(), slot.rect, muted.linear_multiply(0.65f));
    ui.add_space(8);
    detail::text_label(ui, message, proportional(12.5f), muted, true);
    // Offered when a query or a category narrows the list. Without either there is nothing to
    // clear, and the message stands alone.
    if (!query.empty() || filter) {
        ui.add_space(10);
        if (button(ui, plain_button(clear_label, ButtonKind::ghost, ControlSize::small, 76)).clicked()) {
            query.clear();
            filter.reset();
            // This frame was drawn with the old query and filter, so another one is requested to
            // show the full list without waiting for further input.
            ui.ctx().request_repaint();
        }
    }
    ui.add_space(24);
    ui.allocate_space({0, 0});
}

}  // namespace zelo_kit::components

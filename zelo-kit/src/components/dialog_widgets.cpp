/*
 * Builds the small parts that dialogs are put together from (links, a copy button, status badges,
 * close and footer buttons, shortcut rows) and works out how a modal fades and slides in over its
 * dimmed backdrop. The widgets run in immediate mode: a call lays out, paints and answers for one
 * frame and keeps nothing in this code. Hover progress, copy feedback and modal start times are
 * looked up in the context under the ids passed in, so a caller must pass the same id from frame
 * to frame. A link ends in open_web_address, which starts a separate process. The modal functions
 * go from clock to progress values, and the scrim functions from a fade value to a translucent
 * colour.
 */
#include "zelo-kit/components/dialog_widgets.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <thread>

#include "kit_layout.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/icon_button.hpp"
#include "zelo-kit/components/sheet_content.hpp"
#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/animation/timeline.hpp"
#include "zelo-kit/dialogs/motion/effects.hpp"
#include "zelo-kit/dialogs/motion/timeline.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"

// POSIX has the program declare this variable itself; it is handed to posix_spawnp so that the
// child gets this process's environment.
extern "C" char** environ;

namespace zelo_kit::components {

using primitives::mix_color;
using ui_toolkit::Sense;
using ui_toolkit::Vec2;

namespace {

double input_now(ui_toolkit::Context& ctx) { return ctx.input([](ui_toolkit::InputState& in) { return in.time(); }); }

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

// Both checks on the address run before anything is written or started, so a refused address has
// no effect. Success means that the log line was written or that xdg-open started; its exit status
// is not looked at, so a browser that fails later goes unreported.
std::expected<void, OpenAddressError> open_web_address(std::string_view address) {
    if (!(starts_with_ci(address, "https://") || starts_with_ci(address, "http://")))
        return std::unexpected(OpenAddressError{"cannot open address: only http and https addresses are opened"});
    // The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and so be
    // refused as if they were control characters.
    for (char c : address)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::unexpected(OpenAddressError{"cannot open address: it holds control characters"});
    // With this variable set and not empty, the address is appended to the named file and no
    // process is started. An empty value counts as not set.
    if (const char* log = std::getenv(open_url_log_variable); log && *log) {
        std::ofstream out(log, std::ios::app);
        out << address << "\n";
        if (!out) return std::unexpected(OpenAddressError{"cannot open address: the address log cannot be written"});
        return {};
    }
    // argv needs writable, null-terminated strings, which a string_view does not promise, hence
    // the local copies. No shell takes part, so characters such as & or ; in the address reach
    // xdg-open within its single argument.
    std::string program = "xdg-open", arg(address);
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number instead of setting errno, so rc itself goes to
    // strerror.
    if (const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ); rc != 0)
        return std::unexpected(OpenAddressError{std::string("cannot open address: xdg-open did not start: ") + std::strerror(rc)});
    // xdg-open may stay until the browser has started: reap it without holding up the window.
    int status = 0;
    // With WNOHANG, 0 means that the child is still running; a child that has already ended is
    // reaped by this very call. Otherwise a detached thread waits for it, as an unreaped child
    // would stay behind as a zombie. The thread copies pid because this function returns before it
    // is done.
    if (waitpid(pid, &status, WNOHANG) == 0) std::thread([pid] {
            int st = 0;
            waitpid(pid, &st, 0);
        }).detach();
    return {};
}

// Lays out the text first, since the galley gives the click area its size, at least 18 high. The
// id serves both the response and the hover animation.
Response link_label(Ui& ui, const theme::Palette& palette, Id id, std::string_view text, std::string_view address) {
    auto& ctx = ui.ctx();
    const auto galley = ctx.layout(text, detail::proportional(11));
    Response r = ui.allocate_exact_size({galley->size.x, std::max(galley->size.y, 18.0f)}, Sense::clicks(), id);
    access::WidgetAccessReport rep;
    rep.kind = access::WidgetKind::link;
    rep.enabled = ui.enabled();
    rep.label = std::string(text);
    access::report_widget_access(ctx, r, rep);
    // Keyboard focus lights the link just as hovering does, while the hand cursor is left to the
    // pointer.
    const bool hot = ui.enabled() && (r.hovered || r.has_focus);
    if (r.hovered && ui.enabled()) ctx.set_cursor(ui_toolkit::CursorIcon::pointing_hand);
    const float t = dialogs::dialog_hover_progress(ctx, id, hot);
    const Color32 color = mix_color(palette.text_muted, palette.accent_strong, t);
    const Vec2 pos{r.rect.min.x, r.rect.center().y - galley->size.y / 2};
    primitives::paint_galley(ui.painter(), galley, pos, color);
    if (t > 0.05f) {
        // The underline fades in with the hover progress: t = 0.5 gives 87.5, rounded to an alpha
        // of 88.
        const auto alpha = static_cast<std::uint8_t>(std::clamp(std::lround(t * 175), 0l, 255l));
        const float y = pos.y + galley->size.y - 0.5f;
        ui.painter().line({pos.x, y}, {pos.x + galley->size.x, y}, {1, primitives::with_alpha(color, alpha)});
    }
    bool activated = r.clicked();
    // consume_key takes Enter out of the input, so that a widget asking for the key later in the
    // frame does not act on the same press. As |= does not short-circuit, the key is taken even
    // when a click has already activated the link.
    if (r.has_focus && ui.enabled())
        activated |= ctx.input([](ui_toolkit::InputState& in) { return in.consume_key(ui_toolkit::Modifiers::none(), ui_toolkit::Key::enter); });
    if (activated) {
        // Marks an Enter press as a primary click, so callers can test clicked() for pointer and
        // keyboard alike.
        r.clicked_by[0] = true;
        (void)open_web_address(address);  // a refused address opens nothing; the link has no place to say so
    }
    return r;
}

// Returns true just in the frame of the click. The feedback state is read before the button is
// drawn, so the changed label and icon first show in the next frame.
bool copy_button_with_feedback(Ui& ui, Id id, const dialogs::DialogTexts& texts, std::string_view label, std::string_view text) {
    auto& ctx = ui.ctx();
    const theme::Palette palette = theme::current_theme(ui);
    const bool copied = dialogs::copy_feedback_active(ctx, id);
    ButtonOptions o;
    o.label = std::string(copied ? texts.copied : label);
    // The number is the one tone_default_icon gives for the success tone.
    o.leading_icon = copied ? static_cast<icon::Icon>(131) : icon::Icon::Copy;
    o.kind = ButtonKind::ghost;
    o.size = theme::ControlSize::small;
    bool clicked = false;
    ui.scope([&](Ui& inner) {
        const Response b = button(inner, o);
        // The ring runs outwards fast and then slows (quadratic ease-out) while it fades: progress
        // 0.5 gives e = 0.75, so it stands 7.5 outside the button with an alpha of 35.
        if (auto p = dialogs::copy_ring_progress(ctx, id)) {
            const float e = 1 - (1 - *p) * (1 - *p);
            const auto alpha = static_cast<std::uint8_t>(std::clamp(std::lround((1 - e) * 140), 0l, 255l));
            ui.painter().rect_stroke(b.rect.expand(10 * e), ui_toolkit::Rounding::same(8),
                                     {1.5f, primitives::with_alpha(palette.success, alpha)});
        }
        if (b.clicked()) {
            ctx.send_viewport_command(ui_toolkit::viewport_command::CopyText{std::string(text)});
            dialogs::start_copy_feedback(ctx, id);
            clicked = true;
        }
    });
    return clicked;
}

// These sums must match the steps x takes in status_badge: 8 of padding at each end, 13 for the
// dot and 16 for the icon. A label 40 wide with both gives 40 + 16 + 29 = 85, which is 8 + 13 + 16
// + 40 + 8. Short labels are held to a minimum of 28.
float status_badge_width(float label_width, bool has_icon, bool dot) {
    return std::max(label_width + (has_icon ? 16.0f : 0.0f) + (dot ? 29.0f : 16.0f), 28.0f);
}

// An icon number of 230 or more means no icon. That bound is tested twice, for the width and for
// the painting, and the two must agree or the label would be misplaced. phase matters only with
// dot set; the caller moves it on, and a step of 1 is one full pulse.
Response status_badge(Ui& ui, const theme::Palette& p, std::uint8_t icon, std::string_view label, theme::Tone tone, bool dot,
                      float phase) {
    const bool dark = p.dark != 0;
    const Color32 c = detail::tone_color(p, tone);
    const Color32 fill = mix_color(p.panel, c, dark ? 0.15f : 0.09f);
    const Color32 edge = primitives::with_alpha(c, dark ? 62 : 46);
    const auto galley = ui.ctx().layout(label, detail::monospace(11));
    const float width = status_badge_width(galley->size.x, icon < 230, dot);
    Response r = ui.allocate_exact_size({width, 22}, Sense::hover());
    const ui_toolkit::Painter painter = ui.painter();
    painter.rect_filled(r.rect, ui_toolkit::Rounding::same(5), fill);
    primitives::stroke_rect_inside(painter, r.rect, ui_toolkit::Rounding::same(5), 1, edge);
    float x = r.rect.min.x + 8;
    const float cy = r.rect.center().y;
    if (dot) {
        // a swings from 0 at phase 0 to 1 at phase 0.5 and back, so the halo grows from radius 3
        // to 4.4 and its alpha rises from about 37 to 84. The core drawn over it stays at 2.3.
        const float a = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * phase);
        const auto alpha = static_cast<std::uint8_t>(std::clamp((0.45f + 0.55f * a) * 84.0f, 0.0f, 255.0f));
        painter.circle({x + 3.5f, cy}, 3 + 1.4f * a, primitives::with_alpha(c, alpha));
        painter.circle({x + 3.5f, cy}, 2.3f, c);
        x += 13;
    }
    if (icon < 230) {
        icon::paint_icon(static_cast<icon::Icon>(icon), painter, {{x, cy - 6}, {x + 12, cy + 6}}, c);
        x += 16;
    }
    primitives::paint_galley(painter, galley, {x, cy - galley->size.y / 2}, p.text);
    access::WidgetAccessReport rep;
    rep.kind = access::WidgetKind::label;
    rep.label = std::string(label);
    access::report_widget_access(ui.ctx(), r, rep);
    return r;
}

// When disabled, nothing is laid out at all: the button is absent rather than greyed, and takes no
// room.
bool dialog_close_button(Ui& ui, bool enabled, std::string_view label) {
    if (!enabled) return false;
    IconButtonOptions o;
    o.label = label;
    o.icon = icon::Icon::Close;
    o.badge = no_badge;
    o.kind = ButtonKind::ghost;
    o.size = IconButtonSize::small;
    return icon_button(ui, o).clicked();
}

// Only the danger tone changes the look; the others all give a secondary button. A NaN or infinite
// min_width is dropped to 0 before it can reach the layout.
Response dialog_footer_button(Ui& ui, std::string_view label, theme::Tone tone, float min_width) {
    ButtonOptions o;
    o.label = std::string(label);
    o.min_width = std::isfinite(min_width) ? min_width : 0;
    o.kind = tone == theme::Tone::danger ? ButtonKind::danger_soft : ButtonKind::secondary;
    o.size = theme::ControlSize::small;
    return button(ui, o);
}

// A 30 by 30 square, 10 in from the top and right edges: a sheet from (0, 0) to (400, 300) gives
// (360, 10) to (390, 40).
Rect sheet_corner_rect(Rect sheet) { return {{sheet.max.x - 40, sheet.min.y + 10}, {sheet.max.x - 10, sheet.min.y + 40}}; }

// The slot is placed by the sheet's coordinates, not the cursor, and no allocate_rect follows, so
// this function claims no room in the parent's flow.
void sheet_corner_slot(Ui& ui, Rect sheet, std::string_view close_label, bool& close) {
    Ui slot = ui.child(sheet_corner_rect(sheet), ui.layout());
    sheet_close_button(slot, close_label, close);
}

// Must add up to what shortcut_row_layout paints: text plus 12 for a cap and 4 between caps. Keys
// 20 and 30 wide give 32 + 42 + 4 = 78.
float shortcut_keys_width(Ui& ui, const ShortcutRowData& row) {
    float w = 0;
    for (std::size_t i = 0; i < row.keys.size(); ++i)
        w += ui.ctx().layout(row.keys[i], detail::monospace(11))->size.x + 12 + (i > 0 ? 4 : 0);
    return w;
}

// Puts the label on the left and the key caps against the right edge. Passing one key_cap_width to
// several rows gives them a common key column, unless a row's own keys need more.
void shortcut_row_layout(Ui& ui, const ShortcutRowData& row, std::string_view label, float key_cap_width) {
    const theme::Palette p = theme::current_theme(ui);
    const float width = std::max(ui.available_size().x, 1.0f);
    detail::child_at_cursor(ui, ui_toolkit::Layout::left_to_right(ui_toolkit::Align::center), 28, [&](Ui& line) {
        line.set_spacing({0, 0});
        // The wished width is capped at 60% of the row, yet never goes below what these keys need.
        // With a row of 300, a wish of 200 and keys of 78, the keys get 180 and the label 300 -
        // 180 - 10 = 110.
        const float keys = std::max(std::min(key_cap_width, width * 0.6f), shortcut_keys_width(line, row));
        detail::fixed_width(line, std::max(width - keys - 10, 20.0f), ui_toolkit::Layout::left_to_right(ui_toolkit::Align::center),
                            [&](Ui& l) { detail::text_label(l, label, detail::proportional(12.5f), p.text); });
        line.add_space(10);
        detail::child_at_cursor(line, ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center), std::nullopt, [&](Ui& caps) {
            caps.set_spacing({4, 0});
            // The right-to-left layout sets the first cap at the far right, so the keys are walked
            // backwards to read in their given order.
            for (auto it = row.keys.rbegin(); it != row.keys.rend(); ++it) {
                const auto g = caps.ctx().layout(*it, detail::monospace(11));
                const Response cap = caps.allocate_exact_size({g->size.x + 12, 20}, Sense::hover());
                const ui_toolkit::Painter painter = caps.painter();
                const Color32 fill = p.dark ? mix_color(p.surface, p.hover, 0.6f) : mix_color(p.panel, p.surface, 0.5f);
                painter.rect_filled(cap.rect, ui_toolkit::Rounding::same(4), fill);
                primitives::stroke_rect_inside(painter, cap.rect, ui_toolkit::Rounding::same(4), 1, p.border);
                painter.line({cap.rect.min.x + 3, cap.rect.max.y - 1.5f}, {cap.rect.max.x - 3, cap.rect.max.y - 1.5f},
                             {1, mix_color(p.border, p.background, 0.3f)});
                primitives::paint_galley(painter, g, cap.rect.center() - g->size * 0.5f, p.text);
            }
        });
    });
}

// Depends on nothing but the seconds since opening: content is done at 0.13, fade at 0.17 and lift
// at 0.22. Negative or non-finite times count as the start.
ModalEntrance modal_entrance_at(float t) {
    t = std::isfinite(t) ? std::max(t, 0.0f) : 0.0f;
    const auto cubic = [](float x) { return 1 - std::pow(1 - std::clamp(x, 0.0f, 1.0f), 3.0f); };
    ModalEntrance e;
    e.fade = cubic(t / 0.17f);
    e.content = cubic(t / 0.13f);
    const float x = 8 * std::clamp(t / 0.22f, 0.0f, 1.0f);
    // The curve 1 - e^-x (1 + x) reaches just 0.99698 at x = 8, so the division makes lift end at
    // 1 and offset at 0. At t = 0.11, x is 4, lift about 0.911 and offset about 1.07.
    e.lift = std::clamp((1 - std::exp(-x) * (1 + x)) / 0.99698085f, 0.0f, 1.0f);
    e.offset = (1 - e.lift) * 12;
    return e;
}

// Without motion a default ModalEntrance comes back, with no start time looked up and no repaint
// asked for.
ModalEntrance modal_enter_progress(ui_toolkit::Context& ctx, Id modal, bool without_motion) {
    if (without_motion || theme::context_theme(ctx).reduced_motion) return {};
    double now = input_now(ctx);
    if (!std::isfinite(now) || now < 0) now = 0;
    const double start = animation::modal_enter_start_time(ctx, modal.with("zelo-modal-enter"), ctx.pass_nr(), now);
    const float t = static_cast<float>(std::max(now - start, 0.0));
    // Keeps frames coming while the entrance runs. The limit equals the longest span in
    // modal_entrance_at; were it shorter, the modal could stop partway until some other event
    // caused a repaint.
    if (t < 0.22f) ctx.request_repaint_after(0.016);
    return modal_entrance_at(t);
}

Color32 scrim_color(bool dark, float fade) {
    // NaN is tested apart because std::clamp would pass it on to lround. A fade of 0.5 gives an
    // alpha of 64 in dark themes and 26 in light ones.
    const float f = std::isnan(fade) ? 0.0f : std::clamp(fade, 0.0f, 1.0f);
    if (f <= 0.002f) return Color32::transparent();
    const auto alpha = static_cast<std::uint8_t>(std::clamp(std::lround((dark ? 128.0f : 52.0f) * f), 0l, 255l));
    return dark ? Color32::from_unmultiplied(8, 10, 14, alpha) : Color32::from_unmultiplied(15, 20, 30, alpha);
}

void paint_scrim_rect(const Painter& painter, Rect rect, std::uint8_t radius, bool dark, float fade) {
    // Written as negated comparisons so that NaN sizes are turned away too.
    if (!(rect.width() > 2) || !(rect.height() > 2)) return;
    const Color32 c = scrim_color(dark, fade);
    if (c.a == 0) return;
    painter.with_clip(rect).rect_filled(rect, ui_toolkit::Rounding::same(radius), c);
}

}  // namespace zelo_kit::components

/*
 * Supplies what a window without system decorations lacks: three round control buttons, resize
 * zones along the borders and a strip to drag the window by. The zones and the strip are
 * registered with the context as window regions, while the buttons are ordinary widgets. The
 * bounds of the buttons are stored in shared state with the frame number, and the resize code
 * honours them only within that frame, so window_controls has to run before window_frame_resize.
 */
#include "zelo-kit/components/window_chrome.hpp"

#include <cmath>

#include "kit_layout.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/i18n/catalog.hpp"
#include "zelo-kit/input/queries.hpp"
#include "zelo-kit/state/kit_state.hpp"

namespace zelo_kit::components {

using ui_toolkit::Color32;
using ui_toolkit::CursorIcon;
using ui_toolkit::Id;
using ui_toolkit::Sense;
using ui_toolkit::Stroke;
using ui_toolkit::WindowRegion;
using ui_toolkit::WindowRegionRect;

WindowControlLabels window_control_labels(std::uint8_t language) {
    return {std::string(i18n::translate_builtin(language, "window.close")),
            std::string(i18n::translate_builtin(language, "window.minimize")),
            std::string(i18n::translate_builtin(language, "window.maximize")),
            std::string(i18n::translate_builtin(language, "window.restore"))};
}

void WindowViewportOptions::apply_to(ui_toolkit::ShellOptions& shell) const {
    shell.title = title;
    // The two flags have opposite senses, hence the negation.
    shell.frameless = !decorations;
}

WindowViewportOptions window_viewport_options(std::string_view title) { return {std::string(title), false, false}; }

// An inactive window gets the same grey for its three buttons, so kind matters only while active
// is set.
Color32 window_control_light(WindowControl kind, bool active, bool pressed) {
    Color32 c = Color32::rgb(0x55, 0x55, 0x5C);
    if (active) {
        switch (kind) {
            case WindowControl::close: c = Color32::rgb(0xFF, 0x5F, 0x57); break;
            case WindowControl::minimize: c = Color32::rgb(0xFE, 0xBC, 0x2E); break;
            case WindowControl::maximize: c = Color32::rgb(0x28, 0xC8, 0x42); break;
        }
    }
    if (pressed) {
        // In a premultiplied colour the channels have to shrink along with alpha. The factor 0.8
        // matches alpha 204, and the close colour 255, 95, 87 becomes 204, 76, 70.
        const auto k = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * 0.8f)); };
        c = Color32::premultiplied(k(c.r), k(c.g), k(c.b), 204);
    }
    return c;
}

std::array<Rect, 3> window_control_rects(Rect a) {
    std::array<Rect, 3> out;
    const float cy = a.center().y;
    for (int i = 0; i < 3; ++i) {
        // The centres fall at 6.5, 27.5 and 48.5, so discs of radius 6.5 span exactly the 55
        // points that window_controls allocates. The hit boxes are 20 wide with 1 point between
        // neighbours, and they reach 3.5 points past that span at both ends.
        const float cx = a.min.x + 6.5f + 21.0f * i;
        out[i] = {{cx - 10, cy - 13}, {cx + 10, cy + 13}};
    }
    return out;
}

void paint_window_control(Ui& ui, const theme::VisualsColors& colors, Rect rect, WindowControl kind, bool maximized, bool active,
                          bool group_hovered, const Response& r) {
    const ui_toolkit::Painter p = ui.painter();
    const Vec2 c = rect.center();
    const Color32 light = window_control_light(kind, active, r.is_pointer_button_down_on);
    p.circle(c, 6.5f, light);
    p.circle(c, 6.5f, Color32::transparent(), {0.75f, Color32::from_unmultiplied(0, 0, 0, active ? 36 : 24)});
    if (r.has_focus) p.circle(c, 5.5f, Color32::transparent(), {1.5f, colors.selection});
    // Hovering the group reveals the symbols on all three buttons. Focus, or a hover in the part
    // of a hit box that lies outside the group, reveals only that button's symbol.
    if (!(group_hovered || r.hovered || r.has_focus)) return;
    const Color32 ink = Color32::premultiplied(0, 0, 0, 145);
    const auto tri = [&](Vec2 a, Vec2 b, Vec2 d) {
        p.add(ui_toolkit::PathShape{{c + a, c + b, c + d}, true, ink, {}});
    };
    switch (kind) {
        case WindowControl::close:
            p.line(c + Vec2{-2.25f, -2.25f}, c + Vec2{2.25f, 2.25f}, {1.1f, ink});
            p.line(c + Vec2{-2.25f, 2.25f}, c + Vec2{2.25f, -2.25f}, {1.1f, ink});
            break;
        case WindowControl::minimize: p.line(c + Vec2{-2.65f, 0}, c + Vec2{2.65f, 0}, {1.2f, ink}); break;
        case WindowControl::maximize:
            // The first pair of triangles has its right angles at the outer corners and points
            // outward; the pair for a maximized window has them near the centre and points inward.
            if (!maximized) {
                tri({-2.45f, -0.55f}, {-2.45f, -2.45f}, {-0.55f, -2.45f});
                tri({2.45f, 0.55f}, {2.45f, 2.45f}, {0.55f, 2.45f});
            } else {
                tri({-0.55f, -2.45f}, {-0.55f, -0.55f}, {-2.45f, -0.55f});
                tri({0.55f, 2.45f}, {0.55f, 0.55f}, {2.45f, 0.55f});
            }
            break;
    }
}

bool window_controls(Ui& ui, const theme::VisualsColors& colors, bool maximized, bool active, const WindowControlLabels& labels) {
    auto& ctx = ui.ctx();
    const Response group = ui.allocate_exact_size({55, 26}, Sense::hover());
    const bool group_hovered = group.hovered;
    const std::array<Rect, 3> rects = window_control_rects(group.rect);
    // This is the order from left to right, matched by index with the rectangles.
    const WindowControl kinds[3] = {WindowControl::minimize, WindowControl::maximize, WindowControl::close};
    bool close = false;
    Rect all = rects[0];
    for (int i = 0; i < 3; ++i) {
        const WindowControl kind = kinds[i];
        const std::string& label = kind == WindowControl::close      ? labels.close
                                   : kind == WindowControl::minimize ? labels.minimize
                                   : maximized                       ? labels.restore
                                                                     : labels.maximize;
        // The id depends on the kind and not on the parent Ui, so it survives changes in the
        // surrounding layout. A second set of controls in the same context would share these ids.
        const Id id = Id::from_name("corvane-window-control").with(static_cast<std::uint64_t>(kind));
        Response r = ui.interact(rects[i], id, Sense::clicks());
        if (r.has_focus && ui.enabled()) {
            const bool key = ctx.input([](ui_toolkit::InputState& in) {
                // Both keys are consumed before the results are combined. Joined directly with ||,
                // a press of space would leave enter unconsumed for other widgets.
                const bool space = in.consume_key(ui_toolkit::Modifiers::none(), ui_toolkit::Key::space);
                const bool enter = in.consume_key(ui_toolkit::Modifiers::none(), ui_toolkit::Key::enter);
                return space || enter;
            });
            // Marking the first click slot sends a key press through the same clicked() branch as
            // a pointer click.
            if (key) r.clicked_by[0] = true;
        }
        access::WidgetAccessReport rep;
        rep.kind = access::WidgetKind::button;
        rep.enabled = ui.enabled();
        rep.label = label;
        access::report_widget_access(ctx, r, rep);
        paint_window_control(ui, colors, rects[i], kind, maximized, active, group_hovered, r);
        // Minimize and maximize are sent to the viewport at once, whereas close is only returned,
        // which leaves the caller to decide. Maximize carries the wanted state, so a maximized
        // window sends false.
        if (r.clicked()) {
            switch (kind) {
                case WindowControl::minimize: ctx.send_viewport_command(ui_toolkit::viewport_command::Minimize{}); break;
                case WindowControl::maximize: ctx.send_viewport_command(ui_toolkit::viewport_command::Maximize{!maximized}); break;
                case WindowControl::close: close = true; break;
            }
        }
        attach_hover_tooltip(ui, r, label);
        all = all.union_with(rects[i]);
    }
    // The frame number lets window_frame_resize ignore bounds left over from an earlier frame.
    state::store_window_controls_rect(ctx, ctx.frame_nr(), all);
    return close;
}

// Limits are inclusive, and corners are tested before edges because the regions overlap: the exact
// top-left point would also pass the west and north tests. Nothing checks that the point is inside
// the rectangle, so a point beyond a border still yields a direction.
std::optional<ResizeDirection> resize_direction_at(Rect c, Vec2 p) {
    using D = ResizeDirection;
    const float k = resize_corner, e = resize_edge;
    if (p.x <= c.min.x + k && p.y <= c.min.y + k) return D::north_west;
    if (p.x <= c.min.x + k && p.y >= c.max.y - k) return D::south_west;
    if (p.x >= c.max.x - k && p.y <= c.min.y + k) return D::north_east;
    if (p.x >= c.max.x - k && p.y >= c.max.y - k) return D::south_east;
    if (p.x <= c.min.x + e) return D::west;
    if (p.x >= c.max.x - e) return D::east;
    if (p.y <= c.min.y + e) return D::north;
    if (p.y >= c.max.y - e) return D::south;
    return std::nullopt;
}

// Opposite directions share a cursor, and the default case covers north_west and south_east.
CursorIcon resize_cursor(ResizeDirection d) {
    switch (d) {
        case ResizeDirection::west:
        case ResizeDirection::east: return CursorIcon::resize_horizontal;
        case ResizeDirection::north:
        case ResizeDirection::south: return CursorIcon::resize_vertical;
        case ResizeDirection::north_east:
        case ResizeDirection::south_west: return CursorIcon::resize_nesw;
        default: return CursorIcon::resize_nwse;
    }
}

WindowRegion resize_region(ResizeDirection d) {
    switch (d) {
        case ResizeDirection::north: return WindowRegion::resize_top;
        case ResizeDirection::south: return WindowRegion::resize_bottom;
        case ResizeDirection::east: return WindowRegion::resize_right;
        case ResizeDirection::west: return WindowRegion::resize_left;
        case ResizeDirection::north_east: return WindowRegion::resize_top_right;
        case ResizeDirection::south_east: return WindowRegion::resize_bottom_right;
        case ResizeDirection::north_west: return WindowRegion::resize_top_left;
        case ResizeDirection::south_west: return WindowRegion::resize_bottom_left;
    }
    // Reached only for a value that none of the cases lists.
    return WindowRegion::normal;
}

std::array<WindowRegionRect, 8> resize_zone_regions(Rect c) {
    // The hit test takes the last matching region, so the corners come after the edges.
    // Its rectangles are half-open and the zone test includes its boundary: the near sides
    // reach one point further in, the far sides one point past the edge.
    const float k = resize_corner, e = resize_edge;
    // With c spanning 0 to 800, r is 801, so the half-open rectangle still contains x = 800, which
    // resize_direction_at counts as east.
    const float l = c.min.x, t = c.min.y, r = c.max.x + 1, b = c.max.y + 1;
    const float rx = c.max.x - k, by = c.max.y - k;
    return {{
        {{{l, c.max.y - e}, {r, b}}, WindowRegion::resize_bottom},
        {{{l, t}, {r, t + e + 1}}, WindowRegion::resize_top},
        {{{c.max.x - e, t}, {r, b}}, WindowRegion::resize_right},
        {{{l, t}, {l + e + 1, b}}, WindowRegion::resize_left},
        {{{rx, by}, {r, b}}, WindowRegion::resize_bottom_right},
        {{{rx, t}, {r, t + k + 1}}, WindowRegion::resize_top_right},
        {{{l, by}, {l + k + 1, b}}, WindowRegion::resize_bottom_left},
        {{{l, t}, {l + k + 1, t + k + 1}}, WindowRegion::resize_top_left},
    }};
}

// Registers the resize zones on each call and then handles the pointer itself, setting the cursor
// and starting a resize on a press. A maximized or fullscreen window gets neither.
void window_frame_resize(Context& ctx, const ResizeHandler& handler) {
    const input::ResizeInput in = input::window_resize_input(ctx);
    if (in.maximized || in.fullscreen) return;
    const Rect content = ctx.viewport().inner_rect;
    const auto controls = state::load_window_controls_rect(ctx);
    const bool controls_now = controls && controls->frame == ctx.frame_nr();
    for (const WindowRegionRect& zone : resize_zone_regions(content)) ctx.add_window_region(zone);
    // Added after the zones so that it wins where they overlap. Growing by half a point brings the
    // far edges of the controls inside the half-open hit test.
    if (controls_now) ctx.add_window_region({controls->rect.expand(0.5f), WindowRegion::normal});
    if (!in.latest) return;
    const bool held = ctx.input([](ui_toolkit::InputState& s) { return s.pointer().is_down(ui_toolkit::PointerButton::primary); });
    // On the pass where a press begins the button already counts as held, so primary_pressed has
    // to be checked as well or no resize could start.
    if (!in.primary_pressed && held) return;  // something else is being dragged
    const Vec2 p = *in.latest;
    // This repeats the exclusion above for the pointer handling done here, so a button close to a
    // border keeps its clicks and its cursor.
    if (controls_now && p.x >= controls->rect.min.x && p.x <= controls->rect.max.x && p.y >= controls->rect.min.y &&
        p.y <= controls->rect.max.y)
        return;
    const auto dir = resize_direction_at(content, p);
    if (!dir) return;
    ctx.set_cursor(resize_cursor(*dir));
    if (in.primary_pressed) {
        // A handler replaces the built-in call and does not run in addition to it.
        if (handler) handler(*dir);
        else begin_native_resize(ctx, *dir);
    }
}

void begin_native_resize(Context& ctx, ResizeDirection direction) {
    // The table is indexed by the numeric value of the direction, so it has to change together
    // with the order of the enumerators.
    static constexpr std::uint32_t codes[8] = {12, 15, 11, 10, 14, 17, 13, 16};
    begin_native_window_drag(ctx, codes[static_cast<std::size_t>(direction)]);
}

void begin_native_window_drag(Context&, std::uint32_t) {}

Response window_drag_area(Ui& ui, Rect rect, bool maximized) {
    auto& ctx = ui.ctx();
    Response r = ui.interact(rect, ui.make_id("window-drag-area"), Sense{true, false, false});
    ctx.add_window_region({rect, WindowRegion::drag});
    // A double click toggles the state by sending the opposite of the current one.
    if (r.double_clicked) ctx.send_viewport_command(ui_toolkit::viewport_command::Maximize{!maximized});
    return r;
}

}  // namespace zelo_kit::components

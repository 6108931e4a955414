#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "ui-toolkit/access.hpp"
#include "ui-toolkit/focus_order.hpp"
#include "ui-toolkit/id.hpp"
#include "ui-toolkit/input.hpp"
#include "ui-toolkit/memory.hpp"
#include "ui-toolkit/modal_focus.hpp"
#include "ui-toolkit/painter.hpp"
#include "ui-toolkit/response.hpp"
#include "ui-toolkit/style.hpp"
#include "ui-toolkit/text/fonts.hpp"
#include "ui-toolkit/viewport.hpp"
#include "ui-toolkit/waker.hpp"

namespace ui_toolkit {

struct ContextOptions {
    int max_passes = 2;               // a pass may be discarded and run again this often in a frame
    float max_click_distance = 6;     // pointer travel (points) between press and release of a click
    bool load_system_fonts = true;    // the default families (DejaVu) through fontconfig
    // A frame takes the input's events up to its second key press; the rest wait for the
    // next frames, so each press meets the focus the ones before it left.
    bool one_key_press_per_frame = true;
};

// Keys the focused widget keeps for itself instead of focus navigation.
struct FocusLockFilter {
    bool horizontal_arrows = false;
    bool vertical_arrows = false;
    bool escape = false;
};

// The shapes of one layer, in painting order.
struct LayerShapes {
    LayerId layer{};
    std::vector<ClippedShape> shapes;
};

// What a frame produced for the shell.
struct FrameOutput {
    std::uint64_t frame = 0;
    int passes = 0;                              // passes run in the frame
    std::vector<std::string> discard_reasons;    // why passes were run again
    std::vector<LayerShapes> layers;             // in painting order
    std::vector<ViewportCommand> commands;
    CursorIcon cursor = CursorIcon::standard;
    std::vector<WindowRegionRect> window_regions;
    // The caret of the focused text field (points): the input method's candidate window
    // opens beside it. None: no text field asked this frame.
    std::optional<Rect> ime_cursor_rect;
    std::optional<double> repaint_after;         // seconds from now; 0 = at once; none = idle
    AccessTree access;                           // empty unless accessibility is on
    Rect screen_rect{};
    float pixels_per_point = 1;
};

// The toolkit context: one per window, held by the caller. Everything in it sits behind one
// reader-writer lock, taken once per call and never nested: none of these calls may be made
// from inside a function handed to another of them.
//
// A frame: begin_frame(raw) → app logic → passes (begin_pass → app ui → if a discard was
// requested and another pass is allowed, drop_pass_output and again) → end_frame(). A
// discarded pass keeps its memory writes but none of its shapes, reports or commands.
class Context {
public:
    explicit Context(ContextOptions options = {});
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // --- frames and passes ---
    // A frame takes the input's events up to its second key press; the rest come first in
    // the next frame, which is asked for at once (see has_held_input).
    void begin_frame(RawInput raw);
    // Events of an earlier input wait for the next frame.
    bool has_held_input() const;
    void begin_pass();
    // The current pass asked to be discarded, and another pass is allowed.
    bool will_discard() const;
    void drop_pass_output();
    FrameOutput end_frame();
    // One whole frame: logic once, then ui per pass.
    template <class Logic, class Ui>
    FrameOutput run_frame(RawInput raw, Logic&& logic, Ui&& ui) {
        begin_frame(std::move(raw));
        logic(*this);
        for (;;) {
            begin_pass();
            ui(*this);
            if (!will_discard()) break;
            drop_pass_output();
        }
        return end_frame();
    }
    template <class Ui>
    FrameOutput run(RawInput raw, Ui&& ui) {
        return run_frame(std::move(raw), [](Context&) {}, std::forward<Ui>(ui));
    }

    std::uint64_t frame_nr() const;    // advances once per frame; the first frame is 1
    std::uint64_t pass_nr() const;     // advances once per pass, over all frames; the first pass is 1
    int pass_in_frame() const;         // 0 for the first pass of a frame
    int max_passes() const;            // the most passes one frame may run
    double input_time() const;

    // --- repaint and discard ---
    // Any thread. Inside a frame: another frame follows this one. Between frames (from a
    // worker thread, say): wakes the sleeping event loop, as waker() does.
    void request_repaint();
    // A handle other threads keep to wake the window (engine events, the playhead ticker,
    // the update client): see waker.hpp. Every waker of a context wakes the same loop.
    Waker waker() const { return Waker(wake_); }
    // The channel behind the wakers, for the shell that runs the loop.
    const std::shared_ptr<detail::WakeChannel>& wake_channel() const { return wake_; }
    void request_repaint_after(double seconds);
    // Asks for the current pass to be run again. True when it will be; when no further pass
    // is allowed in this frame, a repaint is requested instead and the answer is false.
    bool request_discard(std::string reason);

    // --- memory ---
    template <class F>
    decltype(auto) memory_read(F&& fn) const {
        std::shared_lock lock(mutex_);
        return std::forward<F>(fn)(static_cast<const Memory&>(memory_));
    }
    template <class F>
    decltype(auto) memory_write(F&& fn) {
        std::unique_lock lock(mutex_);
        return std::forward<F>(fn)(memory_);
    }
    template <class T>
    std::optional<T> memory_get(Id id) const {
        return memory_read([&](const Memory& m) { return m.get<T>(id); });
    }
    template <class T>
    void memory_put(Id id, T value) {
        memory_write([&](Memory& m) { m.put<T>(id, std::move(value)); });
    }
    template <class T>
    std::optional<T> memory_take(Id id) {
        return memory_write([&](Memory& m) { return m.take<T>(id); });
    }
    template <class T>
    void memory_remove(Id id) {
        memory_write([&](Memory& m) { m.remove<T>(id); });
    }

    // --- input of the pass (exclusive access even for reads: queries may consume) ---
    template <class F>
    decltype(auto) input(F&& fn) {
        std::unique_lock lock(mutex_);
        return std::forward<F>(fn)(pass_.input);
    }
    float max_click_distance() const;

    // --- focus ---
    void request_focus(Id id);
    // The same, after dropping the focus move keys of this pass would make.
    void request_focus_cancelling_move(Id id);
    void surrender_focus(Id id);
    // Drops the focus move that keys of this pass would make (e.g. an arrow a widget handled).
    void cancel_focus_move();
    Id focused() const;
    bool has_focus(Id id) const;
    Id focused_previous_frame() const;
    // Whether the focus ring of id shows: it has focus, the focus came from the keyboard
    // (Tab, arrows) rather than a pointer press, and the window has keyboard focus.
    bool focus_visible(Id id) const;
    // The widget being dragged in this pass (pressed on, moved beyond a click), or null.
    Id dragged() const;
    struct FocusState {
        Id focused;
        Id previous_frame;  // focus at the end of the previous frame
    };
    FocusState focus_state() const;
    // A widget of a dialog offers to take the focus when its dialog comes on top (its first
    // action, or the safe choice of a question). The first offer of the dialog wins; without
    // one its first focusable widget takes it. The ring shows unless a pointer press came last.
    void offer_initial_focus(Id id);
    // The focusable widgets reported so far in this pass, and those reported since a count.
    std::size_t focus_order_size() const;
    std::vector<Id> focusables_since(std::size_t count) const;
    // How far this pass's reports have come: focus stops and accessible nodes.
    struct ReportMark {
        std::size_t focus = 0, access = 0;
    };
    ReportMark report_mark() const;
    // Tab and a screen reader's browse order reach what was reported from `first` up to `last`
    // after what was reported since `last`: a split pane reports its divider before its panes,
    // but the divider lies between them on screen.
    void move_reports_after(ReportMark first, ReportMark last);
    // The widget of the window's main work area: it takes the focus when a dialog closes and
    // nothing that held the focus before it is still shown (a dialog opened at start-up or
    // with nothing focused), or when Escape leaves a widget, so the keyboard user goes on from there.
    void offer_home_focus(Id id);
    // The work area offered so far in this pass (null when none was).
    Id home_focus() const;
    // The rectangle of the focused widget when it gained the focus in this frame and was
    // reported since the count (a scroll area brings it into view).
    std::optional<Rect> gained_focus_rect_since(std::size_t count) const;
    // For the current pass, when id had focus in the previous frame and has it now: the
    // focused widget keeps these keys instead of focus navigation. Tab always moves focus.
    void set_focus_lock_filter(Id id, FocusLockFilter filter);

    // --- layers ---
    // Draws the layer above the others of its order from now on.
    void move_to_top(LayerId layer);
    // The layer whose area covered the position in the previous pass, topmost first.
    std::optional<LayerId> layer_at(Vec2 pos) const;
    // Draws the layer just beneath another one of the same order (nothing when other is not shown).
    void move_below(LayerId layer, LayerId other);

    // --- modal layers ---
    // Marks the layer modal for this pass: Tab moves focus only among the widgets of the
    // top-most modal layer and the layers drawn above it (its popups), and a focus left
    // beneath it is dropped. When a modal layer is gone, the focus goes back to the widget
    // that held it before that layer appeared.
    void set_modal_layer(LayerId layer);
    // The layer is the top-most of the modal layers of the previous pass and of this one so far.
    bool is_top_modal_layer(LayerId layer) const;
    // The layers drawn above the layer (popups opened over a dialog, for example), lowest first.
    std::vector<LayerId> layers_above(LayerId layer) const;
    // Some layer was modal in the previous pass.
    bool modal_shown() const;
    // The top-most modal layer of the previous pass and of this one so far.
    std::optional<LayerId> top_modal_layer() const;

    // --- viewport ---
    ViewportInfo viewport() const;
    void send_viewport_command(ViewportCommand command);
    void set_cursor(CursorIcon cursor);
    void add_window_region(WindowRegionRect region);
    // A focused text field tells where its caret is, each pass it is shown; it also claims
    // the keyboard for text (see wants_keyboard_input).
    void set_ime_cursor_rect(Rect caret);
    // A focused widget that edits text says so each pass it is shown.
    void claim_text_input(Id id);
    // Whether the focused widget takes typed keys (a text field being edited), as it claimed
    // in this pass or the previous frame's; application shortcuts stand aside then. A focused
    // button does not.
    bool wants_keyboard_input() const;

    // The window's title as the shell last set it (a Title command updates it at once); the
    // window's accessibility node carries it.
    std::string window_title() const;
    void set_window_title(std::string title);

    // --- accessibility ---
    // On while an assistive client listens (and in tests that ask for the tree). A node that
    // says nothing (kind other, no label, value or children) is left out of the frame's tree.
    void set_accessibility(bool on);
    // The same, set by the platform bridge while a client listens; either one turns it on.
    void set_platform_accessibility(bool on);
    bool accessibility_enabled() const;
    // The value an assistive client set on the node (a slider, a stepper) for this frame.
    std::optional<double> access_value_request(Id id) const;
    // The node of the window (the background area): popups and other areas hang under it.
    Id window_access_node() const;
    void set_window_access_node(Id id);
    // Applies fn to the node of id in this pass, creating it under parent; false (and fn not
    // run) when accessibility is off.
    template <class F>
    bool access_node(Id id, F&& fn, Id parent = Id{}) {
        std::unique_lock lock(mutex_);
        AccessNode* node = access_node_locked(id, parent);
        if (!node) return false;
        std::forward<F>(fn)(*node);
        return true;
    }

    // --- style and theme ---
    ThemePreference theme_preference() const;
    void set_theme_preference(ThemePreference preference);
    std::optional<Theme> system_theme() const;
    void set_system_theme(std::optional<Theme> theme);
    // Light unless set: the theme used when following a system that reports none.
    Theme fallback_theme() const;
    void set_fallback_theme(Theme theme);
    // The theme in effect: the preference, or the system's, or the fallback.
    Theme theme() const;
    std::shared_ptr<const Style> style() const;
    std::shared_ptr<const Style> style_of(Theme theme) const;
    void set_style_of(Theme theme, std::shared_ptr<const Style> style);
    // Copy-on-write change of one theme's style in one access.
    template <class F>
    void update_style(Theme theme, F&& fn) {
        std::unique_lock lock(mutex_);
        auto& slot = theme == Theme::dark ? dark_style_ : light_style_;
        auto copy = std::make_shared<Style>(*slot);
        std::forward<F>(fn)(*copy);
        slot = std::move(copy);
    }

    // --- fonts and text ---
    bool add_font(const text::FontInsert& insert);
    text::FontDefinitions font_definitions() const;
    // The definitions the context started with (the toolkit's default families).
    text::FontDefinitions default_font_definitions() const;
    std::shared_ptr<const text::Galley> layout(std::string_view text, const text::FontId& font,
                                               float max_width = std::numeric_limits<float>::infinity());
    // Text broken into lines at wrap_width (dialogs, toasts, notice cards): see
    // text::Fonts::layout_wrapped. The galley's rows give each line's width for alignment.
    std::shared_ptr<const text::Galley> layout_wrapped(std::string_view text, const text::FontId& font, float wrap_width);
    // Where a one-line text's glyphs paint, against the top left of its line box (see
    // text::Fonts::ink_bounds).
    std::optional<Rect> ink_bounds(std::string_view text, const text::FontId& font);
    template <class F>
    decltype(auto) fonts(F&& fn) {
        std::unique_lock lock(mutex_);
        return std::forward<F>(fn)(*fonts_);
    }

    // --- used by Ui, areas and painters ---
    ShapeSlot add_shape(LayerId layer, ClippedShape shape);
    void set_shape(ShapeSlot slot, ClippedShape shape);
    Response interact(LayerId layer, Rect clip, Id id, Rect rect, Sense sense, bool enabled, Id access_parent,
                      detail::ReadingGroup reading_group = {});
    // An area's own rectangle for this pass: it hides what lies under it from the pointer.
    void register_area(LayerId layer, Rect rect);

private:
    struct HitArea {
        Id id;
        Rect rect;
        LayerId layer;
        bool widget;
    };
    struct Interaction {
        std::array<Id, pointer_button_count> pressed{};
        Id dragging{};
        Id focused{};
        Id focused_previous_frame{};
        bool focus_by_keyboard = false;  // the last focus move was a key, not a press
    };
    using FocusEntry = detail::FocusStop;
    struct Pass {
        InputState input;
        Interaction interaction;
        std::vector<LayerShapes> layers;
        std::vector<HitArea> hits;
        std::vector<FocusEntry> focus_order;
        // Every control placed in a region laid out from its far end, disabled ones too: the
        // tree reads them in reading order, as Tab meets the enabled ones.
        std::vector<FocusEntry> read_order;
        std::vector<LayerId> modal_layers;
        std::vector<Id> initial_focus_offers;
        Id home_focus{};
        std::vector<std::pair<Id, FocusLockFilter>> lock_filters;
        bool focus_move_cancelled = false;
        bool press_landed_on_focusable = false;
        bool discard = false;
        std::vector<ViewportCommand> commands;
        CursorIcon cursor = CursorIcon::standard;
        std::vector<WindowRegionRect> regions;
        std::optional<Rect> ime_cursor_rect;
        Id text_input{};
        AccessTree access;
    };
    AccessNode* access_node_locked(Id id, Id parent);
    static void prune_silent_nodes(AccessTree& tree);
    LayerShapes& layer_shapes(LayerId layer);
    std::optional<HitArea> top_hit(Vec2 pos) const;
    int layer_rank(LayerId layer) const;
    void navigate_focus();
    std::optional<LayerId> top_modal_locked() const;
    Theme theme_locked() const;

    Id text_input_last_frame_{};
    mutable std::shared_mutex mutex_;
    ContextOptions options_;
    Memory memory_;
    std::unique_ptr<text::Fonts> fonts_;
    std::shared_ptr<const Style> light_style_, dark_style_;
    ThemePreference preference_ = ThemePreference::system;
    std::optional<Theme> system_theme_;
    Theme fallback_theme_ = Theme::light;
    bool access_on_ = false;
    bool platform_access_on_ = false;
    std::string window_title_;
    Id window_node_ = Id::from_name("ui-toolkit-root");

    RawInput raw_{};
    // Events after the second key press of a frame's input wait for the next frame: each
    // press is handled by the widgets focused when it comes, however many arrive at once.
    std::vector<Event> held_events_;
    InputState frame_input_{};
    Interaction committed_{};
    Pass pass_{};
    std::vector<HitArea> previous_hits_;
    std::vector<LayerId> layer_order_;  // first shown first
    std::vector<LayerId> previous_modal_layers_;
    detail::ModalFocusStack modal_focus_;
    std::vector<detail::FocusStop> previous_focus_stops_;  // the last frame's, in Tab order
    bool keyboard_came_last_ = true;  // the last press was a key, not a pointer button
    ViewportInfo viewport_{};
    std::uint64_t frame_ = 0;
    std::uint64_t pass_counter_ = 0;
    int pass_in_frame_ = -1;
    std::vector<std::string> discard_reasons_;
    bool repaint_now_ = false;
    bool in_frame_ = false;
    std::optional<double> repaint_deadline_;
    std::shared_ptr<detail::WakeChannel> wake_ = std::make_shared<detail::WakeChannel>();
};

}  // namespace ui_toolkit

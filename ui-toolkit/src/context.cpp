/*
 * Keeps the state of a user interface between frames and turns what widgets report into one output
 * per frame. A frame runs begin_frame, then one or more passes opened by begin_pass, then
 * end_frame; drop_pass_output empties a pass that is to be repeated. Each pass starts from
 * committed_ and writes to pass_, and only end_frame commits the result, so a repeated pass meets
 * the same input. Pointer hits are judged against previous_hits_, because the current layout is
 * still being built. Methods that lock mutex_ must not call one another; helpers such as
 * layer_rank, top_hit and navigate_focus expect it to be held.
 */
#include "ui-toolkit/context.hpp"

#include <algorithm>

namespace ui_toolkit {

// Both styles are built up front, so style() and style_of() only choose between two shared
// pointers.
Context::Context(ContextOptions options)
    : options_(options),
      fonts_(std::make_unique<text::Fonts>(options.load_system_fonts ? text::FontDefinitions::system_default()
                                                                     : text::FontDefinitions{})),
      light_style_(std::make_shared<Style>(Style::light())),
      dark_style_(std::make_shared<Style>(Style::dark_style())) {}

Context::~Context() = default;

// --- frames and passes ---

namespace {

// The events after the first key press's successor: what waits for the next frame.
std::vector<Event> split_after_first_key_press(std::vector<Event>& events) {
    bool pressed = false;
    for (auto it = events.begin(); it != events.end(); ++it) {
        const auto* k = std::get_if<KeyEvent>(&*it);
        if (!k || !k->pressed) continue;
        if (pressed) {
            // Press A, release A, press B, release B is cut before press B: the first two events
            // stay in this frame, the last two are returned. Releases do not count, so they never
            // cause a split.
            std::vector<Event> rest(std::make_move_iterator(it), std::make_move_iterator(events.end()));
            events.erase(it, events.end());
            return rest;
        }
        pressed = true;
    }
    return {};
}

}  // namespace

bool Context::has_held_input() const {
    std::shared_lock lock(mutex_);
    return !held_events_.empty();
}

void Context::begin_frame(RawInput raw) {
    std::unique_lock lock(mutex_);
    // Held events go in front of the new ones, so keys reach widgets in the order they were
    // pressed. The joined list is split again below: three quick presses take three frames.
    if (!held_events_.empty()) {
        std::vector<Event> events = std::move(held_events_);
        for (Event& e : raw.events) events.push_back(std::move(e));
        raw.events = std::move(events);
    }
    if (options_.one_key_press_per_frame) held_events_ = split_after_first_key_press(raw.events);
    ++frame_;
    // Starts at -1 so that the first begin_pass makes it 0; end_frame reports the number of passes
    // as this value plus one.
    pass_in_frame_ = -1;
    discard_reasons_.clear();
    repaint_now_ = false;
    in_frame_ = true;
    wake_->take();  // this frame is the one a wake asked for
    // A deadline at or before this frame's time is met by the frame itself. If it stayed,
    // end_frame would ask for another frame at once.
    if (repaint_deadline_ && *repaint_deadline_ <= raw.time) repaint_deadline_.reset();
    frame_input_ = frame_input_.next_frame(raw, options_.max_click_distance);
    viewport_.inner_rect = raw.screen_rect;
    viewport_.pixels_per_point = raw.pixels_per_point;
    viewport_.focused = frame_input_.window_focused();
    if (raw.minimized) viewport_.minimized = raw.minimized;
    if (raw.maximized) viewport_.maximized = raw.maximized;
    if (raw.fullscreen) viewport_.fullscreen = raw.fullscreen;
    fonts_->begin_frame(frame_, raw.pixels_per_point);
    // What a client's request changed (a menu it closed, a label drawn before the button
    // it clicked) shows in the frame after, which no pointer or key event may bring.
    if (!raw.access_requests.empty() || !held_events_.empty()) repaint_now_ = true;
    for (const AccessRequest& r : raw.access_requests)
        if (r.kind == AccessRequest::Kind::focus && !r.target.is_null()) {
            // Written to committed_, since begin_pass copies that into every pass of the frame.
            // focused_previous_frame is left as it was, so a newly focused widget still reports
            // gained_focus.
            committed_.focused = r.target;
            committed_.focus_by_keyboard = true;  // the ring shows, as after Tab
        }
    // Moved last, as the steps above read raw. interact and access_value_request look up the
    // access requests in raw_ until the next begin_frame.
    raw_ = std::move(raw);
}

// Replaces pass_ with a new one made from the frame's input and the last committed interaction.
// Clicks, drags and focus changes of a discarded pass are thus forgotten and worked out anew.
void Context::begin_pass() {
    std::unique_lock lock(mutex_);
    ++pass_counter_;
    ++pass_in_frame_;
    Pass fresh;
    fresh.input = frame_input_;
    fresh.interaction = committed_;
    pass_ = std::move(fresh);
}

bool Context::will_discard() const {
    std::shared_lock lock(mutex_);
    return pass_.discard;
}

void Context::drop_pass_output() {
    std::unique_lock lock(mutex_);
    // The hit areas stay: the next pass judges the pointer against this layout.
    previous_hits_ = std::move(pass_.hits);
    // Kept so that top_modal_locked knows of a dialog in the next pass before it has been drawn
    // there.
    previous_modal_layers_ = pass_.modal_layers;
    pass_.layers.clear();
    pass_.access.nodes.clear();
    pass_.read_order.clear();
    pass_.commands.clear();
    pass_.regions.clear();
    pass_.ime_cursor_rect.reset();
    pass_.text_input = Id{};
}

// Finishes the frame from its last pass: keys move the focus, modal_focus_ may correct it, the
// output is sorted and the interaction is committed. The focus has to settle before committed_ is
// written.
FrameOutput Context::end_frame() {
    std::unique_lock lock(mutex_);
    // Focus moved by keys at the end of this frame shows as gained in the next one.
    const Id focus_before_keys = pass_.interaction.focused;
    const Id focus_at_frame_start = committed_.focused;
    navigate_focus();
    for (const Event& e : frame_input_.events()) {
        // Events are walked in order, so the last press of either kind decides. The flag outlives
        // the frame and tells whether focus placed by modal_focus_ shows as keyboard focus.
        if (const auto* k = std::get_if<KeyEvent>(&e); k && k->pressed) keyboard_came_last_ = true;
        if (const auto* b = std::get_if<PointerButtonEvent>(&e); b && b->pressed) keyboard_came_last_ = false;
    }
    detail::ModalFocusFrame mf;
    for (const LayerId& l : pass_.modal_layers) mf.modal_layers.push_back({l, layer_rank(l)});
    mf.order.reserve(pass_.focus_order.size());
    for (const FocusEntry& e : pass_.focus_order) mf.order.push_back({e.id, layer_rank(e.layer), e.tab_stop});
    mf.offers = pass_.initial_focus_offers;
    mf.home = pass_.home_focus;
    mf.focused = pass_.interaction.focused;
    // The click that opened a dialog may have given the focus in this very pass.
    mf.focused_before = focus_before_keys.is_null() ? focus_at_frame_start : focus_before_keys;
    const auto placed = modal_focus_.update(mf);
    if (placed.changed) {
        pass_.interaction.focused = placed.focused;
        if (!placed.focused.is_null()) pass_.interaction.focus_by_keyboard = keyboard_came_last_;
        repaint_now_ = true;  // the new focus shows in the next frame
    }
    // Both are for later frames: the layers serve modal_shown and top_modal_locked, the stops let
    // navigate_focus find the neighbour of a widget that has gone.
    previous_modal_layers_ = pass_.modal_layers;
    previous_focus_stops_ = pass_.focus_order;
    FrameOutput out;
    out.frame = frame_;
    out.passes = pass_in_frame_ + 1;
    out.discard_reasons = discard_reasons_;
    std::vector<LayerShapes> layers = std::move(pass_.layers);
    // Lowest layer first. This has to happen while layer_order_ still holds the drawn layers,
    // because layer_rank looks up positions there.
    std::stable_sort(layers.begin(), layers.end(),
                     [&](const LayerShapes& a, const LayerShapes& b) { return layer_rank(a.layer) < layer_rank(b.layer); });
    out.layers = std::move(layers);
    out.commands = std::move(pass_.commands);
    out.cursor = pass_.cursor;
    out.window_regions = std::move(pass_.regions);
    out.ime_cursor_rect = pass_.ime_cursor_rect;
    text_input_last_frame_ = pass_.text_input;
    // The nodes follow read_order, so that is sorted first.
    detail::sort_reading_order(pass_.read_order);
    detail::order_nodes_as_read(pass_.access.nodes, pass_.read_order);
    out.access = std::move(pass_.access);
    prune_silent_nodes(out.access);
    out.screen_rect = raw_.screen_rect;
    out.pixels_per_point = raw_.pixels_per_point;
    in_frame_ = false;
    // An immediate repaint outweighs a deadline. With a deadline of 10.5 and a frame time of 10.0,
    // repaint_after becomes 0.5.
    if (repaint_now_) out.repaint_after = 0.0;
    else if (repaint_deadline_) out.repaint_after = std::max(0.0, *repaint_deadline_ - raw_.time);
    previous_hits_ = std::move(pass_.hits);
    committed_ = pass_.interaction;
    // This is the focus from before navigate_focus, so a widget reached by Tab differs from it in
    // the next frame and reports gained_focus then.
    committed_.focused_previous_frame = focus_before_keys;
    // Forget layers that were not drawn, so their rank does not linger.
    std::erase_if(layer_order_, [&](const LayerId& l) {
        return std::ranges::none_of(out.layers, [&](const LayerShapes& s) { return s.layer == l; });
    });
    return out;
}

std::uint64_t Context::frame_nr() const {
    std::shared_lock lock(mutex_);
    return frame_;
}
std::uint64_t Context::pass_nr() const {
    std::shared_lock lock(mutex_);
    return pass_counter_;
}
int Context::pass_in_frame() const {
    std::shared_lock lock(mutex_);
    return pass_in_frame_;
}
int Context::max_passes() const { return options_.max_passes; }
double Context::input_time() const {
    std::shared_lock lock(mutex_);
    return frame_input_.time();
}

// --- repaint and discard ---

void Context::request_repaint() {
    {
        // Inside a frame a flag is enough, as end_frame turns it into a repaint_after of 0.
        // Outside one, wake_ is signalled, after the inner scope has released the lock.
        std::unique_lock lock(mutex_);
        if (in_frame_) {
            repaint_now_ = true;
            return;
        }
    }
    wake_->wake();
}

void Context::request_repaint_after(double seconds) {
    std::unique_lock lock(mutex_);
    // The earliest deadline wins: at time 10.0, requests for 0.5 and then 2 seconds leave 10.5.
    // Negative delays count as zero.
    const double at = frame_input_.time() + std::max(0.0, seconds);
    if (!repaint_deadline_ || at < *repaint_deadline_) repaint_deadline_ = at;
}

// Asks for the current pass to be run again and returns whether that is granted. With max_passes
// at 2, pass 0 may be discarded (0 + 1 < 2); in pass 1 the call returns false and a new frame is
// requested instead.
bool Context::request_discard(std::string reason) {
    std::unique_lock lock(mutex_);
    if (pass_in_frame_ + 1 >= options_.max_passes) {
        repaint_now_ = true;
        return false;
    }
    // Only the request that first marks a pass records its reason; later ones in the same pass are
    // granted without adding theirs.
    if (!pass_.discard) discard_reasons_.push_back(std::move(reason));
    pass_.discard = true;
    return true;
}

float Context::max_click_distance() const {
    std::shared_lock lock(mutex_);
    return options_.max_click_distance;
}

// --- focus ---

void Context::request_focus(Id id) {
    // Takes effect in the running pass: widgets that call interact afterwards see the new focus,
    // while earlier ones have already had their response. A null id clears the focus.
    std::unique_lock lock(mutex_);
    pass_.interaction.focused = id;
}

void Context::offer_initial_focus(Id id) {
    // Offers are only collected here; end_frame hands them to modal_focus_ together with the modal
    // layers.
    std::unique_lock lock(mutex_);
    if (!id.is_null()) pass_.initial_focus_offers.push_back(id);
}

// Serves as a mark: focusables_since and gained_focus_rect_since take such a count and look only
// at what was reported after it.
std::size_t Context::focus_order_size() const {
    std::shared_lock lock(mutex_);
    return pass_.focus_order.size();
}

namespace {

// Moves the items from `first` up to `last` to the end, after those since `last`.
template <class T>
void rotate_to_end(std::vector<T>& items, std::size_t first, std::size_t last) {
    // With items a b c d, first 1 and last 3, the result is a d b c. Clamping last before first
    // keeps the three iterators in order even if a mark lies past the end.
    last = std::min(last, items.size());
    first = std::min(first, last);
    std::rotate(items.begin() + static_cast<std::ptrdiff_t>(first), items.begin() + static_cast<std::ptrdiff_t>(last),
                items.end());
}

}  // namespace

// Marks taken before and after a group of widgets let move_reports_after put the group behind
// everything reported since, in the focus order and among the access nodes alike.
Context::ReportMark Context::report_mark() const {
    std::shared_lock lock(mutex_);
    return {pass_.focus_order.size(), pass_.access.nodes.size()};
}

void Context::move_reports_after(ReportMark first, ReportMark last) {
    std::unique_lock lock(mutex_);
    rotate_to_end(pass_.focus_order, first.focus, last.focus);
    // A node keeps its place among its siblings by report order, so the tree reads the same way.
    rotate_to_end(pass_.access.nodes, first.access, last.access);
}

void Context::offer_home_focus(Id id) {
    std::unique_lock lock(mutex_);
    pass_.home_focus = id;
}

Id Context::home_focus() const {
    std::shared_lock lock(mutex_);
    return pass_.home_focus;
}

std::vector<Id> Context::focusables_since(std::size_t count) const {
    std::shared_lock lock(mutex_);
    std::vector<Id> out;
    for (std::size_t i = count; i < pass_.focus_order.size(); ++i) out.push_back(pass_.focus_order[i].id);
    return out;
}

std::optional<Rect> Context::gained_focus_rect_since(std::size_t count) const {
    std::shared_lock lock(mutex_);
    const Id f = pass_.interaction.focused;
    // Focus already held in the previous frame gives no rect, so a caller that reacts to it does
    // so when the focus arrives and not in every frame.
    if (f.is_null() || f == pass_.interaction.focused_previous_frame) return std::nullopt;
    for (std::size_t i = count; i < pass_.focus_order.size(); ++i)
        if (pass_.focus_order[i].id == f) return pass_.focus_order[i].rect;
    return std::nullopt;
}

void Context::request_focus_cancelling_move(Id id) {
    std::unique_lock lock(mutex_);
    // The flag keeps navigate_focus from applying an arrow or Escape on top of the new focus. Tab
    // is tested before the flag and still moves on.
    pass_.focus_move_cancelled = true;
    pass_.interaction.focused = id;
}

Context::FocusState Context::focus_state() const {
    std::shared_lock lock(mutex_);
    return {pass_.interaction.focused, pass_.interaction.focused_previous_frame};
}

void Context::surrender_focus(Id id) {
    std::unique_lock lock(mutex_);
    // Only the current holder can give up the focus, so a late call does not take it from another
    // widget.
    if (pass_.interaction.focused == id) pass_.interaction.focused = Id{};
}

void Context::cancel_focus_move() {
    std::unique_lock lock(mutex_);
    pass_.focus_move_cancelled = true;
}

Id Context::focused() const {
    std::shared_lock lock(mutex_);
    return pass_.interaction.focused;
}

bool Context::has_focus(Id id) const {
    std::shared_lock lock(mutex_);
    // With nothing focused the stored id is null, so a null id has to be turned away or it would
    // count as focused.
    return !id.is_null() && pass_.interaction.focused == id;
}

Id Context::dragged() const {
    std::shared_lock lock(mutex_);
    return pass_.interaction.dragging;
}

bool Context::focus_visible(Id id) const {
    std::shared_lock lock(mutex_);
    return !id.is_null() && pass_.interaction.focused == id && pass_.interaction.focus_by_keyboard &&
           pass_.input.window_focused();
}

Id Context::focused_previous_frame() const {
    std::shared_lock lock(mutex_);
    return pass_.interaction.focused_previous_frame;
}

void Context::set_focus_lock_filter(Id id, FocusLockFilter filter) {
    std::unique_lock lock(mutex_);
    // The filter is ignored in the frame where the widget gains the focus; it must have held it in
    // the previous frame too.
    if (id.is_null() || pass_.interaction.focused != id || pass_.interaction.focused_previous_frame != id) return;
    pass_.lock_filters.emplace_back(id, filter);
}

// Settles the focus once the widgets have reported, as the focus order is complete only then. Runs
// inside end_frame under its lock. The steps build on each other: pointer press, vanished widget,
// modal scope, then keys.
void Context::navigate_focus() {
    Pass& p = pass_;
    Id& focused = p.interaction.focused;
    if (p.input.pointer_pressed_this_pass(PointerButton::primary) && !p.press_landed_on_focusable) focused = Id{};
    // A focused widget that was not shown in this pass keeps focus only if it still exists
    // in the focus order; otherwise navigation starts afresh.
    FocusLockFilter filter{};
    // Several filters from one widget add up. They are matched after the pointer press was
    // handled, so those of a widget that just lost the focus do not count.
    for (const auto& [id, f] : p.lock_filters)
        if (id == focused) {
            filter.horizontal_arrows |= f.horizontal_arrows;
            filter.vertical_arrows |= f.vertical_arrows;
            filter.escape |= f.escape;
        }
    // Tab follows reading order, also where a row was laid out from its right end.
    detail::sort_reading_order(p.focus_order);
    // The focused widget went away while it held the focus (a button that removes itself, a
    // tool shown only in some states): its neighbour takes the focus, so the keyboard goes
    // on from where it was and no other widget meets the keys meant for the gone one.
    if (!focused.is_null() && focused == committed_.focused)
        if (const Id next = detail::focus_after_gone(previous_focus_stops_, p.focus_order, focused); !next.is_null()) {
            focused = next;
            repaint_now_ = true;
        }
    // Under a modal layer only its widgets and those of the layers above it take focus.
    std::vector<FocusEntry> order;
    order.reserve(p.focus_order.size());
    std::optional<int> scope;
    // The highest modal layer sets the limit: with modal ranks 1000002 and 2000000, only stops
    // ranked 2000000 or above go into order.
    for (const LayerId& l : p.modal_layers) scope = std::max(scope.value_or(layer_rank(l)), layer_rank(l));
    for (const FocusEntry& e : p.focus_order)
        if (!scope || layer_rank(e.layer) >= *scope) order.push_back(e);
    if (scope && !focused.is_null() && std::ranges::find(order, focused, &FocusEntry::id) == order.end()) focused = Id{};
    // Each Tab or arrow overwrites step, so several of them in one pass move the focus by one stop
    // at most, in the direction of the last.
    int step = 0;
    // Keys pressed while a widget holds focus make that focus visible, as Tab does.
    if (!focused.is_null() && std::ranges::any_of(frame_input_.events(), [](const Event& e) {
            const auto* k = std::get_if<KeyEvent>(&e);
            return k && k->pressed;
        }))
        p.interaction.focus_by_keyboard = true;
    for (const Event& e : p.input.events()) {
        const auto* k = std::get_if<KeyEvent>(&e);
        if (!k || !k->pressed) continue;
        // Tab is handled before the cancel flag and the null check, so it also works with nothing
        // focused, and no lock filter holds it back. With Ctrl or Alt it moves nothing.
        if (k->key == Key::tab && !k->modifiers.ctrl && !k->modifiers.alt) step = k->modifiers.shift ? -1 : 1;
        else if (p.focus_move_cancelled || focused.is_null()) continue;
        else if ((k->key == Key::down || k->key == Key::right) && k->modifiers == Modifiers{}) {
            if (!(k->key == Key::down ? filter.vertical_arrows : filter.horizontal_arrows)) step = 1;
        } else if ((k->key == Key::up || k->key == Key::left) && k->modifiers == Modifiers{}) {
            if (!(k->key == Key::up ? filter.vertical_arrows : filter.horizontal_arrows)) step = -1;
        } else if (k->key == Key::escape && !filter.escape) {
            // Escape leaves a widget for the main work area, where the keyboard goes on (Tab
            // would start again at the window's first stop from nowhere); in a dialog, for nothing.
            const bool home_shown = std::ranges::find(order, p.home_focus, &FocusEntry::id) != order.end();
            focused = home_shown ? p.home_focus : Id{};
            step = 0;
        }
    }
    // Escape ends here too, as it has already set the focus itself.
    if (step == 0 || order.empty()) return;
    const Id next = detail::step_focus(order, focused, step);
    if (next.is_null()) return;
    focused = next;
    p.interaction.focus_by_keyboard = true;
    repaint_now_ = true;  // the new focus shows in the next frame
}

// --- layers ---

int Context::layer_rank(LayerId layer) const {
    // Ranks by order first and by position in layer_order_ second: an order of 2 at index 3 gives
    // 2000003. A layer missing from the list gets the index past its end and so ranks above its
    // known peers.
    const auto it = std::ranges::find(layer_order_, layer);
    const int within = static_cast<int>(it - layer_order_.begin());
    return static_cast<int>(layer.order) * 1'000'000 + within;
}

void Context::move_to_top(LayerId layer) {
    std::unique_lock lock(mutex_);
    // Raises the layer only among those of the same order, since layer_rank weighs order first.
    std::erase(layer_order_, layer);
    layer_order_.push_back(layer);
}

std::optional<Context::HitArea> Context::top_hit(Vec2 pos) const {
    // Higher layers first; in one layer widgets lie above the area itself, later above earlier.
    std::optional<HitArea> best;
    // Doubling the rank leaves room for the widget bit: at layer rank 5 the area scores 10 and its
    // widgets 11, still below the 12 of an area at rank 6. The >= lets the later of two equal hits
    // win.
    long best_rank = -1;
    for (const HitArea& h : previous_hits_) {
        if (!h.rect.contains(pos)) continue;
        const long rank = long(layer_rank(h.layer)) * 2 + (h.widget ? 1 : 0);
        if (rank >= best_rank) {
            best = h;
            best_rank = rank;
        }
    }
    return best;
}

std::optional<LayerId> Context::layer_at(Vec2 pos) const {
    std::shared_lock lock(mutex_);
    if (auto h = top_hit(pos)) return h->layer;
    return std::nullopt;
}

void Context::move_below(LayerId layer, LayerId other) {
    std::unique_lock lock(mutex_);
    if (layer == other || std::ranges::find(layer_order_, other) == layer_order_.end()) return;
    std::erase(layer_order_, layer);
    // Looked up again, because the erase may have shifted the position of other.
    layer_order_.insert(std::ranges::find(layer_order_, other), layer);
}

// --- modal layers ---

void Context::set_modal_layer(LayerId layer) {
    std::unique_lock lock(mutex_);
    if (std::ranges::find(pass_.modal_layers, layer) == pass_.modal_layers.end()) pass_.modal_layers.push_back(layer);
}

std::optional<LayerId> Context::top_modal_locked() const {
    std::optional<LayerId> top;
    const auto consider = [&](const LayerId& l) {
        if (!top || layer_rank(l) > layer_rank(*top)) top = l;
    };
    // Layers from the previous layout count as well, so widgets drawn before the dialog in this
    // pass already find it on top.
    for (const LayerId& l : previous_modal_layers_) consider(l);
    for (const LayerId& l : pass_.modal_layers) consider(l);
    return top;
}

bool Context::is_top_modal_layer(LayerId layer) const {
    std::shared_lock lock(mutex_);
    const auto top = top_modal_locked();
    return top && *top == layer;
}

std::optional<LayerId> Context::top_modal_layer() const {
    std::shared_lock lock(mutex_);
    return top_modal_locked();
}

std::vector<LayerId> Context::layers_above(LayerId layer) const {
    std::shared_lock lock(mutex_);
    std::vector<LayerId> out;
    const int rank = layer_rank(layer);
    for (const LayerId& l : layer_order_)
        if (layer_rank(l) > rank) out.push_back(l);
    std::ranges::sort(out, [&](const LayerId& a, const LayerId& b) { return layer_rank(a) < layer_rank(b); });
    return out;
}

bool Context::modal_shown() const {
    std::shared_lock lock(mutex_);
    // Reads the previous layout alone, so the answer does not change within a pass when the dialog
    // gets drawn.
    return !previous_modal_layers_.empty();
}

// Finds the layer's shape list or creates it; the caller must hold mutex_ exclusively. A layer not
// yet in layer_order_ goes on top of its order. The reference holds only until another layer is
// added, as the vector may then move its storage.
LayerShapes& Context::layer_shapes(LayerId layer) {
    for (LayerShapes& l : pass_.layers)
        if (l.layer == layer) return l;
    if (std::ranges::find(layer_order_, layer) == layer_order_.end()) layer_order_.push_back(layer);
    pass_.layers.push_back({layer, {}});
    return pass_.layers.back();
}

void Context::register_area(LayerId layer, Rect rect) {
    std::unique_lock lock(mutex_);
    // Called for its side effect: the layer gets a list and a rank even if nothing is drawn in it,
    // so end_frame does not forget it.
    layer_shapes(layer);
    pass_.hits.push_back({layer.id, rect, layer, false});
}

// --- shapes ---

ShapeSlot Context::add_shape(LayerId layer, ClippedShape shape) {
    std::unique_lock lock(mutex_);
    auto& l = layer_shapes(layer);
    l.shapes.push_back(std::move(shape));
    // The slot lets a caller hold a place early and fill it through set_shape later, beneath the
    // shapes added in between. It belongs to this pass, whose lists are emptied when the pass
    // ends.
    return {layer, l.shapes.size() - 1};
}

void Context::set_shape(ShapeSlot slot, ClippedShape shape) {
    std::unique_lock lock(mutex_);
    auto& l = layer_shapes(slot.layer);
    if (slot.index < l.shapes.size()) l.shapes[slot.index] = std::move(shape);
}

// --- interaction ---

Response Context::interact(LayerId layer, Rect clip, Id id, Rect rect, Sense sense, bool enabled, Id access_parent,
                           detail::ReadingGroup reading_group) {
    // Records one widget for this pass and works out its response. Press, drag and focus state
    // lives in p.interaction, so a press can be matched with a release that comes frames later.
    std::unique_lock lock(mutex_);
    Pass& p = pass_;
    Response r;
    r.id = id;
    r.rect = rect;
    r.sense = sense;
    r.enabled = enabled;
    r.access_parent = access_parent;
    const Rect visible = rect.intersect(clip);
    // Only the part inside clip can be hit. A disabled widget is recorded too, so it still covers
    // what lies beneath it.
    if (sense.interactive() && visible.is_positive()) p.hits.push_back({id, visible, layer, true});
    const auto& ptr = p.input.pointer();
    // The widget is hit if it is the topmost one in the previous layout, or if nothing was there,
    // as in the first frame. A bare area of its own layer also lets it through, which covers a
    // widget that is new to the layout. Non-interactive ones only need their layer to be on top.
    const auto hovered_at = [&](Vec2 pos) {
        if (!visible.contains(pos)) return false;
        const auto top = top_hit(pos);
        if (!top) return true;
        if (sense.interactive()) return top->widget ? top->id == id : top->layer == layer;
        return top->layer == layer;
    };
    if (ptr.interact) {
        r.contains_pointer = visible.contains(*ptr.interact);
        r.hovered = enabled && hovered_at(*ptr.interact);
    }
    if (enabled && sense.interactive()) {
        auto& pressed = p.interaction.pressed;
        // Events are replayed in order, so a press and its release within one frame still make a
        // click.
        for (const PointerButtonEvent& e : p.input.pointer_button_events()) {
            const auto b = static_cast<std::size_t>(e.button);
            if (e.pressed) {
                if (hovered_at(e.pos)) {
                    pressed[b] = id;
                    if (e.button == PointerButton::primary) {
                        r.is_pointer_button_down_on = true;
                        if (sense.focusable) {
                            p.interaction.focused = id;
                            p.interaction.focus_by_keyboard = false;
                            p.press_landed_on_focusable = true;
                        }
                    }
                }
            } else if (pressed[b] == id) {
                pressed[b] = Id{};
                // This limit and the one for starting a drag below complement each other: with a
                // maximum of 6, a max_travel of 6 still clicks and 7 drags instead.
                if (sense.click && hovered_at(e.pos) && ptr.max_travel <= options_.max_click_distance) {
                    r.clicked_by[b] = true;
                    if (e.button == PointerButton::primary) r.double_clicked = ptr.double_click;
                }
                if (e.button == PointerButton::primary && p.interaction.dragging == id) {
                    r.drag_stopped = true;
                    p.interaction.dragging = Id{};
                }
            }
        }
        // Checked after the events, so a button released by now no longer drags. A widget without
        // clicks has nothing to tell apart and starts dragging on the press, with no travel
        // needed.
        if (pressed[0] == id && ptr.is_down(PointerButton::primary)) {
            r.is_pointer_button_down_on = true;
            if (sense.drag) {
                if (p.interaction.dragging != id && (ptr.max_travel > options_.max_click_distance || !sense.click)) {
                    p.interaction.dragging = id;
                    r.drag_started = true;
                }
                if (p.interaction.dragging == id) {
                    r.dragged = true;
                    r.drag_delta = p.input.pointer_delta();
                }
            }
        }
        // The full rect is stored, not the visible part, so a widget clipped out of view keeps its
        // place in the focus order.
        if (sense.focusable) p.focus_order.push_back({id, layer, rect, reading_group, sense.tab_stop});
    }
    // An assistive client's activation is this widget's click in every pass of the frame.
    if (enabled && sense.click && !id.is_null())
        for (const AccessRequest& a : raw_.access_requests)
            if (a.kind == AccessRequest::Kind::activate && a.target == id) r.clicked_by[0] = true;
    // Evaluated after the events, so a press handled above already shows as focus in this
    // response.
    r.has_focus = !id.is_null() && p.interaction.focused == id;
    r.focus_visible = r.has_focus && p.interaction.focus_by_keyboard && p.input.window_focused();
    r.gained_focus = r.has_focus && p.interaction.focused_previous_frame != id;
    r.lost_focus = !r.has_focus && p.interaction.focused_previous_frame == id;
    if ((access_on_ || platform_access_on_) && sense.interactive()) {
        if (!reading_group.id.is_null()) p.read_order.push_back({id, layer, rect, reading_group, sense.tab_stop});
        // Only geometry and state are filled in here. prune_silent_nodes may drop the node if no
        // later report gives it a kind, a text or a value.
        if (AccessNode* node = access_node_locked(id, access_parent)) {
            node->rect = rect;
            node->enabled = enabled;
            node->focused = r.has_focus;
        }
    }
    return r;
}

// --- viewport ---

ViewportInfo Context::viewport() const {
    std::shared_lock lock(mutex_);
    return viewport_;
}

void Context::send_viewport_command(ViewportCommand command) {
    std::unique_lock lock(mutex_);
    // The text is copied before the command is moved away. window_title_ keeps it even if
    // drop_pass_output clears the command.
    if (const auto* t = std::get_if<viewport_command::Title>(&command)) window_title_ = t->text;
    pass_.commands.push_back(std::move(command));
}

std::string Context::window_title() const {
    std::shared_lock lock(mutex_);
    return window_title_;
}

void Context::set_window_title(std::string title) {
    std::unique_lock lock(mutex_);
    window_title_ = std::move(title);
}

Id Context::window_access_node() const {
    std::shared_lock lock(mutex_);
    return window_node_;
}

void Context::set_window_access_node(Id id) {
    std::unique_lock lock(mutex_);
    window_node_ = id;
}

void Context::set_cursor(CursorIcon cursor) {
    std::unique_lock lock(mutex_);
    pass_.cursor = cursor;
}

void Context::add_window_region(WindowRegionRect region) {
    std::unique_lock lock(mutex_);
    pass_.regions.push_back(region);
}

void Context::set_ime_cursor_rect(Rect caret) {
    std::unique_lock lock(mutex_);
    pass_.ime_cursor_rect = caret;
    // A caret marks the focused widget as a text input, which wants_keyboard_input relies on.
    pass_.text_input = pass_.interaction.focused;
}

void Context::claim_text_input(Id id) {
    std::unique_lock lock(mutex_);
    if (pass_.interaction.focused == id) pass_.text_input = id;
}

bool Context::wants_keyboard_input() const {
    std::shared_lock lock(mutex_);
    const Id f = pass_.interaction.focused;
    // text_input is unset until the field is drawn in this pass; the value from the last frame
    // covers callers that ask earlier.
    return !f.is_null() && (f == pass_.text_input || f == text_input_last_frame_);
}

// --- accessibility ---

void Context::set_accessibility(bool on) {
    std::unique_lock lock(mutex_);
    // Kept apart from the platform switch, so turning one off leaves accessibility on while the
    // other still needs it.
    access_on_ = on;
}

void Context::set_platform_accessibility(bool on) {
    std::unique_lock lock(mutex_);
    platform_access_on_ = on;
}

bool Context::accessibility_enabled() const {
    std::shared_lock lock(mutex_);
    return access_on_ || platform_access_on_;
}

std::optional<double> Context::access_value_request(Id id) const {
    std::shared_lock lock(mutex_);
    std::optional<double> out;
    for (const AccessRequest& a : raw_.access_requests)
        if (a.kind == AccessRequest::Kind::set_value && a.target == id) out = a.value;
    return out;
}

void Context::prune_silent_nodes(AccessTree& tree) {
    // Interactive regions get a node as they are allocated; those no report filled in would
    // reach an assistive client as rows of unnamed "unknown" objects.
    const auto silent = [&](const AccessNode& n) {
        if (n.kind != AccessKind::other || n.label || n.description || n.numeric_value || n.text_value) return false;
        return std::ranges::none_of(tree.nodes, [&](const AccessNode& c) { return c.parent == n.id && c.id != n.id; });
    };
    std::erase_if(tree.nodes, silent);
}

AccessNode* Context::access_node_locked(Id id, Id parent) {
    // Null means accessibility is off, so callers must check. For a known id the parent argument
    // is ignored: the first report fixes it. The pointer holds only until another node is added.
    if (!access_on_ && !platform_access_on_) return nullptr;
    for (AccessNode& n : pass_.access.nodes)
        if (n.id == id) return &n;
    AccessNode node;
    node.id = id;
    node.parent = parent;
    pass_.access.nodes.push_back(std::move(node));
    return &pass_.access.nodes.back();
}

// --- style and theme ---

ThemePreference Context::theme_preference() const {
    std::shared_lock lock(mutex_);
    return preference_;
}
void Context::set_theme_preference(ThemePreference preference) {
    std::unique_lock lock(mutex_);
    preference_ = preference;
}
std::optional<Theme> Context::system_theme() const {
    std::shared_lock lock(mutex_);
    return system_theme_;
}
void Context::set_system_theme(std::optional<Theme> theme) {
    std::unique_lock lock(mutex_);
    system_theme_ = theme;
}
Theme Context::fallback_theme() const {
    std::shared_lock lock(mutex_);
    return fallback_theme_;
}
void Context::set_fallback_theme(Theme theme) {
    std::unique_lock lock(mutex_);
    fallback_theme_ = theme;
}
Theme Context::theme_locked() const {
    // Takes no lock, so theme() and style() can call it under theirs. An explicit preference wins;
    // otherwise the system theme applies, or the fallback while none is known.
    switch (preference_) {
        case ThemePreference::light: return Theme::light;
        case ThemePreference::dark: return Theme::dark;
        case ThemePreference::system: break;
    }
    return system_theme_.value_or(fallback_theme_);
}
Theme Context::theme() const {
    std::shared_lock lock(mutex_);
    return theme_locked();
}
std::shared_ptr<const Style> Context::style() const {
    std::shared_lock lock(mutex_);
    return theme_locked() == Theme::dark ? dark_style_ : light_style_;
}
std::shared_ptr<const Style> Context::style_of(Theme theme) const {
    std::shared_lock lock(mutex_);
    return theme == Theme::dark ? dark_style_ : light_style_;
}
void Context::set_style_of(Theme theme, std::shared_ptr<const Style> style) {
    // Only the pointer is replaced, so a caller still holding the former style keeps it alive
    // through its own shared_ptr.
    std::unique_lock lock(mutex_);
    (theme == Theme::dark ? dark_style_ : light_style_) = std::move(style);
}

// --- fonts ---

bool Context::add_font(const text::FontInsert& insert) {
    std::unique_lock lock(mutex_);
    return fonts_->add_font(insert);
}
text::FontDefinitions Context::font_definitions() const {
    std::shared_lock lock(mutex_);
    return fonts_->definitions();
}
text::FontDefinitions Context::default_font_definitions() const {
    std::shared_lock lock(mutex_);
    return fonts_->initial_definitions();
}
std::shared_ptr<const text::Galley> Context::layout(std::string_view text, const text::FontId& font, float max_width) {
    std::unique_lock lock(mutex_);
    return fonts_->layout(text, font, max_width);
}

std::optional<Rect> Context::ink_bounds(std::string_view text, const text::FontId& font) {
    std::unique_lock lock(mutex_);
    // Goes to fonts_ directly, since calling layout() here would lock mutex_ twice on one thread.
    const auto galley = fonts_->layout(text, font);
    return fonts_->ink_bounds(*galley);
}

std::shared_ptr<const text::Galley> Context::layout_wrapped(std::string_view text, const text::FontId& font,
                                                          float wrap_width) {
    std::unique_lock lock(mutex_);
    return fonts_->layout_wrapped(text, font, wrap_width);
}

}  // namespace ui_toolkit

#include "ui-toolkit/modal_focus.hpp"

#include <algorithm>
#include <climits>

namespace ui_toolkit::detail {

namespace {

constexpr std::size_t recent_kept = 48;  // a long menu walked row by row stays in reach

}  // namespace

void ModalFocusStack::remember(Id focused) {
    if (focused.is_null() || (!recent_.empty() && recent_.back() == focused)) return;
    std::erase(recent_, focused);
    recent_.push_back(focused);
    if (recent_.size() > recent_kept) recent_.erase(recent_.begin());
}

ModalFocusStack::Outcome ModalFocusStack::update(const ModalFocusFrame& frame) {
    const auto shown_layer = [&](const LayerId& l) {
        return std::ranges::any_of(frame.modal_layers, [&](const ModalFocusFrame::Layer& m) { return m.layer == l; });
    };
    // Dialogs closed since the last frame: the lowest of those closed on top gives its focus back.
    bool closed = false;
    std::vector<Id> give_back;
    while (!entries_.empty() && !shown_layer(entries_.back().layer)) {
        give_back = entries_.back().give_back;
        entries_.pop_back();
        closed = true;
    }
    std::erase_if(entries_, [&](const Entry& e) { return !shown_layer(e.layer); });

    // Dialogs opened since: each gives back what held the focus before it (or, when it
    // replaces one that just closed, what that one would have given back).
    std::vector<ModalFocusFrame::Layer> opened;
    for (const auto& m : frame.modal_layers)
        if (std::ranges::none_of(entries_, [&](const Entry& e) { return e.layer == m.layer; })) opened.push_back(m);
    std::ranges::sort(opened, {}, &ModalFocusFrame::Layer::rank);
    // Nothing focused before the dialog: nothing is given back (a stale older focus would take
    // the keys meant for the window's shortcuts).
    if (!opened.empty() && !closed && !frame.focused_before.is_null()) {
        give_back.push_back(frame.focused_before);
        for (auto it = recent_.rbegin(); it != recent_.rend(); ++it)
            if (std::ranges::find(give_back, *it) == give_back.end()) give_back.push_back(*it);
    }
    for (const auto& m : opened) entries_.push_back({m.layer, give_back, true});
    if (!entries_.empty()) home_met_ = true;  // the dialog's close places the focus

    Id focused = frame.focused;
    const auto shown = [&](Id id, int min_rank) {
        return !id.is_null() && std::ranges::any_of(frame.order, [&](const ModalFocusFrame::Focusable& f) {
                   return f.id == id && f.rank >= min_rank;
               });
    };
    const auto first_shown = [&](const std::vector<Id>& ids, int min_rank) {
        const auto it = std::ranges::find_if(ids, [&](Id id) { return shown(id, min_rank); });
        return it == ids.end() ? Id{} : *it;
    };
    if (entries_.empty()) {
        if (closed) {
            if (const Id back = first_shown(give_back, INT_MIN); !back.is_null()) focused = back;
            else if (!shown(focused, INT_MIN)) {
                focused = shown(frame.home, INT_MIN) ? frame.home : Id{};
                home_met_ = !focused.is_null();
            }
        }
        // The window opened without a dialog (a song named on the command line), or the work
        // area was not shown when a dialog closed: the keyboard and a screen reader start on the
        // work area as soon as it is, unless the user focused something first.
        if (!home_met_) {
            if (focused.is_null() && shown(frame.home, INT_MIN)) focused = frame.home;
            home_met_ = !focused.is_null();
        }
        remember(focused);
        return {focused, focused != frame.focused};
    }

    int top_rank = INT_MIN;
    for (const auto& m : frame.modal_layers) top_rank = std::max(top_rank, m.rank);
    Entry& top = entries_.back();
    if (closed && opened.empty()) {
        // Back in the dialog beneath: on what had the focus before the closed one opened.
        if (const Id back = first_shown(give_back, top_rank); !back.is_null()) focused = back;
        else if (!shown(focused, top_rank)) top.wants_initial = true;
    }
    if (top.wants_initial) {
        if (shown(focused, top_rank)) {
            top.wants_initial = false;  // the dialog placed its focus itself
        } else {
            Id first{};
            for (Id offer : frame.offers)
                if (shown(offer, top_rank)) {
                    // An offer Tab passes over (a choice's unchosen segment): the first Tab stop
                    // from it on.
                    const auto at = std::ranges::find(frame.order, offer, &ModalFocusFrame::Focusable::id);
                    const auto stop = std::find_if(at, frame.order.end(), [&](const ModalFocusFrame::Focusable& f) {
                        return f.tab_stop && f.rank >= top_rank;
                    });
                    first = stop != frame.order.end() ? stop->id : offer;
                    break;
                }
            if (first.is_null())
                for (const auto& f : frame.order)
                    if (f.rank >= top_rank && f.tab_stop) {
                        first = f.id;
                        break;
                    }
            // Nothing to focus yet (its widgets come in a later frame): try again then.
            if (!first.is_null()) {
                focused = first;
                top.wants_initial = false;
            }
        }
    }
    remember(focused);
    return {focused, focused != frame.focused};
}

}  // namespace ui_toolkit::detail

#pragma once

#include "ui-toolkit/context.hpp"
#include "zelo-kit/state/kit_state.hpp"

// The outcome latch of the kit's dialogs: a result produced in a pass that the toolkit will
// discard is parked under the key and reported in the next kept pass, once.
namespace zelo_kit::dialogs::detail {

template <class T, class Store, class Take>
T pass_through_latch(ui_toolkit::Context& ctx, ui_toolkit::Id key, T outcome, T none, T absent, Store store, Take take) {
    if (ctx.will_discard()) {
        if (outcome != none) store(ctx, key, outcome);
        return none;
    }
    const T stored = take(ctx, key);
    if (outcome != none) return outcome;
    return stored != absent ? stored : none;
}

}  // namespace zelo_kit::dialogs::detail

#pragma once

#include <vector>

#include "ui-toolkit/id.hpp"
#include "ui-toolkit/painter.hpp"

// Where the keyboard focus goes as modal layers come and go, kept apart from the context so
// that the rules can be tried frame by frame without widgets.
namespace ui_toolkit::detail {

struct ModalFocusFrame {
    struct Layer {
        LayerId layer;
        int rank = 0;  // drawing order: higher lies above
    };
    struct Focusable {
        Id id;
        int rank = 0;  // the rank of the widget's layer
        bool tab_stop = true;
    };
    std::vector<Layer> modal_layers;   // the modal layers shown in this frame
    std::vector<Focusable> order;      // the focusable widgets of this frame, in Tab order
    std::vector<Id> offers;            // widgets that asked to take the focus when their dialog opens
    Id home;                           // the main work area: the focus when a dialog gives nothing back
    Id focused;                        // the focus after this frame's keys
    Id focused_before;                 // the focus before this frame's keys (what a new dialog gives back)
};

// One entry per open modal layer, lowest first: the focus it gives back when it closes. A
// dialog opened from a menu row gives the focus back to what held it before that row (the
// menu's title), since the row is gone with its menu.
class ModalFocusStack {
public:
    struct Outcome {
        Id focused;
        bool changed = false;
    };
    Outcome update(const ModalFocusFrame& frame);
    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        LayerId layer;
        std::vector<Id> give_back;  // most recent first: the first still shown takes the focus
        bool wants_initial = true;  // the dialog has not yet placed its first focus
    };
    void remember(Id focused);
    std::vector<Entry> entries_;
    std::vector<Id> recent_;  // widgets that held the focus, most recent last
    bool home_met_ = false;   // the start focus is settled: a dialog placed it, or the work area took it once shown
};

}  // namespace ui_toolkit::detail

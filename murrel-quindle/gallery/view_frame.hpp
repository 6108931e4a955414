#pragma once

#include "murrel-quindle/views/frame.hpp"

// The frame record over a hand-made session for the galleries, benchmarks and tests: no
// models, no recent files, no toasts; the caller sets what its scene needs.
namespace murrel_quindle::views::songs {

inline const murrel_quindle_engine::infra::resources::AiReadiness& no_models() {
    static const murrel_quindle_engine::infra::resources::AiReadiness none{};
    return none;
}

inline FrameView frame_of(const Session& session, const NoteIdSet& selection, Locale locale = Locale::En,
                          bool first_pass = true) {
    FrameView view{session, selection, no_models(), {}, {}, {}, {}, std::nullopt, std::nullopt, false, 0.0f, std::nullopt};
    view.locale = locale;
    view.first_pass = first_pass;
    return view;
}

}  // namespace murrel_quindle::views::songs

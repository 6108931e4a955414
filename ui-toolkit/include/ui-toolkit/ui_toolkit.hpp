#pragma once

// The immediate-mode GUI toolkit: everything a widget or a screen needs.
//
// Model. The application holds one Context per window. Each frame runs the application's
// logic once, then one or more passes of its UI code; a pass that asks for a discard (e.g. a
// menu whose rows must be laid out again at a common width) is run again in the same frame,
// up to ContextOptions::max_passes. Only the last pass's shapes, accessibility reports and
// viewport commands are kept; memory writes of every pass stay, which is how outcomes are
// latched across a discarded pass. Nothing is drawn while nothing changes: widgets that
// animate ask for a repaint (request_repaint / request_repaint_after) until they settle.
//
// A widget, written against this layer:
//   Response my_widget(Ui& ui, std::string_view text) {
//       Context& ctx = ui.ctx();
//       auto galley = ctx.layout(text, ui.style().font(TextStyle::button));  // cached
//       Response r = ui.allocate_exact_size(galley->size + Vec2{20, 10}, Sense::clicks(), ui.make_id(text));
//       if (r.has_focus && ctx.input([](InputState& in) { return in.consume_key({}, Key::enter); }))
//           r.clicked_by[0] = true;                      // a consumed key is gone for later widgets
//       ui.painter().rect_filled(r.rect, Rounding::same(6), r.hovered ? hover : fill);
//       ui.painter().galley(r.rect.min + Vec2{10, 5}, galley, text_colour);
//       ctx.access_node(r.id, [&](AccessNode& n) { n.kind = AccessKind::button; n.label = std::string(text); },
//                       r.access_parent);               // no-op while accessibility is off
//       return r;
//   }
// Records a widget keeps between passes live in the context memory under (id, type):
//   ctx.memory_write([&](Memory& m) { m.update<MyState>(id.with("my-state"), MyState{}, fn); });
//
// Threads: the context is for the GUI thread; its lock is taken once per call and is not
// re-entrant, so never call the context from inside a function handed to one of its calls.
//
// Pieces: id (Id), input (events, InputState, modifier matching), memory (typed records),
// context (frames, passes, focus, layers, viewport, accessibility, styles, fonts), layout
// (Ui, Layout), response (Response, Sense), painter (shapes, Painter, slots), area (areas,
// popups, root panel, scroll area), text (fonts, galleys, atlas), render (tessellation, GL
// renderer, PNG), shell (SDL2 window and loop, App), menu_state, system_theme.

#include "ui-toolkit/area.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/layout.hpp"
#include "ui-toolkit/menu_state.hpp"
#include "ui-toolkit/painter.hpp"
#include "ui-toolkit/render.hpp"
#include "ui-toolkit/shell.hpp"
#include "ui-toolkit/system_theme.hpp"

#pragma once

namespace ui_toolkit::shell {

// In address-sanitizer builds, keeps the OpenGL driver the context loaded (Mesa's "*_dri.so")
// in memory until the process ends. The driver holds a few blocks from its own globals for the
// life of the process; unloaded at exit, those globals are gone, and the leak check, which runs
// after, reports the blocks as lost from a module it can no longer name. Elsewhere it does
// nothing.
void keep_gl_driver_loaded() noexcept;

}  // namespace ui_toolkit::shell

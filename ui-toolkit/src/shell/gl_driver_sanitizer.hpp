#pragma once

// The OpenGL driver under the address sanitizer's leak check; both do nothing in other builds.
namespace ui_toolkit::shell {

// Before the display starts: the software driver (llvmpipe, as under Xvfb) draws on the
// calling thread instead of its own threads, unless LP_NUM_THREADS says otherwise. The leak
// check of this toolchain can crash reading the thread-local data of those threads while the
// driver stays loaded (below).
void prepare_gl_driver_for_leak_check() noexcept;

// Once the context exists: keeps the driver it loaded (Mesa's "*_dri.so") in memory until the
// process ends. The driver holds a few blocks from its own globals for the life of the process;
// unloaded at exit, those globals are gone, and the leak check, which runs after, reports the
// blocks as lost from a module it can no longer name.
void keep_gl_driver_loaded() noexcept;

}  // namespace ui_toolkit::shell

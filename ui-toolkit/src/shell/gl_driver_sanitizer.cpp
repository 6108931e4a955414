/*
 * Under the address sanitizer, sets a driver option through the environment and pins already
 * loaded OpenGL drivers in memory; in other builds both functions are empty.
 */
#include "gl_driver_sanitizer.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>
#endif

namespace ui_toolkit::shell {

void prepare_gl_driver_for_leak_check() noexcept {
#if defined(__SANITIZE_ADDRESS__)
    (void)::setenv("LP_NUM_THREADS", "0", 0);
#endif
}

void keep_gl_driver_loaded() noexcept {
#if defined(__SANITIZE_ADDRESS__)
    // Paths are copied during the walk and opened after it, so the loader is not entered again
    // from its own callback.
    std::vector<std::string> drivers;
    (void)dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/dri/") != std::string_view::npos && name.ends_with("_dri.so"))
                static_cast<std::vector<std::string>*>(found)->emplace_back(name);
            // Zero lets the walk go on, so several drivers can be found.
            return 0;
        },
        &drivers);
    // Only for what is loaded already; the handle is never closed.
    for (const std::string& path : drivers) (void)::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace ui_toolkit::shell

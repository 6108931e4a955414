/*
 * Finds a CJK font on disk and keeps its bytes for the rest of the process. load_cjk_font runs the
 * search on its first call: folders around this module, then around the executable, then the font
 * the system reports. A failed search is remembered too, as a result without bytes, so a font
 * installed later is not seen until a restart.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <array>

#include "zelo-kit/fonts/kit_fonts.hpp"

namespace zelo_kit::fonts {
namespace {

constexpr std::array<const char*, 4> subfolders = {"share/corvane-software/fonts", "Resources/fonts", "resources/fonts",
                                                   "fonts"};
constexpr std::array<const char*, 2> file_names = {"NotoSansCJKsc-Regular.otf.br", "NotoSansCJKsc-Regular.otf"};

std::optional<std::filesystem::path> module_folder() {
    Dl_info info{};
    // dladdr names the binary that contains this function, so a shared library finds its own
    // folder rather than the executable's.
    if (dladdr(reinterpret_cast<const void*>(&module_folder), &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return std::nullopt;
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(info.dli_fname, ec);
    if (ec) return std::nullopt;
    return p.parent_path();
}

std::optional<std::filesystem::path> executable_folder() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p.parent_path();
}

CjkFontBytes share(std::vector<std::byte> bytes, int index) {
    return {std::make_shared<const std::vector<std::byte>>(std::move(bytes)), index};
}

CjkFontBytes search_everywhere() {
    std::vector<std::filesystem::path> roots;
    if (auto m = module_folder()) roots.push_back(*m);
    // When both folders are the same, a second entry would only repeat the same walk.
    if (auto e = executable_folder(); e && (roots.empty() || *e != roots.front())) roots.push_back(*e);
    if (auto found = search_cjk_font(roots)) return *found;
    // In place of a compressed copy inside the program: the system's font.
    if (auto sys = ui_toolkit::text::find_system_font("Noto Sans CJK SC"))
        if (auto bytes = read_font_file(sys->path)) return share(std::move(*bytes), sys->index);
    return {};
}

}  // namespace

std::optional<CjkFontBytes> search_cjk_font(const std::vector<std::filesystem::path>& roots) {
    for (const auto& root : roots) {
        std::filesystem::path level = root;
        // The root itself comes first, then its parents. For /opt/app/bin, the second pass looks
        // in /opt/app/share/corvane-software/fonts and its sibling folders.
        for (int depth = 0; depth < search_levels; ++depth) {
            for (const char* sub : subfolders)
                for (const char* name : file_names)
                    if (auto bytes = read_font_file(level / sub / name)) return share(std::move(*bytes), 0);
            // The parent of "/" is "/" again, so going on would repeat the same lookups.
            if (!level.has_relative_path()) break;  // the top of the path
            level = level.parent_path();
        }
    }
    return std::nullopt;
}

const CjkFontBytes& load_cjk_font() {
    // Searched once per process; concurrent first callers wait for the one search.
    static const CjkFontBytes found = search_everywhere();
    return found;
}

}  // namespace zelo_kit::fonts

// A window without system decorations that draws its own title bar with the kit's chrome:
// the window lights, the drag area, the resize zones and the status bar. Used by the window
// manager test, which drags and resizes it through the X server.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ui-toolkit/area.hpp"
#include "ui-toolkit/shell.hpp"
#include "zelo-kit/components/status_bar.hpp"
#include "zelo-kit/components/window_chrome.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace ui_toolkit;
namespace kit = zelo_kit::components;

class ChromeDemo : public App {
public:
    explicit ChromeDemo(bool dark) : dark_(dark) {}
    void ui(Context& ctx) override {
        // The frames drawn so far, for the window manager test: it waits for the window to have
        // read each press before it goes on, as a loaded machine draws slowly.
        count_frame(++frames_);
        const ViewportInfo view = ctx.viewport();
        const bool maximized = view.maximized.value_or(false);
        show_root(ctx, [&](Ui& ui) {
            const auto p = zelo_kit::theme::apply_builtin_theme(zelo_kit::theme::AppearanceWord::make(true, false, dark_ ? 2 : 1, 0), ui);
            const Rect screen = ui.max_rect();
            ui.painter().rect_filled(screen.expand(20), {}, p.background);
            const Rect bar{screen.min, {screen.max.x, screen.min.y + 38}};
            ui.painter().rect_filled(bar, {}, p.panel);
            ui.painter().line({bar.min.x, bar.max.y - 0.5f}, {bar.max.x, bar.max.y - 0.5f}, {1, p.border});
            // The drag area first: the controls drawn after it take their clicks.
            kit::window_drag_area(ui, {{bar.min.x + 80, bar.min.y}, bar.max}, maximized);
            Ui lights = ui.child({{bar.min.x + 14, bar.min.y + 6}, {bar.min.x + 80, bar.max.y - 6}},
                                 Layout::left_to_right(Align::center));
            if (kit::window_controls(lights, zelo_kit::theme::visuals_colors(ctx), maximized, view.focused,
                                     kit::window_control_labels(0)))
                ctx.send_viewport_command(viewport_command::Close{});
            const auto title = zelo_kit::primitives::layout_text(ui.painter(), "Murrel Quindle — chrome", {13, {}});
            zelo_kit::primitives::paint_galley(ui.painter(), title, bar.center() - title->size * 0.5f, p.text);
            kit::StatusBarOptions s;
            s.id = Id::from_name("murrel-quindle-statusbar");
            s.message = maximized ? "Maximized" : "Drag the title bar; resize from any edge";
            s.tone = maximized ? zelo_kit::theme::Tone::success : zelo_kit::theme::Tone::neutral;
            s.trailing_parts = {std::to_string(int(screen.width())) + "×" + std::to_string(int(screen.height())), "60 Hz"};
            kit::status_bar(ui, s);
        });
        kit::window_frame_resize(ctx);
    }

private:
    static void count_frame(long frames) {
        const char* path = std::getenv("ZELO_KIT_CHROME_DEMO_FRAMES");
        if (!path || !*path) return;
        const std::string tmp = std::string(path) + ".tmp";
        if (std::FILE* f = std::fopen(tmp.c_str(), "w")) {
            std::fprintf(f, "%ld\n", frames);
            std::fclose(f);
            std::error_code ec;
            std::filesystem::rename(tmp, path, ec);
        }
    }
    bool dark_;
    long frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    bool dark = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--dark") == 0) dark = true;
    ShellOptions options;
    kit::window_viewport_options("chrome demo").apply_to(options);
    options.width = 640;
    options.height = 400;
    options.query_system_theme = false;
    auto shell = Shell::open(options);
    if (!shell) {
        std::fprintf(stderr, "chrome demo: %s\n", shell.error().describe().c_str());
        return 1;
    }
    zelo_kit::fonts::install_fonts((*shell)->context());
    ChromeDemo app(dark);
    (*shell)->run(app);
    return 0;
}

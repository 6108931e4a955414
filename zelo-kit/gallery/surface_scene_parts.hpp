/*
 * Gives gallery scenes a shared base and collects their factories into one map keyed by name. In
 * each pass the base applies the theme, fills the background, then hands the subclass the
 * resulting palette through content(). The factories build a scene only when called with a
 * context, and surface_scenes() fills a fresh map by passing it to one add function after another.
 */
#pragma once

#include <functional>
#include <map>
#include <string>

#include "ui-toolkit-gallery/gallery.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::gallery {

using ui_toolkit::Context;
using ui_toolkit::Ui;
using ui_toolkit::gallery::Scene;
using ui_toolkit::gallery::SceneFactory;

// A scene drawn on the palette's background in light or dark, with a given accent.
class ThemedSurfaceScene : public Scene {
public:
    ThemedSurfaceScene(Context& ctx, bool dark, std::uint8_t accent = 0) : dark_(dark), accent_(accent) { fonts::install_fonts(ctx); }
    void ui(Context& ctx) override {
        ui_toolkit::show_root(ctx, [&](Ui& ui) {
            // The third argument is 2 for dark and 1 for light.
            const theme::Palette p = theme::apply_builtin_theme(theme::AppearanceWord::make(true, false, dark_ ? 2 : 1, accent_), ui);
            ui.painter().rect_filled(ui.max_rect().expand(20), {}, p.background);
            content(ui, p);
        });
    }

protected:
    virtual void content(Ui& ui, const theme::Palette& p) = 0;
    bool dark_;
    std::uint8_t accent_;
};

template <class S, class... A>
SceneFactory make_scene(A... args) {
    // The arguments are captured by value, so the factory can outlive this call and build several
    // scenes from the same arguments.
    return [=](Context& ctx) -> std::unique_ptr<Scene> { return std::make_unique<S>(ctx, args...); };
}

// Each file of scenes adds its own.
void add_surface_widget_scenes(std::map<std::string, SceneFactory>& scenes);
void add_chrome_scenes(std::map<std::string, SceneFactory>& scenes);
void add_mixer_scenes(std::map<std::string, SceneFactory>& scenes);
void add_content_scenes(std::map<std::string, SceneFactory>& scenes);
void add_access_scenes(std::map<std::string, SceneFactory>& scenes);

inline std::map<std::string, SceneFactory> surface_scenes() {
    std::map<std::string, SceneFactory> scenes;
    add_surface_widget_scenes(scenes);
    add_chrome_scenes(scenes);
    add_mixer_scenes(scenes);
    add_content_scenes(scenes);
    add_access_scenes(scenes);
    return scenes;
}

}  // namespace zelo_kit::gallery

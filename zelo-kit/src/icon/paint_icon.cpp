/*
 * Fits a canvas to the rectangle and asks each icon group in turn until one paints the icon,
 * running the drawing twice when the canvas supports pixel hints.
 */
#include "zelo-kit/icon/icon.hpp"

namespace zelo_kit::icon {

void paint_icon(Icon icon, const ui_toolkit::Painter& painter, ui_toolkit::Rect rect, ui_toolkit::Color32 color) {
    if (static_cast<int>(icon) >= icon_count) return;
    auto canvas = fit_icon_canvas(painter, rect, color);
    if (!canvas) return;
    using Painter = bool (*)(Icon, const IconCanvas&);
    constexpr Painter groups[] = {paint_navigation_icon, paint_layout_icon, paint_file_icon,   paint_editing_icon,
                                  paint_media_icon,      paint_status_icon, paint_device_icon, paint_data_icon,
                                  paint_system_icon,     paint_social_icon};
    const auto run = [&] {
        for (Painter p : groups)
            if (p(icon, *canvas)) return;
    };
    // Declared outside the if because the canvas is given its address and still uses it in the
    // last run.
    IconHints hints;
    if (canvas->hint_pixels_per_point() > 0) {
        // A first run finds the straight strokes; the second paints with them on the pixel grid.
        canvas->collect_hints(&hints);
        run();
        // Ends collecting before the hints are settled and handed back for use.
        canvas->collect_hints(nullptr);
        hints.settle();
        canvas->use_hints(&hints);
    }
    run();
}

}  // namespace zelo_kit::icon

/*
 * Works out the desktop's scale factor from GDK environment variables or the Xft.dpi entry of the
 * X resources. read_desktop_scale_settings gathers the raw texts, and desktop_scale turns them
 * into a number without touching the environment.
 */
#include "ui-toolkit/display_scale.hpp"

#include <X11/Xlib.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ui_toolkit {
namespace {

std::optional<float> number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    float v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be a number: "96 " passes once trimmed, "96px" does not.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<float> factor(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    const auto v = number(*text);
    // Out of range counts as unset, so desktop_scale can move on to the next source.
    if (!v || *v < 0.5f || *v > 4.0f) return std::nullopt;
    return v;
}

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

}  // namespace

std::optional<float> xft_dpi(std::string_view resources) {
    std::size_t at = 0;
    while (at < resources.size()) {
        std::size_t end = resources.find('\n', at);
        if (end == std::string_view::npos) end = resources.size();
        std::string_view line = resources.substr(at, end - at);
        at = end + 1;
        constexpr std::string_view key = "Xft.dpi";
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() != ':') continue;
        line.remove_prefix(1);
        // An unusable value does not end the search; a later Xft.dpi line may still supply one.
        if (const auto v = number(line); v && *v > 0) return v;
    }
    return std::nullopt;
}

float desktop_scale(const DesktopScaleSettings& s) {
    float scale = 1;
    const auto whole = factor(s.gdk_scale);
    const auto part = factor(s.gdk_dpi_scale);
    if (whole || part) {
        scale = whole.value_or(1) * part.value_or(1);
    } else if (s.x_resources) {
        if (const auto dpi = xft_dpi(*s.x_resources)) scale = *dpi / 96.0f;
    }
    // Catches products such as 4 * 4 = 16, which fall back to 1.
    if (!(scale >= 0.5f && scale <= 4.0f)) scale = 1;
    // Rounds to eighths: 110 dpi gives 1.146, which becomes 1.125.
    return std::round(scale * 8.0f) / 8.0f;
}

DesktopScaleSettings read_desktop_scale_settings() {
    DesktopScaleSettings out;
    out.gdk_scale = env("GDK_SCALE");
    out.gdk_dpi_scale = env("GDK_DPI_SCALE");
    if (env("DISPLAY"))
        if (Display* d = XOpenDisplay(nullptr)) {
            // The string belongs to the display, so it is copied before XCloseDisplay.
            if (const char* text = XResourceManagerString(d)) out.x_resources = std::string(text);
            XCloseDisplay(d);
        }
    return out;
}

}  // namespace ui_toolkit

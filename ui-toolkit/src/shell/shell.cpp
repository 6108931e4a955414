#include "ui-toolkit/shell.hpp"

#include <SDL.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "shell/gl_driver_sanitizer.hpp"
#include "shell/sdl_keys.hpp"
#include "ui-toolkit/atspi.hpp"
#include "ui-toolkit/display_scale.hpp"
#include "ui-toolkit/system_theme.hpp"

namespace ui_toolkit {
namespace {

template <class... F>
struct Visit : F... {
    using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (the sanitizer build uses one).
template <class... F>
Visit(F...) -> Visit<F...>;

double cpu_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

SDL_HitTestResult hit_result(WindowRegion r) {
    switch (r) {
        case WindowRegion::normal: return SDL_HITTEST_NORMAL;
        case WindowRegion::drag: return SDL_HITTEST_DRAGGABLE;
        case WindowRegion::resize_top_left: return SDL_HITTEST_RESIZE_TOPLEFT;
        case WindowRegion::resize_top: return SDL_HITTEST_RESIZE_TOP;
        case WindowRegion::resize_top_right: return SDL_HITTEST_RESIZE_TOPRIGHT;
        case WindowRegion::resize_right: return SDL_HITTEST_RESIZE_RIGHT;
        case WindowRegion::resize_bottom_right: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        case WindowRegion::resize_bottom: return SDL_HITTEST_RESIZE_BOTTOM;
        case WindowRegion::resize_bottom_left: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        case WindowRegion::resize_left: return SDL_HITTEST_RESIZE_LEFT;
    }
    return SDL_HITTEST_NORMAL;
}

SDL_SystemCursor sdl_cursor(CursorIcon c) {
    switch (c) {
        case CursorIcon::standard: return SDL_SYSTEM_CURSOR_ARROW;
        case CursorIcon::pointing_hand: return SDL_SYSTEM_CURSOR_HAND;
        case CursorIcon::text: return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorIcon::resize_horizontal: return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorIcon::resize_vertical: return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorIcon::resize_nwse: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case CursorIcon::resize_nesw: return SDL_SYSTEM_CURSOR_SIZENESW;
        case CursorIcon::move: return SDL_SYSTEM_CURSOR_SIZEALL;
        case CursorIcon::not_allowed: return SDL_SYSTEM_CURSOR_NO;
        case CursorIcon::wait: return SDL_SYSTEM_CURSOR_WAIT;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

bool invisible_driver(const char* name) {
    if (!name) return false;
    const std::string_view n(name);
    return n == "offscreen" || n == "dummy";
}

bool explicit_invisible_driver() { return invisible_driver(std::getenv("SDL_VIDEODRIVER")); }

bool display_available() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(var); v && *v) return true;
    // A driver named outright (kmsdrm on a console, say) decides for itself.
    return std::getenv("SDL_VIDEODRIVER") != nullptr;
}

}  // namespace

struct Shell::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<GlRenderer> renderer;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::vector<Event> pending;
    std::vector<std::string> dropped;
    bool files_hovering = false;
    std::optional<bool> minimized, maximized, fullscreen;
    std::optional<bool> focus_change;
    bool close = false;
    bool composing = false;
    bool dirty = true;  // something arrived that the next frame must show
    FrameOutput last;
    std::vector<WindowRegionRect> regions;  // read by the hit-test callback on this thread
    // Where the pointer last was over the drag area. A press there goes to the window
    // manager (it moves the window); the application still gets it as a click, so that two
    // of them make the title bar's double-click.
    std::optional<Vec2> drag_probe;
    std::optional<std::pair<double, Vec2>> last_drag_press;  // shell time and place
    std::array<SDL_Cursor*, 10> cursors{};
    // Points per SDL window unit: the desktop's scale where SDL leaves scaling to us (X11),
    // 1 where SDL scales the drawable itself (Wayland).
    float window_scale = 1;
    Uint32 wake_event = 0;                  // SDL user event pushed by wakers of the context
    std::optional<SDL_Rect> ime_rect;       // last candidate rectangle handed to SDL
    std::unique_ptr<SystemThemeWatcher> theme_watch;
    std::unique_ptr<AtspiBridge> atspi;
    static constexpr double theme_poll_interval = 0.5;
    CursorIcon cursor = CursorIcon::standard;
    std::uint64_t frames = 0;
    std::optional<double> deadline;  // seconds since start
    double frame_start = 0;
    static constexpr double min_frame_interval = 1.0 / 60;
    bool x11 = false;  // the pointer's button state can be asked of the server
    int signal_fd = -1;          // SIGTERM and SIGINT, blocked and read here (end_on_signals)
    bool ended_by_signal = false;
    static constexpr double signal_poll_interval = 0.1;

    // True once a termination signal arrived: the loop ends without asking the application.
    bool take_signal() {
        if (signal_fd < 0) return false;
        signalfd_siginfo info{};
        if (::read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            ended_by_signal = true;
            close = true;
        }
        return ended_by_signal;
    }

    ~Impl() {
        atspi.reset();
        // Wakers may outlive the window: from now on they only mark.
        if (ctx) ctx->wake_channel()->set_notifier({});
        for (SDL_Cursor* c : cursors)
            if (c) SDL_FreeCursor(c);
        renderer.reset();
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (signal_fd >= 0) ::close(signal_fd);
    }

    double now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }

    std::optional<WindowRegion> region_at(Vec2 pos) const {
        for (auto it = regions.rbegin(); it != regions.rend(); ++it)
            if (it->rect.contains(pos)) return it->region;
        return std::nullopt;
    }
    // A press on the drag area soon after the last one there and close to it: the second
    // click of the title bar's double-click.
    bool second_title_press(Vec2 pos) const {
        return last_drag_press && now() - last_drag_press->first <= 0.5 && (pos - last_drag_press->second).length() <= 6 &&
               region_at(pos) == WindowRegion::drag;
    }

    static SDL_HitTestResult hit_test(SDL_Window*, const SDL_Point* p, void* data) {
        auto* self = static_cast<Impl*>(data);
        const Vec2 pos{static_cast<float>(p->x) / self->window_scale, static_cast<float>(p->y) / self->window_scale};
        // The second press stays with the application: a move the window manager started
        // with it would put back, when it ends, the size the window had at the press, undoing
        // the maximize or restore the double-click asks for.
        if (self->second_title_press(pos)) {
            self->drag_probe.reset();
            return SDL_HITTEST_NORMAL;
        }
        const std::optional<WindowRegion> region = self->region_at(pos);
        // A press seen only after its button came up again (a slow frame) was a click, not
        // a drag: a move begun for it would swallow the next click, the double-click's second.
        if (region == WindowRegion::drag && self->x11 && (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0) {
            self->drag_probe.reset();
            return SDL_HITTEST_NORMAL;
        }
        // The press that follows goes to the window manager; remember where it landed.
        if (region == WindowRegion::drag) self->drag_probe = pos;
        else self->drag_probe.reset();
        return region ? hit_result(*region) : SDL_HITTEST_NORMAL;
    }

    Vec2 to_points(int x, int y) const {
        return {static_cast<float>(x) / window_scale, static_cast<float>(y) / window_scale};
    }

    void paste_if_asked(const KeyEvent& k) {
        const bool ctrl_v = k.key == Key::v && k.modifiers.ctrl && !k.modifiers.alt && !k.modifiers.shift;
        const bool shift_insert = k.key == Key::insert && k.modifiers.shift && !k.modifiers.ctrl && !k.modifiers.alt;
        if (!k.pressed || !(ctrl_v || shift_insert) || !SDL_HasClipboardText()) return;
        char* text = SDL_GetClipboardText();
        if (text && *text) pending.push_back(PasteEvent{text});
        SDL_free(text);
    }

    void translate(const SDL_Event& e) {
        const auto mods = [] { return shell::modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState())); };
        if (wake_event != 0 && e.type == wake_event) {
            dirty = true;
            return;
        }
        switch (e.type) {
            case SDL_QUIT: close = true; break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const KeyEvent k{shell::key_from_sdl(e.key.keysym.sym), e.type == SDL_KEYDOWN, e.key.repeat != 0,
                                 shell::modifiers_from_sdl(e.key.keysym.mod)};
                pending.push_back(k);
                paste_if_asked(k);
                break;
            }
            case SDL_MOUSEMOTION:
                pending.push_back(PointerMovedEvent{to_points(e.motion.x, e.motion.y)});
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                PointerButton b = PointerButton::primary;
                switch (e.button.button) {
                    case SDL_BUTTON_RIGHT: b = PointerButton::secondary; break;
                    case SDL_BUTTON_MIDDLE: b = PointerButton::middle; break;
                    case SDL_BUTTON_X1: b = PointerButton::extra1; break;
                    case SDL_BUTTON_X2: b = PointerButton::extra2; break;
                    default: break;
                }
                const Vec2 at = to_points(e.button.x, e.button.y);
                if (e.type == SDL_MOUSEBUTTONDOWN && b == PointerButton::primary && second_title_press(at)) {
                    // The first click went to the application in an earlier frame; give it again
                    // here so that both clicks land in one frame and slow frames cannot pull
                    // them apart.
                    pending.push_back(PointerButtonEvent{last_drag_press->second, PointerButton::primary, true, mods()});
                    pending.push_back(PointerButtonEvent{last_drag_press->second, PointerButton::primary, false, mods()});
                    last_drag_press.reset();
                }
                pending.push_back(PointerButtonEvent{at, b, e.type == SDL_MOUSEBUTTONDOWN, mods()});
                break;
            }
            case SDL_MOUSEWHEEL:
                pending.push_back(ScrollEvent{{e.wheel.preciseX * 40.0f, e.wheel.preciseY * 40.0f}});
                break;
            case SDL_TEXTINPUT:
                if (composing) {
                    pending.push_back(ImeEvent{ImeEvent::Kind::commit, e.text.text});
                    composing = false;
                }
                pending.push_back(TextEvent{e.text.text});
                break;
            case SDL_TEXTEDITING:
                composing = e.edit.text[0] != '\0';
                pending.push_back(ImeEvent{ImeEvent::Kind::preedit, e.edit.text});
                break;
            case SDL_DROPBEGIN: files_hovering = true; break;
            case SDL_DROPFILE:
                if (e.drop.file) {
                    dropped.emplace_back(e.drop.file);
                    SDL_free(e.drop.file);
                }
                break;
            case SDL_DROPCOMPLETE: files_hovering = false; break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_LEAVE: pending.push_back(PointerGoneEvent{}); break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: pending.push_back(WindowFocusEvent{true}); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: pending.push_back(WindowFocusEvent{false}); break;
                    case SDL_WINDOWEVENT_MINIMIZED: minimized = true; break;
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        maximized = true;
                        minimized = false;
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        maximized = false;
                        minimized = false;
                        break;
                    case SDL_WINDOWEVENT_CLOSE: close = true; break;
                    case SDL_WINDOWEVENT_HIT_TEST:
                        if (drag_probe) {
                            // The window manager took the press: the application gets it as a
                            // click. A second one soon after stays a normal press (hit_test).
                            pending.push_back(PointerButtonEvent{*drag_probe, PointerButton::primary, true, mods()});
                            pending.push_back(PointerButtonEvent{*drag_probe, PointerButton::primary, false, mods()});
                            last_drag_press = std::pair{now(), *drag_probe};
                        }
                        break;
                    default: break;
                }
                break;
            default: return;
        }
        dirty = true;
    }

    void poll() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) translate(e);
    }

    RawInput collect(std::vector<Event> injected) {
        RawInput raw;
        raw.events = std::move(pending);
        pending.clear();
        // Injected keys (scripts, tests) paste like typed ones do.
        for (Event& e : injected) {
            raw.events.push_back(std::move(e));
            if (const auto* k = std::get_if<KeyEvent>(&raw.events.back())) {
                const KeyEvent key = *k;
                paste_if_asked(key);
                for (Event& p : pending) raw.events.push_back(std::move(p));
                pending.clear();
            }
        }
        raw.time = now();
        int w = 0, h = 0, fw = 0, fh = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GL_GetDrawableSize(window, &fw, &fh);
        raw.screen_rect = {{0, 0}, {static_cast<float>(w) / window_scale, static_cast<float>(h) / window_scale}};
        raw.pixels_per_point = (w > 0 ? static_cast<float>(fw) / static_cast<float>(w) : 1.0f) * window_scale;
        // Window focus arrives as focus events; until the first one the window counts as focused.
        raw.modifiers = shell::modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState()));
        // Window managers do not all send the maximize events for a window without
        // decorations; SDL's flags follow the window's state property either way.
        const Uint32 flags = SDL_GetWindowFlags(window);
        raw.minimized = minimized ? std::optional<bool>((flags & SDL_WINDOW_MINIMIZED) != 0) : minimized;
        raw.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
        raw.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
        raw.dropped_files = std::move(dropped);
        dropped.clear();
        raw.files_hovering = files_hovering;
        if (atspi) raw.access_requests = atspi->take_requests();
        return raw;
    }

    void apply(const FrameOutput& out, App& app) {
        for (const ViewportCommand& c : out.commands) {
            std::visit(Visit{
                           [&](const viewport_command::Minimize&) { SDL_MinimizeWindow(window); },
                           [&](const viewport_command::Maximize& m) {
                               if (m.maximized) SDL_MaximizeWindow(window);
                               else SDL_RestoreWindow(window);
                           },
                           [&](const viewport_command::Close&) { close = true; },
                           [&](const viewport_command::Title& t) { SDL_SetWindowTitle(window, t.text.c_str()); },
                           [&](const viewport_command::CopyText& t) { SDL_SetClipboardText(t.text.c_str()); },
                           [&](const viewport_command::OpenUrl& u) { SDL_OpenURL(u.url.c_str()); },
                       },
                       c);
        }
        if (close && !ended_by_signal && !app.close_requested(*ctx)) close = false;
        regions = out.window_regions;
        if (out.ime_cursor_rect) {
            // SDL takes window coordinates.
            const Rect c{out.ime_cursor_rect->min * window_scale, out.ime_cursor_rect->max * window_scale};
            SDL_Rect r{static_cast<int>(std::floor(c.min.x)), static_cast<int>(std::floor(c.min.y)),
                       std::max(1, static_cast<int>(std::ceil(c.width()))), std::max(1, static_cast<int>(std::ceil(c.height())))};
            if (!ime_rect || r.x != ime_rect->x || r.y != ime_rect->y || r.w != ime_rect->w || r.h != ime_rect->h) {
                SDL_SetTextInputRect(&r);
                ime_rect = r;
            }
        }
        if (out.cursor != cursor) {
            auto& slot = cursors[static_cast<std::size_t>(out.cursor)];
            if (!slot) slot = SDL_CreateSystemCursor(sdl_cursor(out.cursor));
            if (slot) SDL_SetCursor(slot);
            cursor = out.cursor;
        }
        if (out.repaint_after) {
            // Repaints without input come at most at the display rate, even where the swap
            // does not wait for the display (a virtual X server).
            const double at = std::max(now() + *out.repaint_after, frame_start + min_frame_interval);
            if (!deadline || at < *deadline) deadline = at;
        }
    }

    // The frame's tree, placed on the screen, to the bridge's bus thread.
    void publish_access() {
        AccessFrame f;
        f.tree = last.access;
        SDL_GetWindowPosition(window, &f.origin_x, &f.origin_y);
        f.scale = window_scale;
        f.window_active = ctx->viewport().focused;
        atspi->publish(std::move(f));
    }

    void poll_theme() {
        if (!theme_watch) return;
        if (const auto change = theme_watch->poll()) {
            ctx->set_system_theme(change->theme);
            dirty = true;
        }
    }

    FrameStats frame(App& app, std::vector<Event> injected) {
        poll();
        FrameStats stats;
        dirty = false;
        deadline.reset();
        frame_start = now();
        const auto t0 = std::chrono::steady_clock::now();
        const bool publish = atspi && atspi->listening();
        if (atspi) ctx->set_platform_accessibility(publish);
        last = ctx->run_frame(
            collect(std::move(injected)), [&](Context& c) { app.logic(c); }, [&](Context& c) { app.ui(c); });
        if (publish) publish_access();
        stats.passes_ms = cpu_ms(t0);
        stats.passes = last.passes;
        const auto t1 = std::chrono::steady_clock::now();
        int fw = 0, fh = 0;
        SDL_GL_GetDrawableSize(window, &fw, &fh);
        stats.geometry = renderer->render(last, *ctx, fw, fh, ctx->style()->window_fill);
        stats.tessellate_render_ms = cpu_ms(t1);
        SDL_GL_SwapWindow(window);
        ++frames;
        apply(last, app);
        stats.repaint_after = last.repaint_after;
        return stats;
    }

    // Sleeps until an event arrives or the repaint deadline (or the limit) passes; true when
    // a frame is due.
    bool wait(double limit) {
        const double t = now();
        double until = deadline ? std::min(*deadline, limit) : limit;
        if (ctx->wake_channel()->pending()) dirty = true;
        poll_theme();
        if (take_signal()) return false;
        if (dirty || (deadline && *deadline <= t)) return true;
        if (until <= t) return false;
        // The appearance setting arrives on the session bus: look at it now and then while
        // asleep (no frame is drawn unless it changed).
        if (theme_watch) until = std::min(until, t + theme_poll_interval);
        if (signal_fd >= 0) until = std::min(until, t + signal_poll_interval);
        SDL_Event e;
        const int ms = static_cast<int>(std::ceil((until - t) * 1000));
        if (SDL_WaitEventTimeout(&e, std::max(1, ms))) translate(e);
        poll_theme();
        if (take_signal()) return false;
        return dirty || (deadline && *deadline <= now());
    }
};

Shell::Shell() : impl_(std::make_unique<Impl>()) {}
Shell::~Shell() = default;

std::expected<std::unique_ptr<Shell>, ShellError> Shell::open(const ShellOptions& options) {
    if (!options.app_id.empty()) {
        // Read by the X11 and Wayland back ends when the window is made; a value the user set wins.
        SDL_setenv("SDL_VIDEO_X11_WMCLASS", options.app_id.c_str(), 0);
        SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.app_id.c_str(), 0);
        SDL_SetHint(SDL_HINT_APP_NAME, options.title.c_str());
    }
    // Without a display SDL quietly falls back to drivers that show nothing ("offscreen",
    // "dummy"): the program would run with no window. Only an explicit SDL_VIDEODRIVER
    // (a test) may choose them.
    if (!explicit_invisible_driver() && !display_available())
        return std::unexpected(ShellError{"no display available"});
    int signal_fd = -1;
    if (options.end_on_signals) {
        // Blocked before SDL or anyone else starts a thread, so no thread takes them.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        signal_fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    }
    shell::prepare_gl_driver_for_leak_check();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (signal_fd >= 0) ::close(signal_fd);
        return std::unexpected(ShellError{std::string("cannot start the display: ") + SDL_GetError()});
    }
    if (!explicit_invisible_driver() && invisible_driver(SDL_GetCurrentVideoDriver())) {
        if (signal_fd >= 0) ::close(signal_fd);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return std::unexpected(ShellError{"no display available"});
    }
    std::unique_ptr<Shell> shell(new Shell());
    Impl& m = *shell->impl_;
    m.x11 = std::string_view(SDL_GetCurrentVideoDriver()) == "x11";
    m.signal_fd = signal_fd;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.frameless) flags |= SDL_WINDOW_BORDERLESS;
    m.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                options.height, flags);
    if (!m.window) return std::unexpected(ShellError{std::string("cannot open the window: ") + SDL_GetError()});
    {
        // Where SDL does not scale the drawable itself, the window is made larger by the
        // desktop's scale and everything is drawn at it.
        int w = 0, h = 0, fw = 0, fh = 0;
        SDL_GetWindowSize(m.window, &w, &h);
        SDL_GL_GetDrawableSize(m.window, &fw, &fh);
        const float desktop = desktop_scale(read_desktop_scale_settings());
        if (w > 0 && fw <= w && desktop != 1.0f) {
            m.window_scale = desktop;
            SDL_SetWindowSize(m.window, static_cast<int>(std::lround(options.width * desktop)),
                              static_cast<int>(std::lround(options.height * desktop)));
            SDL_SetWindowPosition(m.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    if (options.min_width > 0 || options.min_height > 0)
        SDL_SetWindowMinimumSize(m.window, static_cast<int>(std::lround(options.min_width * m.window_scale)),
                                 static_cast<int>(std::lround(options.min_height * m.window_scale)));
    if (options.icon && options.icon->width > 0 && options.icon->height > 0 &&
        options.icon->rgba.size() >= std::size_t(options.icon->width) * std::size_t(options.icon->height) * 4) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(options.icon->rgba.data()), options.icon->width, options.icon->height, 32,
            options.icon->width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface) {
            SDL_SetWindowIcon(m.window, surface);
            SDL_FreeSurface(surface);
        }
    }
    m.gl = SDL_GL_CreateContext(m.window);
    if (!m.gl) return std::unexpected(ShellError{std::string("cannot create the OpenGL 3.3 context: ") + SDL_GetError()});
    shell::keep_gl_driver_loaded();
    SDL_GL_MakeCurrent(m.window, m.gl);
    SDL_GL_SetSwapInterval(1);
    if (options.frameless) SDL_SetWindowHitTest(m.window, &Impl::hit_test, &m);
    m.ctx = std::make_unique<Context>(options.context);
    m.ctx->set_window_title(options.title);
    m.wake_event = SDL_RegisterEvents(1);
    if (m.wake_event == static_cast<Uint32>(-1)) m.wake_event = 0;
    if (m.wake_event != 0) {
        const Uint32 type = m.wake_event;
        m.ctx->wake_channel()->set_notifier([type] {
            SDL_Event e{};
            e.type = type;
            SDL_PushEvent(&e);  // thread-safe in SDL
        });
    }
    if (options.query_system_theme) {
        m.theme_watch = SystemThemeWatcher::open();  // before the query, so no change falls between
        m.ctx->set_system_theme(query_system_theme());
    }
    m.renderer = std::make_unique<GlRenderer>();
    if (options.accessibility_bridge) m.atspi = AtspiBridge::start({options.title, "ui-toolkit", m.ctx->waker()});
    SDL_StartTextInput();
    return shell;
}

Context& Shell::context() { return *impl_->ctx; }

void Shell::run(App& app) {
    while (!impl_->close && !impl_->take_signal()) {
        if (impl_->wait(impl_->now() + 3600)) impl_->frame(app, {});
    }
}

std::uint64_t Shell::run_for(App& app, double seconds) {
    const std::uint64_t before = impl_->frames;
    const double until = impl_->now() + seconds;
    while (!impl_->close && !impl_->take_signal() && impl_->now() < until) {
        if (impl_->wait(until)) impl_->frame(app, {});
    }
    return impl_->frames - before;
}

FrameStats Shell::frame(App& app, std::vector<Event> injected) { return impl_->frame(app, std::move(injected)); }

std::vector<std::uint8_t> Shell::capture(int& width, int& height) {
    SDL_GL_GetDrawableSize(impl_->window, &width, &height);
    impl_->renderer->render(impl_->last, *impl_->ctx, width, height, impl_->ctx->style()->window_fill);
    return impl_->renderer->read_pixels(width, height);
}

const FrameOutput& Shell::last_output() const { return impl_->last; }
std::uint64_t Shell::frames_drawn() const { return impl_->frames; }
bool Shell::close_requested() const { return impl_->close; }
bool Shell::ended_by_signal() const { return impl_->ended_by_signal; }

bool Shell::set_window_size(int width, int height, double timeout) {
    SDL_SetWindowSize(impl_->window, width, height);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    for (;;) {
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GetWindowSize(impl_->window, &w, &h);
        if (w == width && h == height) {
            impl_->dirty = true;
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        SDL_WaitEventTimeout(nullptr, 20);
    }
}

void Shell::push_close_request() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

}  // namespace ui_toolkit

/*
 * Drives a toolkit scene from a text script and records what it shows as pictures, accessibility
 * trees and a log. run_gallery reads command-line flags and opens its own window, while run_script
 * works on a shell and app handed to it; both pass each line to a Runner. The Runner turns a line
 * into input events, runs frames with them, and finds widgets by searching the accessibility tree
 * of the shell's last output. That tree is empty unless accessibility is on, so commands that name
 * a widget depend on it. A failed command ends the script.
 */
#include "ui-toolkit-gallery/gallery.hpp"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iostream>
#include <sstream>

namespace ui_toolkit::gallery {
namespace {

// Tries the table first, then function keys, single lowercase letters and single digits. Other
// names, uppercase letters included, give nullopt, which makes the key command fail.
std::optional<Key> key_named(const std::string& name) {
    static const std::map<std::string, Key> keys = {
        {"tab", Key::tab},     {"enter", Key::enter}, {"escape", Key::escape}, {"space", Key::space},
        {"up", Key::up},       {"down", Key::down},   {"left", Key::left},     {"right", Key::right},
        {"home", Key::home},   {"end", Key::end},     {"backspace", Key::backspace}, {"delete", Key::delete_key},
        {"comma", Key::comma}, {"slash", Key::slash}, {"bracketleft", Key::open_bracket},
        {"bracketright", Key::close_bracket}, {"menu", Key::context_menu}, {"pageup", Key::page_up},
        {"pagedown", Key::page_down},
    };
    if (auto it = keys.find(name); it != keys.end()) return it->second;
    // The length check leaves a plain "f" to the letter case below. "f10" gives n = 10 and so
    // Key::f1 + 9, while "f0" and "f13" fall outside the range. This needs f1 to f12 to be
    // consecutive in Key.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        const int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12) return static_cast<Key>(static_cast<int>(Key::f1) + n - 1);
    }
    // Counts on a to z being consecutive enumerators: "c" becomes Key::a + 2. The digits below
    // rely on the same from num0.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return static_cast<Key>(static_cast<int>(Key::a) + (name[0] - 'a'));
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return static_cast<Key>(static_cast<int>(Key::num0) + (name[0] - '0'));
    return std::nullopt;
}

// A size field of /proc/self/status ("VmRSS:", "VmHWM:") in KiB, or -1.
long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    // Reads word by word, so the field must be given with its colon. If the file cannot be opened
    // the loop never runs and the result is -1.
    while (status >> key) {
        if (key == field) {
            long kib = -1;
            status >> kib;
            return kib;
        }
    }
    return -1;
}

// Holds references to the shell, the scene and the log, so all three must outlive it; the output
// path is its own copy.
struct Runner {
    Shell& shell;
    App& scene;
    std::filesystem::path out;
    std::vector<std::string>& log;

    // Lets the zoom command reach the directory, because a local pixel buffer named out hides the
    // member there.
    const std::filesystem::path& out_dir() const { return out; }

    // Writes NAME.png and, beside it, NAME.access.json with the tree of the shell's last output.
    // The result tells only whether the picture was written.
    bool shot(const std::string& name) {
        int w = 0, h = 0;
        const auto pixels = shell.capture(w, h);
        if (!write_png((out / (name + ".png")).string(), pixels, w, h)) return false;
        std::ofstream(out / (name + ".access.json")) << shell.last_output().access.to_json() << "\n";
        return true;
    }

    // Everything but plain text and containers counts as a control. This keeps a click on "Export"
    // from landing on a caption with the same words.
    static bool is_control(const AccessNode& n) {
        return n.kind != AccessKind::label && n.kind != AccessKind::group && n.kind != AccessKind::window &&
               n.kind != AccessKind::dialog;
    }

    // A primary click at the centre of the node, in one frame.
    void click_centre(const AccessNode& n) {
        const Vec2 c = n.rect.center();
        // The move comes first so that the pointer is already on the node when the press arrives.
        // Press and release share one point, so no travel can turn the click into a drag. The
        // centre was copied beforehand because n may belong to the output this frame replaces.
        shell.frame(scene, {PointerMovedEvent{c}, PointerButtonEvent{c, PointerButton::primary, true, {}},
                            PointerButtonEvent{c, PointerButton::primary, false, {}}});
    }

    // The last enabled node whose label is `text` (exact) or holds it (`contains`): later
    // reports lie on top (a modal over the workbench).
    const AccessNode* node_labelled(const std::string& text, bool contains, bool clickable = false) const {
        // The result points into the shell's last output, so use it before running another frame
        // and look it up again afterwards.
        const AccessNode* found = nullptr;
        for (const AccessNode& n : shell.last_output().access.nodes) {
            // Disabled nodes do not count as present: wait_for keeps waiting while a button is
            // greyed out, and wait_gone is satisfied once it becomes so.
            if (!n.label || !n.enabled) continue;
            if (clickable && !is_control(n)) continue;
            if (contains ? n.label->find(text) != std::string::npos : *n.label == text) found = &n;
        }
        return found;
    }

    // Runs the real event loop in short slices until `done` holds or the time is up.
    bool wait_until(double seconds, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Gives the first check a current tree. The condition is tested before the clock, so even
        // a wait of 0 seconds gets one check.
        shell.frame(scene);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until || shell.close_requested()) return false;
            // The time limit is looked at only between slices, so a wait can overrun by about one
            // slice. The frame that follows refreshes the tree even if the loop drew nothing.
            shell.run_for(scene, 0.05);
            shell.frame(scene);
        }
        return true;
    }

    // A node that just appeared may still move (a dialog is measured, placed, then eases in):
    // runs frames until it stands still from one frame to the next, so a click finds it.
    void settle(const std::string& text) {
        std::optional<Rect> last;
        // Takes at least two looks, since the first has nothing to compare with. After 60 rounds,
        // about 1.2 seconds of loop time, it gives up without an error, so an endlessly moving
        // node cannot hang the script.
        for (int i = 0; i < 60; ++i) {
            const AccessNode* n = node_labelled(text, true);
            if (!n) return;
            if (last && last->min.x == n->rect.min.x && last->min.y == n->rect.min.y && last->max.x == n->rect.max.x &&
                last->max.y == n->rect.max.y)
                return;
            last = n->rect;
            shell.run_for(scene, 0.02);
            shell.frame(scene);
        }
    }

    // Runs one script line. False means an unknown command, bad arguments or a step that failed,
    // and the callers stop there; some failures also log their reason first.
    bool command(const std::string& line) {
        std::istringstream in(line);
        std::string op;
        in >> op;
        if (op.empty() || op[0] == '#') return true;
        if (op == "frames") {
            // Without a number the read fails at the end of the line and n stays 1.
            int n = 1;
            in >> n;
            for (int i = 0; i < n; ++i) shell.frame(scene);
            return true;
        }
        if (op == "move" || op == "press" || op == "release" || op == "click") {
            float x = 0, y = 0;
            std::string button;
            in >> x >> y >> button;
            // Only the word "secondary" selects that button; a missing or different word means
            // primary.
            const PointerButton b = button == "secondary" ? PointerButton::secondary : PointerButton::primary;
            std::vector<Event> ev;
            ev.push_back(PointerMovedEvent{{x, y}});
            if (op == "press" || op == "click") ev.push_back(PointerButtonEvent{{x, y}, b, true, {}});
            if (op == "release" || op == "click") ev.push_back(PointerButtonEvent{{x, y}, b, false, {}});
            shell.frame(scene, std::move(ev));
            return true;
        }
        if (op == "key") {
            std::string name, m;
            in >> name;
            Modifiers mods;
            while (in >> m) {
                // Sets both flags, so shortcuts that test either ctrl or command respond.
                // Modifiers follow the key name, as in "key s ctrl shift", and unknown words are
                // ignored.
                if (m == "ctrl") mods.ctrl = mods.command = true;
                if (m == "shift") mods.shift = true;
                if (m == "alt") mods.alt = true;
            }
            const auto key = key_named(name);
            if (!key) return false;
            std::vector<Event> ev;
            ev.push_back(KeyEvent{*key, true, false, mods});
            ev.push_back(KeyEvent{*key, false, false, mods});
            shell.frame(scene, std::move(ev));
            // A focus the key moved shows (and is reported) in the frame after.
            shell.frame(scene);
            return true;
        }
        if (op == "text" || op == "preedit" || op == "commit") {
            std::string rest;
            // Drops the blanks before the text but keeps those inside it, so whole phrases can be
            // typed.
            std::getline(in >> std::ws, rest);
            std::vector<Event> ev;
            if (op == "text") ev.push_back(TextEvent{rest});
            else if (op == "preedit") ev.push_back(ImeEvent{ImeEvent::Kind::preedit, rest});
            else {
                // What the shell delivers when an input method commits: the commit, then the text.
                ev.push_back(ImeEvent{ImeEvent::Kind::commit, rest});
                ev.push_back(TextEvent{rest});
            }
            shell.frame(scene, std::move(ev));
            return true;
        }
        if (op == "idle") {
            double seconds = 1;
            in >> seconds;
            // No scripted input is sent here, so the logged count shows how often the scene
            // redraws by itself.
            const auto frames = shell.run_for(scene, seconds);
            log.push_back("idle " + std::to_string(frames));
            return true;
        }
        if (op == "zoom") {
            // zoom NAME X Y W H K: a crop enlarged K times, pixel for pixel, to inspect edges.
            std::string name;
            int x = 0, y = 0, cw = 0, ch = 0, k = 1;
            in >> name >> x >> y >> cw >> ch >> k;
            int w = 0, h = 0;
            const auto pixels = shell.capture(w, h);
            // The crop must lie wholly inside the picture, because the copy below indexes the
            // pixels without further checks.
            if (cw <= 0 || ch <= 0 || k <= 0 || x < 0 || y < 0 || x + cw > w || y + ch > h) return false;
            // Four bytes per pixel: a 10 by 5 crop with k = 3 makes a 30 by 15 picture of 1800
            // bytes.
            std::vector<std::uint8_t> out(std::size_t(cw) * k * ch * k * 4);
            // Integer division repeats each source pixel k times both ways. With x = 10 and k = 3,
            // output columns 0 to 2 show source column 10 and columns 3 to 5 show column 11.
            for (int yy = 0; yy < ch * k; ++yy)
                for (int xx = 0; xx < cw * k; ++xx)
                    std::copy_n(&pixels[(std::size_t(y + yy / k) * w + (x + xx / k)) * 4], 4,
                                &out[(std::size_t(yy) * cw * k + xx) * 4]);
            return write_png((out_dir() / (name + ".png")).string(), out, cw * k, ch * k);
        }
        if (op == "click_named" || op == "click_containing") {
            std::string text;
            std::getline(in >> std::ws, text);
            const AccessNode* n = node_labelled(text, op == "click_containing", true);
            if (!n) {
                log.push_back("no node labelled: " + text);
                return false;
            }
            click_centre(*n);
            return true;
        }
        if (op == "move_named") {
            // move_named TEXT: the pointer rests on the centre of the node so labelled (hover).
            std::string text;
            std::getline(in >> std::ws, text);
            // Unlike the click commands this accepts any kind of node, so the pointer can also
            // rest on plain text.
            const AccessNode* n = node_labelled(text, false);
            if (!n) {
                log.push_back("no node labelled: " + text);
                return false;
            }
            shell.frame(scene, {PointerMovedEvent{n->rect.center()}});
            return true;
        }
        if (op == "click_row") {
            // click_row LABEL | CONTROL: the control so labelled on the row of LABEL (a card of
            // rows that each have an "Export" button).
            std::string rest;
            std::getline(in >> std::ws, rest);
            const auto bar = rest.find(" | ");
            if (bar == std::string::npos) return false;
            // Skips the three characters of the separator: in "Report | Export" it starts at 6 and
            // the control's name at 9. The first separator splits the line, so the row label
            // cannot contain one.
            const std::string row = rest.substr(0, bar), control = rest.substr(bar + 3);
            const AccessNode* label = node_labelled(row, false);
            if (!label) {
                log.push_back("no node labelled: " + row);
                return false;
            }
            const float y = label->rect.min.y + 10;  // the row title sits at the top of its row
            const AccessNode* best = nullptr;
            for (const AccessNode& n : shell.last_output().access.nodes) {
                if (!n.label || *n.label != control || !n.enabled || !is_control(n)) continue;
                // Only vertical distance counts. For a label whose top is at 100, y is 110;
                // buttons centred at 112 and 152 are 2 and 42 away, so the first wins. On a tie
                // the one reported earlier stays.
                const float d = std::abs((n.rect.min.y + n.rect.max.y) / 2 - y);
                if (!best || d < std::abs((best->rect.min.y + best->rect.max.y) / 2 - y)) best = &n;
            }
            if (!best) {
                log.push_back("no control " + control + " beside " + row);
                return false;
            }
            click_centre(*best);
            return true;
        }
        if (op == "drag") {
            // drag X0 Y0 X1 Y1: press, move in steps, release (a pointer drag over several frames).
            float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            in >> x0 >> y0 >> x1 >> y1;
            // Each stage gets a frame of its own, so the widget sees hover, press, travel and
            // release one after another.
            shell.frame(scene, {PointerMovedEvent{{x0, y0}}});
            shell.frame(scene, {PointerButtonEvent{{x0, y0}, PointerButton::primary, true, {}}});
            // Six equal steps, the last at the end point: a drag from x 0 to 60 passes 10, 20, 30,
            // 40, 50 and 60.
            for (int i = 1; i <= 6; ++i) {
                const float t = float(i) / 6;
                shell.frame(scene, {PointerMovedEvent{{x0 + (x1 - x0) * t, y0 + (y1 - y0) * t}}});
            }
            shell.frame(scene, {PointerButtonEvent{{x1, y1}, PointerButton::primary, false, {}}});
            return true;
        }
        if (op == "wait_for" || op == "wait_gone") {
            double seconds = 1;
            std::string text;
            in >> seconds;
            std::getline(in >> std::ws, text);
            const auto started = std::chrono::steady_clock::now();
            const bool want = op == "wait_for";
            // One loop serves both commands: want is true when the text must appear and false when
            // it must go.
            if (!wait_until(seconds, [&] { return (node_labelled(text, true) != nullptr) == want; })) {
                log.push_back("timed out: " + line);
                return false;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            log.push_back(op + " " + std::to_string(static_cast<long long>(ms)) + " ms: " + text);
            // Runs after the time is logged, so the easing of a new dialog does not count towards
            // it. Text that has gone has nothing left to settle.
            if (want) settle(text);
            return true;
        }
        if (op == "memory") {
            // memory LABEL [reset]: this process's resident and peak resident size; "reset"
            // then starts a new peak, so each step of a long script is measured alone.
            std::string label, reset;
            in >> label >> reset;
            log.push_back("memory " + label + " rss_kib " + std::to_string(status_kib("VmRSS:")) + " hwm_kib " +
                          std::to_string(status_kib("VmHWM:")));
            // Comes after the log line, which therefore still holds the peak of the step just
            // ended. The temporary stream is flushed and closed at the end of this statement.
            if (reset == "reset") std::ofstream("/proc/self/clear_refs") << "5";
            return true;
        }
        if (op == "log_labels") {
            // log_labels TEXT: every label holding TEXT, to read shown values from the log.
            std::string text;
            std::getline(in >> std::ws, text);
            // Disabled nodes are included here, and finding no match is not a failure.
            for (const AccessNode& n : shell.last_output().access.nodes)
                if (n.label && n.label->find(text) != std::string::npos) log.push_back("label: " + *n.label);
            return true;
        }
        if (op == "tab_to") {
            // tab_to TEXT: Tab (as a user would) until the focused node's label is TEXT; at most
            // 300 presses.
            std::string text;
            std::getline(in >> std::ws, text);
            // None means that nothing is focused, which equals no text; a focused node without a
            // label counts as an empty string.
            const auto focused_label = [&]() -> std::optional<std::string> {
                for (const AccessNode& n : shell.last_output().access.nodes)
                    if (n.focused) return n.label.value_or("");
                return std::nullopt;
            };
            for (int i = 0; i < 300; ++i) {
                // Checked before each press, so a node that already has the focus logs "tab_to 0".
                if (focused_label() == text) {
                    log.push_back("tab_to " + std::to_string(i) + ": " + text);
                    return true;
                }
                shell.frame(scene, {KeyEvent{Key::tab, true, false, {}}, KeyEvent{Key::tab, false, false, {}}});
                shell.frame(scene);
            }
            log.push_back("never focused: " + text);
            return false;
        }
        if (op == "log_focus") {
            // log_focus: the focused node's label and role, to follow a keyboard walk.
            std::string said = "focus: <nothing>";
            for (const AccessNode& n : shell.last_output().access.nodes)
                if (n.focused) said = "focus: " + n.label.value_or("<no label>") + " (" + access_kind_name(n.kind) + ")";
            log.push_back(said);
            return true;
        }
        if (op == "resize") {
            int w = 0, h = 0;
            in >> w >> h;
            // Sizes of zero or less are refused before they reach the shell. The frame below lays
            // the scene out anew for the commands that follow.
            if (w <= 0 || h <= 0 || !shell.set_window_size(w, h)) return false;
            shell.frame(scene);
            return true;
        }
        if (op == "scene") {
            std::string rest;
            std::getline(in >> std::ws, rest);
            // run_script accepts any App, and one that is not a Scene has no commands of its own,
            // so the line fails.
            auto* own = dynamic_cast<Scene*>(&scene);
            return own && own->command(rest);
        }
        if (op == "close") {
            // The frame after the request lets the app react to it. If the request still stands,
            // run_script stops before its next line.
            shell.push_close_request();
            shell.frame(scene);
            return true;
        }
        if (op == "shot") {
            std::string name;
            in >> name;
            return shot(name);
        }
        return false;
    }
};

}  // namespace

// True only when every line ran and no close request stands at the end. On failure the offending
// line is logged after any reason the command gave. Accessibility is not switched on here, so the
// caller must do that before using commands that look for nodes.
bool run_script(Shell& shell, App& app, std::istream& script, const std::filesystem::path& out,
                std::vector<std::string>& log) {
    Runner runner{shell, app, out, log};
    std::string line;
    while (!shell.close_requested() && std::getline(script, line)) {
        if (!runner.command(line)) {
            log.push_back("bad script line: " + line);
            return false;
        }
    }
    return !shell.close_requested();
}

// Returns 0 when the script ran through, 1 when the window could not be opened, and 2 for an
// unknown scene, an unreadable script or a failed line.
int run_gallery(int argc, char** argv, const std::map<std::string, SceneFactory>& scenes) {
    std::string scene_name, script, out_dir = ".";
    // These sizes hold unless --size replaces them: "1024x768" sets both, while "1024" sets the
    // width and leaves the height at 600.
    int width = 800, height = 600;
    // Arguments are taken in pairs: an unknown flag is skipped with its value, and a last flag
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--scene") scene_name = argv[i + 1];
        else if (a == "--script") script = argv[i + 1];
        else if (a == "--out") out_dir = argv[i + 1];
        else if (a == "--size") std::sscanf(argv[i + 1], "%dx%d", &width, &height);
    }
    const auto factory = scenes.find(scene_name);
    if (factory == scenes.end()) {
        std::cerr << "gallery: no scene \"" << scene_name << "\"\n";
        return 2;
    }
    // Opened before the window, so a wrong path ends the run early.
    std::ifstream script_file(script);
    if (!script_file) {
        std::cerr << "gallery: cannot read the script " << script << "\n";
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    ShellOptions options;
    options.title = "gallery: " + scene_name;
    options.width = width;
    options.height = height;
    options.query_system_theme = false;
    auto shell = Shell::open(options);
    if (!shell) {
        std::cerr << "gallery: " << shell.error().describe() << "\n";
        return 1;
    }
    (*shell)->context().set_accessibility(true);
    // Accessibility is already on at this point, so even the first frame reports the nodes that
    // scripts search for.
    auto scene = factory->second((*shell)->context());
    // Must come before the files below, since opening an output stream does not create
    // directories.
    std::filesystem::create_directories(out_dir);
    // Shares the scene's own log, so lines from the scene and from the script's commands stay in
    // the order they happened.
    Runner runner{**shell, *scene, out_dir, scene->log};
    // Time to the first frame on screen (window, GL context, fonts, first frame).
    runner.shell.frame(*scene);
    const double first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // Written before the script starts, so the figure is kept even if a line fails.
    std::ofstream(std::filesystem::path(out_dir) / "stats.txt") << "first_frame_ms " << first_ms << "\n";
    std::string line;
    int status = 0;
    while (std::getline(script_file, line)) {
        if (!runner.command(line)) {
            std::cerr << "gallery: bad script line: " << line << "\n";
            status = 2;
            // Leaves the loop rather than the function, so the log gathered up to the failure is
            // still written.
            break;
        }
    }
    std::ofstream log(std::filesystem::path(out_dir) / "log.txt");
    for (const std::string& l : scene->log) log << l << "\n";
    return status;
}

}  // namespace ui_toolkit::gallery

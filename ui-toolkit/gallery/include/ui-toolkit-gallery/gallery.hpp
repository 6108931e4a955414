#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui-toolkit/shell.hpp"

namespace ui_toolkit::gallery {

// A named scene of the test gallery: an app plus a log the scene writes what happened into
// (clicks, outcomes), so that tests can read it next to the screenshot.
class Scene : public App {
public:
    std::vector<std::string> log;
    void note(std::string line) { log.push_back(std::move(line)); }
    // A script line "scene ARGS" hands ARGS to the scene; false marks it a bad line.
    virtual bool command(const std::string& /*args*/) { return false; }
};

using SceneFactory = std::function<std::unique_ptr<Scene>(Context&)>;

// Runs a scene under a script, one frame per input line:
//   frames N            N frames without input
//   move X Y            pointer moves
//   press X Y / release X Y / click X Y [secondary]
//   key NAME [ctrl] [shift] [alt]      press and release (NAME: tab, enter, escape, delete, a, ...)
//   text TEXT / preedit TEXT / commit TEXT (an input-method commit)
//   idle SECONDS        the real event loop for that long; logs "idle <frames>"
//   shot NAME           writes NAME.png and NAME.access.json into the output folder
//   click_named TEXT / click_containing TEXT
//                       clicks the centre of the last enabled control so labelled (the top one)
//   click_row LABEL | CONTROL   the control so labelled nearest the row of the label LABEL
//   move_named TEXT     the pointer moves onto the centre of the last node labelled TEXT
//   drag X0 Y0 X1 Y1    press, move over six frames, release
//   wait_for S TEXT / wait_gone S TEXT
//                       the real event loop until a node labelled with TEXT shows (or is gone);
//                       fails after S seconds
//   log_labels TEXT     logs every accessible label holding TEXT
//   memory LABEL [reset]
//                       logs "memory LABEL rss_kib N hwm_kib M" (resident and peak resident
//                       size); with "reset" the peak starts again from the current size
//   close               the window's close button (the app may keep the window open)
//   resize W H          the window's inner size becomes W x H (waits until it has it)
//   scene ARGS          the scene's own command (a gallery scene only)
// The log, with one line per scene note and command result, goes to log.txt; the time to the
// first frame (before the script starts) goes to stats.txt.
int run_gallery(int argc, char** argv, const std::map<std::string, SceneFactory>& scenes);

// The same script against any app on an open shell; command results and idle counts go to
// the log. False at the first line it cannot run (its text is logged) or once the window closed.
bool run_script(Shell& shell, App& app, std::istream& script, const std::filesystem::path& out,
                std::vector<std::string>& log);

}  // namespace ui_toolkit::gallery

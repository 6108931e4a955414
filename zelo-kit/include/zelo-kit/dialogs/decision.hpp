#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/dialogs/texts.hpp"
#include "zelo-kit/theme/palette.hpp"

// The kit's About dialog: a product's identity and facts, a copy of them, its web links and
// the buttons that open the shortcuts or notices dialogs.
namespace zelo_kit::dialogs {

struct PathFact {
    std::string label;
    std::string path;
};
struct Fact {
    std::string label;
    std::string value;
    bool monospace = false;
};
using MarkPainter = std::function<void(const ui_toolkit::Painter&, ui_toolkit::Rect)>;

struct DecisionDialog {
    std::optional<PathFact> path_fact;
    MarkPainter mark;
    std::optional<std::string> note;
    std::string product_id;
    std::string product_name;
    std::string version;
    std::string description;
    std::vector<Fact> facts;
    ui_toolkit::Id id;
    float width = 520;
    bool show_notices = false;
    bool show_shortcuts = false;
};

// 0 nothing, 1 closed, 2 Notices, 3 Shortcuts, 4 Open Folder, 5 Copy Info.
enum class DecisionOutcome : std::uint8_t { none = 0, closed = 1, notices = 2, shortcuts = 3, open_folder = 4, copied = 5 };

DecisionOutcome decision_dialog(const DecisionDialog& options, ui_toolkit::Context& ctx,
                                const std::function<void(ui_toolkit::Ui&)>& extra = {});

// A finite width is raised to 240; anything else is 520.
float decision_width(float requested);
// The About text that Copy Info puts on the clipboard.
std::string about_text(const DecisionDialog& options, const DialogTexts& texts);
// "/home/ann/x" shows as "~/x"; other paths unchanged.
std::string shorten_home_path(std::string_view path);
std::optional<std::string> product_web_link(std::string_view product_id);
inline constexpr std::string_view maker_home_page = "https://corvane.software/";
inline constexpr std::string_view privacy_policy_page = "https://corvane.software/privacy";


}  // namespace zelo_kit::dialogs

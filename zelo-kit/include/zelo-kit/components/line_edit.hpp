#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui-toolkit/layout.hpp"
#include "ui-toolkit/text/font_data.hpp"

// The kit's one-line text editor, drawn without a frame of its own (the kit paints the
// frame behind it): caret and selection by pointer and keys, word moves, undo, clipboard
// and input-method pre-edit. Its state lives in the GUI memory under the editor's id.
namespace zelo_kit::components {

// A text range by byte offsets on character boundaries: the caret is `cursor`, the other
// end of the selection is `anchor` (equal when nothing is selected).
struct TextRange {
    std::size_t cursor = 0;
    std::size_t anchor = 0;
    bool empty() const { return cursor == anchor; }
    std::size_t begin() const { return cursor < anchor ? cursor : anchor; }
    std::size_t end() const { return cursor < anchor ? anchor : cursor; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct LineEditUndoStep {
    std::string text;
    TextRange range;
};

struct LineEditState {
    bool has_range = false;         // false until the editor placed a caret
    TextRange range;
    float scroll = 0;               // points the text is shifted left to keep the caret in view
    std::string preedit;            // input-method composition shown at the caret
    std::vector<LineEditUndoStep> undo;
    std::vector<LineEditUndoStep> redo;
    bool typing = false;            // the last edit was typed text (consecutive typing is one step)

    // Records the text and range before an edit (clears redo).
    void push_undo(std::string text, TextRange range);
};

inline constexpr std::size_t line_edit_undo_limit = 100;

LineEditState load_line_edit_state(const ui_toolkit::Context& ctx, ui_toolkit::Id id);
void store_line_edit_state(ui_toolkit::Context& ctx, ui_toolkit::Id id, LineEditState state);

struct LineEditOptions {
    ui_toolkit::Id id{};
    std::string* text = nullptr;
    std::string_view hint;
    ui_toolkit::Color32 hint_color{};
    ui_toolkit::Color32 text_color{};
    ui_toolkit::Color32 selection_color{};  // fill behind selected text
    ui_toolkit::Color32 caret_color{};
    ui_toolkit::text::FontId font{};
    ui_toolkit::Rect rect{};                // the editor's rectangle, text vertically centred in it
    ui_toolkit::Vec2 margin{4, 2};          // inner margin left/right and top/bottom
    bool interactive = true;
};

// Shows the editor; the response is marked changed when the text changed by editing.
ui_toolkit::Response show_line_edit(ui_toolkit::Ui& ui, const LineEditOptions& options);

// Character and word boundaries of UTF-8 text (byte offsets).
std::size_t next_char_boundary(std::string_view text, std::size_t at);
std::size_t prev_char_boundary(std::string_view text, std::size_t at);
std::size_t next_word_boundary(std::string_view text, std::size_t at);
std::size_t prev_word_boundary(std::string_view text, std::size_t at);

// Text that may be inserted into one line: control characters dropped, line breaks and
// tabs become spaces.
std::string sanitize_line_text(std::string_view text);

}  // namespace zelo_kit::components

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ui-toolkit/context.hpp"
#include "zelo-kit/dialogs/texts.hpp"

// The question before an action that would lose unsaved edits. Immediate: shown every frame
// while the caller's question is open; answers with one choice byte.
namespace zelo_kit::dialogs {

namespace unsaved_reason {
struct CloseApp {
    std::string product;
};
struct OpenFile {};
struct NewDocument {};
struct SwitchTo {
    std::string target;
};
struct Custom {
    std::string text;
    std::string detail;
};
}  // namespace unsaved_reason
// Tags 0 to 4 in this order.
using UnsavedReason = std::variant<unsaved_reason::CloseApp, unsaved_reason::OpenFile, unsaved_reason::NewDocument,
                                   unsaved_reason::SwitchTo, unsaved_reason::Custom>;

// 0 nothing yet, 1 save, 2 discard, 3 keep editing.
enum class UnsavedChoice : std::uint8_t { none = 0, save = 1, discard = 2, keep_editing = 3 };

struct UnsavedDialog {
    UnsavedReason reason = unsaved_reason::OpenFile{};
    ui_toolkit::Id id;
    std::optional<std::string> info_a;  // the document's file name
    std::optional<std::string> info_b;  // a detail line under it
    std::optional<std::string> save_label;
    std::optional<std::string> discard_label;
    std::optional<std::string> keep_label;
    // The header's close button (the keep label when absent, which the footer's keep button
    // also carries).
    std::optional<std::string> close_label;
    bool offer_save = false;
    bool save_as = false;
    bool busy = false;
};

struct UnsavedTexts {
    std::string message;
    std::string warning;
    std::string save_label;
    std::string discard_label;
    std::string keep_label;
    friend bool operator==(const UnsavedTexts&, const UnsavedTexts&) = default;
};

UnsavedTexts build_unsaved_texts(const DialogTexts& texts, const UnsavedReason& reason, bool offer_save, bool save_as,
                                 const std::optional<std::string>& save_label, const std::optional<std::string>& discard_label,
                                 const std::optional<std::string>& keep_label);

UnsavedChoice unsaved_changes_dialog(const UnsavedDialog& options, ui_toolkit::Context& ctx);

}  // namespace zelo_kit::dialogs

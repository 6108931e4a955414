/*
 * Keeps a dialog's wording apart from its layout and lets one language value select a whole set of
 * texts. A dialog passes its context to dialog_texts, while code that holds only a language byte
 * uses dialog_texts_for; both answer with a reference to a complete table, which helpers such as
 * build_unsaved_texts and about_text then take as an argument. The numbered accessors treat the
 * same record as a sequence, so declaration order, the numbers beside the fields and the count
 * constant have to agree. The fields are views and own no characters, so the text behind a table
 * must outlive its users.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui-toolkit/context.hpp"

// The kit dialogs' own wording, one complete table per interface language. Placeholders in
// braces are filled where the text is used (i18n::fill_placeholders).
namespace zelo_kit::dialogs {

// The members all have one type, so a table initialised by position still compiles when two texts
// are swapped or a field is inserted midway, and the later texts then land under the wrong names.
// Leaving out trailing initialisers gives empty views.
struct DialogTexts {
    std::string_view close;                          // 0
    std::string_view cancel;                         // 1
    std::string_view confirm;                        // 2
    std::string_view save;                           // 3
    std::string_view discard;                        // 4
    std::string_view copy;                           // 5
    std::string_view copied;                         // 6
    std::string_view retry;                          // 7
    std::string_view clear;                          // 8
    std::string_view search_placeholder;             // 9
    std::string_view no_matching_results;            // 10
    std::string_view open_folder;                    // 11
    std::string_view reveal_logs;                    // 12
    std::string_view dont_ask_again;                 // 13
    // The token belongs to the stored text, so a translation may move it within the sentence but
    // has to keep its spelling.
    std::string_view about_product;                  // 14 {product}
    std::string_view version;                        // 15
    std::string_view build;                          // 16
    std::string_view platform;                       // 17
    std::string_view build_channel;                  // 18
    std::string_view copy_info;                      // 19
    std::string_view notices;                        // 20
    std::string_view shortcuts;                      // 21
    std::string_view website;                        // 22
    std::string_view privacy_policy;                 // 23
    std::string_view legal_notice;                   // 24
    // Entries 25 to 28 parallel the first four alternatives of UnsavedReason in order; Custom
    // brings its own text and detail and has no entry here.
    std::string_view unsaved_close_app;              // 25 {product}
    std::string_view unsaved_open_file;              // 26
    std::string_view unsaved_new_document;           // 27
    std::string_view unsaved_switch_to;              // 28 {target}
    std::string_view unsaved_warning_save;           // 29
    std::string_view unsaved_warning_discard;        // 30
    std::string_view save_and_close;                 // 31
    std::string_view save_and_continue;              // 32
    std::string_view save_as;                        // 33
    std::string_view discard_changes;                // 34
    std::string_view keep_editing;                   // 35
    std::string_view saving_changes;                 // 36
    std::string_view unsaved_tag;                    // 37
    std::string_view recent_heading;                 // 38
    std::string_view clear_recent;                   // 39
    std::string_view try_sample;                     // 40
    std::string_view start_blank;                    // 41
    std::string_view show_on_launch;                 // 42
    std::string_view drop_files_hint;                // 43
    std::string_view shortcuts_title;                // 44
    std::string_view shortcuts_subtitle;             // 45
    std::string_view shortcuts_filter_placeholder;   // 46
    std::string_view shortcuts_no_match;             // 47 {query}
    std::string_view elapsed;                        // 48
    std::string_view cancelling;                     // 49
    std::string_view working;                        // 50
    std::string_view notices_title;                  // 51
    std::string_view notices_subtitle;               // 52
    std::string_view notices_filter_placeholder;     // 53
    std::string_view copy_notices;                   // 54
    std::string_view name_required;                  // 55
    std::string_view name_too_long;                  // 56 {max}
    std::string_view delete_question;                // 57
    std::string_view delete_label;                   // 58
    std::string_view replace_question;               // 59
    std::string_view replace_label;                  // 60
    std::string_view reset_question;                 // 61
    std::string_view reset_label;                    // 62
    std::string_view clear_content_question;         // 63
    std::string_view clear_content_label;            // 64
    std::string_view type_to_confirm;                // 65 {token}
    std::string_view error_title;                    // 66
    std::string_view technical_details;              // 67
    // A field appended after this one would be number 69 and leave the existing numbers unchanged,
    // but the count must then become 70.
    std::string_view copy_diagnostics;               // 68
};

// One more than the last field number, 68.
inline constexpr std::size_t dialog_text_count = 69;
// Valid table indexes are 0 to 9. The value 10 means that no language is set, so an eleventh table
// would collide with that marker.
inline constexpr std::size_t dialog_language_count = 10;

// The fields in order, so that a table can be walked by number.
std::array<std::string_view, dialog_text_count> dialog_text_fields(const DialogTexts& texts);
// Counts from zero: 14 is about_product and 68 is copy_diagnostics, while dialog_text_count is
// already past the end.
std::string_view dialog_text_field(const DialogTexts& texts, std::size_t index);

// The built-in tables, indexed by i18n::Language.
const std::array<DialogTexts, dialog_language_count>& dialog_text_tables();
// The table of a language value; 10 (none chosen) and unknown values give English.
const DialogTexts& dialog_texts_for(std::uint8_t language);
// The table of the context's active language (English when none is set). Fetch it every
// frame: a language switch shows in every open dialog in the next frame.
const DialogTexts& dialog_texts(const ui_toolkit::Context& ctx);

}  // namespace zelo_kit::dialogs

/*
 * Looks up the dialog texts for a language and gives access to them by position. dialog_texts asks
 * the context for its active language and picks the matching table, with the first table as the
 * fallback.
 */
#include "zelo-kit/dialogs/texts.hpp"

#include "dialogs/texts/tables.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"

namespace zelo_kit::dialogs {

// The order here defines the indexes of dialog_text_field. Leaving out an entry still compiles and
// leaves an empty view at the end, while one too many does not compile.
std::array<std::string_view, dialog_text_count> dialog_text_fields(const DialogTexts& t) {
    return {t.close, t.cancel, t.confirm, t.save, t.discard, t.copy, t.copied, t.retry, t.clear,
            t.search_placeholder, t.no_matching_results, t.open_folder, t.reveal_logs, t.dont_ask_again,
            t.about_product, t.version, t.build, t.platform, t.build_channel, t.copy_info, t.notices,
            t.shortcuts, t.website, t.privacy_policy, t.legal_notice, t.unsaved_close_app, t.unsaved_open_file,
            t.unsaved_new_document, t.unsaved_switch_to, t.unsaved_warning_save, t.unsaved_warning_discard,
            t.save_and_close, t.save_and_continue, t.save_as, t.discard_changes, t.keep_editing,
            t.saving_changes, t.unsaved_tag, t.recent_heading, t.clear_recent, t.try_sample, t.start_blank,
            t.show_on_launch, t.drop_files_hint, t.shortcuts_title, t.shortcuts_subtitle,
            t.shortcuts_filter_placeholder, t.shortcuts_no_match, t.elapsed, t.cancelling, t.working,
            t.notices_title, t.notices_subtitle, t.notices_filter_placeholder, t.copy_notices,
            t.name_required, t.name_too_long, t.delete_question, t.delete_label, t.replace_question,
            t.replace_label, t.reset_question, t.reset_label, t.clear_content_question,
            t.clear_content_label, t.type_to_confirm, t.error_title, t.technical_details,
            t.copy_diagnostics};
}

// Builds the whole array for each lookup; an index past the end gives an empty view.
std::string_view dialog_text_field(const DialogTexts& texts, std::size_t index) {
    if (index >= dialog_text_count) return {};
    return dialog_text_fields(texts)[index];
}

// A table's position is its language number: 0 is en, 4 is ko, 9 is ru. Reordering the list
// changes which language a number selects.
const std::array<DialogTexts, dialog_language_count>& dialog_text_tables() {
    static const std::array<DialogTexts, dialog_language_count> tables{
        tables::en, tables::zh_cn, tables::zh_hant, tables::ja, tables::ko,
        tables::de, tables::fr,    tables::es,      tables::pt, tables::ru,
    };
    return tables;
}

// A number outside the list, such as 10, falls back to en. The reference points into a static
// array, so it stays valid after the call.
const DialogTexts& dialog_texts_for(std::uint8_t language) {
    const auto& all = dialog_text_tables();
    return language < all.size() ? all[language] : all[0];
}

const DialogTexts& dialog_texts(const ui_toolkit::Context& ctx) {
    return dialog_texts_for(i18n::active_language(ctx));
}

}  // namespace zelo_kit::dialogs

/*
 * Declares the dialog text table of each language, which dialog_text_tables copies into one array
 * in language-number order.
 */
#pragma once

#include "zelo-kit/dialogs/texts.hpp"

namespace zelo_kit::dialogs::tables {

extern const DialogTexts en;
extern const DialogTexts zh_cn;
extern const DialogTexts zh_hant;
extern const DialogTexts ja;
extern const DialogTexts ko;
extern const DialogTexts de;
extern const DialogTexts fr;
extern const DialogTexts es;
extern const DialogTexts pt;
extern const DialogTexts ru;

}  // namespace zelo_kit::dialogs::tables

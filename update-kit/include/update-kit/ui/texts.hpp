#pragma once

#include <cstdint>
#include <string_view>

#include "ui-toolkit/context.hpp"

// The update client's own text table, one column per kit language.
namespace update_kit::ui {

struct UpdateTexts {
    std::string_view title;
    std::string_view automatic_label;
    std::string_view check_button;
    std::string_view checking;
    std::string_view up_to_date;
    std::string_view new_version;
    std::string_view download_button;
    std::string_view downloading;
    std::string_view show_installer_button;
    std::string_view install_button;
    std::string_view preparing_install;
    std::string_view ready_notice;
    std::string_view incomplete_notice;
};

// The column of a kit language (0 English … 9 Russian); anything else is English.
const UpdateTexts& update_texts_for(std::uint8_t language);
// The column of the context's active kit language; none set is English.
const UpdateTexts& update_texts(const ui_toolkit::Context& ctx);

}  // namespace update_kit::ui

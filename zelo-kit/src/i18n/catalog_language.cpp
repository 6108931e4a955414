#include "zelo-kit/i18n/catalog_language.hpp"

#include <string>

#include "zelo-kit/i18n/catalog.hpp"

namespace zelo_kit::i18n {
namespace {

using ui_toolkit::Id;

// The selection is kept for a saving layer; the toolkit's memory saves nothing, and nothing
// reads it back (the application keeps its own setting).
struct LanguageSelection {
    std::string code;
};
struct ActiveLanguage {
    std::uint8_t value;
};

Id selection_key() { return Id::from_name("zelo.language.selection"); }
Id active_key() { return Id::from_name("zelo.language.active"); }

}  // namespace

void set_language(ui_toolkit::Context& ctx, Language language) {
    ctx.memory_write([&](ui_toolkit::Memory& m) {
        m.put(selection_key(), LanguageSelection{std::string(language_code(language))});
        m.put(active_key(), ActiveLanguage{static_cast<std::uint8_t>(language)});
    });
}

std::uint8_t active_language(const ui_toolkit::Context& ctx) {
    const auto stored = ctx.memory_get<ActiveLanguage>(active_key());
    return stored ? stored->value : no_language;
}

}  // namespace zelo_kit::i18n

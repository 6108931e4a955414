#include "ui-toolkit/text/font_data.hpp"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>

namespace ui_toolkit::text {

FontData FontData::from_static(std::span<const std::byte> bytes, int index) {
    FontData d;
    d.bytes = bytes;
    d.index = index;
    return d;
}

FontData FontData::from_owned(std::vector<std::byte> bytes, int index) {
    FontData d;
    d.owner = std::make_shared<const std::vector<std::byte>>(std::move(bytes));
    d.bytes = std::span<const std::byte>(*d.owner);
    d.index = index;
    return d;
}

FontData FontData::deferred(FontLoader load) {
    FontData d;
    d.loader = std::make_shared<const FontLoader>(std::move(load));
    return d;
}

std::optional<std::vector<std::byte>> read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size < 0) return std::nullopt;
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

std::optional<SystemFontFile> find_system_font(const std::string& pattern_text) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    std::optional<SystemFontFile> out;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text.c_str()));
    if (pattern) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        int index = 0;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            // fontconfig always answers with something; only a font of the asked family counts.
            const std::string want = pattern_text.substr(0, pattern_text.find(':'));
            if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(want.c_str())) == 0)
                out = SystemFontFile{reinterpret_cast<const char*>(file), index};
        }
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return out;
}

FontDefinitions FontDefinitions::system_default() {
    FontDefinitions defs;
    const auto add = [&](const char* name, const char* pattern, FontFamily family) {
        auto file = find_system_font(pattern);
        if (!file) return;
        auto bytes = read_whole_file(file->path);
        if (!bytes) return;
        defs.font_data.emplace(name, FontData::from_owned(std::move(*bytes), file->index));
        defs.families[family].push_back(name);
    };
    defs.families[FontFamily::proportional()];
    defs.families[FontFamily::monospace()];
    add("DejaVuSans", "DejaVu Sans:style=Book", FontFamily::proportional());
    add("DejaVuSansMono", "DejaVu Sans Mono:style=Book", FontFamily::monospace());
    return defs;
}

}  // namespace ui_toolkit::text

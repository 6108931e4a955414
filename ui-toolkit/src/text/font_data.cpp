#include "ui-toolkit/text/font_data.hpp"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>
#include <vector>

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

namespace {

std::optional<SystemFontFile> match_font(FcConfig* config, const std::string& pattern_text) {
    std::optional<SystemFontFile> out;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text.c_str()));
    if (!pattern) return out;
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
    return out;
}

// Loading fontconfig's configuration and caches is the costly part: one load serves all patterns.
std::vector<std::optional<SystemFontFile>> find_system_fonts(const std::vector<std::string>& patterns) {
    std::vector<std::optional<SystemFontFile>> out(patterns.size());
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return out;
    for (std::size_t i = 0; i < patterns.size(); ++i) out[i] = match_font(config, patterns[i]);
    FcConfigDestroy(config);
    return out;
}

}  // namespace

std::optional<SystemFontFile> find_system_font(const std::string& pattern_text) {
    return find_system_fonts({pattern_text}).front();
}

FontDefinitions FontDefinitions::system_default() {
    FontDefinitions defs;
    defs.families[FontFamily::proportional()];
    defs.families[FontFamily::monospace()];
    struct Wanted {
        const char* name;
        const char* pattern;
        FontFamily family;
    };
    const Wanted wanted[] = {{"DejaVuSans", "DejaVu Sans:style=Book", FontFamily::proportional()},
                             {"DejaVuSansMono", "DejaVu Sans Mono:style=Book", FontFamily::monospace()}};
    std::vector<std::string> patterns;
    for (const Wanted& w : wanted) patterns.emplace_back(w.pattern);
    const auto files = find_system_fonts(patterns);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i]) continue;
        auto bytes = read_whole_file(files[i]->path);
        if (!bytes) continue;
        defs.font_data.emplace(wanted[i].name, FontData::from_owned(std::move(*bytes), files[i]->index));
        defs.families[wanted[i].family].push_back(wanted[i].name);
    }
    return defs;
}

}  // namespace ui_toolkit::text

#include "ui-toolkit/text/font_data.hpp"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>
#include <future>
#include <mutex>
#include <system_error>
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

namespace {

// The toolkit's default faces, looked up together (one fontconfig load) and read from disk
// only when a character first needs one of them: the window's first frame may need neither.
// The lookup starts at once on a thread of its own, beside whatever the caller does next
// (a window's GL start-up), and is waited for when a face is first needed.
class SystemDefaults {
public:
    explicit SystemDefaults(std::vector<std::string> patterns) : patterns_(std::move(patterns)) {
        try {
            lookup_ = std::async(std::launch::async, [this] { return find_system_fonts(patterns_); });
        } catch (const std::system_error&) {
            // No thread to be had: looked up on first need instead.
        }
    }
    SystemDefaults(const SystemDefaults&) = delete;
    SystemDefaults& operator=(const SystemDefaults&) = delete;
    ~SystemDefaults() {
        if (lookup_.valid()) lookup_.wait();
    }

    // The bytes of the i-th pattern's font (read once, shared by every copy), or nothing.
    bool load(std::size_t i, FontData& out) {
        std::lock_guard lock(mutex_);
        if (!looked_up_) {
            files_ = lookup_.valid() ? lookup_.get() : find_system_fonts(patterns_);
            bytes_.resize(files_.size());
            looked_up_ = true;
        }
        if (i >= files_.size() || !files_[i]) return false;
        if (!bytes_[i]) {
            auto bytes = read_whole_file(files_[i]->path);
            if (!bytes) {
                files_[i].reset();  // unreadable: skipped from now on
                return false;
            }
            bytes_[i] = std::make_shared<const std::vector<std::byte>>(std::move(*bytes));
        }
        out.owner = bytes_[i];
        out.bytes = std::span<const std::byte>(*bytes_[i]);
        out.index = files_[i]->index;
        return true;
    }

private:
    std::mutex mutex_;
    const std::vector<std::string> patterns_;
    std::future<std::vector<std::optional<SystemFontFile>>> lookup_;
    bool looked_up_ = false;
    std::vector<std::optional<SystemFontFile>> files_;
    std::vector<std::shared_ptr<const std::vector<std::byte>>> bytes_;
};

}  // namespace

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
    const auto defaults = std::make_shared<SystemDefaults>(std::move(patterns));
    for (std::size_t i = 0; i < std::size(wanted); ++i) {
        defs.font_data.emplace(wanted[i].name,
                               FontData::deferred([defaults, i](FontData& out) { return defaults->load(i, out); }));
        defs.families[wanted[i].family].push_back(wanted[i].name);
    }
    return defs;
}

}  // namespace ui_toolkit::text

#pragma once

#include <expected>
#include <span>
#include <string>

#include "murrel_model_codec/codec_error.hpp"
#include "murrel_model_codec/file_io.hpp"

namespace murrel_model_codec::file {

enum class Staging {
    // An O_TMPFILE file in the target's folder when the filesystem has them, else `named`.
    unnamed_if_possible,
    // "<target>.tmp-model-<pid>", created exclusively.
    named,
};

// A file written beside its target and shown under the target's name only when published.
// Until then the target is untouched; if never published, nothing of it remains (the
// named form is removed by name when this object goes).
class StagedFile {
public:
    // Fails when the target's last path component is empty, "." or "..", or its folder
    // cannot be opened.
    static std::expected<StagedFile, Fault> create(const std::string& target, Staging staging);

    StagedFile(StagedFile&& other) noexcept = default;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    int fd() const noexcept { return fd_.get(); }
    bool is_unnamed() const noexcept { return unnamed_; }
    // The temporary name in the target's folder: the name of the named form, and for the
    // unnamed form the name it passes through when it replaces a target.
    const std::string& temporary_name() const noexcept { return temp_name_; }
    // Whether anything, a dangling link included, is at the target's name.
    bool target_exists() const noexcept;

    std::expected<void, Fault> write(std::span<const std::byte> bytes) { return write_all(fd_.get(), bytes); }
    std::expected<void, Fault> sync();
    // Gives the content the target's name only if nothing has that name; never replaces.
    std::expected<void, Fault> publish_new();
    // Gives the content the target's name, replacing whatever had it in one step.
    std::expected<void, Fault> publish_replacing();

private:
    StagedFile(UniqueFd folder, UniqueFd fd, std::string name, std::string temp_name, bool unnamed) noexcept;
    std::expected<void, Fault> link_unnamed_as(const std::string& name);
    std::expected<void, Fault> sync_folder();

    UniqueFd folder_;
    UniqueFd fd_;
    std::string name_;
    std::string temp_name_;
    bool unnamed_ = false;
    bool temp_name_exists_ = false;  // a name to remove if the run goes no further
};

}  // namespace murrel_model_codec::file

/*
 * Runs the built program as a child process and checks its exit code, both output streams and the
 * files it leaves in a temporary folder. Success is silent with code 0, wrong arguments are silent
 * with code 2, and a failed operation gives code 1 and one line on the error stream. The second
 * fixture packs a model, prepares damaged copies and records the folder, so that its tests can
 * compare the folder with that record after a run.
 */
#include <set>
#include <string>
#include <vector>

#include "murrel_model_codec/packed_stream.hpp"
#include "test_support.hpp"

// The program as scripts run it, checked with the system's sha256sum, cmp and zstd.
namespace {

using namespace codec_test;

constexpr std::size_t MiB = 1048576;
// Both sentences end with a newline, which the failure test cuts off before it appends the cause.
const std::string kPackFailed = "The model could not be packed.\n";
const std::string kRestoreFailed = "The packed model could not be verified and restored.\n";

class CodecProgram : public TempDirTest {
protected:
    // The program's path goes in front as the first word, so the tests list only what follows it.
    static ProcessResult codec(std::vector<std::string> args) {
        args.insert(args.begin(), MODEL_CODEC_PROGRAM);
        return run_program(args);
    }
    static std::string sha256sum(const fs::path& p) {
        const ProcessResult r = run_program({"sha256sum", p.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // sha256sum prints the digest first and the file name after it; the digest is the first 64
        // characters.
        return r.out.substr(0, 64);
    }
    static std::string size_text(const fs::path& p) { return std::to_string(fs::file_size(p)); }
    // Passes the error text along with the exit code check, so a run that fails unexpectedly shows
    // its own reason.
    static void expect_silent(const ProcessResult& r, int code, const std::string& what) {
        EXPECT_EQ(r.exit_code, code) << what << ": " << r.err;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, "") << what;
    }
};

TEST_F(CodecProgram, PackVerifyRestoreRoundTripsSilently) {
    // Size 1 has no whole group of four bytes, 5 and 7 leave one and three bytes over, and 2 MiB +
    // 3 adds such a rest to a large file.
    for (std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{7}, MiB, 2 * MiB, 2 * MiB + 3}) {
        const std::string n = std::to_string(size);
        const fs::path model = path(n + ".onnx"), packed = path(n + ".pk"), back = path(n + ".back");
        write_file(model, model_like_bytes(size, static_cast<std::uint32_t>(size)));

        expect_silent(codec({"--pack", model.string(), packed.string()}), 0, "pack " + n);
        // Verifying takes the size and digest of the packed file, while restoring below takes
        // those of the model.
        expect_silent(codec({packed.string(), "--verify-packed", size_text(packed), sha256sum(packed)}), 0,
                      "verify " + n);
        expect_silent(codec({packed.string(), back.string(), n, sha256sum(model)}), 0, "restore " + n);
        expect_silent(run_program({"cmp", model.string(), back.string()}), 0, "cmp " + n);
    }
    // Six sizes with three files each make 18, so a temporary file left behind would show here.
    EXPECT_EQ(entries().size(), 18u);
}

TEST_F(CodecProgram, ZstdSeesThePledgedSizeNoChecksumAndTheShuffledBlocks) {
    // This is 2097155 bytes, the number looked for in the listing below.
    const Bytes model = model_like_bytes(2 * MiB + 3);
    write_file(path("m.onnx"), model);
    expect_silent(codec({"--pack", str("m.onnx"), str("m.pk")}), 0, "pack");

    const ProcessResult listed = run_program({"zstd", "-lv", str("m.pk")});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    // These checks match the zstd tool's own wording and spacing, so a tool that words its listing
    // differently fails them even when the frame is right.
    EXPECT_NE(listed.out.find("# Zstandard Frames: 1\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Decompressed Size: 2.00 MiB (2097155 B)\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Check: None\n"), std::string::npos) << listed.out;

    const ProcessResult decoded = run_program({"zstd", "-q", "-d", str("m.pk"), "-o", str("m.raw")});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
    // Plain zstd gives back the shuffled bytes and not the model, because undoing the shuffle is a
    // separate step after decoding.
    EXPECT_EQ(read_file(path("m.raw")), shuffled_blocks(model));
}

class CodecProgramFiles : public CodecProgram {
protected:
    void SetUp() override {
        CodecProgram::SetUp();
        model_ = model_like_bytes(MiB + 5);
        write_file(path("m.onnx"), model_);
        expect_silent(codec({"--pack", str("m.onnx"), str("m.pk")}), 0, "pack");
        packed_ = read_file(path("m.pk"));
        write_file(path("keep.pk"), model_like_bytes(33, 7));
        write_file(path("empty.onnx"), {});
        // plus.pk has one byte after the frame, minus.pk lacks the frame's last byte, and wide.pk
        // holds the same model in a frame that needs too large a window.
        Bytes plus = packed_;
        plus.push_back(std::byte{0});
        write_file(path("plus.pk"), plus);
        write_file(path("minus.pk"), Bytes(packed_.begin(), packed_.end() - 1));
        write_file(path("wide.pk"), wide_window_frame(model_));
        model_sha_ = sha256sum(path("m.onnx"));
        packed_sha_ = sha256sum(path("m.pk"));
        model_size_ = std::to_string(model_.size());
        packed_size_ = std::to_string(packed_.size());
        // Taken last, once the files above exist. A file written after this line would make the
        // later comparisons fail.
        before_ = entries();
    }
    // The folder as it was, down to the bytes of the files that must not change.
    void expect_untouched(const std::string& what) {
        EXPECT_EQ(entries(), before_) << what;
        // Building the expected bytes again works because the same arguments to model_like_bytes
        // must give the same bytes.
        EXPECT_EQ(read_file(path("keep.pk")), model_like_bytes(33, 7)) << what;
        EXPECT_EQ(read_file(path("m.pk")), packed_) << what;
    }
    // The result is still a well-formed digest, since a "0" becomes "1" and any other digit
    // becomes "0". The program therefore has to fail on the comparison (code 1) and not on the
    // arguments (code 2).
    static std::string one_digit_off(std::string sha) {
        sha[10] = sha[10] == '0' ? '1' : '0';
        return sha;
    }

    Bytes model_, packed_;
    std::string model_sha_, packed_sha_, model_size_, packed_size_;
    std::set<std::string> before_;
};

TEST_F(CodecProgramFiles, UsageErrorsExitTwoWithNoOutput) {
    const std::string sha = model_sha_;
    // The source files named here exist, so code 2 has to come from the arguments and not from a
    // file that cannot be opened. The outputs named, x.pk and out.onnx, are not in the recorded
    // folder, so creating either would be noticed.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--pack"},
        {"--pack", str("m.onnx")},
        {"--PACK", str("m.onnx"), str("x.pk")},
        {str("m.pk"), str("out.onnx"), model_size_},
        {str("m.pk"), str("out.onnx"), model_size_, sha, "extra"},
        {str("m.pk"), str("out.onnx"), "0", sha},
        {str("m.pk"), str("out.onnx"), "1073741825", sha},
        {str("m.pk"), str("out.onnx"), "12x", sha},
        {str("m.pk"), str("out.onnx"), "", sha},
        {str("m.pk"), str("out.onnx"), model_size_, sha.substr(0, 63)},
        {str("m.pk"), str("out.onnx"), model_size_, "A" + sha.substr(1)},
        {str("m.pk"), "--verify-packed", packed_size_, packed_sha_.substr(1)},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "]";
        expect_silent(codec(args), 2, shown);
        expect_untouched(shown);
    }
}

// The fixed sentence first, then on the same line the cause a script's log needs.
TEST_F(CodecProgramFiles, FailuresPrintTheirLineWithTheCauseAndLeaveNothingBehind) {
    struct Failure {
        const char* what;
        std::vector<std::string> args;
        // A reference, so it has to name one of the constants above; a temporary string would be
        // gone by the time the loop reads it.
        const std::string& message;
        // Left empty where only the shape of the line is checked and not the exact cause.
        std::string cause = {};
    };
    // The model has 1048581 bytes, so these are 1048582 and 1048580. Both are sizes the parser
    // accepts, and the failure has to come from the content.
    const std::string bigger = std::to_string(model_.size() + 1), smaller = std::to_string(model_.size() - 1);
    const std::vector<Failure> cases = {
        {"pack over an existing file", {"--pack", str("m.onnx"), str("keep.pk")}, kPackFailed,
         str("keep.pk") + " already exists, and packing never replaces a file."},
        {"pack of an empty file", {"--pack", str("empty.onnx"), str("x.pk")}, kPackFailed, str("empty.onnx") + " is empty."},
        {"pack of a missing file", {"--pack", str("none.onnx"), str("x.pk")}, kPackFailed,
         "Cannot open " + str("none.onnx") + ": No such file or directory."},
        {"pack into a missing folder", {"--pack", str("m.onnx"), str("none/x.pk")}, kPackFailed,
         "Cannot open folder " + str("none") + "/: No such file or directory."},
        {"size one more", {str("m.pk"), str("out.onnx"), bigger, model_sha_}, kRestoreFailed},
        {"size one less", {str("m.pk"), str("out.onnx"), smaller, model_sha_}, kRestoreFailed},
        {"digest one digit off", {str("m.pk"), str("out.onnx"), model_size_, one_digit_off(model_sha_)},
         kRestoreFailed, "Its SHA-256 is not the one given."},
        {"one byte added", {str("plus.pk"), str("out.onnx"), model_size_, model_sha_}, kRestoreFailed,
         "The packed file has bytes after its end."},
        {"one byte removed", {str("minus.pk"), str("out.onnx"), model_size_, model_sha_}, kRestoreFailed},
        {"window above the cap", {str("wide.pk"), str("out.onnx"), model_size_, model_sha_}, kRestoreFailed},
        {"restore of a missing file", {str("none.pk"), str("out.onnx"), model_size_, model_sha_}, kRestoreFailed,
         "Cannot open " + str("none.pk") + ": No such file or directory."},
        {"restore into a missing folder", {str("m.pk"), str("none/out.onnx"), model_size_, model_sha_},
         kRestoreFailed},
        {"failed restore over an existing file", {str("plus.pk"), str("keep.pk"), model_size_, model_sha_},
         kRestoreFailed},
        {"verify with the decoded size and digest", {str("m.pk"), "--verify-packed", model_size_, model_sha_},
         kRestoreFailed},
        {"verify one byte longer", {str("m.pk"), "--verify-packed", std::to_string(packed_.size() + 1), packed_sha_},
         kRestoreFailed},
        {"verify one digit off", {str("m.pk"), "--verify-packed", packed_size_, one_digit_off(packed_sha_)},
         kRestoreFailed},
    };
    for (const auto& c : cases) {
        const ProcessResult r = codec(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        // One line: the fixed sentence, a space and the cause.
        const std::string sentence = c.message.substr(0, c.message.size() - 1);
        // An assertion that ends the test, because the checks below rely on the text not being
        // empty.
        ASSERT_TRUE(r.err.starts_with(sentence + " ")) << c.what << ": " << r.err;
        EXPECT_TRUE(r.err.ends_with(".\n")) << c.what << ": " << r.err;
        // The first newline must be the last character, which rules out a second line. For empty
        // text both sides would be the same huge value and the check would pass, but the assertion
        // above excludes that.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what;
        if (!c.cause.empty()) {
            EXPECT_EQ(r.err, sentence + " " + c.cause + "\n") << c.what;
        }
        // Checked after each case, so a leftover file is reported under the case that made it.
        expect_untouched(c.what);
    }
}

TEST_F(CodecProgramFiles, RestoreReplacesAnExistingTarget) {
    expect_silent(codec({str("m.pk"), str("keep.pk"), model_size_, model_sha_}), 0, "restore over keep.pk");
    EXPECT_EQ(read_file(path("keep.pk")), model_);
    // keep.pk was already in the record, so equal names mean that only its content changed and no
    // temporary file stayed.
    EXPECT_EQ(entries(), before_);
}

}  // namespace

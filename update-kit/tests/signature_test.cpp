/*
 * Checks detached installer signatures at three levels: the base64 text of a signature file, the
 * match of key, signature and bytes, and the release statement that ties a signature to a name,
 * size and digest. Most tests sign with a fixture key, parse the result, then alter one input at a
 * time and expect a refusal. One test makes its key and signature with command-line tools instead,
 * so the format is also checked against an independent signer.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "signing_fixture.hpp"
#include "test_server.hpp"
#include "update-kit/release/signature.hpp"

namespace update_kit::release {
namespace {

// The span does not own its bytes. Passing a temporary string works because it lives until the end
// of the full expression, but the span must not be kept beyond that.
std::span<const std::byte> bytes(const std::string& text) { return std::as_bytes(std::span(text.data(), text.size())); }

// 64 bytes encode to 88 characters: 86 that carry data and two of padding. Line feeds and CRLF
// pairs are skipped wherever these cases put them, even at the start, so one signature has several
// accepted layouts.
TEST(Signature, TheFileIsCanonicalBase64OfSixtyFourBytesWithOptionalLineBreaks) {
    const testing::TestSigningKey key;
    const std::string message = "installer bytes";
    const std::string file = key.signature_file(message);  // 76 characters, a break, 12 and a break
    const auto sig = parse_signature_file(bytes(file));
    ASSERT_TRUE(sig) << sig.error();
    std::string one_line = file;
    std::erase(one_line, '\n');
    std::string crlf = one_line.substr(0, 64) + "\r\n" + one_line.substr(64) + "\r\n";
    for (const std::string& same : {one_line, one_line + "\n", crlf, "\n" + one_line}) {
        const auto again = parse_signature_file(bytes(same));
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(*again, *sig);
    }

    // Each case pins the exact message, and so which check answers first. A trailing space makes
    // 89 characters but is reported as a bad character, while the extra AAAA makes 92 and is
    // reported as a wrong size, although the padding then sits in the middle. 2,000 line feeds
    // hold no data, yet are refused for length rather than as an empty signature.
    const struct {
        std::string text;
        const char* why;
    } refused[] = {
        {"", "the signature file does not hold a 64-byte signature"},
        {one_line.substr(0, 84) + "==", "the signature file does not hold a 64-byte signature"},
        {one_line + "AAAA", "the signature file does not hold a 64-byte signature"},
        {one_line.substr(0, 86) + "A=", "the signature file's padding is wrong"},
        {one_line.substr(0, 40) + "=" + one_line.substr(41), "the signature file's padding is wrong"},
        {one_line + " ", "the signature file holds a character that is not base64"},
        {"-" + one_line.substr(1), "the signature file holds a character that is not base64"},
        {one_line.substr(0, 30) + "\r" + one_line.substr(30), "the signature file holds a carriage return without a line feed"},
        {std::string(2000, '\n'), "the signature file is too long"},
    };
    for (const auto& c : refused) {
        const auto r = parse_signature_file(bytes(c.text));
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.why) << c.text;
    }
    // The 4 bits the last character carries beyond the 64 bytes must be 0.
    std::string loose = one_line;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The character before the padding is at index 85. In a canonical file its value has four low
    // bits of 0, so it is A, Q, g or w; setting the lowest bit turns g (32) into h (33). The
    // decoded 64 bytes would be the same, so just the canonical check can tell the two texts
    // apart.
    loose[85] = alphabet[(alphabet.find(loose[85]) & ~15u) | 1u];
    EXPECT_EQ(parse_signature_file(bytes(loose)).error(), "the signature file is not canonical base64");
}

// A different key, one changed byte, one appended byte or one flipped signature bit is each enough
// to break the match. An empty message can be signed too, and matches an empty span.
TEST(Signature, OnlyTheKeysSignatureOverTheExactBytesMatches) {
    const testing::TestSigningKey key, other;
    const std::string message(100000, 'm');
    const Signature sig = *parse_signature_file(bytes(key.signature_file(message)));
    EXPECT_TRUE(signature_matches(key.public_key(), sig, bytes(message)));
    EXPECT_FALSE(signature_matches(other.public_key(), sig, bytes(message)));
    std::string changed = message;
    changed[50000] = 'n';
    EXPECT_FALSE(signature_matches(key.public_key(), sig, bytes(changed)));
    EXPECT_FALSE(signature_matches(key.public_key(), sig, bytes(message + "x")));
    Signature flipped = sig;
    flipped.bytes[10] ^= 1;
    EXPECT_FALSE(signature_matches(key.public_key(), flipped, bytes(message)));
    const Signature empty_sig = *parse_signature_file(bytes(key.signature_file("")));
    EXPECT_TRUE(signature_matches(key.public_key(), empty_sig, {}));

    testing::ScratchDir dir;
    const auto file = dir.path() / "installer";
    testing::write_text(file, message);

    // The signature file beside an installer.
    EXPECT_EQ(signature_path_of(file), dir.path() / "installer.sig");
    // A missing signature file has its own message, so callers can tell an unsigned installer from
    // a damaged signature.
    EXPECT_EQ(read_signature_file(signature_path_of(file)).error(), not_signed_message);
    testing::write_text(signature_path_of(file), key.signature_file(message));
    EXPECT_EQ(read_signature_file(signature_path_of(file)), sig);
    // The link points at the valid signature just read, so the refusal is due to the link itself
    // and not to the contents.
    std::filesystem::create_symlink(signature_path_of(file), dir.path() / "link.sig");
    EXPECT_FALSE(read_signature_file(dir.path() / "link.sig"));
}

// A release signs the statement of its installer's name, size and digest: the same bytes
// offered under another release's name (an older signed installer replayed as new), or with
// another size or digest, are refused.
TEST(Signature, TheReleaseStatementBindsNameSizeAndDigest) {
    const testing::TestSigningKey key, other;
    const std::string installer = "the installer's bytes";
    const std::string name = "murrel-quindle-0.1.15-linux-x64.AppImage";
    const std::string digest = testing::sha256_hex(installer);
    // The statement is compared byte for byte, since the signature covers exactly this text: a
    // heading, then one line each for file, size and digest, the last also ending in a line feed.
    // The installer text is 21 bytes long.
    EXPECT_EQ(release_statement(name, installer.size(), digest),
              "installer release statement 1\nfile " + name + "\nsize 21\nsha256 " + digest + "\n");
    const Signature sig = *parse_signature_file(bytes(key.release_signature_file(name, installer)));
    std::string upper = digest;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string other_digest = digest;
    // The first digit is swapped for another valid hex digit, so the digest stays well formed and
    // simply differs.
    other_digest[0] = other_digest[0] == '0' ? '1' : '0';
    const struct {
        const char* what;
        const PublicKey public_key;
        std::string file_name;
        std::uint64_t size;
        std::string sha256;
        bool matches;
    } cases[] = {
        {"the release as signed", key.public_key(), name, installer.size(), digest, true},
        {"its digest in capitals", key.public_key(), name, installer.size(), upper, true},
        {"another key", other.public_key(), name, installer.size(), digest, false},
        {"a newer version's name", key.public_key(), "murrel-quindle-0.1.16-linux-x64.AppImage", installer.size(), digest,
         false},
        {"another platform's name", key.public_key(), "murrel-quindle-0.1.15-windows-x64-setup.exe", installer.size(),
         digest, false},
        {"another product's name", key.public_key(), "other-0.1.15-linux-x64.AppImage", installer.size(), digest, false},
        {"another size", key.public_key(), name, installer.size() + 1, digest, false},
        {"another digest", key.public_key(), name, installer.size(), other_digest, false},
        {"a name that carries lines of its own", key.public_key(), name + "\nsize 21", installer.size(), digest, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(release_signature_matches(c.public_key, sig, c.file_name, c.size, c.sha256), c.matches) << c.what;
    }
    // A signature over the installer's bytes alone vouches for no release.
    const Signature bare = *parse_signature_file(bytes(key.signature_file(installer)));
    EXPECT_FALSE(release_signature_matches(key.public_key(), bare, name, installer.size(), digest));
}

// A release signed as the README says, with the openssl and coreutils tools, verifies here, and
// its signature vouches for no other release.
TEST(Signature, AReleaseSignedWithTheDocumentedCommandsVerifies) {
    testing::ScratchDir dir;
    const std::string name = "murrel-quindle-0.1.15-linux-x64.AppImage";
    const std::string installer(70000, 'i');
    testing::write_text(dir.path() / name, installer);
    // The last 32 bytes of the DER public key are the raw Ed25519 key, which od and tr turn into
    // 64 hex digits. The printf format must give the same bytes as release_statement, or the
    // signature will not match. -rawin makes openssl sign the statement itself instead of
    // expecting a digest. The doubled backslashes leave \n for printf and tr to interpret.
    const std::string script =
        "cd '" + dir.path().string() + "' && f=" + name +
        " && openssl genpkey -algorithm ed25519 -out release-key.pem"
        " && openssl pkey -in release-key.pem -pubout -outform DER | tail -c 32 | od -An -tx1 | tr -d ' \\n' > public.hex"
        " && printf 'installer release statement 1\\nfile %s\\nsize %s\\nsha256 %s\\n' \"$f\" \"$(stat -c %s \"$f\")\""
        " \"$(sha256sum \"$f\" | cut -d' ' -f1)\" > \"$f.statement\""
        " && openssl pkeyutl -sign -rawin -inkey release-key.pem -in \"$f.statement\" | base64 > \"$f.sig\"";
    // A nonzero exit from the script skips the test instead of failing it, so a machine without
    // these tools still passes.
    if (testing::run_program({"/bin/sh", "-c", script}) != 0) GTEST_SKIP() << "openssl or coreutils missing";
    const auto key = parse_public_key_hex(testing::read_text(dir.path() / "public.hex"));
    ASSERT_TRUE(key);
    // The script wrote the signature to the full installer name plus .sig, so this also shows that
    // the suffix is appended and does not replace .AppImage.
    const auto sig = read_signature_file(signature_path_of(dir.path() / name));
    ASSERT_TRUE(sig) << sig.error();
    const std::string digest = testing::sha256_hex(installer);
    EXPECT_TRUE(release_signature_matches(*key, *sig, name, installer.size(), digest));
    EXPECT_FALSE(release_signature_matches(*key, *sig, "murrel-quindle-0.1.16-linux-x64.AppImage", installer.size(), digest));
}

// A key is 32 bytes, two hex digits each, in either case. 62 and 66 digits are refused for length;
// the last case keeps 64 characters but starts with g, which is no hex digit.
TEST(Signature, PublicKeysAreSixtyFourHexDigits) {
    const testing::TestSigningKey key;
    EXPECT_EQ(parse_public_key_hex(key.public_hex()), key.public_key());
    std::string upper = key.public_hex();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(parse_public_key_hex(upper), key.public_key());
    EXPECT_FALSE(parse_public_key_hex(""));
    EXPECT_FALSE(parse_public_key_hex(key.public_hex().substr(2)));
    EXPECT_FALSE(parse_public_key_hex(key.public_hex() + "00"));
    EXPECT_FALSE(parse_public_key_hex("g" + key.public_hex().substr(1)));
}

}  // namespace
}  // namespace update_kit::release

/*
 * Checks how PDF values, page content and whole documents are written as bytes. Values become
 * tokens, operations put their operands before the operator, and a document numbers its objects
 * and ends with a cross-reference trailer. Numbers that aren't finite and objects that were never
 * filled in come back as errors, not as broken output.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engrave-core/pdf/content.hpp"
#include "engrave-core/pdf/document.hpp"

namespace {

using namespace engrave_core::pdf;

TEST(PdfObjects, LiteralStringsAreEscaped) {
    EXPECT_EQ(string_token(String{"a(b)c\\d\r\ne", false}), "(a\\(b\\)c\\\\d\\r\\ne)");
    EXPECT_EQ(string_token(String{"\x01\xFF", true}), "<01FF>");
}

TEST(PdfObjects, NamesEscapeDelimitersAndNonPrintables) {
    EXPECT_EQ(name_token("F1"), "/F1");
    EXPECT_EQ(name_token("A B#(x)"), "/A#20B#23#28x#29");
}

TEST(PdfObjects, NumbersAreFixedNotationAndFinite) {
    EXPECT_EQ(number_token(508.528f).value(), "508.528");
    EXPECT_EQ(number_token(792.0).value(), "792");
    // A tiny negative value rounds to "0", without a minus sign.
    EXPECT_EQ(number_token(-0.00001).value(), "0");
    EXPECT_EQ(number_token(0.45f).value(), "0.45");
    EXPECT_FALSE(number_token(NAN).has_value());
    EXPECT_FALSE(number_token(INFINITY).has_value());
}

// Pure ASCII stays a literal string. Other text becomes big-endian UTF-16 after the mark FE FF:
// four characters of "Café" give 2 + 8 = 10 bytes, and U+1F600 takes a surrogate pair.
TEST(PdfObjects, TextStringsAreAsciiLiteralsOrUtf16Hex) {
    const String ascii = text_string("Tab (live)");
    EXPECT_FALSE(ascii.hex);
    EXPECT_EQ(ascii.bytes, "Tab (live)");
    const String accented = text_string("Caf\xC3\xA9");
    EXPECT_TRUE(accented.hex);
    EXPECT_EQ(accented.bytes, std::string("\xFE\xFF\x00" "C\x00" "a\x00" "f\x00\xE9", 10));
    EXPECT_EQ(text_string("\xF0\x9F\x98\x80").bytes, std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
}

TEST(PdfContent, EncodesOperationsAndRejectsNonFinite) {
    const Operation ops[] = {{"BT", {}}, {"Tf", {Name{"F1"}, 8.0f}}, {"Tj", {String{"Hi)", false}}}};
    EXPECT_EQ(encode_content(ops).value(), "BT\n/F1 8 Tf\n(Hi\\)) Tj\n");
    const Operation bad[] = {{"m", {NAN, 1.0f}}};
    ASSERT_FALSE(encode_content(bad).has_value());
    // The message names the operator, so a bad number can be traced to its operation.
    EXPECT_EQ(encode_content(bad).error().message, "a PDF number must be finite (operator m)");
}

TEST(PdfDocument, NumbersObjectsInOrderAndWritesXref) {
    Document doc("1.5");
    // Reserving takes number 1 before the object has content, so the catalog can refer to the page
    // tree; set fills it in later.
    const auto tree = doc.reserve();
    const auto font = doc.add(Dictionary{}.set("Type", name("Font")));
    Dictionary catalog;
    catalog.set("Type", name("Catalog")).set("Pages", ref(tree));
    doc.set(tree, Dictionary{}.set("Type", name("Pages")).set("Count", 0).set("Kids", Array{}));
    const auto root = doc.add(catalog);
    doc.set_root(root);
    EXPECT_EQ(tree, 1u);
    EXPECT_EQ(font, 2u);
    EXPECT_EQ(root, 3u);
    const std::string bytes = doc.serialize().value();
    EXPECT_EQ(bytes.rfind("%PDF-1.5\n", 0), 0u);
    EXPECT_NE(bytes.find("3 0 obj\n<</Type /Catalog /Pages 1 0 R >>"), std::string::npos);
    // Size is one more than the highest object number, 3, because the table also counts entry 0.
    EXPECT_NE(bytes.find("trailer\n<< /Size 4 /Root 3 0 R >>"), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "%%EOF\n");
}

TEST(PdfDocument, UnfilledReservationFails) {
    Document doc("1.5");
    doc.reserve();
    doc.set_root(doc.add(Dictionary{}));
    ASSERT_FALSE(doc.serialize().has_value());
    EXPECT_EQ(doc.serialize().error().message, "object 1 was reserved but never written");
}

}  // namespace

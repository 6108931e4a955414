// Build tool: writes the plain TrueType file that a WOFF2 file wraps, so the program embeds a
// font FreeType opens in place instead of expanding the WOFF2 again for every face it opens.
//
//   sfnt_from_woff2 <in.woff2> <out.ttf>
//
// FreeType does the decoding (brotli and the glyf/loca reconstruction); the tables it then
// serves are written back as one sfnt with a fresh directory and checksums.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Table {
    FT_ULong tag = 0;
    std::vector<unsigned char> data;
};

// Writes the high byte first, as sfnt files are big-endian, and drops bits above the low 16.
void put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}
// Overwrites four bytes that must already exist; it does not grow the vector.
void set32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Adds up big-endian 32-bit words, wrapping on overflow. A short last word is filled with zeros,
// so a table gives the same sum with or without its padding.
std::uint32_t checksum(const unsigned char* p, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < n ? p[i + k] : 0);
        sum += word;
    }
    return sum;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "sfnt_from_woff2: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: sfnt_from_woff2 <in.woff2> <out.ttf>");
    std::ifstream in(argv[1], std::ios::binary);
    // The face reads from this buffer without copying it, so it must stay alive until
    // FT_Done_Face. A file that cannot be opened also ends up empty here.
    const std::vector<unsigned char> woff((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (woff.empty()) return fail(std::string("cannot read ") + argv[1]);
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return fail("FreeType did not start");
    if (FT_New_Memory_Face(lib, woff.data(), static_cast<FT_Long>(woff.size()), 0, &face) != 0)
        return fail(std::string("not a font FreeType reads: ") + argv[1]);
    std::vector<Table> tables;
    for (FT_UInt i = 0;; ++i) {
        Table t;
        FT_ULong length = 0;
        // An index past the last table returns an error, which ends the loop.
        if (FT_Sfnt_Table_Info(face, i, &t.tag, &length) != 0) break;
        t.data.resize(length);
        // Empty tables skip the load, because FreeType takes a length of 0 as a request for the
        // table's size.
        if (length > 0 && FT_Load_Sfnt_Table(face, t.tag, 0, t.data.data(), &length) != 0)
            return fail("cannot read a table");
        tables.push_back(std::move(t));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (tables.empty()) return fail("no tables");
    // Readers may search the directory by binary search, so its records must be in ascending tag
    // order.
    std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });

    const auto n = static_cast<std::uint32_t>(tables.size());
    // Finds the largest power of two not above n for the header's search fields. With 10 tables,
    // power is 8 and log2 is 3, so the fields are 128, 3 and 160 - 128 = 32.
    std::uint32_t power = 1, log2 = 0;
    while (power * 2 <= n) power *= 2, ++log2;
    std::vector<unsigned char> out;
    put32(out, 0x00010000);
    put16(out, n);
    put16(out, power * 16);
    put16(out, log2);
    put16(out, n * 16 - power * 16);
    const std::size_t directory = out.size();
    // Reserves the directory before any table is added, so out.size() is already each table's
    // final offset: with 10 tables the first starts at 12 + 160 = 172.
    out.resize(directory + 16 * std::size_t(n));
    std::size_t head_at = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        Table& t = tables[i];
        // The field must be zero while both the table's and the file's checksums are taken. The
        // size test ensures that bytes 8 to 11 exist.
        if (t.tag == TTAG_head && t.data.size() >= 12) {
            std::fill_n(t.data.begin() + 8, 4, 0);  // checkSumAdjustment, set below
            head_at = out.size();
        }
        const std::size_t record = directory + 16 * std::size_t(i);
        set32(out, record, static_cast<std::uint32_t>(t.tag));
        set32(out, record + 4, checksum(t.data.data(), t.data.size()));
        set32(out, record + 8, static_cast<std::uint32_t>(out.size()));
        // Records the length without padding. A 5 byte table is listed as 5 and followed by three
        // zeros, which keep the next table on a 4 byte boundary.
        set32(out, record + 12, static_cast<std::uint32_t>(t.data.size()));
        out.insert(out.end(), t.data.begin(), t.data.end());
        while (out.size() % 4) out.push_back(0);
    }
    // 0 can mean "no head table" because the header occupies offset 0. The unsigned subtraction
    // wraps, and with the result stored the whole file sums to 0xB1B0AFBA.
    if (head_at) set32(out, head_at + 8, 0xB1B0AFBAu - checksum(out.data(), out.size()));

    // Writing beside the target and renaming afterwards keeps a failed write from leaving a
    // partial font under the final name.
    const std::string tmp = std::string(argv[2]) + ".tmp";
    {
        // The enclosing block closes the stream, and so flushes it, before the rename.
        std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (!file) return fail("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) return fail(std::string("cannot replace ") + argv[2]);
    return 0;
}

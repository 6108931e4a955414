#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engrave_core::pdf {

struct PdfError {
    std::string message;
    const std::string& describe() const noexcept { return message; }
};

struct Null {};

struct Name {
    std::string value;  // without the leading slash
};

struct Reference {
    std::uint32_t id = 0;
};

// A string object: raw bytes, written as a literal "(...)" or as hexadecimal "<...>".
struct String {
    std::string bytes;
    bool hex = false;
};

struct Real {
    double value = 0.0;
};

struct Object;

struct Array {
    std::vector<Object> items;
};

// Keys keep their insertion order; set() replaces an existing key in place.
struct Dictionary {
    std::vector<std::pair<std::string, Object>> entries;
    Dictionary& set(std::string key, Object value);
    const Object* find(std::string_view key) const;
};

struct Object {
    std::variant<Null, bool, std::int64_t, Real, Name, String, Array, Dictionary, Reference> value;

    Object() = default;
    Object(bool b) : value(b) {}
    Object(std::int64_t i) : value(i) {}
    Object(int i) : value(static_cast<std::int64_t>(i)) {}
    Object(Real r) : value(r) {}
    Object(Name n) : value(std::move(n)) {}
    Object(String s) : value(std::move(s)) {}
    Object(Array a) : value(std::move(a)) {}
    Object(Dictionary d) : value(std::move(d)) {}
    Object(Reference r) : value(r) {}
};

inline Name name(std::string_view v) { return Name{std::string(v)}; }
inline Real real(double v) { return Real{v}; }
inline Reference ref(std::uint32_t id) { return Reference{id}; }

// A PDF text string: a literal when every byte is ASCII, otherwise UTF-16BE with a byte order mark, in hex.
String text_string(std::string_view utf8);

// Serialised forms of the leaves, shared by the object writer and the content-stream encoder.
std::expected<std::string, PdfError> number_token(double value);
std::string name_token(std::string_view name);
std::string string_token(const String& s);

// Appends the serialised object to out; fails on numbers that PDF cannot hold.
std::expected<void, PdfError> write_object(const Object& object, std::string& out);

}  // namespace engrave_core::pdf

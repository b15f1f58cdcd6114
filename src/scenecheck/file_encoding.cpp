/*
 * Turns a script saved as UTF-16 or Windows-1252 into UTF-8. utf16_order_of looks at the first
 * bytes for a byte order mark, or for ASCII characters each beside a NUL. utf8_from_utf16 then
 * reads two-byte units in that order, joins surrogate pairs and writes each code point through
 * append_utf8. A windows_1252_reading keeps three flags across every piece it is fed, so its
 * verdict holds only after the last piece. utf8_from_windows_1252 maps bytes from 0x80 to 0x9F
 * through the table and passes the others through as they are.
 */
#include "scenecheck/file_encoding.h"

#include "common/java_syntax.h"

#include <array>
#include <cstdint>

namespace {

// Windows-1252 from 0x80 to 0x9F; 0 where it defines no character. From
// 0xA0 on it is Latin-1, each byte its own code point.
constexpr std::array<std::uint16_t, 32> windows_1252_high{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A 0 back means the table defines no character for the byte, and feed counts that against the
// Windows-1252 reading.
std::uint32_t windows_1252_code(unsigned char b)
{
    return b >= 0x80 && b < 0xA0 ? windows_1252_high[b - 0x80] : b;
}

} // namespace

std::optional<utf16_order> utf16_order_of(std::string_view start)
{
    const auto b = [&](std::size_t i) { return i < start.size() ? static_cast<unsigned char>(start[i]) : 0xFFU; };
    // With fewer than two bytes, no order can be told.
    if (start.size() < 2) {
        return std::nullopt;
    }
    if (b(0) == 0xFF && b(1) == 0xFE) {
        return utf16_order::little_endian;
    }
    if (b(0) == 0xFE && b(1) == 0xFF) {
        return utf16_order::big_endian;
    }
    // With no mark, four bytes of two ASCII characters tell the order: "A\0B\0" is little-endian,
    // "\0A\0B" big-endian.
    if (start.size() >= 4 && b(0) != 0 && b(1) == 0 && b(2) != 0 && b(3) == 0) {
        return utf16_order::little_endian;
    }
    if (start.size() >= 4 && b(0) == 0 && b(1) != 0 && b(2) == 0 && b(3) != 0) {
        return utf16_order::big_endian;
    }
    return std::nullopt;
}

std::optional<std::string> utf8_from_utf16(std::string_view file, utf16_order order, std::string& why)
{
    if (file.size() % 2 != 0) {
        why = "it is not UTF-16 throughout: it has an odd number of bytes";
        return std::nullopt;
    }
    const auto unit = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(file[i]);
        const auto second = static_cast<unsigned char>(file[i + 1]);
        return static_cast<std::uint32_t>(order == utf16_order::little_endian ? second << 8 | first
                                                                              : first << 8 | second);
    };
    std::string out;
    out.reserve(file.size() / 2);
    // A leading 0xFEFF, read in the given order, is the mark and is dropped.
    std::size_t i = file.size() >= 2 && unit(0) == 0xFEFF ? 2 : 0;
    for (; i < file.size(); i += 2) {
        std::uint32_t code = unit(i);
        // A high surrogate joins only when a low one follows it: D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = 0x1F600.
        if (code >= 0xD800 && code <= 0xDBFF && i + 2 < file.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            why = "it is not UTF-16 throughout: byte " + std::to_string(i) + " holds half of a character";
            return std::nullopt;
        }
        append_utf8(out, code);
    }
    return out;
}

void windows_1252_reading::feed(std::string_view piece)
{
    // One well-formed sequence settles it: the file is UTF-8, or mixed.
    if (utf8_sequence_) {
        return;
    }
    std::size_t i = 0;
    while (i < piece.size()) {
        const auto b = static_cast<unsigned char>(piece[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Once a sequence of two bytes or more is seen, verdict can never be true, so later feeds
        // return at once.
        if (const std::size_t length = utf8_sequence(piece.substr(i)); length > 0) {
            utf8_sequence_ = true;
            i += length;
            continue;
        }
        not_utf8_ = true;
        undefined_ = undefined_ || windows_1252_code(b) == 0;
        ++i;
    }
}

std::string utf8_from_windows_1252(std::string_view file)
{
    std::string out;
    // The extra eighth is room for high bytes, which grow to two or three bytes.
    out.reserve(file.size() + file.size() / 8);
    for (const char c : file) {
        append_utf8(out, windows_1252_code(static_cast<unsigned char>(c)));
    }
    return out;
}

void append_utf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // The header asks for code points up to U+10FFFF; this step does not check it.
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

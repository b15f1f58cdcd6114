#pragma once

// The encodings a spreadsheet or an old editor saves a script in, told
// from its bytes, and the script made UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class utf16_order : unsigned char { little_endian, big_endian };

// Whether a file that begins with `start` (at least its first four bytes,
// when it has them) is UTF-16: its mark, or ASCII characters each beside
// a NUL.
std::optional<utf16_order> utf16_order_of(std::string_view start);

// A UTF-16 file as UTF-8, its mark dropped; none, with why in `why`, when
// it is not well-formed UTF-16 (an odd number of bytes, a surrogate that is
// not part of a pair).
std::optional<std::string> utf8_from_utf16(std::string_view file, utf16_order order, std::string& why);

// Whether a file, fed in pieces that each end where a line does, reads as
// Windows-1252 (Latin-1 as Windows writes it) and not as UTF-8: some byte
// is not UTF-8, none is part of a well-formed UTF-8 sequence of two bytes
// or more (a file that holds both is mixed, and no one reading is right),
// and every byte is one Windows-1252 defines.
class windows_1252_reading {
public:
    void feed(std::string_view piece);
    [[nodiscard]] bool verdict() const { return not_utf8_ && !utf8_sequence_ && !undefined_; }

private:
    bool not_utf8_ = false;
    bool utf8_sequence_ = false;
    bool undefined_ = false;
};

// A Windows-1252 file as UTF-8.
std::string utf8_from_windows_1252(std::string_view file);

// Appends a code point (up to U+10FFFF) to `out` as UTF-8.
void append_utf8(std::string& out, std::uint32_t code);

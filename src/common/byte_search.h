#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Finds the first `byte` in [p, end), or returns nullptr. Inline, sixteen
// bytes at a time: on short lines a call to memchr costs more than the
// search itself.
inline const char* find_byte(const char* p, const char* end, char byte)
{
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(byte);
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
        if (hits != 0) {
            return p + std::countr_zero(hits);
        }
    }
#endif
    return static_cast<const char*>(std::memchr(p, byte, static_cast<std::size_t>(end - p)));
}

// Finds the first line feed in [p, end), like find_byte, and adds to
// `marks` how many double quotes, backslashes, TABs and CRs stand before
// it: a text line is checked for them in the same pass that finds its end.
inline const char* find_line_end_counting(const char* p, const char* end, std::size_t& marks)
{
#if defined(__SSE2__)
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, line_feed)));
        auto found = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                         _mm_or_si128(_mm_cmpeq_epi8(chunk, tab), _mm_cmpeq_epi8(chunk, carriage_return)))));
        if (ends != 0) {
            found &= (1U << std::countr_zero(ends)) - 1;
        }
        // Marks are few: a loop over them costs less than a portable popcount.
        for (; found != 0; found &= found - 1) {
            ++marks;
        }
        if (ends != 0) {
            return p + std::countr_zero(ends);
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n') {
            return p;
        }
        marks += *p == '"' || *p == '\\' || *p == '\t' || *p == '\r' ? 1 : 0;
    }
    return nullptr;
}

// Finds the first double quote, backslash or byte up to CR (a line feed,
// TAB or CR, or a rarer control byte) in [p, end); or returns end.
[[gnu::always_inline]] inline const char* find_text_mark(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Every byte up to CR in two steps: the few other control bytes are
        // found too, and the caller looks at what it found.
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                           _mm_cmpeq_epi8(_mm_min_epu8(chunk, last_control), chunk));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(found));
        if (hits != 0) {
            return p + std::countr_zero(hits);
        }
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) > '\r') {
        ++p;
    }
    return p;
}

// Skips the decimal digits at `p`, up to `end`: sixteen bytes at a time
// while they are there, for the scene numbers of every block.
inline const char* skip_digits(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    for (; end - p >= 16; p += 16) {
        const __m128i offset = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero);
        // A digit's offset from '0' is 0 to 9, unsigned: min(offset, 9) is then itself.
        const auto digits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset)));
        if (digits != 0xFFFFU) {
            return p + std::countr_one(digits);
        }
    }
#endif
    while (p < end && *p >= '0' && *p <= '9') {
        ++p;
    }
    return p;
}

// Whether the `size` bytes at `p` are those of `text`, a constant: compared
// sixteen bytes at a time (eight below that), inline, with one branch.
template <std::size_t size>
bool same_bytes(const char* p, const char* text)
{
    if constexpr (size < 8) {
        // Loaded into integers: a memcmp of a few bytes is not always inlined.
        unsigned long long a = 0;
        unsigned long long b = 0;
        std::memcpy(&a, p, size);
        std::memcpy(&b, text, size);
        return a == b;
    }
#if defined(__SSE2__)
    if constexpr (size >= 16) {
        const auto chunk_equal = [p, text](std::size_t at) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)));
        };
        // The last sixteen bytes overlap those before them.
        __m128i equal = chunk_equal(size - 16);
        for (std::size_t at = 0; at + 16 < size; at += 16) {
            equal = _mm_and_si128(equal, chunk_equal(at));
        }
        return _mm_movemask_epi8(equal) == 0xFFFF;
    }
#endif
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        unsigned long long a = 0;
        unsigned long long b = 0;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, text + i, 8);
        if (a != b) {
            return false;
        }
    }
    if (i < size) { // the last eight bytes, overlapping those compared
        unsigned long long a = 0;
        unsigned long long b = 0;
        std::memcpy(&a, p + size - 8, 8);
        std::memcpy(&b, text + size - 8, 8);
        return a == b;
    }
    return true;
}

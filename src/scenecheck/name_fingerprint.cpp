/*
 * Computes SipHash-2-4 of a byte string under a 128-bit key. Four state words are seeded from the
 * key halves XORed with fixed constants. Each whole 8-byte word passes through take, which runs
 * two rounds. A last word carries the 0 to 7 leftover bytes and the length, then four rounds
 * follow. little_endian makes the result the same on any byte order.
 */
#include "scenecheck/name_fingerprint.h"

#include <bit>

namespace {

struct sip_state {
    std::uint64_t v0;
    std::uint64_t v1;
    std::uint64_t v2;
    std::uint64_t v3;

    void round()
    {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void take(std::uint64_t m)
    {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
};

// Eight bytes as a little-endian number, whatever the machine.
std::uint64_t little_endian(const char* bytes, std::size_t size)
{
    std::uint64_t value = 0;
    // The loop reads from the last byte down, so byte 0 ends in the low bits; zero bytes give 0.
    for (std::size_t i = size; i > 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[i - 1]);
    }
    return value;
}

} // namespace

std::uint64_t siphash24(std::uint64_t k0, std::uint64_t k1, std::string_view bytes)
{
    sip_state s{k0 ^ 0x736F6D6570736575U, k1 ^ 0x646F72616E646F6DU, k0 ^ 0x6C7967656E657261U, k1 ^ 0x7465646279746573U};
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        s.take(little_endian(bytes.data() + i, 8));
    }
    // The length's low byte sits in the top byte. 11 bytes give 11 << 56, ORed with bytes 8 to 10;
    // the empty string hashes only this word.
    s.take(static_cast<std::uint64_t>(bytes.size()) << 56 | little_endian(bytes.data() + whole, bytes.size() - whole));
    s.v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i) {
        s.round();
    }
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

#include "document.h"

#include <algorithm>

namespace {

// The UTF-16 units of the character a byte starts: 2 past U+FFFF (a lead
// byte of four), 0 for a continuation byte, 1 otherwise (a byte that is
// not UTF-8 stands for one character, as an editor shows it).
std::size_t units_of(unsigned char b)
{
    if (b >= 0x80 && b < 0xC0) {
        return 0;
    }
    return b >= 0xF0 && b <= 0xF4 ? 2 : 1;
}

} // namespace

void document::index()
{
    starts_.assign(1, 0);
    for (std::size_t lf = text_.find('\n'); lf != std::string::npos; lf = text_.find('\n', lf + 1)) {
        starts_.push_back(lf + 1);
    }
}

std::string_view document::line(std::size_t l) const
{
    if (l >= starts_.size()) {
        return {};
    }
    const std::size_t end = l + 1 < starts_.size() ? starts_[l + 1] - 1 : text_.size();
    return std::string_view(text_).substr(starts_[l], end - starts_[l]);
}

std::size_t document::offset(text_position p, position_encoding e) const
{
    if (p.line >= starts_.size()) {
        return text_.size();
    }
    const std::string_view l = line(p.line);
    if (e == position_encoding::utf8) {
        return starts_[p.line] + std::min(p.character, l.size());
    }
    std::size_t units = 0;
    std::size_t byte = 0;
    for (; byte < l.size(); ++byte) {
        const std::size_t u = units_of(static_cast<unsigned char>(l[byte]));
        if (u > 0 && units >= p.character) {
            break;
        }
        units += u;
    }
    return starts_[p.line] + byte;
}

text_position document::position(std::size_t line_number, std::size_t byte, position_encoding e) const
{
    const std::string_view l = line(line_number);
    byte = std::min(byte, l.size());
    if (e == position_encoding::utf8) {
        return {line_number, byte};
    }
    std::size_t units = 0;
    for (std::size_t i = 0; i < byte; ++i) {
        units += units_of(static_cast<unsigned char>(l[i]));
    }
    return {line_number, units};
}

void document::replace(std::size_t from, std::size_t to, std::string_view text)
{
    from = std::min(from, text_.size());
    to = std::clamp(to, from, text_.size());
    text_.replace(from, to - from, text);
    index();
}

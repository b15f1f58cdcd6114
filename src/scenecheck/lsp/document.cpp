#include "scenecheck/lsp/document.h"

#include <algorithm>
#include <iterator>
#include <optional>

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

// The byte offset of character `character` of the line whose bytes are
// [begin, end), each read by `byte_at`; past the line's end, its end.
template <class ByteAt>
std::size_t offset_in_line(std::size_t begin, std::size_t end, std::size_t character, position_encoding e,
                           ByteAt byte_at)
{
    if (e == position_encoding::utf8) {
        return begin + std::min(character, end - begin);
    }
    std::size_t units = 0;
    std::size_t byte = begin;
    for (; byte < end; ++byte) {
        const std::size_t u = units_of(static_cast<unsigned char>(byte_at(byte)));
        if (u > 0 && units >= character) {
            break;
        }
        units += u;
    }
    return byte;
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
    const std::size_t begin = starts_[p.line];
    return offset_in_line(begin, begin + line(p.line).size(), p.character, e, [&](std::size_t i) { return text_[i]; });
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

namespace {

// A text being edited: its bytes with a gap where the last edit was, and
// its line starts split at the gap, those after it counted from the end of
// the text so that an edit before them leaves them as they are.
class gap_text {
public:
    explicit gap_text(std::string_view text) : bytes_(text.size() + slack), size_(text.size())
    {
        std::copy(text.begin(), text.end(), bytes_.begin());
        gap_start_ = text.size();
        gap_end_ = bytes_.size();
        before_.push_back(0);
        for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
            before_.push_back(lf + 1);
        }
    }

    [[nodiscard]] std::size_t lines() const { return before_.size() + after_.size(); }
    [[nodiscard]] std::size_t line_start(std::size_t l) const
    {
        return l < before_.size() ? before_[l] : size_ - after_[after_.size() - 1 - (l - before_.size())];
    }
    [[nodiscard]] char at(std::size_t i) const { return bytes_[i < gap_start_ ? i : i + (gap_end_ - gap_start_)]; }

    // The byte offset of a position, as document::offset counts it.
    [[nodiscard]] std::size_t offset(text_position p, position_encoding e) const
    {
        if (p.line >= lines()) {
            return size_;
        }
        const std::size_t begin = line_start(p.line);
        const std::size_t end = p.line + 1 < lines() ? line_start(p.line + 1) - 1 : size_;
        return offset_in_line(begin, end, p.character, e, [this](std::size_t i) { return at(i); });
    }

    void replace(std::size_t from, std::size_t to, std::string_view text)
    {
        from = std::min(from, size_);
        to = std::clamp(to, from, size_);
        move_gap(from);
        // The bytes [from, to) join the gap, and the lines that began in them go.
        gap_end_ += to - from;
        while (!after_.empty() && size_ - after_.back() <= to) {
            after_.pop_back();
        }
        size_ -= to - from;
        if (gap_end_ - gap_start_ < text.size()) {
            grow(text.size());
        }
        std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(gap_start_));
        for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
            before_.push_back(gap_start_ + lf + 1);
        }
        gap_start_ += text.size();
        size_ += text.size();
    }

    // The text and its line starts.
    void take(std::string& text, std::vector<std::size_t>& starts) const
    {
        text.reserve(size_);
        text.assign(bytes_.data(), gap_start_);
        text.append(bytes_.data() + gap_end_, bytes_.size() - gap_end_);
        starts.assign(before_.begin(), before_.end());
        std::transform(after_.rbegin(), after_.rend(), std::back_inserter(starts),
                       [&](std::size_t to_end) { return size_ - to_end; });
    }

private:
    static constexpr std::size_t slack = 4096;

    // Moves the gap to `to`, carrying the bytes and line starts between.
    void move_gap(std::size_t to)
    {
        if (to < gap_start_) {
            const std::size_t n = gap_start_ - to;
            std::copy_backward(bytes_.begin() + static_cast<std::ptrdiff_t>(to),
                               bytes_.begin() + static_cast<std::ptrdiff_t>(gap_start_),
                               bytes_.begin() + static_cast<std::ptrdiff_t>(gap_end_));
            gap_start_ -= n;
            gap_end_ -= n;
            while (before_.size() > 1 && before_.back() > to) {
                after_.push_back(size_ - before_.back());
                before_.pop_back();
            }
        } else if (to > gap_start_) {
            const std::size_t n = to - gap_start_;
            std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(gap_end_),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(gap_end_ + n),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(gap_start_));
            gap_start_ += n;
            gap_end_ += n;
            while (!after_.empty() && size_ - after_.back() <= to) {
                before_.push_back(size_ - after_.back());
                after_.pop_back();
            }
        }
    }

    // Makes the gap hold at least `wanted` bytes.
    void grow(std::size_t wanted)
    {
        const std::size_t tail = bytes_.size() - gap_end_;
        std::vector<char> bigger(std::max(bytes_.size() * 2, size_ + wanted + slack));
        std::copy(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(gap_start_), bigger.begin());
        std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(gap_end_), bytes_.end(),
                  bigger.end() - static_cast<std::ptrdiff_t>(tail));
        gap_end_ = bigger.size() - tail;
        bytes_.swap(bigger);
    }

    std::vector<char> bytes_;
    std::size_t size_;
    std::size_t gap_start_ = 0;
    std::size_t gap_end_ = 0;
    std::vector<std::size_t> before_; // line starts up to the gap
    std::vector<std::size_t> after_;  // the others, as bytes to the end, the nearest last
};

} // namespace

void document::apply(std::span<const change> changes, position_encoding e)
{
    // Most changes are one edit as it is typed: made in place, the line
    // starts after it shifted, not found again.
    if (changes.size() == 1 && !changes.front().whole) {
        const change& c = changes.front();
        const std::size_t from = offset(c.start, e);
        const std::size_t to = std::max(from, offset(c.end, e));
        std::vector<std::size_t> starts;
        starts.reserve(starts_.size() + static_cast<std::size_t>(std::count(c.text.begin(), c.text.end(), '\n')));
        const auto kept = std::upper_bound(starts_.begin(), starts_.end(), from);
        starts.assign(starts_.begin(), kept);
        for (std::size_t lf = c.text.find('\n'); lf != std::string::npos; lf = c.text.find('\n', lf + 1)) {
            starts.push_back(from + lf + 1);
        }
        for (auto after = std::upper_bound(kept, starts_.end(), to); after != starts_.end(); ++after) {
            starts.push_back(*after - (to - from) + c.text.size());
        }
        // A string's replace leaves it as it was when it throws; the
        // starts are swapped in only after it.
        text_.replace(from, to - from, c.text);
        starts_.swap(starts);
        return;
    }
    // Built aside and swapped in: if memory runs out, the text is as it was.
    std::optional<gap_text> edited;
    edited.emplace(text_);
    for (const change& c : changes) {
        if (c.whole) {
            edited.emplace(c.text);
        } else {
            const std::size_t from = edited->offset(c.start, e);
            edited->replace(from, std::max(from, edited->offset(c.end, e)), c.text);
        }
    }
    std::string edited_text;
    std::vector<std::size_t> starts;
    edited->take(edited_text, starts);
    text_.swap(edited_text);
    starts_.swap(starts);
}

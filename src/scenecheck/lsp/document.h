#pragma once

// A script open in the editor: its text, its lines, and positions as the
// protocol counts them (lines from 0; columns in UTF-16 code units, or in
// bytes when the client reads UTF-8).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class position_encoding : unsigned char { utf16, utf8 };

struct text_position {
    std::size_t line;
    std::size_t character;
};

class document {
public:
    explicit document(std::string text = {}) : text_(std::move(text)) { index(); }

    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] std::size_t lines() const { return starts_.size(); }
    // A line without its line feed (the scripts' lines end at LF only).
    [[nodiscard]] std::string_view line(std::size_t l) const;
    [[nodiscard]] std::size_t line_start(std::size_t l) const { return starts_[l]; }

    // The byte offset of a position; past the end of its line, or of the
    // text, it stands at that end.
    [[nodiscard]] std::size_t offset(text_position p, position_encoding e) const;
    // A position from a line (from 0) and a byte in it (from 0).
    [[nodiscard]] text_position position(std::size_t line, std::size_t byte, position_encoding e) const;

    // One change as the client sends it: the text between two positions
    // replaced, or the whole text when `whole`.
    struct change {
        bool whole = false;
        text_position start{};
        text_position end{};
        std::string text;
    };
    // Applies changes in order, each to the text the ones before it made;
    // all of them or, when memory runs out, none. A run of changes costs
    // the bytes between them, not the whole text each.
    void apply(std::span<const change> changes, position_encoding e);

private:
    void index();

    std::string text_;
    std::vector<std::size_t> starts_;
};

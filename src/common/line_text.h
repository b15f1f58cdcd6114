#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// How many bytes of a line (without its line feed) are its text, as
// scene2java reads it: up to its first NUL, and before that up to its first
// CR. Nothing after that end is translated, checked as text or shown.
inline std::size_t text_length(const char* line, std::size_t size)
{
    std::size_t length = size;
    if (const void* nul = std::memchr(line, '\0', size)) {
        length = static_cast<std::size_t>(static_cast<const char*>(nul) - line);
    }
    if (const void* cr = std::memchr(line, '\r', length)) {
        length = static_cast<std::size_t>(static_cast<const char*>(cr) - line);
    }
    return length;
}

// The text of a line, as text_length ends it.
inline std::string_view line_text(std::string_view line)
{
    return line.substr(0, text_length(line.data(), line.size()));
}

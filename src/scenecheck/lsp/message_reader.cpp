#include "message_reader.h"

#include <charconv>

namespace {

constexpr std::string_view length_name = "content-length";

// Whether a header line is "Content-Length: N" (the name in any case, blanks
// around the value); its N.
std::optional<std::size_t> content_length(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon != length_name.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = line[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != length_name[i]) {
            return std::nullopt;
        }
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return n;
}

} // namespace

void message_reader::consume(std::size_t count)
{
    start_ += count;
    // The bytes taken are dropped once they are the larger part.
    if (start_ > pending_.size() / 2) {
        pending_.erase(0, start_);
        start_ = 0;
    }
}

void message_reader::resync()
{
    const std::string_view rest = std::string_view(pending_).substr(start_);
    // The next header that begins a line; all but a few bytes, which may
    // be the start of one, when none has come yet.
    for (std::size_t at = rest.find('\n'); at != std::string_view::npos; at = rest.find('\n', at + 1)) {
        if (rest.size() - at - 1 >= length_name.size()) {
            std::string_view name = rest.substr(at + 1, length_name.size());
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i) {
                const char c = name[i];
                same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == length_name[i];
            }
            if (same) {
                consume(at + 1);
                return;
            }
        }
    }
    consume(rest.size() > length_name.size() ? rest.size() - length_name.size() : 0);
}

message_reader::result message_reader::next(std::string& body, std::string& fault)
{
    if (!body_size_) {
        const std::string_view rest = std::string_view(pending_).substr(start_);
        const std::size_t end = rest.find("\r\n\r\n");
        if (end == std::string_view::npos) {
            // A header never runs long: one that does is no header.
            if (rest.size() > 8192) {
                fault = "a header of more than 8192 bytes without its end";
                resync();
                return result::fault;
            }
            return result::none;
        }
        std::optional<std::size_t> size;
        for (std::size_t line = 0; line < end;) {
            const std::size_t eol = rest.find("\r\n", line);
            if (const std::optional<std::size_t> n = content_length(rest.substr(line, eol - line))) {
                size = n;
            }
            line = eol + 2;
        }
        if (!size) {
            fault = "a message header without a Content-Length";
            consume(end + 4);
            return result::fault;
        }
        if (*size > most_body) {
            fault = "a message of " + std::to_string(*size) + " bytes, more than the " + std::to_string(most_body) +
                    " taken";
            consume(end + 4);
            resync();
            return result::fault;
        }
        consume(end + 4);
        body_size_ = size;
    }
    if (held() < *body_size_) {
        return result::none;
    }
    body.assign(pending_, start_, *body_size_);
    consume(*body_size_);
    body_size_.reset();
    return result::body;
}

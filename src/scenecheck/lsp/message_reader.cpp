#include "scenecheck/lsp/message_reader.h"

#include <algorithm>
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

std::size_t message_reader::find_length(std::size_t from) const
{
    const std::string_view rest = std::string_view(pending_).substr(start_);
    for (std::size_t at = from; at + length_name.size() <= rest.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < length_name.size() && same; ++i) {
            const char c = rest[at + i];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == length_name[i];
        }
        if (same) {
            return at;
        }
    }
    return std::string_view::npos;
}

void message_reader::resync(std::size_t from, std::size_t at_least)
{
    // The next "Content-Length", wherever it stands: a header cut short or
    // a wrong length leaves the next header behind the bytes of a body,
    // not at the start of a line.
    const std::size_t at = find_length(from);
    if (at != std::string_view::npos) {
        consume(at);
        resyncing_ = false;
        return;
    }
    // None yet: all but the bytes that may be the start of one, and at
    // least the fault itself; what comes before the next one is skipped as
    // it arrives, as part of the same fault.
    const std::size_t rest = held();
    consume(std::min(rest, std::max(at_least, rest > length_name.size() ? rest - length_name.size() : 0)));
    resyncing_ = true;
}

void message_reader::drop()
{
    // The messages held after a whole body are kept.
    if (body_size_ && held() >= *body_size_) {
        consume(*body_size_);
        body_size_.reset();
        return;
    }
    std::string().swap(pending_);
    start_ = 0;
    body_size_.reset();
    resyncing_ = true;
}

message_reader::result message_reader::next(std::string& body, std::string& fault)
{
    if (resyncing_) {
        resync(0, 0);
        if (resyncing_) {
            return result::none;
        }
    }
    if (!body_size_) {
        const std::string_view rest = std::string_view(pending_).substr(start_);
        const std::size_t end = rest.find("\r\n\r\n");
        if (end == std::string_view::npos) {
            // A header never runs long: one that does is no header.
            if (rest.size() > 8192) {
                fault = "a header of more than 8192 bytes without its end";
                resync(1, 1);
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
            fault = "a message header without a Content-Length that reads as a number of bytes";
            resync(1, end + 4);
            return result::fault;
        }
        if (*size > most_body) {
            fault = "a message of " + std::to_string(*size) + " bytes, more than the " + std::to_string(most_body) +
                    " taken";
            resync(1, end + 4);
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

#pragma once

// The framing of the language server protocol: each message a header of
// "Name: value" lines (Content-Length among them), an empty line, and that
// many bytes of body. Bytes go in as they arrive; whole bodies come out.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class message_reader {
public:
    // The largest body taken; a longer one is refused and skipped, so that
    // a wrong length cannot make the server hold the world.
    static constexpr std::size_t most_body = std::size_t{256} << 20;

    void feed(std::string_view bytes) { pending_.append(bytes); }

    // What the next message is: a body, a fault in the framing (said in
    // `fault`, the bytes in question skipped up to the next header that
    // reads well), or nothing yet.
    enum class result { body, fault, none };
    result next(std::string& body, std::string& fault);

    // Drops the message being read, when there is no room for it: its
    // body alone when it is held whole; else every byte held, and the rest
    // of it is skipped as it comes, as after a fault in the framing.
    void drop();

    // Bytes held that make no whole message.
    [[nodiscard]] std::size_t held() const { return pending_.size() - start_; }

private:
    // Drops what is before `at`, and later the bytes taken, in one move.
    void consume(std::size_t count);
    // Where the next "Content-Length" stands in the bytes held, from byte
    // `from` on; npos when none has come.
    [[nodiscard]] std::size_t find_length(std::size_t from) const;
    // Skips, after a fault, to the next Content-Length from byte `from`
    // on, wherever it stands; when none has come, at least `at_least` bytes,
    // and what comes until one does.
    void resync(std::size_t from, std::size_t at_least);

    std::string pending_;
    std::size_t start_ = 0;
    std::optional<std::size_t> body_size_; // once a header is read
    bool resyncing_ = false;               // skipping to the next header after a fault
};

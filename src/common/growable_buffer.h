#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

// A buffer of bytes that a reader fills from the start and grows, by
// doubling, only when full. Failing to grow is an answer, not an abort.
class growable_buffer {
public:
    bool allocate(std::size_t capacity) { return resize(capacity); }
    bool grow() { return capacity_ <= SIZE_MAX / 2 && resize(capacity_ * 2); }
    [[nodiscard]] char* data() const { return bytes_.get(); }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }

private:
    struct free_deleter {
        void operator()(char* p) const { std::free(p); }
    };

    bool resize(std::size_t capacity)
    {
        // realloc moves large blocks by remapping them rather than copying.
        auto* bytes = static_cast<char*>(std::realloc(bytes_.get(), capacity));
        if (bytes == nullptr) {
            return false;
        }
        static_cast<void>(bytes_.release());
        bytes_.reset(bytes);
        capacity_ = capacity;
        return true;
    }

    std::unique_ptr<char, free_deleter> bytes_;
    std::size_t capacity_ = 0;
};

#include "scenesplit/mapped_file.h"

#include "scenesplit/block_reader.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string_view>

namespace {

// One window of the file, unmapped when replaced or left.
class mapping {
public:
    mapping() = default;
    mapping(const mapping&) = delete;
    mapping& operator=(const mapping&) = delete;
    ~mapping() { release(); }

    // Maps `length` bytes of `fd` from `offset`, a multiple of the page size.
    bool map(int fd, off_t offset, std::size_t length)
    {
        release();
        void* const at = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, offset);
        if (at == MAP_FAILED) {
            return false;
        }
        data_ = static_cast<const char*>(at);
        length_ = length;
        return true;
    }

    [[nodiscard]] const char* data() const { return data_; }

private:
    void release()
    {
        if (data_ != nullptr) {
            munmap(const_cast<char*>(data_), length_);
            data_ = nullptr;
        }
    }

    const char* data_ = nullptr;
    std::size_t length_ = 0;
};

// The file from an offset on, a window at a time.
class file_windows {
public:
    file_windows(int fd, std::uint64_t next, std::uint64_t page_size, std::size_t window)
        : fd_(fd), next_(next), page_size_(page_size), window_(window), length_(window)
    {
    }

    // Maps the window from the first byte not yet split; false, with errno
    // set, when it cannot. The file is measured again for each window: it
    // may have grown, or been cut short, since (bytes split stay split).
    bool map_next()
    {
        struct stat status { };
        if (fstat(fd_, &status) != 0) {
            return false;
        }
        size_ = std::max(static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0)), next_);
        // The window runs from the page that holds the next byte.
        const std::uint64_t base = next_ - next_ % page_size_;
        const std::uint64_t end = size_ - next_ > length_ ? next_ + length_ : size_;
        at_end_ = end == size_;
        rest_ = {};
        if (end > next_) {
            if (!map_.map(fd_, static_cast<off_t>(base), end - base)) {
                return false;
            }
            rest_ = std::string_view(map_.data() + (next_ - base), end - next_);
        }
        return true;
    }

    // Past the `taken` bytes split from this window; false when a block
    // longer than any window could be is all that is left.
    bool advance(std::size_t taken)
    {
        if (taken != 0) {
            next_ += taken;
            length_ = window_;
        } else if (length_ <= SIZE_MAX / 2) {
            length_ *= 2; // a block longer than the window
        } else {
            return false;
        }
        return true;
    }

    [[nodiscard]] std::string_view rest() const { return rest_; }
    [[nodiscard]] bool at_end() const { return at_end_; }
    [[nodiscard]] std::uint64_t size() const { return size_; }

private:
    int fd_;
    std::uint64_t next_; // the first byte not yet split
    std::uint64_t page_size_;
    std::size_t window_;
    std::uint64_t length_; // of this window, from next_ on
    std::uint64_t size_ = 0;
    bool at_end_ = false;
    std::string_view rest_;
    mapping map_;
};

} // namespace

split_result split_mapped_file(int fd, output_buffer& out, split_limits limits, std::string& fault, int& error,
                               std::size_t window)
{
    struct stat status { };
    const off_t start = lseek(fd, 0, SEEK_CUR);
    const long page = sysconf(_SC_PAGESIZE);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || start < 0 || status.st_size <= start || page <= 0) {
        return split_result::not_mapped;
    }
    file_windows windows(fd, static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(page), window);
    if (!windows.map_next()) {
        return split_result::not_mapped;
    }
    try {
        part_writer writer(out, limits);
        block_reader reader;
        writer.begin();
        for (;;) {
            std::size_t taken = 0;
            if (!split_blocks(windows.rest(), windows.at_end(), reader, writer, taken, fault)) {
                return split_result::refused;
            }
            if (!out.flush()) {
                return split_result::write_failed;
            }
            if (windows.at_end()) {
                break;
            }
            if (!windows.advance(taken)) {
                return split_result::out_of_memory;
            }
            if (!windows.map_next()) {
                error = errno;
                return error == ENOMEM ? split_result::out_of_memory : split_result::read_failed;
            }
        }
        writer.end();
        if (!out.flush()) {
            return split_result::write_failed;
        }
    } catch (const std::bad_alloc&) {
        return split_result::out_of_memory;
    }
    static_cast<void>(lseek(fd, static_cast<off_t>(windows.size()), SEEK_SET)); // where reading to the end leaves it
    return split_result::done;
}

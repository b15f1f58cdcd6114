// Splitting a file by mapping it a window at a time gives what reading it
// gives: windows of any size, blocks longer than a window, a start past
// the file's beginning, a file that grows while it is split; and what it
// cannot map it leaves to the reading, untouched.

#include "scenesplit/mapped_file.h"
#include "scenesplit/split_stream.h"

#include "memory_input.h"
#include "memory_sink.h"
#include "translated_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// A temporary file holding `bytes`, open for reading and writing.
struct temporary_file {
    explicit temporary_file(const std::string& bytes)
    {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr ? dir : "/tmp") + "/scenesplit-mapped-XXXXXX";
        fd = mkstemp(path.data());
        EXPECT_GE(fd, 0);
        append(bytes);
        EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
    }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
    ~temporary_file()
    {
        close(fd);
        unlink(path.c_str());
    }

    // Writes at the end, leaving the offset where it was.
    void append(const std::string& bytes) const
    {
        EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), lseek(fd, 0, SEEK_END)), static_cast<ssize_t>(bytes.size()));
    }

    std::string path;
    int fd = -1;
};

std::string split_read(const std::string& java)
{
    memory_input in{java, 1000};
    memory_sink sink;
    std::string fault;
    const split_result result = split_stream(memory_input::read, &in, sink.out, {}, fault);
    return result == split_result::done ? sink.flushed() : "refused: " + fault;
}

std::string split_mapped(int fd, std::size_t window, memory_sink& sink)
{
    std::string fault;
    int error = 0;
    const split_result result = split_mapped_file(fd, sink.out, {}, fault, error, window);
    return result == split_result::done      ? sink.flushed()
           : result == split_result::refused ? "refused: " + fault
                                             : "result " + std::to_string(static_cast<int>(result));
}

std::string split_mapped(int fd, std::size_t window)
{
    memory_sink sink;
    return split_mapped(fd, window, sink);
}

// A story of `lines` scenes, its texts from short to far longer than a page.
std::vector<std::string> random_story(std::mt19937& random, std::size_t lines)
{
    std::vector<std::string> story;
    for (std::size_t i = 1; i <= lines; ++i) {
        const std::string next = std::to_string(i % lines + 1);
        const std::size_t length = random() % 8 == 0 ? random() % 20000 : random() % 80;
        switch (random() % 4) {
        case 0:
            story.push_back(std::to_string(i) + "\tB\t" + next + "\tYes,No");
            break;
        case 1:
            story.push_back(std::to_string(i) + "\tC\t" + next + ",1,START");
            break;
        default:
            story.push_back(std::to_string(i) + "\tT\t" + next + '\t' + std::string(length, 't'));
        }
    }
    return story;
}

TEST(mapped_file, splits_as_reading_does_in_windows_of_any_size)
{
    std::mt19937 random(5);
    for (int story = 0; story < 20; ++story) {
        const std::string java = translate(random_story(random, 1 + random() % 200)).java;
        const std::string expected = split_read(java);
        for (const std::size_t window : {std::size_t{1}, std::size_t{4096}, std::size_t{10000}, default_window}) {
            const temporary_file file(java);
            ASSERT_EQ(split_mapped(file.fd, window), expected) << window << "-byte windows";
            // The offset is left at the end, as reading would leave it.
            EXPECT_EQ(lseek(file.fd, 0, SEEK_CUR), static_cast<off_t>(java.size()));
        }
    }
}

TEST(mapped_file, starts_at_the_offset_and_refuses_as_reading_does)
{
    const translated t = translate({"1\tT\t2\tHello", "2\tB\t3\tYes,No", "3\tC\t1,2,3"});
    const temporary_file file(t.java);
    // From the second block on, as a shell's earlier reader would leave it.
    ASSERT_EQ(lseek(file.fd, static_cast<off_t>(t.block_starts[1]), SEEK_SET), static_cast<off_t>(t.block_starts[1]));
    EXPECT_EQ(split_mapped(file.fd, 4096), split_read(t.java.substr(t.block_starts[1])));
    // A block cut short, at a page's edge and not.
    for (const std::size_t cut : {std::size_t{1}, std::size_t{7}, t.java.size() - 1}) {
        const temporary_file short_file(t.java.substr(0, cut));
        const std::string mapped = split_mapped(short_file.fd, 4096);
        EXPECT_EQ(mapped, split_read(t.java.substr(0, cut)));
        EXPECT_EQ(mapped.substr(0, 9), "refused: ") << mapped;
    }
}

TEST(mapped_file, reads_what_the_file_gains_while_it_is_split)
{
    const std::string first = translate(std::vector<std::string>(3000, "1\tT\t2\tbefore")).java;
    const std::string more = translate(std::vector<std::string>(3000, "2\tT\t1\tafter")).java;
    ASSERT_GT(first.size(), 8192U);
    const temporary_file file(first);
    // The first write of output makes the file grow, as a writer still
    // appending to it would.
    struct growing_sink : memory_sink {
        const temporary_file* file = nullptr;
        const std::string* more = nullptr;
        static bool drain(void* context, const char* data, std::size_t size)
        {
            auto* sink = static_cast<growing_sink*>(context);
            if (sink->more != nullptr) {
                sink->file->append(*sink->more);
                sink->more = nullptr;
            }
            return memory_sink::drain(static_cast<memory_sink*>(sink), data, size);
        }
    } sink;
    sink.file = &file;
    sink.more = &more;
    sink.out = output_buffer(sink.storage.data(), sink.storage.size(), growing_sink::drain, &sink);
    EXPECT_EQ(split_mapped(file.fd, 4096, sink), split_read(first + more));
}

TEST(mapped_file, leaves_what_it_cannot_map_to_reading)
{
    const temporary_file empty("");
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const int null = open("/dev/null", O_RDONLY);
    const temporary_file read_to_the_end("if( m_scene == 1 ){\n");
    ASSERT_EQ(lseek(read_to_the_end.fd, 0, SEEK_END), 20);
    for (const int fd : {empty.fd, pipe_ends[0], null, read_to_the_end.fd}) {
        memory_sink sink;
        std::string fault;
        int error = 0;
        EXPECT_EQ(split_mapped_file(fd, sink.out, {}, fault, error), split_result::not_mapped) << fd;
        EXPECT_EQ(sink.flushed(), "") << fd;
    }
    EXPECT_EQ(lseek(read_to_the_end.fd, 0, SEEK_CUR), 20);
    close(null);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

} // namespace

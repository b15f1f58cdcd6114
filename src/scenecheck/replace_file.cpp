#include "scenecheck/replace_file.h"

#include "common/descriptor_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

std::string why(const char* doing)
{
    return std::string(doing) + ": " + std::strerror(errno);
}

std::optional<std::string> read_all(int fd, std::string& text)
{
    descriptor source{fd};
    char buffer[std::size_t{64} * 1024];
    for (;;) {
        const long got = read_descriptor(&source, buffer, sizeof buffer);
        if (got < 0) {
            return std::string("read error: ") + std::strerror(source.error);
        }
        if (got == 0) {
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool same_file(const struct stat& now, const file_identity& then)
{
    return now.st_dev == then.device && now.st_ino == then.inode && now.st_size == then.size &&
           now.st_mtim.tv_sec == then.modified.tv_sec && now.st_mtim.tv_nsec == then.modified.tv_nsec;
}

struct closer {
    int fd;
    explicit closer(int descriptor) : fd(descriptor) { }
    closer(const closer&) = delete;
    closer& operator=(const closer&) = delete;
    ~closer()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

} // namespace

std::optional<std::string> read_whole_file(const std::string& path, std::string& text, file_identity& identity,
                                           bool to_replace)
{
    // A named pipe to be refused is not waited on for a writer.
    const closer file{open(path.c_str(), O_RDONLY | O_CLOEXEC | (to_replace ? O_NONBLOCK : 0))};
    if (file.fd < 0) {
        return std::string(std::strerror(errno));
    }
    struct stat info { };
    if (fstat(file.fd, &info) != 0) {
        return std::string(std::strerror(errno));
    }
    identity = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_mode, info.st_uid, info.st_gid};
    if (to_replace && !S_ISREG(info.st_mode)) {
        return std::string("not a regular file: only a regular file is repaired in place "
                           "(repair a copy, or read it from standard input)");
    }
    // Root may write any file, but an owner who took the write permission
    // away meant the file to stay as it is.
    if (to_replace && (info.st_mode & S_IWUSR) == 0) {
        return std::string("its owner may not write it: it is left as it is");
    }
    // A file is read into its own size at once, not grown by doubling.
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        text.reserve(static_cast<std::size_t>(info.st_size));
    }
    if (to_replace && fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        return std::string(std::strerror(errno));
    }
    return read_all(file.fd, text);
}

std::optional<std::string> read_whole_input(std::string& text)
{
    struct stat info { };
    if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        text.reserve(static_cast<std::size_t>(info.st_size));
    }
    return read_all(STDIN_FILENO, text);
}

std::optional<std::string> replace_file(const std::string& path, std::string_view text, const file_identity& read_as,
                                        void (*before_rename)(void* context), void* context)
{
    // The file a link names is replaced, and the link kept.
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return why("cannot find it again");
    }
    const std::string target = resolved.get();
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
    // The new file's name, cut short where the old one's would make it too
    // long for the folder.
    constexpr std::string_view suffix = ".scenecheck-XXXXXX";
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t most = longest > 0 ? static_cast<std::size_t>(longest) : std::size_t{255};
    const std::string base = target.substr(slash + 1);
    const std::size_t kept = std::min(base.size(), most > suffix.size() + 1 ? most - suffix.size() - 1 : 0);
    std::string temporary = folder + "/." + base.substr(0, kept) + std::string(suffix);
    const closer out{mkostemp(temporary.data(), O_CLOEXEC)};
    if (out.fd < 0) {
        return why("cannot write a new file beside it");
    }
    const auto fail = [&](const char* doing) {
        std::string said = why(doing);
        unlink(temporary.c_str());
        return said;
    };
    descriptor sink{out.fd};
    if (!write_descriptor(&sink, text.data(), text.size())) {
        errno = sink.error;
        return fail("cannot write the repaired text");
    }
    if (fchmod(out.fd, read_as.mode & 07777) != 0) {
        return fail("cannot give the new file the old one's mode");
    }
    // Only the owner's own files may keep their owner; others become the
    // repairer's, as any editor's save would make them.
    const int owned = fchown(out.fd, read_as.owner, read_as.group);
    static_cast<void>(owned);
    if (fsync(out.fd) != 0) {
        return fail("cannot write the repaired text to disk");
    }
    if (before_rename != nullptr) {
        before_rename(context);
    }
    struct stat now { };
    if (stat(target.c_str(), &now) != 0 || !same_file(now, read_as)) {
        unlink(temporary.c_str());
        return std::string("it changed while it was being repaired; it is left as it now is");
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        return fail("cannot put the repaired file in its place");
    }
    // The rename itself on disk, as far as the folder allows.
    const closer dir{open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) {
        (void)fsync(dir.fd);
    }
    return std::nullopt;
}

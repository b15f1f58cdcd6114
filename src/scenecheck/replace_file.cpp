#include "scenecheck/replace_file.h"

#include "common/descriptor_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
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

namespace {

// The old file's extended attributes (an access list, a tag a desktop
// gave it) on the new one; false, with errno, when one cannot be.
bool copy_attributes(int from, int to)
{
    const ssize_t size = flistxattr(from, nullptr, 0);
    if (size <= 0) {
        return size == 0 || errno == ENOTSUP;
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = flistxattr(from, names.data(), names.size());
    if (listed < 0) {
        return false;
    }
    names.resize(static_cast<std::size_t>(listed));
    std::string value;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* name = names.c_str() + at;
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0) {
            return false;
        }
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
            return false;
        }
    }
    return true;
}

// Writes all of `text` at the start of the file, and ends the file there.
bool write_over(int fd, std::string_view text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
}

void sync_folder(const std::string& folder)
{
    // The folder's entries on disk, as far as the folder allows.
    const closer dir{open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) {
        (void)fsync(dir.fd);
    }
}

constexpr const char* changed_meanwhile = "it changed while it was being repaired; it is left as it now is";

// Where a file stands: the file itself (a symbolic link followed) and its
// folder, and a name for a new file beside it.
struct place {
    std::string target;
    std::string folder;
    std::string beside; // a template for mkostemp
};

std::optional<place> place_of(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    place p;
    p.target = resolved.get();
    const std::size_t slash = p.target.rfind('/');
    p.folder = slash == 0 ? "/" : p.target.substr(0, slash);
    // Cut short where the old name would make the new one too long.
    constexpr std::string_view suffix = ".scenecheck-XXXXXX";
    const long longest = pathconf(p.folder.c_str(), _PC_NAME_MAX);
    const std::size_t most = longest > 0 ? static_cast<std::size_t>(longest) : std::size_t{255};
    const std::string base = p.target.substr(slash + 1);
    const std::size_t kept = std::min(base.size(), most > suffix.size() + 1 ? most - suffix.size() - 1 : 0);
    p.beside = p.folder + "/." + base.substr(0, kept) + std::string(suffix);
    return p;
}

// A file with other names (hard links) is written over where it is, so
// that every name keeps it. Its old text waits in a file beside it until
// the new one is on disk, and goes back if the write fails.
std::optional<std::string> write_in_place(const place& p, int fd, std::string_view text, const file_identity& read_as,
                                          void (*before_write)(void* context), void* context)
{
    std::string old;
    if (lseek(fd, 0, SEEK_SET) != 0) {
        return why("cannot read it again");
    }
    if (const std::optional<std::string> failed = read_all(fd, old)) {
        return "cannot read it again: " + *failed;
    }
    std::string backup = p.beside;
    const closer saved{mkostemp(backup.data(), O_CLOEXEC)};
    if (saved.fd < 0) {
        return why("cannot keep its old text in a file beside it");
    }
    descriptor sink{saved.fd};
    if (!write_descriptor(&sink, old.data(), old.size()) || fsync(saved.fd) != 0) {
        errno = sink.error != 0 ? sink.error : errno;
        std::string said = why("cannot keep its old text in a file beside it");
        unlink(backup.c_str());
        return said;
    }
    if (before_write != nullptr) {
        before_write(context);
    }
    struct stat now { };
    if (fstat(fd, &now) != 0 || !same_file(now, read_as)) {
        unlink(backup.c_str());
        return std::string(changed_meanwhile);
    }
    if (!write_over(fd, text)) {
        std::string said = why("cannot write the repaired text over it");
        if (!write_over(fd, old)) {
            return said + "; its old text is kept in " + backup;
        }
        unlink(backup.c_str());
        return said + "; it is as it was";
    }
    unlink(backup.c_str());
    sync_folder(p.folder);
    return std::nullopt;
}

} // namespace

std::optional<std::string> replace_file(const std::string& path, std::string_view text, const file_identity& read_as,
                                        void (*before_rename)(void* context), void* context)
{
    // The file a link names is replaced, and the link kept.
    const std::optional<place> p = place_of(path);
    if (!p) {
        return why("cannot find it again");
    }
    const closer old{open(p->target.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat was { };
    if (old.fd < 0 || fstat(old.fd, &was) != 0) {
        return why("cannot open it again");
    }
    if (!same_file(was, read_as)) {
        return std::string(changed_meanwhile);
    }
    if (was.st_nlink > 1) {
        const closer written{open(p->target.c_str(), O_RDWR | O_CLOEXEC)};
        if (written.fd < 0) {
            return why("cannot open it to write it where it is (it has other names)");
        }
        return write_in_place(*p, written.fd, text, read_as, before_rename, context);
    }
    std::string temporary = p->beside;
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
    if (!copy_attributes(old.fd, out.fd)) {
        return fail("cannot give the new file the old one's extended attributes");
    }
    if (fsync(out.fd) != 0) {
        return fail("cannot write the repaired text to disk");
    }
    if (before_rename != nullptr) {
        before_rename(context);
    }
    // The two files change places at once, and the one taken out is
    // looked at: when it is not the file read, as it was read (another
    // program saved or appended to it meanwhile), they change back.
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, p->target.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat taken { };
        const bool same = stat(temporary.c_str(), &taken) == 0 && same_file(taken, read_as);
        if (!same) {
            (void)renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, p->target.c_str(), RENAME_EXCHANGE);
        }
        unlink(temporary.c_str());
        sync_folder(p->folder);
        return same ? std::nullopt : std::optional<std::string>(changed_meanwhile);
    }
    // A file system that cannot exchange: a last look, then the rename.
    struct stat now { };
    if (stat(p->target.c_str(), &now) != 0 || !same_file(now, read_as)) {
        unlink(temporary.c_str());
        return std::string(changed_meanwhile);
    }
    if (rename(temporary.c_str(), p->target.c_str()) != 0) {
        return fail("cannot put the repaired file in its place");
    }
    sync_folder(p->folder);
    return std::nullopt;
}

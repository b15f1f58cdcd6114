#pragma once

// Reads a script whole, and replaces it whole: the new text goes to a new
// file beside it, on disk before it takes the old one's place, so that a
// failure anywhere leaves the old file as it was.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

// What a file was when it was read: replaced only if it still is.
struct file_identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

// Reads all of a file; why not, when it could not be. A file `to_replace`
// is read only when replace_file may take its place: a regular file that
// its owner may write (anything else is left unread, so that a named pipe
// loses nothing to a refusal).
std::optional<std::string> read_whole_file(const std::string& path, std::string& text, file_identity& identity,
                                           bool to_replace = false);

// Reads all of standard input; why not, when it could not be.
std::optional<std::string> read_whole_input(std::string& text);

// Replaces the file at `path` (a symbolic link is followed, and the file
// it names replaced) by `text`, with the old file's mode and extended
// attributes; why not, when it could not be, and then the old file is as
// it was, or as another program left it meanwhile (a save, an append). A
// file with other names (hard links) is written over where it is, its old
// text kept beside it until the new is on disk. `before_rename`, for tests,
// runs once the new text is on disk, just before it takes the old's place.
std::optional<std::string> replace_file(const std::string& path, std::string_view text, const file_identity& read_as,
                                        void (*before_rename)(void* context) = nullptr, void* context = nullptr);

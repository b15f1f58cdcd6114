#pragma once

// Windows paths written in a text: a drive (D:\notes), a network name
// (\\PC\share), or segments between backslashes that end in a file's name
// (data\new\file.txt). Java reads a backslash as the start of an escape,
// so such a path shows the reader other words unless each of its
// backslashes is written twice.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A path in a field, [begin, end), that holds a backslash starting an
// escape: one not written twice.
struct text_path {
    std::size_t begin;
    std::size_t end;
    bool unc = false;             // it begins with the two backslashes of a network name
    bool invalid_escape = false;  // some escape in it is none javac knows: the text does not compile
    std::size_t first_escape = 0; // where its first such backslash stands
};

// The paths of a field that hold such a backslash, in order; `from` is
// where its first backslash stands, when known.
std::vector<text_path> written_paths(std::string_view field, std::size_t from = 0);

// Where a backslash is inserted so that the string's value is the path as
// written: offsets into the field, each with how many backslashes go there.
struct path_insertion {
    std::size_t at;
    std::size_t backslashes;
};
std::vector<path_insertion> path_repair(std::string_view field, const text_path& path);

// What Java makes of the escapes in a path, for a message: "\n is a line
// break and \t a TAB".
std::string escapes_named(std::string_view field, const text_path& path);

/*
 * Helpers the scenecheck commands share: putting text on the output buffer, showing - as <stdin>,
 * printing a diagnostic's fixes when repair_wanted allows, and reading each file of a story into
 * the checker, with any open or read failure told on standard error.
 */
#include "scenecheck/cli/command.h"

#include "common/descriptor_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void put(output_buffer& out, std::string_view text)
{
    out.put(text.data(), text.size());
}

std::string shown_name(const std::string& file)
{
    return file == "-" ? "<stdin>" : file;
}

void put_fixes(output_buffer& out, const std::string& name, const diagnostic& d, bool unsafe)
{
    if (repair_wanted(d.repairable, unsafe)) {
        for (const fix& f : d.fixes) {
            put(out, format_fix(name, f));
        }
    }
}

namespace {

// Reads one file into the checker; false, and said why, when it could not.
bool read_file(const std::string& file, script_checker& checker)
{
    const bool standard_input = file == "-";
    const std::string name = shown_name(file);
    // open returns -1 and sets errno when the file cannot be opened; standard input is taken as it
    // is.
    descriptor source{standard_input ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (source.fd < 0) {
        std::fprintf(stderr, "scenecheck: %s: %s\n", file.c_str(), std::strerror(errno));
        return false;
    }
    const read_result read = checker.read(read_descriptor, &source, name);
    // Standard input is left open; only a descriptor opened here is closed.
    if (!standard_input) {
        close(source.fd);
    }
    if (read != read_result::done) {
        std::fprintf(stderr, "scenecheck: %s: %s\n", name.c_str(),
                     read == read_result::out_of_memory
                         ? "line too long: Cannot allocate memory"
                         : (std::string("read error: ") + std::strerror(source.error)).c_str());
        return false;
    }
    return true;
}

} // namespace

bool read_story(std::span<const std::string> files, script_checker& checker, std::vector<std::string>& names)
{
    bool all = true;
    for (const std::string& file : files) {
        if (read_file(file, checker)) {
            names.push_back(shown_name(file));
        } else {
            all = false;
        }
    }
    return all;
}

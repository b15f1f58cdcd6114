/*
 * Checks files as one story: all are read into one checker, whose finish hands each diagnostic to
 * a callback that counts it, prints it with its fixes and marks the run failed. An unreadable file
 * makes the outcome unreadable; when none could be read, nothing is reported.
 */
#include "scenecheck/cli/command.h"

outcome check_story(std::span<const std::string> files, const settings& s, output_buffer& out, tally& count)
{
    check_options options = s.check;
    options.fixits = s.fixits;
    script_checker checker(options);
    std::vector<std::string> names;
    const bool unreadable = !read_story(files, checker, names);
    if (names.empty()) {
        return outcome::unreadable;
    }
    struct printing {
        const std::vector<std::string>& names;
        const settings& s;
        output_buffer& out;
        tally& count;
        bool failed = false;
    } printer{names, s, out, count};
    checker.finish(
        [](void* context, const diagnostic& d) {
            auto* p = static_cast<printing*>(context);
            const bool error = is_error(d.what);
            ++(error ? p->count.errors : p->count.warnings);
            // A warning fails the run only under --werror.
            p->failed = p->failed || error || p->s.werror;
            put(p->out, format_diagnostic(p->names[d.file], d));
            put_fixes(p->out, p->names[d.file], d, p->s.unsafe_fixes);
        },
        &printer);
    count.files += names.size();
    if (unreadable) {
        return outcome::unreadable;
    }
    return printer.failed ? outcome::failed : outcome::clean;
}

#include "scenecheck/cli/command.h"
#include "scenecheck/repair_story.h"
#include "scenecheck/replace_file.h"
#include "scenecheck/unified_diff.h"

#include <cstdio>

namespace {

// Reads the files of a story whole, each one that is to be rewritten only
// when it may be (a regular file its owner may write); false, and said
// why, when one could not be.
bool read_whole(std::span<const std::string> files, bool to_rewrite, std::vector<std::string>& texts,
                std::vector<file_identity>& identities)
{
    texts.resize(files.size());
    identities.resize(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::optional<std::string> failed = files[k] == "-"
                                                      ? read_whole_input(texts[k])
                                                      : read_whole_file(files[k], texts[k], identities[k], to_rewrite);
        if (failed) {
            std::fprintf(stderr, "scenecheck: %s: %s\n", shown_name(files[k]).c_str(), failed->c_str());
            return false;
        }
    }
    return true;
}

// What repairing a script did, on standard error.
void say_repaired(const std::string& name, const repaired_script& r, bool diff)
{
    if (!r.not_reencoded.empty()) {
        std::fprintf(stderr, "scenecheck: %s: saved as UTF-16, but not made UTF-8: %s\n", name.c_str(),
                     r.not_reencoded.c_str());
    }
    if (diff || (r.repairs == 0 && !r.reencoded_from_utf16 && !r.reencoded_from_windows_1252)) {
        return;
    }
    const char* encoding = r.reencoded_from_utf16          ? "made UTF-8 from UTF-16; "
                           : r.reencoded_from_windows_1252 ? "made UTF-8 from Windows-1252; "
                                                           : "";
    std::fprintf(stderr, "scenecheck: %s: %s%zu repair%s made\n", name.c_str(), encoding, r.repairs,
                 r.repairs == 1 ? "" : "s");
}

// A script's repairs as a diff (--diff).
void put_diff(output_buffer& out, const std::string& file, const repaired_script& r)
{
    if (r.reencoded_from_utf16) {
        std::fprintf(stderr,
                     "scenecheck: %s: saved as UTF-16: --fix makes it UTF-8, which a diff of its lines cannot show\n",
                     shown_name(file).c_str());
        return;
    }
    put(out, unified_diff(
                 file, r.before, r.after,
                 [&](std::size_t line) { return line < r.unsafe_lines.size() && r.unsafe_lines[line]; },
                 "changes what the story does (--unsafe-fixes)"));
}

// What is left after repairs, as a check of the repaired scripts reports
// it, to `out`, or to standard error when `out` is null (the script itself
// went to standard output); whether it fails the run.
bool report_left(const std::vector<diagnostic>& left, const std::vector<std::string>& names, const settings& s,
                 output_buffer* out, tally& count)
{
    bool failed = false;
    for (const diagnostic& d : left) {
        const bool error = is_error(d.what);
        ++(error ? count.errors : count.warnings);
        failed = failed || error || s.werror;
        const std::string line = format_diagnostic(names[d.file], d);
        if (out == nullptr) {
            std::fputs(line.c_str(), stderr);
        } else {
            put(*out, line);
        }
    }
    return failed;
}

} // namespace

outcome repair_files(std::span<const std::string> files, const settings& s, output_buffer& out, tally& count)
{
    std::vector<std::string> texts;
    std::vector<file_identity> identities;
    if (!read_whole(files, s.fix, texts, identities)) {
        return outcome::unreadable;
    }
    std::vector<std::string> names(files.size());
    std::transform(files.begin(), files.end(), names.begin(), shown_name);
    const repaired_story story = repair_story(std::move(texts), names, s.check, s.unsafe_fixes);
    bool changed = false;
    bool trouble = false;
    // Standard input's script goes to standard output whether or not it
    // was repaired: a pipe must not lose it. What is left then goes to
    // standard error.
    const bool to_output = s.fix && std::find(files.begin(), files.end(), "-") != files.end();
    for (std::size_t k = 0; k < files.size(); ++k) {
        const repaired_script& r = story.scripts[k];
        trouble = trouble || !r.not_reencoded.empty();
        if (s.fix && files[k] == "-") {
            say_repaired(names[k], r, false);
            put(out, r.after);
            continue;
        }
        if (r.after == r.before) {
            say_repaired(names[k], r, s.diff);
            continue;
        }
        changed = true;
        if (s.diff) {
            say_repaired(names[k], r, true);
            put_diff(out, files[k], r);
        } else if (const std::optional<std::string> failed = replace_file(files[k], r.after, identities[k])) {
            std::fprintf(stderr, "scenecheck: %s: not repaired: %s\n", names[k].c_str(), failed->c_str());
            trouble = true;
        } else {
            say_repaired(names[k], r, false);
        }
    }
    if (s.diff) {
        return trouble ? outcome::unreadable : changed ? outcome::failed : outcome::clean;
    }
    const bool failed = report_left(story.left, names, s, to_output ? nullptr : &out, count);
    count.files += files.size();
    return trouble ? outcome::unreadable : failed ? outcome::failed : outcome::clean;
}

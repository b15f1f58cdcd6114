// sceneplay: plays a scene script's story as the generated Java plays it,
// straight from the script: by hand, by a list of clicks, by story tests,
// or every state at once.

#include "common/descriptor_io.h"
#include "common/output_buffer.h"
#include "scenecheck/replace_file.h"
#include "sceneplay/explore_report.h"
#include "sceneplay/options.h"
#include "sceneplay/player.h"
#include "sceneplay/scripted_clicks.h"
#include "sceneplay/story_test.h"
#include "sceneplay/terminal_play.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

namespace {

// Reads a whole file; false, said why, when it cannot (a directory too).
bool read_whole(const std::string& file, std::string& text)
{
    file_identity identity;
    if (const std::optional<std::string> error = read_whole_file(file, text, identity)) {
        std::fprintf(stderr, "sceneplay: %s: %s\n", file.c_str(), error->c_str());
        return false;
    }
    return true;
}

int run_tests(const play_settings& s)
{
    int status = 0;
    for (const std::string& file : s.files) {
        status = std::max(status, run_story_test(file, stderr));
    }
    // The report is the product: one that did not reach its reader is no pass.
    if (std::fflush(stderr) != 0 || std::ferror(stderr) != 0) {
        return 2;
    }
    return status;
}

int play_scripted(const play_settings& s, player& p, output_buffer& out)
{
    std::vector<written_click> clicks;
    std::string error;
    std::string listed;
    if (!s.clicks_from.empty() && !read_whole(s.clicks_from, listed)) {
        return 2;
    }
    const bool read =
        s.clicks_from.empty() ? read_click_list(s.clicks, clicks, error) : read_click_file(listed, clicks, error);
    if (!read) {
        std::fprintf(stderr, "sceneplay: %s: %s\n", s.clicks_from.empty() ? "--clicks" : s.clicks_from.c_str(),
                     error.c_str());
        return 2;
    }
    const bool played = play_clicks(p, clicks, out, error);
    if (!played) {
        out.flush();
        std::fprintf(stderr, "sceneplay: %s\n", error.c_str());
        return 2;
    }
    return 0;
}

int play(const play_settings& s, output_buffer& out, const descriptor& target)
{
    const played_story story(s.files, s.start);
    if (!story.playable()) {
        std::fputs(story.complaints().c_str(), stderr);
        std::fputs("sceneplay: the story is not played\n", stderr);
        return story.readable() ? 1 : 2;
    }
    // Only a reader at the keys takes clicks back.
    player p(story, s.mode == play_mode::play);
    int status = 0;
    switch (s.mode) {
    case play_mode::clicks:
        status = play_scripted(s, p, out);
        break;
    case play_mode::explore:
        report_exploration(story, out);
        break;
    case play_mode::random:
        report_random_plays(story, s.plays, s.seed ? *s.seed : random_key(), out);
        break;
    default: {
        // The keys come from standard input, unless the story did.
        const bool story_on_input = std::find(s.files.begin(), s.files.end(), "-") != s.files.end();
        std::FILE* keys = story_on_input ? std::fopen("/dev/tty", "r") : stdin;
        if (keys == nullptr) {
            std::fputs("sceneplay: the story came on standard input, and there is no terminal for the keys: "
                       "name the story's file\n",
                       stderr);
            return 2;
        }
        const bool terminal = isatty(fileno(keys)) != 0 && isatty(STDOUT_FILENO) != 0;
        if (!play_by_hand(p, keys, stdout, terminal)) {
            std::fprintf(stderr, "sceneplay: write error: %s\n", std::strerror(errno));
            return 2;
        }
        return 0;
    }
    }
    if (!out.flush()) {
        std::fprintf(stderr, "sceneplay: write error: %s\n", std::strerror(target.error));
        return 2;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    play_settings s;
    if (const std::optional<int> status = parse(argc, argv, s)) {
        return *status;
    }
    descriptor target{STDOUT_FILENO};
    char storage[std::size_t{64} * 1024];
    output_buffer out(storage, sizeof storage, write_descriptor, &target);
    try {
        return s.mode == play_mode::test ? run_tests(s) : play(s, out, target);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "sceneplay: %s\n", std::strerror(ENOMEM));
        return 2;
    }
}

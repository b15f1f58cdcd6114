/*
 * Runs one story test file, line by line through test_run: each line that is not blank or a #
 * comment is a word and a value. story and start lines say what is played and must come before
 * anything else. The first click, restart or check line reads the story and makes a player that
 * keeps no history. Checks compare the player's current screen with the expected value and report
 * each failure on `report`. An unknown word, a bad setting or a story that cannot be played ends
 * the test with a status; otherwise a count of checks is printed, and the status is 0 only when
 * all held.
 */
#include "sceneplay/story_test.h"

#include "common/java_syntax.h"
#include "scenecheck/replace_file.h"
#include "sceneplay/player.h"
#include "sceneplay/scripted_clicks.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// An expected text as a script writes it: its escapes read as Java reads them.
std::string expected_text(std::string_view written)
{
    // A text check_string_literal flags is compared as written, its escapes unread; otherwise
    // string_value reads them, falling back to the raw text.
    if (check_string_literal(written)) {
        return std::string(written);
    }
    std::optional<std::string> value = string_value(written);
    return value ? std::move(*value) : std::string(written);
}

// One test's state: story and play stay null until ready first succeeds.
struct test_run {
    std::string file;
    std::string folder;
    std::FILE* report = nullptr;
    std::vector<std::string> story_files;
    std::string start;
    std::unique_ptr<played_story> story;
    std::unique_ptr<player> play;
    std::size_t checks = 0;
    std::size_t failed = 0;

    void say(std::size_t line, const std::string& message) const
    {
        std::fprintf(report, "%s:%zu: %s\n", file.c_str(), line, message.c_str());
    }

    [[nodiscard]] std::string after() const
    {
        // The player's count restarts at 0 on restart, so messages then say the starting click
        // again.
        return play->clicks() == 0 ? "after the starting click" : "after click " + std::to_string(play->clicks());
    }

    void check(std::size_t line, std::string_view what, const std::string& is, const std::string& expected)
    {
        ++checks;
        if (is != expected) {
            ++failed;
            const bool plural = what == "the buttons";
            say(line, after() + " " + std::string(what) + (plural ? " are " : " is ") + quoted(is) + ", expected " +
                          quoted(expected));
        }
    }

    // Reads the story at the first line that plays it; 1 or 2 when it
    // cannot be played.
    int ready(std::size_t line)
    {
        // Called before every line that plays, so the story is read once and later calls do
        // nothing.
        if (play) {
            return 0;
        }
        if (story_files.empty()) {
            say(line, "no story named yet: begin with 'story FILE'");
            return 2;
        }
        story = std::make_unique<played_story>(story_files, start);
        if (!story->playable()) {
            std::fputs(story->complaints().c_str(), report);
            say(line, "the story cannot be played");
            // 2 when a file cannot be read, 1 when the files read but the story will not compile.
            return story->readable() ? 1 : 2;
        }
        // No take-backs: a test may play many clicks and never goes back.
        play = std::make_unique<player>(*story, false);
        return 0;
    }

    void check_buttons(std::size_t line, std::string_view value)
    {
        const screen& s = play->now();
        std::string is;
        // The screen reads as "A | B | -", with - for a button that does not show.
        for (std::size_t k = 0; k < 3; ++k) {
            is += (k > 0 ? " | " : "") + (s.shown[k] ? s.labels[k] : std::string("-"));
        }
        if (value == "none") {
            check(line, "the buttons", is, "- | - | -");
            return;
        }
        std::string expected;
        std::size_t at = 0;
        // Up to three bar-separated fields; the third takes the rest, so a bar in it stays in its
        // label, and fields not written come from an empty value.
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t bar = k < 2 ? value.find('|', at) : std::string_view::npos;
            const std::string_view label =
                trimmed(value.substr(at, bar == std::string_view::npos ? value.size() - at : bar - at));
            expected += (k > 0 ? " | " : "") + (label == "-" ? std::string("-") : expected_text(label));
            at = bar == std::string_view::npos ? value.size() : bar + 1;
        }
        check(line, "the buttons", is, expected);
    }

    // A line that says what the test plays: its story, or its start.
    int take_setting(std::size_t line, std::string_view word, std::string_view value)
    {
        // Once a player exists, the story has been read, so a later setting could not take effect.
        if (play) {
            say(line, quoted(excerpt(word, 40)) + " comes before the first click or check");
            return 2;
        }
        if (word == "story") {
            std::istringstream names{std::string(value)};
            for (std::string name; names >> name;) {
                // Each blank-separated word is a file, added to any named before; a relative name
                // is taken from the test file's folder.
                story_files.push_back(name[0] == '/' || folder.empty() ? name : folder + "/" + name);
            }
            return 0;
        }
        field_fault fault;
        // The start is checked as a scene id here, before the story is read.
        if (!read_scene_id(value, fault)) {
            say(line, "start: " + fault.message);
            return 2;
        }
        start = value;
        return 0;
    }

    int take_clicks(std::size_t line, std::string_view value)
    {
        std::vector<written_click> clicks;
        std::string error;
        if (!read_click_list(value, clicks, error)) {
            say(line, error);
            return 2;
        }
        // find_if stops at the first refused press: clicks before it stay played, those after it
        // are skipped, and the test goes on.
        const auto refused =
            std::find_if(clicks.begin(), clicks.end(), [&](const written_click& c) { return !play->click(c.source); });
        if (refused != clicks.end()) {
            ++checks; // a press is a check that its button shows
            ++failed;
            say(line, after() + " button " + std::string(click_name(refused->source)) +
                          " does not show, and cannot be pressed");
        }
        return 0;
    }

    // A line that says what must show.
    void take_check(std::size_t line, std::string_view word, std::string_view value)
    {
        const screen& s = play->now();
        if (word == "scene") {
            check(line, "the scene", s.scene, std::string(value));
        } else if (word == "text" && value.starts_with("starts ")) {
            // "starts " is 7 characters; only as many leading bytes of the text as the expected
            // start are compared.
            const std::string start_of = expected_text(trimmed(value.substr(7)));
            check(line, "the text's start", s.text.substr(0, start_of.size()), start_of);
        } else if (word == "text") {
            check(line, "the text", s.text, expected_text(value));
        } else if (word == "image") {
            // An empty image shows as "none", so "image none" checks that there is no image.
            check(line, "the image", s.image.empty() ? "none" : s.image,
                  value == "none" ? "none" : expected_text(value));
        } else {
            // Only "buttons" reaches here, since take lets no other word through.
            check_buttons(line, value);
        }
    }

    // One line of the test; an exit status when the test ends there.
    int take(std::size_t line, std::string_view text)
    {
        // The word runs to the first blank or TAB; the value is the trimmed rest, empty when there
        // is none.
        const std::size_t blank = text.find_first_of(" \t");
        const std::string_view word = text.substr(0, blank);
        const std::string_view value =
            blank == std::string_view::npos ? std::string_view() : trimmed(text.substr(blank));
        if (word == "story" || word == "start") {
            return take_setting(line, word, value);
        }
        const bool known = word == "click" || word == "restart" || word == "scene" || word == "text" ||
                           word == "image" || word == "buttons";
        if (!known) {
            say(line, quoted(excerpt(word, 40)) +
                          " is not a line of a story test: story, start, click, restart, scene, text, "
                          "image or buttons");
            return 2;
        }
        // A nonzero status (the story could not be read or played) ends the test here.
        if (const int status = ready(line)) {
            return status;
        }
        if (word == "click") {
            return take_clicks(line, value);
        }
        if (word == "restart") {
            play->restart();
        } else {
            take_check(line, word, value);
        }
        return 0;
    }
};

} // namespace

int run_story_test(const std::string& file, std::FILE* report)
{
    std::string whole;
    file_identity identity;
    if (const std::optional<std::string> error = read_whole_file(file, whole, identity)) {
        std::fprintf(report, "sceneplay: %s: %s\n", file.c_str(), error->c_str());
        return 2;
    }
    std::istringstream in(std::move(whole));
    test_run t;
    t.file = file;
    // Everything before the last '/', so for "tests/a.test" story names are read from "tests".
    t.folder = file.find('/') == std::string::npos ? std::string() : file.substr(0, file.rfind('/'));
    t.report = report;
    std::string text;
    std::size_t line = 0;
    while (std::getline(in, text)) {
        ++line;
        const std::string_view content = trimmed(text);
        // Only a # at the start makes a comment here, unlike in a click file.
        if (content.empty() || content[0] == '#') {
            continue;
        }
        if (const int status = t.take(line, content)) {
            return status;
        }
    }
    // A test with no playing line still reads its story, so a story that cannot be played still
    // fails the test.
    if (!t.play && t.ready(line) != 0) {
        return t.story_files.empty() ? 2 : 1;
    }
    std::fprintf(report, "%s: %zu check%s, %s\n", file.c_str(), t.checks, t.checks == 1 ? "" : "s",
                 t.failed == 0 ? "all held" : (std::to_string(t.failed) + " failed").c_str());
    return t.failed == 0 ? 0 : 1;
}

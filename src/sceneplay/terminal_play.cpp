#include "sceneplay/terminal_play.h"

#include "sceneplay/scripted_clicks.h"

#include <string>

namespace {

void show(const player& p, const played_story& story, std::FILE* out)
{
    const screen& s = p.now();
    // The scene whose block showed, at its line; m_scene is already the next.
    const std::string from =
        s.line == SIZE_MAX ? std::string("nothing shown")
                           : story.where(s.line) + ", scene " + story.scene_value(story.model().lines[s.line].scene);
    std::fprintf(out, "\n[%s]%s%s\n", from.c_str(), s.image.empty() ? "" : "  image: ", s.image.c_str());
    std::fprintf(out, "%s\n", s.text.c_str());
    std::string buttons;
    for (std::size_t k = 0; k < 3; ++k) {
        if (s.shown[k]) {
            buttons += "  " + std::to_string(k + 1) + ") " + s.labels[k];
        }
    }
    if (!buttons.empty()) {
        std::fprintf(out, "%s\n", buttons.c_str());
    }
    if (p.thrown() != SIZE_MAX) {
        std::fprintf(out,
                     "(the choice list at %s has a fourth item: the Java throws ArrayIndexOutOfBoundsException "
                     "there, and the click ends)\n",
                     story.where(p.thrown()).c_str());
    }
}

constexpr const char* keys_help = "Enter: click the window; 1, 2, 3: press a button; b: back; r: start again; q: quit";

} // namespace

bool play_by_hand(player& p, std::FILE* keys, std::FILE* out, bool prompt)
{
    const played_story& story = p.story();
    if (prompt) {
        std::fprintf(out, "%s\n", keys_help);
    }
    show(p, story, out);
    std::string line;
    for (;;) {
        if (prompt) {
            std::fputs("> ", out);
        }
        if (std::fflush(out) != 0) {
            return false;
        }
        line.clear();
        int c = 0;
        while ((c = std::fgetc(keys)) != EOF && c != '\n') {
            line += static_cast<char>(c);
        }
        if (c == EOF && line.empty()) {
            if (prompt) {
                std::fputc('\n', out);
            }
            break;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        const std::size_t begin = line.find_first_not_of(" \t");
        const std::string key = begin == std::string::npos ? std::string() : line.substr(begin);
        if (key == "q") {
            break;
        }
        const screen before = p.now();
        if (key.empty() || key == "w") {
            p.click(click_source::window);
        } else if (key == "b") {
            if (!p.back()) {
                std::fputs("(nothing to take back)\n", out);
                continue;
            }
        } else if (key == "r") {
            p.restart();
        } else if (const std::optional<click_source> b = click_named(key)) {
            if (!p.click(*b)) {
                std::fprintf(out, "(button %s does not show)\n", key.c_str());
                continue;
            }
        } else {
            std::fprintf(out, "(%s)\n", keys_help);
            continue;
        }
        const screen& after = p.now();
        if (key != "r" && key != "b" && after.scene == before.scene && after.text == before.text &&
            after.image == before.image && after.shown == before.shown && after.labels == before.labels &&
            p.thrown() == SIZE_MAX) {
            std::fputs("(nothing changes)\n", out);
            continue;
        }
        show(p, story, out);
    }
    return std::fflush(out) == 0;
}

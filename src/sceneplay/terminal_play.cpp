#include "sceneplay/terminal_play.h"

#include "sceneplay/scripted_clicks.h"

#include <string>
#include <string_view>

namespace {

// A story's bytes as they may reach a terminal: a control character (but a
// TAB or a line break, which the label shows as one) in caret notation, and
// one of C1 as its code point, so that no story can move the cursor,
// retitle the window or clear the screen.
std::string visible(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            out += '^';
            out += static_cast<char>(c ^ 0x40);
        } else if (c == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(bytes[i + 1]) <= 0x9F) {
            static constexpr char hex[] = "0123456789ABCDEF";
            const auto code = static_cast<unsigned char>(bytes[++i]);
            out += "<U+00";
            out += hex[code >> 4];
            out += hex[code & 0xF];
            out += '>';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void show(const player& p, const played_story& story, std::FILE* out)
{
    const screen& s = p.now();
    // The scene whose block showed, at its line; m_scene is already the next.
    const std::string from =
        s.line == SIZE_MAX ? std::string("nothing shown")
                           : story.where(s.line) + ", scene " + story.scene_value(story.model().lines[s.line].scene);
    std::fprintf(out, "\n[%s]%s%s\n", visible(from).c_str(),
                 s.image.empty() ? "" : "  image: ", visible(s.image).c_str());
    std::fprintf(out, "%s\n", visible(s.text).c_str());
    std::string buttons;
    for (std::size_t k = 0; k < 3; ++k) {
        if (s.shown[k]) {
            buttons += "  " + std::to_string(k + 1) + ") " + visible(s.labels[k]);
        }
    }
    if (!buttons.empty()) {
        std::fprintf(out, "%s\n", buttons.c_str());
    }
    if (p.thrown() != SIZE_MAX) {
        std::fprintf(out,
                     "(the choice list at %s has a fourth item: the Java throws ArrayIndexOutOfBoundsException "
                     "there, and the click ends)\n",
                     visible(story.where(p.thrown())).c_str());
    }
}

constexpr const char* keys_help = "Enter: click the window; 1, 2, 3: press a button; b: back; r: start again; q: quit";

} // namespace

namespace {

// Reads a key's line, without blanks around it; false at the end of input.
bool read_key(std::FILE* keys, std::string& key)
{
    std::string line;
    int c = 0;
    while ((c = std::fgetc(keys)) != EOF && c != '\n') {
        line += static_cast<char>(c);
    }
    if (c == EOF && line.empty()) {
        return false;
    }
    const std::size_t begin = line.find_first_not_of(" \t\r");
    key = begin == std::string::npos ? std::string() : line.substr(begin, line.find_last_not_of(" \t\r") - begin + 1);
    return true;
}

enum class key_taken { quit, show, said };

// What a key does; whether the screen is to be shown again.
key_taken take_key(player& p, const std::string& key, std::FILE* out)
{
    if (key == "q") {
        return key_taken::quit;
    }
    if (key == "b" || key == "r") {
        if (key == "r") {
            p.restart();
        } else if (!p.back()) {
            std::fputs("(nothing to take back)\n", out);
            return key_taken::said;
        }
        return key_taken::show;
    }
    const std::optional<click_source> c = key.empty() ? click_source::window : click_named(key);
    if (!c) {
        std::fprintf(out, "(%s)\n", keys_help);
        return key_taken::said;
    }
    const screen before = p.now();
    if (!p.click(*c)) {
        std::fprintf(out, "(button %s does not show)\n", visible(key).c_str());
        return key_taken::said;
    }
    const screen& after = p.now();
    if (after.scene == before.scene && after.text == before.text && after.image == before.image &&
        after.shown == before.shown && after.labels == before.labels && p.thrown() == SIZE_MAX) {
        std::fputs("(nothing changes)\n", out);
        return key_taken::said;
    }
    return key_taken::show;
}

} // namespace

bool play_by_hand(player& p, std::FILE* keys, std::FILE* out, bool prompt)
{
    const played_story& story = p.story();
    if (prompt) {
        std::fprintf(out, "%s\n", keys_help);
    }
    show(p, story, out);
    std::string key;
    for (;;) {
        if (prompt) {
            std::fputs("> ", out);
        }
        if (std::fflush(out) != 0) {
            return false;
        }
        if (!read_key(keys, key)) {
            if (prompt) {
                std::fputc('\n', out);
            }
            break;
        }
        const key_taken taken = take_key(p, key, out);
        if (taken == key_taken::quit) {
            break;
        }
        if (taken == key_taken::show) {
            show(p, story, out);
        }
    }
    return std::fflush(out) == 0;
}

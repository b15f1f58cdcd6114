/*
 * Reads clicks written as a comma list or as a file with one per line into written_click entries,
 * then feeds them to a player. play_clicks writes a JSON screen line for the start and after each
 * accepted click. Both readers stop at the first item that is no click and name its position.
 * trimmed and click_named also serve story tests.
 */
#include "sceneplay/scripted_clicks.h"

#include "common/java_syntax.h"

std::string_view trimmed(std::string_view s)
{
    const std::size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) {
        return {};
    }
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

std::optional<click_source> click_named(std::string_view written)
{
    const std::string_view w = trimmed(written);
    if (w == "w" || w == "W") {
        return click_source::window;
    }
    if (w.size() == 1 && w[0] >= '1' && w[0] <= '3') {
        // '1' to '3' become click_source values 1 to 3; click_name's table puts "w" at 0 to match.
        return static_cast<click_source>(w[0] - '0');
    }
    return std::nullopt;
}

std::string_view click_name(click_source c)
{
    static constexpr std::string_view names[] = {"w", "1", "2", "3"};
    return names[static_cast<std::size_t>(c)];
}

bool read_click_list(std::string_view list, std::vector<written_click>& clicks, std::string& error)
{
    // An all-blank list means no clicks; without this, its single empty item would fail as click
    // 1.
    if (trimmed(list).empty()) {
        return true;
    }
    std::size_t step = 0;
    // The <= keeps a trailing comma's empty item: "w,1," reads w, 1, then "" and fails as click 3.
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string_view item = list.substr(at, comma - at);
        ++step;
        const std::optional<click_source> c = click_named(item);
        if (!c) {
            error = "click " + std::to_string(step) + " is " + quoted(excerpt(item, 40)) +
                    ": a click is w (the window), 1, 2 or 3 (a button)";
            return false;
        }
        clicks.push_back({*c, 0});
        at = comma + 1;
    }
    return true;
}

bool read_click_file(std::string_view text, std::vector<written_click>& clicks, std::string& error)
{
    std::size_t line = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t feed = std::min(text.find('\n', at), text.size());
        std::string_view content = text.substr(at, feed - at);
        at = feed + 1;
        ++line;
        // A # starts a comment anywhere on the line, so "2 # take the key" reads as 2.
        content = trimmed(content.substr(0, content.find('#')));
        if (content.empty()) {
            continue;
        }
        const std::optional<click_source> c = click_named(content);
        if (!c) {
            error = "line " + std::to_string(line) + ": " + quoted(excerpt(content, 40)) +
                    " is no click: a click is w (the window), 1, 2 or 3 (a button)";
            return false;
        }
        clicks.push_back({*c, line});
    }
    return true;
}

bool play_clicks(player& p, const std::vector<written_click>& clicks, output_buffer& out, std::string& error)
{
    const auto put = [&](std::string_view text) { out.put(text.data(), text.size()); };
    put(screen_json(p.now(), "start"));
    std::size_t step = 0;
    for (const written_click& c : clicks) {
        ++step;
        if (!p.click(c.source)) {
            error = "click " + std::to_string(step) + (c.line != 0 ? " (line " + std::to_string(c.line) + ")" : "") +
                    " presses button " + std::string(click_name(c.source)) + ", which does not show";
            return false;
        }
        put(screen_json(p.now(), click_name(c.source)));
        // Failed output is not a click error: error stays empty and the clicks left are not
        // played.
        if (out.failed()) {
            return true; // main says why
        }
    }
    return true;
}

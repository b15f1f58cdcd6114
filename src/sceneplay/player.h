#pragma once

// A story played click by click, as the example player shows it: the
// label's text, the image, and the three buttons with their labels.

#include "sceneplay/played_story.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// What the player shows after a click.
struct screen {
    std::string scene;           // the value of m_scene
    std::size_t line = SIZE_MAX; // the story line whose block showed last
    std::string text;
    std::string image;                 // "" for none
    std::array<std::string, 3> labels; // each button's label
    std::array<bool, 3> shown{};       // whether each button shows
};

class player {
public:
    // A player that `takes_back` keeps each screen to take a click back; one
    // that plays a list of clicks keeps nothing that grows with them.
    explicit player(const played_story& story, bool takes_back = true);

    // Back before the start, then the starting click: a click on the window.
    void restart();
    // A click; false, changing nothing, for a button that does not show.
    bool click(click_source source);
    // Takes the last click back; false when there is none since the start
    // (or the player does not take back).
    bool back();

    [[nodiscard]] const screen& now() const { return screen_; }
    // Clicks since the starting one.
    [[nodiscard]] std::size_t clicks() const { return clicks_; }
    // The dispatch whose fourth item threw on the last click, if one did.
    [[nodiscard]] std::size_t thrown() const { return thrown_; }
    [[nodiscard]] const played_story& story() const { return story_; }

private:
    void show(const click_result& r);

    const played_story& story_;
    play_state state_;
    screen screen_;
    std::size_t thrown_ = SIZE_MAX;
    std::size_t clicks_ = 0;
    bool takes_back_;
    // Before each click since the start: what it found.
    struct before {
        play_state state;
        screen shown;
    };
    std::vector<before> history_;
};

// The screen as one JSON object on a line, after click `click` ("start",
// "w", "1" to "3").
std::string screen_json(const screen& s, std::string_view click);

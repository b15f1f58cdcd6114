/*
 * A player holds the click model's play state and the screen that state last produced. restart
 * seeds both from the story's start and plays the starting window click. click plays one more
 * click, and back restores the state and screen saved just before it. show turns each click result
 * into screen fields: a text line's text and image, or a button line's labels split at commas,
 * then which buttons show and the scene value. screen_json writes a screen as one JSON line.
 */
#include "sceneplay/player.h"

#include <nlohmann/json.hpp>

player::player(const played_story& story, bool takes_back) : story_(story), takes_back_(takes_back)
{
    restart();
}

void player::restart()
{
    state_ = {story_.start(), false};
    screen_ = screen{};
    screen_.scene = story_.scene_value(state_.scene);
    history_.clear();
    clicks_ = 0;
    show(story_.clicks().click(state_, click_source::window));
}

bool player::click(click_source source)
{
    // Buttons 1 to 3 index shown[0] to shown[2]; a window click is never refused.
    if (source != click_source::window && !screen_.shown[static_cast<std::size_t>(source) - 1]) {
        return false;
    }
    if (takes_back_) {
        // Saved before the click, so back restores the exact state and screen it started from.
        history_.push_back({state_, screen_});
    }
    ++clicks_;
    const click_result r = story_.clicks().click(state_, source);
    show(r);
    return true;
}

bool player::back()
{
    if (history_.empty()) {
        return false; // never past the starting click
    }
    state_ = history_.back().state;
    screen_ = history_.back().shown;
    history_.pop_back();
    --clicks_;
    // The throw of a click taken back is not kept in history, so none is reported after back.
    thrown_ = SIZE_MAX;
    return true;
}

void player::show(const click_result& r)
{
    thrown_ = r.thrown;
    if (r.shown != SIZE_MAX) {
        shown_fields f = story_.shown(r.shown);
        screen_.line = r.shown;
        if (story_.model().lines[r.shown].kind == 'T') {
            screen_.text = std::move(f.text);
            if (f.image) {
                screen_.image = std::move(*f.image);
            }
        } else {
            // One label per comma-separated part; a button without one
            // has an empty label.
            std::size_t at = 0;
            // Example: text "Go,Stay" gives "Go" (at 3), then "Stay" (at 8, past the end), then an
            // empty third label.
            for (std::string& label : screen_.labels) {
                const std::size_t comma = at > f.text.size() ? std::string::npos : f.text.find(',', at);
                label = at > f.text.size() ? std::string() : f.text.substr(at, comma - at);
                at = comma == std::string::npos ? f.text.size() + 1 : comma + 1;
            }
        }
    }
    // All three buttons show or hide together, from the single buttons flag of the play state.
    screen_.shown.fill(state_.buttons);
    screen_.scene = story_.scene_value(state_.scene);
}

std::string screen_json(const screen& s, std::string_view click)
{
    nlohmann::ordered_json j;
    j["click"] = click;
    j["scene"] = s.scene;
    j["text"] = s.text;
    j["image"] = s.image;
    j["buttons"] = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < 3; ++k) {
        j["buttons"].push_back(s.shown[k] ? nlohmann::ordered_json(s.labels[k]) : nlohmann::ordered_json(nullptr));
    }
    // Invalid UTF-8 from the story's bytes is replaced rather than making dump throw.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

#pragma once

// A story read for play: the files of a script read as scenecheck reads
// them (its story model, and its verdict on what will not compile), with
// the bytes of every line kept, to show the texts a click shows.

#include "scenecheck/script_check.h"
#include "scenecheck/story_clicks.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What a text or button line shows: its text (or labels) as the Java
// string holds it, and for a text line with a fifth field, its image.
struct shown_fields {
    std::string text;
    std::optional<std::string> image;
};

class played_story {
public:
    // Reads the files ("-": standard input) as one story; the start as
    // written, or empty for the first line's scene. Errors that keep the
    // Java from compiling, and files that cannot be read, are said on
    // `complaints` (at most a few of them), and the story is not played.
    played_story(const std::vector<std::string>& files, const std::string& start);

    [[nodiscard]] bool playable() const { return playable_; }
    // Every file could be read (when not, the story is not playable either).
    [[nodiscard]] bool readable() const { return readable_; }
    [[nodiscard]] const std::string& complaints() const { return complaints_; }

    [[nodiscard]] const story& model() const { return checker_->result(); }
    [[nodiscard]] const click_model& clicks() const { return *clicks_; }
    [[nodiscard]] std::uint32_t start() const { return model().start; }

    // The value of m_scene as a text: a number in decimal, a name as named.
    [[nodiscard]] std::string scene_value(std::uint32_t scene) const;
    // What line `index` of the story shows (a text or button line).
    [[nodiscard]] shown_fields shown(std::size_t index) const;
    // "FILE:LINE" of line `index`, as a compiler says it.
    [[nodiscard]] std::string where(std::size_t index) const;
    [[nodiscard]] const std::vector<std::string>& names() const { return names_; }

private:
    bool read_file(const std::string& file);
    // The name of a scene that is one, as the script writes it.
    [[nodiscard]] std::string_view name_written(std::uint32_t scene) const;
    // The text of line `index` of the story, as scene2java reads it.
    [[nodiscard]] std::string_view line_bytes(std::size_t index) const;
    void index_lines(std::size_t from, std::size_t to);

    check_options options_;
    std::unique_ptr<script_checker> checker_;
    std::unique_ptr<click_model> clicks_;
    std::vector<std::string> names_;
    std::string bytes_;                    // every file's bytes, one after another
    std::vector<std::size_t> line_starts_; // per line number from 1: where it starts in bytes_, and one past the last
    std::string complaints_;
    mutable std::unordered_map<std::uint32_t, std::string> undefined_names_; // names no line defines, once found
    bool playable_ = false;
    bool readable_ = true;
};

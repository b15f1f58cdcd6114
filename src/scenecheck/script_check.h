#pragma once

// Checks a scene script line by line as scene2java reads it, then the story
// it makes as a whole: what will not compile, and what breaks or misleads
// when it is played.

#include "common/line_reader.h"
#include "scenecheck/file_encoding.h"
#include "scenecheck/method_too_large.h"
#include "scenecheck/name_fingerprint.h"
#include "scenecheck/rules.h"
#include "scenecheck/suggestions.h"
#include "scenecheck/text_paths.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct scene_id;
struct line_fields;
struct located_field;

struct check_options {
    std::string start;  // the start scene as written; empty: the first line's
    std::string images; // a folder that must hold every image; empty: not checked
    bool ignored[rule_count] = {};
    bool keep_texts = false; // keep the start of each text, for the map
    // Keep the edits of the repairs of the faults shown (for --fixits),
    // or of every fault, also of those past the first few of a rule in a
    // line that are only counted (for --fix).
    bool fixits = false;
    bool every_fix = false;
    // With every_fix: no message is kept for a fault whose repair will be
    // made (a safe one; an unsafe one too with unsafe_repairs), as the
    // repairs of a story with millions of faults show none of them.
    bool quiet_repairs = false;
    bool unsafe_repairs = false;
    // The blocks go through scenesplit, as the example player's build
    // sends them: method-too-large speaks of one block too large for any
    // part, not of the whole handler.
    bool split = false;
};

// One edit of a repair within a line: its bytes from `column` up to
// `end_column` replaced by `text`; whole_line deletes the line and its
// line end.
struct line_edit {
    static constexpr std::size_t whole_line = SIZE_MAX;
    std::size_t column;
    std::size_t end_column;
    std::string_view text;
};

inline constexpr std::uint32_t no_scene = UINT32_MAX;

// A next scene or a choice target: the scene, and where it stands.
struct scene_reference {
    std::uint32_t scene; // no_scene when it is no valid identifier
    std::uint32_t width; // its bytes in the line, up to UINT32_MAX
    std::size_t column;
};

// What the story needs to know of one line; small, as a story may have
// millions of lines.
struct scene_line {
    std::size_t line;
    std::size_t first_reference; // its next scenes, in story::references
    std::uint32_t references;
    std::uint32_t scene;        // no_scene when its identifier is not valid
    char kind;                  // 'T', 'B', 'C', or 0 for none; what was plainly meant when the kind is mistyped
    bool complete;              // it has every field its kind needs
    bool faulty = false;        // the line has an error of its own
    bool quiet = false;         // not a scene: a header row, the rest of a quoted cell, a file not read as a script
    std::uint32_t id_width = 0; // the bytes of its first field, the scene identifier, up to UINT32_MAX
};

// A scene, however many lines define it. Small and plain: a story may have
// millions.
struct scene_info {
    std::size_t first_definition = SIZE_MAX; // index into story::lines
    std::int32_t value = 0;                  // when it is a number
    bool number = false;
};

// The story of one script.
struct story {
    std::vector<scene_line> lines;
    std::vector<scene_reference> references;
    std::vector<scene_info> scenes;
    std::unordered_map<std::uint32_t, std::string> written; // scenes not written as a plain decimal number
    std::uint32_t start = no_scene;
    std::vector<std::size_t> file_starts; // the line number each file read as part of the story starts at
    std::vector<std::string> file_names;  // and its name
    // A scene defined again under another spelling: per line index, the
    // spelling on that line.
    std::unordered_map<std::size_t, std::string> spelled_again;
    std::vector<std::uint8_t> reachable; // per scene, once finished (bytes: read for every line)
    std::vector<std::uint8_t> live;      // per line, once finished: some click runs it
    // With keep_texts, the start of each line's text and, for a button
    // scene, of its three labels: each a length byte and its bytes, one
    // line's after another's, from kept_at[line index] on.
    std::string kept;
    std::vector<std::size_t> kept_at;

    // The kept start of a line's text, or of its button label k (0 to 2);
    // empty when none was kept.
    [[nodiscard]] std::string_view kept_text(std::size_t index, std::size_t label = SIZE_MAX) const
    {
        if (index >= kept_at.size() || (label != SIZE_MAX && lines[index].kind != 'B')) {
            return {};
        }
        std::size_t at = kept_at[index];
        for (std::size_t skip = label == SIZE_MAX ? 0 : label + 1; skip > 0; --skip) {
            at += 1 + static_cast<unsigned char>(kept[at]);
        }
        return std::string_view(kept).substr(at + 1, static_cast<unsigned char>(kept[at]));
    }

    // A scene as the author wrote it, for messages and the map.
    [[nodiscard]] std::string shown(std::uint32_t scene) const
    {
        const auto found = written.find(scene);
        return found != written.end() ? found->second : std::to_string(scenes[scene].value);
    }

    // Where a line is, for a message about line `from`: "line N", and "of
    // FILE" when the line is in another file (or, from SIZE_MAX, when the
    // story has several).
    [[nodiscard]] std::string place(std::size_t line, std::size_t from) const;

    // The next scenes or choices of a line.
    [[nodiscard]] std::span<const scene_reference> next_of(const scene_line& l) const
    {
        return {references.data() + l.first_reference, l.references};
    }

    // Each scene's lines in script order, as a player finds the blocks a
    // click may run: made on demand, one index a line and one a scene.
    struct lines_by_scene {
        std::vector<std::size_t> first; // per scene, and one past the last: where its lines begin in `lines`
        std::vector<std::size_t> lines; // indices into story::lines
        [[nodiscard]] std::span<const std::size_t> of(std::uint32_t scene) const
        {
            return std::span<const std::size_t>(lines).subspan(first[scene], first[scene + 1] - first[scene]);
        }
    };
    [[nodiscard]] lines_by_scene scene_lines() const;

    [[nodiscard]] const scene_line* definition(std::uint32_t scene) const
    {
        return scene == no_scene || scenes[scene].first_definition == SIZE_MAX ? nullptr
                                                                               : &lines[scenes[scene].first_definition];
    }
};

// Scene numbers to scene indices, as a story may define millions and looks
// one up for every field that names a scene. Numbers from 0 up to about
// twice the count of numbers so far, the way most stories number their
// scenes, are found in a plain array; the others by open addressing, where
// a number lands depending on a key drawn for each table, so that no
// script can choose numbers that crowd into a few slots.
class number_index {
public:
    // A table whose placement is keyed by `key`.
    explicit number_index(std::uint64_t key) : key_(key) { }

    // The scene of `value`, or `added` after adding it as that.
    std::uint32_t find_or_add(std::int32_t value, std::uint32_t added)
    {
        const auto at = static_cast<std::uint32_t>(value);
        if (at < direct_.size()) {
            std::uint32_t& scene = direct_[at];
            if (scene == no_scene) {
                scene = added;
                ++count_;
            }
            return scene;
        }
        return find_or_add_elsewhere(value, added);
    }

    // The scene of `value`, or no_scene when it has none; adds nothing.
    [[nodiscard]] std::uint32_t find(std::int32_t value) const;

    // The slots of the keyed table looked at so far, for a test of the
    // placement.
    [[nodiscard]] std::uint64_t probes() const { return probes_; }

    // A value mixed with the key; its top bits pick its slot.
    static std::uint64_t keyed_hash(std::int32_t value, std::uint64_t key);

private:
    struct slot {
        std::int32_t value;
        std::uint32_t scene; // no_scene: empty
    };
    [[nodiscard]] std::size_t place(std::int32_t value, std::size_t size) const
    {
        return static_cast<std::size_t>(keyed_hash(value, key_) >> (64 - std::countr_zero(size)));
    }
    std::uint32_t find_or_add_elsewhere(std::int32_t value, std::uint32_t added);
    std::uint32_t find_or_add_keyed(std::int32_t value, std::uint32_t added);
    // Makes the array reach `value`, moving the numbers it now covers out
    // of the keyed table.
    void widen(std::uint32_t value);
    static void insert(std::vector<slot>& slots, std::size_t at, const slot& s);

    std::uint64_t key_;
    std::vector<std::uint32_t> direct_; // per number from 0: its scene, or no_scene
    std::vector<slot> slots_ = std::vector<slot>(1024, slot{0, UINT32_MAX});
    std::size_t used_ = 0;  // numbers in slots_
    std::size_t count_ = 0; // numbers in all
    std::uint64_t probes_ = 0;
};

// A key no input can guess: from the system's random source.
std::uint64_t random_key();

class script_checker {
public:
    // Takes each diagnostic, in line order, as finish() finds it.
    using emit_fn = void (*)(void* context, const diagnostic& d);

    explicit script_checker(const check_options& options) : options_(options) { }

    // Reads a whole script with read_lines and takes every line. Several
    // scripts read one after the other are one story, as if joined: each
    // diagnostic names its file by its place in that order.
    read_result read(read_fn read, void* context, std::string_view name = {});

    // One line as read_lines hands it on: `size` bytes, NUL after them;
    // between begin_file() and end_file() (read() calls both).
    void take_line(char* text, std::size_t size);
    void begin_file(std::string_view name = {});
    void end_file();

    // The story-wide checks, then every diagnostic not ignored, in line
    // order, to `emit`.
    void finish(emit_fn emit, void* context);
    // How many edits of repairs are kept so far, for a caller to make room.
    [[nodiscard]] std::size_t edits_kept() const { return held_edits_.size(); }

    [[nodiscard]] const story& result() const { return story_; }
    // After finish(): the scene a line defines that is written `written`
    // (any spelling of it); none when no line defines it.
    std::optional<std::uint32_t> defined_scene(std::string_view written);
    // The bytecode of the blocks, priced from above.
    [[nodiscard]] std::uint64_t handler_bytes() const { return handler_.bytes(); }

private:
    // Whether a fault is to be held; past the first few of a rule in a
    // line it is only counted.
    bool admit(std::size_t line, std::size_t column, rule what);
    // A fault, and the repair it has: none, or the edits of one.
    void report(std::size_t line, std::size_t column, rule what, std::string_view message,
                repair repairable = repair::none, std::span<const line_edit> edits = {});
    // Holds a diagnostic; its number (drawn unless given), which its
    // edits are kept under.
    std::size_t hold(std::size_t line, std::size_t column, rule what, std::string_view message,
                     repair repairable = repair::none, std::size_t number = SIZE_MAX);
    // Of a fault that is only counted: the number of the diagnostic that
    // will count it, or SIZE_MAX when its edits are not wanted.
    std::size_t counted_owner(rule what, repair repairable);
    void keep_edits(std::size_t owner, std::size_t line, std::span<const line_edit> edits);
    void count_unshown(std::size_t line); // after the line: how many were not shown
    std::uint32_t scene_of(const scene_id& id, std::string_view written);
    std::uint32_t number_scene(std::int32_t value); // found, or added as the next scene
    // The scene of a field, and in `cost` the bytes that load it; `what`
    // names the field in messages.
    std::uint32_t check_id(std::size_t line, std::size_t column, std::string_view field, std::uint64_t& cost,
                           std::string_view what);
    // Keeps a number written in octal, for octal-scene.
    void note_octal(std::size_t line, std::size_t column, std::string_view field, std::int32_t value);
    // check_id for what is not a plain decimal number.
    std::uint32_t check_other_id(std::size_t line, std::size_t column, std::string_view field, std::uint64_t& cost,
                                 std::string_view what);
    // Whether the field is the inside of a string literal javac takes;
    // reports every fault when it is not.
    bool check_string(std::size_t line, std::size_t column, std::string_view field, std::string_view what);
    bool check_string_closely(std::size_t line, std::size_t column, std::string_view field, std::string_view what);
    struct string_faults;
    // One fault of a string literal's inside at `at` in the field, and its
    // repair: the escape a quote or a backslash needs.
    void take_string_fault(std::size_t line, std::size_t column, std::string_view field, std::size_t at,
                           std::string_view what, std::string_view message, repair quote_repair);
    // check_string for a text a spreadsheet may have quoted.
    void check_cell(const line_fields& l, std::size_t field, std::string_view what);
    // Of a text or labels with a quote or a backslash, or long: check_string,
    // and what its escapes show the reader (path-escapes, blank-escape).
    // `first` is where its first quote or backslash stands.
    void check_text_closely(std::size_t line, std::size_t column, std::string_view field, std::string_view what,
                            std::size_t first);
    // blank-escape, from the backslash at `from` on.
    void check_blank_escapes(std::size_t line, std::size_t column, std::string_view field, std::string_view what,
                             std::size_t from);
    // A bad-string fault at `at` in a path of the text being checked: its
    // repair is the path's, and the message says so; false when `at` is in
    // no path.
    bool take_path_fault(std::size_t line, std::size_t column, std::string_view field, std::size_t at,
                         std::string_view what, std::string_view message);
    // Of a cell that starts with a quote: whether it is to be checked as a
    // string still (false when it was reported as a spreadsheet's quoting).
    bool check_quoted_cell(const line_fields& l, std::size_t field, std::string_view what);
    void check_encoding(std::size_t line, std::size_t column, std::string_view field);
    void check_field_encoding(std::size_t line, std::size_t column, std::string_view field);
    std::size_t cut_text(char* text, std::size_t size, std::size_t line);
    // The line's own scene; the field it was read from.
    located_field take_scene_id(const line_fields& l, scene_line& scene, std::uint64_t& cost);
    void define_scene(const scene_line& scene, const located_field& id);
    void define_again(const scene_line& scene, const located_field& id);
    void check_kind(const line_fields& l, scene_line& scene);
    void check_kind_closely(const line_fields& l, scene_line& scene);
    void report_missing_field(const line_fields& l, char kind);
    // The fields after the kind, as the kind has them.
    void check_fields(const line_fields& l, scene_line& scene, block_cost& cost);
    std::uint64_t check_next_scene(const line_fields& l);
    std::uint64_t check_text_scene(const line_fields& l);
    std::uint64_t check_button_scene(const line_fields& l);
    void check_choice_dispatch(const line_fields& l, block_cost& cost);
    void check_ignored_fields(const line_fields& l, std::size_t uses, std::string_view kind);
    void check_more_fields(const line_fields& l, std::size_t uses, std::string_view kind);
    void check_image(const line_fields& l);
    // With split: what scenesplit's reader prices the line's block at (the
    // line as read, before it is split), kept when no part at the deepest
    // depth could hold it.
    void note_split_block(const char* text, std::size_t size);
    void push_line(const scene_line& scene);
    void keep_texts(const scene_line& scene); // with keep_texts
    void push_quiet_line(std::size_t line);

    // What take_line does for the lines of a file that are unusual (its
    // first, those before a TAB is seen, all of them with --split or in a
    // quoted file): whether the line is taken already.
    bool take_line_start(const char* text, std::size_t size, std::size_t number);
    bool take_line_fields(line_fields& l, std::size_t length);

    // Spreadsheet files: what a spreadsheet writes that is not a script.
    bool take_utf16(const char* text, std::size_t size, std::size_t line);
    void note_separators(const char* text, std::size_t size);
    bool take_header(const line_fields& l);
    void end_separated_file();
    // Of a line with no TAB: whether its fields seem separated by blanks,
    // and the repair of those blanks, kept until the file's end tells.
    void note_blank_separators(const char* text, std::size_t size);
    bool continues_cell(const char* text, std::size_t size);
    void end_cell();
    // A file whose text cells are all in quotes, as a spreadsheet saves
    // them: decided at its first line that is not empty, said once.
    bool take_quoted_file(const line_fields& l);
    // Each quoted cell of a line in such a file read as what it holds, in
    // place, and the repair that writes it so.
    void unquote_cells(line_fields& l);
    void end_quoted_file();
    void confirm_headers();
    // Whether header candidate `c` (an index into story::lines) is a header,
    // as the story tells; `referred` says per scene whether a line leads to
    // it.
    [[nodiscard]] bool header_confirmed(std::size_t c, const std::vector<bool>& referred) const;
    // In place of what was held of the header lines (story line indices,
    // in order), a header row each.
    void hold_headers(const std::vector<std::size_t>& confirmed);

    // What the story-wide checks share while they go through the lines.
    struct finishing {
        std::string start_shown;
        std::vector<std::size_t> entered_from;     // per dispatch line: the text or choice that enters it
        std::vector<std::size_t> last_dispatch_to; // per scene: the last dispatch so far that leads to it
        std::vector<std::size_t> region_size;      // per scene: SIZE_MAX, or where an unreachable region begins,
                                                   // how many more scenes it holds; empty when there is none
        std::size_t next_octal = 0;                // the first octal mention not yet looked at
        // no-ending: per trap, the line index it is said at and its
        // message, in line order; and the first not yet said.
        std::vector<std::pair<std::size_t, std::string>> traps;
        std::size_t next_trap = 0;
        // The scenes a scene no line defines may have meant, indexed at
        // the first guess.
        mutable std::optional<spelling_index> spellings;

        // The scene `scene` was probably meant to be.
        [[nodiscard]] std::optional<std::uint32_t> guess(const story& s, std::uint32_t scene) const;
    };
    std::string resolve_start();
    void mark_reachable();
    // no-ending: the loops the reader cannot leave, from the exploration
    // of every state the story reaches.
    [[nodiscard]] std::vector<std::pair<std::size_t, std::string>> find_traps() const;
    [[nodiscard]] std::vector<std::size_t> unreachable_regions() const;
    [[nodiscard]] std::vector<std::size_t> entries_without_buttons() const;
    void story_diagnostics(std::size_t i, const finishing& f, std::vector<diagnostic>& here) const;
    void undefined_diagnostics(const scene_line& l, const finishing& f, std::vector<diagnostic>& here) const;
    // The octal scenes of the line at line number `line` whose digits name
    // another scene.
    void octal_diagnostics(std::size_t line, finishing& f, std::vector<diagnostic>& here) const;
    // After line i: the scenes its dispatch, if it is one, leads to.
    void note_dispatch(std::size_t i, finishing& f) const;
    [[nodiscard]] std::string duplicate_message(std::size_t i, const finishing& f) const;
    [[nodiscard]] std::string unreachable_message(std::uint32_t scene, const finishing& f) const;
    [[nodiscard]] std::string undefined_message(const scene_line& l, std::uint32_t scene,
                                                std::optional<std::uint32_t> meant) const;
    [[nodiscard]] std::string handler_full_message(std::size_t rest) const;
    // With split: the diagnostic of a block too large for any part, if the
    // line at story index i has one.
    void split_limit_diagnostic(std::size_t i, std::vector<diagnostic>& here) const;
    // Of a choice no line defines: the choices whose digits run together
    // make it ("100,200,300"), or empty.
    [[nodiscard]] std::string run_together(std::uint32_t scene) const;
    [[nodiscard]] bool ignored(rule r) const { return options_.ignored[static_cast<std::size_t>(r)]; }

    const check_options& options_;
    story story_;
    number_index numbers_{random_key()}; // a number: its scene
    name_keys name_keys_{{random_key(), random_key(), random_key(), random_key()}};
    std::unordered_map<name_fingerprint, std::uint32_t, fingerprint_hash> names_; // a name: its scene
    // Diagnostics found line by line, in line order, kept compactly until
    // finish(): their messages in one text.
    struct held_diagnostic {
        std::size_t line;
        std::size_t column;
        std::size_t message_at;
        std::size_t number; // which its edits are kept under
        std::uint32_t message_size;
        rule what;
        repair repairable;
    };
    std::vector<held_diagnostic> held_;
    std::string held_messages_;
    std::size_t next_number_ = 0;
    // The edits of repairs, each under its diagnostic's number; their
    // texts in one string.
    struct held_edit {
        std::size_t owner;
        std::size_t line;
        std::size_t column;
        std::size_t end_column;
        std::size_t text_at;
        std::size_t text_size;
    };
    std::vector<held_edit> held_edits_;
    std::string edit_texts_;
    [[nodiscard]] std::vector<fix> fixes_of(std::size_t owner) const;
    // Whether a fault's repair will be made, so that its message is not kept.
    [[nodiscard]] bool repair_made(repair r) const
    {
        return options_.every_fix && options_.quiet_repairs && repair_wanted(r, options_.unsafe_repairs);
    }
    // Of each rule, the first few faults of a line are shown, the rest counted.
    static constexpr std::size_t shown_per_line = 3;
    std::size_t counted_line_ = 0;
    std::array<std::size_t, rule_count> line_counts_{};
    std::array<std::size_t, rule_count> first_unshown_column_{};
    std::array<std::size_t, rule_count> counted_number_{}; // the number of the diagnostic that counts them
    std::array<repair, rule_count> counted_repair_{};
    std::size_t line_number_ = 0; // counted through every file of the story
    bool input_ended_ = false;    // the input read() reads has ended: a line handed on now has no line feed
    // The file being read.
    struct file_state {
        std::size_t lines = 0;
        std::size_t first_index = 0; // its first line's index in story::lines
        std::size_t first_held = 0;  // held_'s size when it began
        bool utf16 = false;          // saved as UTF-16: its lines are not read
        bool tab_seen = false;
        bool every_line_separated = true;        // each line that is not empty holds a comma or a semicolon
        bool every_line_blank_separated = true;  // and each begins with a scene, a kind and a next scene between blanks
        std::size_t blank_separators = SIZE_MAX; // the number the repair of those blanks is kept under
        std::size_t separated_lines = 0;         // lines that are not empty
        char separator = ',';
        // What most lines of most files need not be looked at for: the
        // first line's encoding, separators until a TAB is seen, --split;
        // and after the split, a file's quoting and its header row.
        bool unusual_start = true;
        bool unusual_fields = true;
        bool quoting_decided = false;        // its first line that is not empty has been looked at
        bool quoted_consistently = true;     // every cell is quoted, a number, or empty
        std::size_t quoted_cells = SIZE_MAX; // its text cells are quoted throughout: the number of the diagnostic
        windows_1252_reading single_byte;    // whether it reads as Windows-1252 rather than UTF-8
    } file_;
    // A cell a spreadsheet quoted because it holds line breaks: the line it
    // starts on, and how many lines continue it.
    struct quoted_cell {
        std::size_t index = SIZE_MAX; // in story::lines; SIZE_MAX: none open
        std::size_t column = 0;
        std::size_t first_held = 0;
        std::size_t more_lines = 0;
    } cell_;
    // A scene written in octal (a leading 0), whose digits read as decimal
    // might be meant: kept for the story-wide check, in line order.
    struct octal_mention {
        std::size_t line;
        std::size_t column;
        std::int32_t value;   // as javac reads it
        std::int32_t decimal; // its digits read as decimal
        std::string written;
    };
    std::vector<octal_mention> octal_mentions_;
    std::vector<std::size_t> header_candidates_; // first lines that look like a header and are scenes by their kind
    std::pair<std::int32_t, std::uint32_t> last_number_{0, UINT32_MAX}; // the number looked up last, and its scene
    bool duplicates_ = false;                                           // some scene is defined twice
    bool check_fields_encoding_ = false;                                // the line holds bytes that are not UTF-8
    std::string kept_text_;                                             // with keep_texts: the start of the line's text
    std::string kept_labels_[3];                                        // and its button labels
    std::string unquoted_;                                              // a quoted cell as its repair writes it
    std::vector<text_path> paths_;                                      // the paths of the text being checked closely
    // With split: the blocks that a part deep in a story might not hold,
    // and what scenesplit prices them at, in line order.
    struct split_block {
        std::size_t line;
        std::uint64_t fixed_bytes;
        std::uint64_t host_loads;
        std::uint64_t entries;
    };
    std::vector<split_block> large_blocks_;
    std::string split_line_;                   // with split: the line being checked, as read
    std::string split_java_;                   // and its block
    handler_size handler_;                     // the bytecode of the blocks so far
    std::optional<image_folder> image_folder_; // read at the first missing image
};

// libFuzzer target: arbitrary bytes through scenecheck's checker, its
// diagnostics and its map, in memory. What must always hold: the checker
// reads every input to its end; the diagnostics come in line order (the
// story's own first), each one line of well-formed UTF-8; the map is
// well-formed UTF-8 and, line by line, a DOT statement with its quotes
// closed. CI also has Graphviz draw the map of every input the fuzzer kept.

#include "common/line_reader.h"
#include "common/output_buffer.h"
#include "scenecheck/script_check.h"
#include "scenecheck/story_map.h"

#include "memory_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

namespace {

// The UTF-8 sequence a byte starts: its length (0 when it starts none) and
// the range its second byte must fall in (no overlong forms, surrogates or
// code points past U+10FFFF).
struct sequence {
    std::size_t length;
    unsigned char low;
    unsigned char high;
};

sequence sequence_of(unsigned char b)
{
    if (b < 0x80) {
        return {1, 0x80, 0xBF};
    }
    if (b >= 0xC2 && b <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (b >= 0xE0 && b <= 0xEF) {
        return {3, static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF)};
    }
    if (b >= 0xF0 && b <= 0xF4) {
        return {4, static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF)};
    }
    return {0, 0, 0};
}

// Whether every byte is part of well-formed UTF-8: what Graphviz, an
// editor and XML all need. Written apart from the checker's own.
bool well_formed_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const sequence s = sequence_of(static_cast<unsigned char>(text[i]));
        if (s.length == 0 || i + s.length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < s.length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < (k == 1 ? s.low : 0x80) || c > (k == 1 ? s.high : 0xBF)) {
                return false;
            }
        }
        i += s.length;
    }
    return true;
}

// Whether a line of the map is a DOT statement: a TAB, then text whose
// double quotes (those not escaped by a backslash) pair up, then ';'.
bool dot_statement(std::string_view line)
{
    if (line.size() < 3 || line.front() != '\t' || line.back() != ';') {
        return false;
    }
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (quoted && line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        }
    }
    return !quoted;
}

struct order {
    std::size_t file = 0;
    std::size_t line = 0;
    std::size_t column = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    check_options options;
    options.keep_texts = true;
    if (size % 2 == 1) {
        options.start = "1";
    }
    // Some as the player's build checks, and some with every repair kept.
    options.split = size % 3 == 0;
    options.every_fix = size % 4 == 0;
    options.unsafe_repairs = size % 8 == 0;
    script_checker checker(options);
    // Some inputs are two files read as one story.
    const std::size_t split = size % 5 == 0 ? size / 2 : size;
    const std::string first_file = input.substr(0, split);
    const std::string second_file = input.substr(split);
    memory_input in{first_file, size % 7 == 0 ? std::size_t{1} : std::size_t{4096}};
    memory_input more{second_file};
    if (checker.read(memory_input::read, &in, "one.tsv") != read_result::done ||
        (split < size && checker.read(memory_input::read, &more, "two.tsv") != read_result::done)) {
        std::abort();
    }
    struct seen {
        order last;
        bool bad = false;
    } s;
    checker.finish(
        [](void* context, const diagnostic& d) {
            auto* state = static_cast<seen*>(context);
            // File by file, line by line, and by column within a line.
            const order here{d.file, d.line, d.column};
            const order& last = state->last;
            if (std::tie(here.file, here.line, here.column) < std::tie(last.file, last.line, last.column)) {
                state->bad = true;
            }
            state->last = here;
            const std::string text = format_diagnostic("fuzz.tsv", d);
            if (!well_formed_utf8(text) || text.find('\n') != text.size() - 1 || !text.ends_with("]\n")) {
                state->bad = true;
            }
        },
        &s);
    if (s.bad) {
        std::abort();
    }

    std::string graph;
    char storage[4096];
    output_buffer out(
        storage, sizeof storage,
        [](void* context, const char* bytes, std::size_t n) {
            static_cast<std::string*>(context)->append(bytes, n);
            return true;
        },
        &graph);
    // Some maps are of the scenes near the first line's.
    map_view view;
    const story& st = checker.result();
    if (size % 3 == 0 && !st.lines.empty() && st.lines.front().scene != no_scene &&
        st.definition(st.lines.front().scene) != nullptr) {
        view.around = st.lines.front().scene;
        view.depth = size % 4;
    }
    write_story_map(st, "fuzz.tsv", out, view);
    if (!out.flush() || !well_formed_utf8(graph) || !graph.starts_with("digraph \"fuzz.tsv\" {\n") ||
        !graph.ends_with("\n}\n")) {
        std::abort();
    }
    // Statements up to the legend, which is always the same.
    const std::size_t first = graph.find('\n') + 1;
    const std::size_t legend = graph.find("\tsubgraph cluster_legend {\n");
    if (legend == std::string::npos) {
        std::abort();
    }
    for (std::size_t at = first; at < legend;) {
        const std::size_t end = graph.find('\n', at);
        if (!dot_statement(std::string_view(graph).substr(at, end - at))) {
            std::abort();
        }
        at = end + 1;
    }
    return 0;
}

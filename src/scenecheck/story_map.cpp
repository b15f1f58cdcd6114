#include "scenecheck/story_map.h"

#include "common/java_syntax.h"

#include <optional>
#include <span>
#include <vector>

namespace {

// Joins its pieces by appending (g++ 12 warns falsely, -Wrestrict, when a
// string is prepended to).
template <class... Pieces>
std::string cat(const Pieces&... pieces)
{
    std::string out;
    (out.append(std::string_view(pieces)), ...);
    return out;
}

// The graph as it is written: pieces collect in `text`, which goes out
// whenever it has grown.
struct map_output {
    std::string text;
    output_buffer& sink;

    map_output& operator+=(const std::string& piece)
    {
        text += piece;
        if (text.size() >= std::size_t{1} << 16) {
            sink.put(text.data(), text.size());
            text.clear();
        }
        return *this;
    }
};

// A text with each byte that is not UTF-8, and each control character,
// shown as '?': Graphviz copies a graph's name into what it writes.
std::string printable(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        const std::optional<std::size_t> bad = first_invalid_utf8(text);
        const std::size_t good = bad.value_or(text.size());
        for (const char c : text.substr(0, good)) {
            out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
        }
        if (!bad) {
            break;
        }
        out += '?';
        text.remove_prefix(good + 1);
    }
    return out;
}

// The inside of a DOT string: quotes and backslashes escaped.
std::string dot_text(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string node_name(const story& s, std::uint32_t scene)
{
    const std::size_t first = s.scenes[scene].first_definition;
    return first == SIZE_MAX ? cat("u", std::to_string(scene)) : cat("n", std::to_string(s.lines[first].line));
}

// Which scenes a map draws: all, or those near one.
struct drawn_part {
    std::vector<bool> near; // empty: all
    [[nodiscard]] bool has(std::uint32_t scene) const { return near.empty() || near[scene]; }
};

// The scenes within `depth` steps of `centre`, going either way along the
// next scenes and choices.
drawn_part around(const story& s, std::uint32_t centre, std::size_t depth)
{
    std::vector<std::vector<std::uint32_t>> neighbours(s.scenes.size());
    for (const scene_line& l : s.lines) {
        if (l.scene == no_scene || l.quiet) {
            continue;
        }
        for (const scene_reference& r : s.next_of(l)) {
            if (r.scene != no_scene) {
                neighbours[l.scene].push_back(r.scene);
                neighbours[r.scene].push_back(l.scene);
            }
        }
    }
    drawn_part part{std::vector<bool>(s.scenes.size(), false)};
    part.near[centre] = true;
    std::vector<std::uint32_t> ring{centre};
    for (std::size_t step = 0; step < depth && !ring.empty(); ++step) {
        std::vector<std::uint32_t> next;
        for (const std::uint32_t x : ring) {
            for (const std::uint32_t y : neighbours[x]) {
                if (!part.near[y]) {
                    part.near[y] = true;
                    next.push_back(y);
                }
            }
        }
        ring.swap(next);
    }
    return part;
}

// One node per scene, at the first line that defines it, and the start.
void write_nodes(const story& s, const drawn_part& part, map_output& out)
{
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const scene_line& l = s.lines[i];
        if (l.scene == no_scene || s.scenes[l.scene].first_definition != i || !part.has(l.scene)) {
            continue;
        }
        std::string label = dot_text(s.shown(l.scene));
        if (const std::string_view text = s.kept_text(i); !text.empty()) {
            label += cat("\\n", dot_text(text));
        }
        std::string style;
        switch (l.kind) {
        case 'T':
            style = "shape=box, style=\"rounded";
            break;
        case 'B':
            style = "shape=box, style=\"solid";
            break;
        case 'C':
            style = "shape=diamond, style=\"solid";
            break;
        default:
            style = "shape=plaintext, style=\"solid";
            break;
        }
        style +=
            s.reachable[l.scene] != 0 ? R"(")" : R"(,filled", fillcolor="grey90", color="grey60", fontcolor="grey50")";
        if (l.faulty) {
            // Its line has an error of its own.
            label += cat("\\n(error at ", dot_text(printable(s.place(l.line, SIZE_MAX))), ")");
            style += ", color=red, penwidth=2";
        }
        if (l.scene == s.start) {
            style += ", penwidth=2.5";
        }
        out += cat("\t", node_name(s, l.scene), " [label=\"", label, "\", ", style, "];\n");
    }
    if (s.definition(s.start) != nullptr && part.has(s.start)) {
        out += cat("\tstart [shape=point, width=0.12];\n\tstart -> ", node_name(s, s.start), ";\n");
    }
}

// The attributes of edge k of line i: the button's label when `labels` is
// the one button scene that leads to a dispatch, the button's number for
// other dispatches; dotted and grey when no click runs the line. Then ";".
std::string edge_attributes(const story& s, std::size_t i, std::size_t k, std::size_t labels)
{
    const std::string_view dead = i < s.live.size() && s.live[i] == 0 ? ", style=dotted, color=\"grey60\"" : "";
    if (labels != SIZE_MAX && k < 3 && !s.kept_text(labels, k).empty()) {
        return cat(" [label=\"", dot_text(s.kept_text(labels, k)), "\"", dead, "];\n");
    }
    if (s.lines[i].kind == 'C') {
        return cat(" [label=\"button ", std::to_string(k + 1), "\"", dead, "];\n");
    }
    return dead.empty() ? std::string(";\n") : cat(" [", dead.substr(2), "];\n");
}

// The one button scene that leads to each dispatch, if only one does;
// SIZE_MAX for the others.
std::vector<std::size_t> single_button_scenes(const story& s)
{
    std::vector<std::size_t> buttons_for(s.scenes.size(), SIZE_MAX);
    std::vector<bool> several(s.scenes.size(), false);
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const scene_line& l = s.lines[i];
        if (l.kind == 'B' && l.complete && s.references[l.first_reference].scene != no_scene) {
            const std::uint32_t to = s.references[l.first_reference].scene;
            several[to] = buttons_for[to] != SIZE_MAX;
            buttons_for[to] = i;
        }
    }
    for (std::size_t scene = 0; scene < s.scenes.size(); ++scene) {
        if (several[scene]) {
            buttons_for[scene] = SIZE_MAX;
        }
    }
    return buttons_for;
}

// The nodes an edge needs that write_nodes has not drawn: a scene outside
// the part drawn becomes a stub, a scene no line defines a red node.
class extra_nodes {
public:
    extra_nodes(const story& s, map_output& out) : s_(s), out_(out), drawn_(s.scenes.size(), false) { }

    void stub(std::uint32_t scene)
    {
        if (!drawn_[scene]) {
            drawn_[scene] = true;
            out_ += cat("\t", node_name(s_, scene), " [label=\"", dot_text(s_.shown(scene)),
                        " ...\", shape=plaintext, fontcolor=\"grey50\"];\n");
        }
    }

    void undefined(std::uint32_t scene)
    {
        if (!drawn_[scene]) {
            drawn_[scene] = true;
            out_ += cat("\t", node_name(s_, scene), " [label=\"", dot_text(s_.shown(scene)),
                        "\\n(not defined)\", shape=box, style=dashed, color=red, fontcolor=red];\n");
        }
    }

private:
    const story& s_;
    map_output& out_;
    std::vector<bool> drawn_;
};

// An edge per next scene and choice, in script order.
void write_edges(const story& s, const drawn_part& part, map_output& out)
{
    const std::vector<std::size_t> buttons_for = single_button_scenes(s);
    extra_nodes extra(s, out);
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const scene_line& l = s.lines[i];
        if (l.scene == no_scene || !l.complete || l.quiet) {
            continue;
        }
        const std::size_t labels = l.kind == 'C' ? buttons_for[l.scene] : SIZE_MAX;
        const std::span<const scene_reference> next = s.next_of(l);
        for (std::size_t k = 0; k < next.size(); ++k) {
            const std::uint32_t to = next[k].scene;
            if (to == no_scene || (!part.has(l.scene) && !part.has(to))) {
                continue;
            }
            if (!part.has(l.scene)) {
                extra.stub(l.scene);
            } else if (!part.has(to)) {
                extra.stub(to);
            } else if (s.definition(to) == nullptr) {
                extra.undefined(to);
            }
            out += cat("\t", node_name(s, l.scene), " -> ", node_name(s, to));
            out += edge_attributes(s, i, k, labels);
        }
    }
}

} // namespace

void write_story_map(const story& s, std::string_view name, output_buffer& sink, const map_view& view)
{
    const drawn_part part = view.around == no_scene ? drawn_part{} : around(s, view.around, view.depth);
    map_output out{{}, sink};
    out += cat("digraph \"", dot_text(printable(name)), "\" {\n");
    out += "\tnode [fontname=\"Helvetica\", fontsize=10];\n\tedge [fontname=\"Helvetica\", fontsize=9];\n";
    write_nodes(s, part, out);
    write_edges(s, part, out);
    // What the shapes and colours mean.
    out += "\tsubgraph cluster_legend {\n"
           "\t\tlabel=\"legend\"; fontname=\"Helvetica\"; fontsize=10; color=\"grey70\";\n"
           "\t\tlegend_text [label=\"text scene\", shape=box, style=\"rounded\"];\n"
           "\t\tlegend_buttons [label=\"button scene\", shape=box];\n"
           "\t\tlegend_choice [label=\"choice dispatch\", shape=diamond];\n"
           "\t\tlegend_start [label=\"the start\", shape=box, style=\"rounded\", penwidth=2.5];\n"
           "\t\tlegend_unreachable [label=\"unreachable\", shape=box, style=\"rounded,filled\", "
           "fillcolor=\"grey90\", color=\"grey60\", fontcolor=\"grey50\"];\n"
           "\t\tlegend_undefined [label=\"not defined\", shape=box, style=dashed, color=red, fontcolor=red];\n"
           "\t\tlegend_error [label=\"its line has an error\", shape=box, style=\"rounded\", color=red, "
           "penwidth=2];\n"
           "\t\tlegend_text -> legend_buttons -> legend_choice -> legend_start -> legend_unreachable -> "
           "legend_undefined -> legend_error [style=invis];\n"
           "\t}\n";
    out += "}\n";
    sink.put(out.text.data(), out.text.size());
}

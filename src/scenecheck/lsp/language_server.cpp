/*
 * Turns each message body the client sends into the message bodies to send back. take parses and
 * guards the body, then handle routes it: requests go to answer and notifications to notice, and
 * each failure becomes an error response or a log message. Open documents live in documents_,
 * keyed by URI. A change applies its edits and marks the document stale. check builds fresh
 * results aside and swaps them in; opened runs it before any request reads a stale document, and
 * settle runs it for the rest once no more input waits. Diagnostics those checks produce wait in
 * published_ and are sent ahead of everything else from the same take call.
 */
#include "scenecheck/lsp/language_server.h"

#include "common/java_syntax.h"
#include "common/line_text.h"
#include "common/output_buffer.h"
#include "common/text_input.h"
#include "scene2java/driver.h"
#include "scenecheck/lsp/mentions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>

namespace {

using json = nlohmann::json;

// The protocol's error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int server_not_initialized = -32002;
// Used when the request was well formed but cannot be carried out, such as a rename with no scene
// under the cursor or a check that ran out of memory.
constexpr int request_failed = -32803;

// Thrown from any handler and caught only in handle, which turns it into an error response for a
// request or a log message for a notification.
struct protocol_error {
    int code;
    std::string message;
};

// A line or character of a position: a whole number from 0 up. Anything
// else (a fraction, 1e300, a negative number) is refused, not cast.
std::size_t position_number(const json& value)
{
    // nlohmann's parser stores a non-negative integer as unsigned, a negative one as signed and
    // anything with a fraction or exponent as a float, so 3 passes while -1, 2.0 and 1e300 are all
    // refused; the echoed value is cut to 40 bytes.
    if (!value.is_number_unsigned()) {
        throw protocol_error{invalid_params, "a position's line and character are whole numbers from 0, not " +
                                                 value.dump().substr(0, 40)};
    }
    return value.get<std::size_t>();
}

std::string dumped(const json& message)
{
    // Texts come from the client as UTF-8; anything else is replaced, not
    // thrown over.
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string response(const json& id, const json& result)
{
    return dumped({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

// The id is null when the message could not be read far enough to find one.
std::string error_response(const json& id, int code, const std::string& message)
{
    return dumped({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

std::string notification(const std::string& method, const json& params)
{
    return dumped({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// The Java block scene2java writes for one line.
std::string block_of(std::string_view line)
{
    // The translator writes through a fixed 4096-byte buffer whose callback appends each full
    // chunk to out; returning true tells it to carry on.
    std::string out;
    char storage[4096];
    output_buffer buffer(
        storage, sizeof storage,
        [](void* context, const char* data, std::size_t size) {
            static_cast<std::string*>(context)->append(data, size);
            return true;
        },
        &out);
    std::string text(line);
    // A line from document::line has no line feed, so one is put back so that the translator reads
    // a complete script line.
    text += '\n';
    text_input in{text};
    translate_stream(text_input::read, &in, buffer);
    // Whatever is still held in storage would be lost without this flush.
    buffer.flush();
    return out;
}

// How deeply a message nests arrays and objects (brackets inside strings
// do not count).
std::size_t nesting(std::string_view body)
{
    // Runs over the raw bytes before any parse, so it also measures text that is not valid JSON;
    // example: {"a":[1,"[["]} gives 2, as the brackets inside the string are skipped.
    std::size_t depth = 0;
    std::size_t most = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (in_string) {
            if (c == '\\') {
                // A backslash skips the byte after it, so an escaped quote does not end the
                // string.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            most = std::max(most, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return most;
}

std::string kind_word(char kind)
{
    // Turns the kind's name into a std::string so callers can join it with + to other text.
    return kind_name(kind);
}

// What a repair does, as its quick fix is titled: the edit said in the
// author's words, not the rule's name.
std::string repair_title(const diagnostic& x, std::string_view line)
{
    // Only the first fix is read, so the caller must pass a diagnostic with at least one fix;
    // code_actions skips those without.
    const fix& f = x.fixes.front();
    // True when the fix's edit runs on into a later line, which for open_block means a whole line
    // is removed.
    const bool whole_line = f.end_line > f.line;
    switch (x.what) {
    case rule::bad_string: {
        // Fix columns count from 1, so at is the 0-based byte the edit starts at.
        const std::size_t at = f.column - 1;
        if (x.fixes.size() > 1) {
            return "Write each backslash of the path twice";
        }
        // With a single fix, the byte at the edit's start decides the title: a quote there is
        // being escaped, anything else is taken to be a backslash.
        return at < line.size() && line[at] == '"' ? "Escape the double quote" : "Escape the backslash";
    }
    case rule::path_escapes:
        return "Write each backslash of the path twice";
    case rule::blank_separated:
        return "Put TABs in place of the blanks";
    case rule::open_block:
        // Otherwise the fix inserts its text, the missing kind, into the line.
        return whole_line ? "Delete the empty line" : "Write the kind " + f.text;
    case rule::bad_scene_id:
        // Its repairs delete a byte order mark, or write full-width digits
        // as ASCII ones.
        return f.text.empty() ? "Delete the byte order mark" : "Write " + f.text;
    case rule::undefined_scene:
        return "Write " + ::quoted(f.text) + ", the scene it may have meant";
    case rule::too_many_choices:
        return "Keep the first three choices";
    case rule::header_row:
        return "Delete the header row";
    case rule::spreadsheet_quotes:
        return x.fixes.size() > 1 ? "Take every cell out of its quotes" : "Take the cell out of its quotes";
    case rule::ignored_text:
        return "End a line at each CR";
    case rule::empty_image:
        return "Delete the empty cells that end the row";
    default:
        // A rule with no title of its own falls back to its rule name.
        return "Repair: " + std::string(rule_name(x.what));
    }
}

} // namespace

json language_server::range(const open_document& d, std::size_t line, std::size_t begin, std::size_t end) const
{
    // Both ends are on one line; begin and end are bytes from the line's start, converted with the
    // encoding agreed at initialize.
    const text_position from = d.text.position(line, begin, encoding_);
    const text_position to = d.text.position(line, end, encoding_);
    return {{"start", {{"line", from.line}, {"character", from.character}}},
            {"end", {{"line", to.line}, {"character", to.character}}}};
}

std::optional<scene_mention> language_server::mention_at(const open_document& d, const json& params) const
{
    const json& position = params.at("position");
    const std::size_t line = position_number(position.at("line"));
    // A line past the text has no mention; the character needs no such test, since offset clamps
    // it to the line's end.
    if (line >= d.text.lines()) {
        return std::nullopt;
    }
    const std::size_t offset = d.text.offset({line, position_number(position.at("character"))}, encoding_);
    // Subtracting the line's start gives the byte within the line; example: a line starting at
    // byte 30 and an ASCII character 5 give offset 35, so byte 5.
    return ::mention_at(d.checker->result(), d.text, line, offset - d.text.line_start(line));
}

json language_server::diagnostic_json(const std::string& uri, const open_document& d, const diagnostic& x) const
{
    // A fault of one character marks that character; any other, its
    // column to the end of its field.
    const std::size_t line = x.line == 0 ? 0 : x.line - 1;
    const std::string_view text = d.text.line(line);
    // A column past the line's end is clamped to it, so the range never leaves the line.
    const std::size_t begin = std::min(x.column == 0 ? 0 : x.column - 1, text.size());
    std::size_t end = begin;
    if (begin == text.size()) {
        // At the end of its line: an empty mark there.
    } else if (about(x.what).marks == mark::one_character) {
        // The mark covers the whole UTF-8 sequence of the character, and at least one byte when
        // the sequence cannot be read.
        end = std::min(text.size(), begin + std::max<std::size_t>(1, utf8_sequence(text.substr(begin))));
    } else {
        // To the field's end, in the line's text.
        const std::size_t text_end = std::max(begin, text_length(text.data(), text.size()));
        // Fields are separated by TABs; example: in "A\tB12\tx" a fault at column 3 gives begin 2,
        // and the loop stops at the TAB at 5, marking "B12".
        while (end < text_end && text[end] != '\t') {
            ++end;
        }
    }
    std::string message = x.message;
    if (x.repairable == repair::safe) {
        // The note tells the reader that a code action is offered, and whether applying it alters
        // behaviour.
        message += " (a quick fix repairs this)";
    } else if (x.repairable == repair::unsafe) {
        message += " (a quick fix repairs this, and changes what the story does)";
    }
    json out = {{"range", range(d, line, begin, end)},
                {"severity", is_error(x.what) ? 1 : 2},
                {"code", std::string(rule_name(x.what))},
                {"source", "scenecheck"},
                {"message", message}};
    // related_line counts from 1; 0 means there is none, and a related line is marked from its
    // first byte to its last.
    if (x.related_line != 0) {
        const std::size_t related = x.related_line - 1;
        out["relatedInformation"] =
            json::array({{{"location", {{"uri", uri}, {"range", range(d, related, 0, d.text.line(related).size())}}},
                          {"message", x.related_note}}});
    }
    return out;
}

json language_server::edit_json(const open_document& d, const fix& f) const
{
    // Fix lines and columns count from 1, like the diagnostic's.
    const text_position from = d.text.position(f.line - 1, f.column - 1, encoding_);
    // A whole line deleted runs to the start of the next, which may be the
    // end of the text.
    const text_position to = f.end_line - 1 >= d.text.lines()
                                 ? d.text.position(d.text.lines() - 1, SIZE_MAX, encoding_)
                                 : d.text.position(f.end_line - 1, f.end_column - 1, encoding_);
    return {{"range",
             {{"start", {{"line", from.line}, {"character", from.character}}},
              {"end", {{"line", to.line}, {"character", to.character}}}}},
            {"newText", f.text}};
}

void language_server::check(const std::string& uri, open_document& d)
{
    // Everything is made aside and moved in at the end: if memory runs out
    // on the way, the document stays stale and whole.
    std::vector<diagnostic> found;
    // A new checker for every check, with the server's options; the constructor turns fix-its on
    // so diagnostics carry repairs.
    auto checker = std::make_unique<script_checker>(options_);
    text_input in{d.text.text()};
    checker->read(text_input::read, &in, uri);
    // finish hands each diagnostic to the callback, which copies it into found.
    checker->finish(
        [](void* context, const diagnostic& x) { static_cast<std::vector<diagnostic>*>(context)->push_back(x); },
        &found);
    // The notice is written one diagnostic at a time, into a string
    // measured first: a story may have hundreds of thousands, a tree of
    // them all would take many times the story's memory, and a string
    // grown by doubling up to twice its own.
    const std::string head = R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":)" +
                             dumped(json(uri)) + R"(,"version":)" + std::to_string(d.version) + R"(,"diagnostics":[)";
    // Sized exactly: the head, at most one comma per diagnostic, the closing "]}}", and each
    // diagnostic's own JSON. Each diagnostic is therefore serialised twice, once here to measure
    // it and once below to write it.
    const std::size_t size = std::accumulate(
        found.begin(), found.end(), head.size() + found.size() + 3,
        [&](std::size_t sum, const diagnostic& x) { return sum + dumped(diagnostic_json(uri, d, x)).size(); });
    std::string published;
    published.reserve(size);
    published += head;
    for (std::size_t k = 0; k < found.size(); ++k) {
        if (k > 0) {
            published += ',';
        }
        published += dumped(diagnostic_json(uri, d, found[k]));
    }
    published += "]}}";
    // Nothing in the document changes before this push succeeds, and the swaps after it cannot
    // throw, so an allocation failure anywhere above leaves the old results in place and the
    // document still stale.
    published_.push_back(std::move(published));
    d.found.swap(found);
    d.checker.swap(checker);
    d.stale = false;
    // The results from before the last change are freed only now, once the new ones are in place.
    d.drop_retired();
}

void language_server::settle()
{
    // Each stale document is checked on its own, so one that runs out of memory does not stop the
    // others being tried.
    for (auto& [uri, d] : documents_) {
        if (!d.stale) {
            continue;
        }
        try {
            check(uri, d);
        } catch (const std::bad_alloc&) {
            // What was put aside goes now, to leave room for the next try.
            d.drop_retired();
            // Message type 1 is the protocol's Error level; the message waits in published_ with
            // the diagnostics.
            published_.push_back(
                notification("window/logMessage",
                             {{"type", 1},
                              {"message", uri + ": not enough memory to check it; it is kept, and checked again "
                                                "at its next change or request"}}));
        }
    }
}

language_server::open_document& language_server::opened(const json& params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto found = documents_.find(uri);
    if (found == documents_.end()) {
        // A request about a document the client never opened, or has closed, is refused.
        throw protocol_error{invalid_params, "the document " + uri + " is not open"};
    }
    if (found->second.stale) {
        // A request must read results made from the current text, so a document changed since its
        // last check is checked here before it is returned.
        try {
            check(uri, found->second);
        } catch (const std::bad_alloc&) {
            found->second.drop_retired();
            // The document stays stale, so settle or the next request tries again.
            throw protocol_error{request_failed, "not enough memory to check " + uri};
        }
    }
    return found->second;
}

void language_server::change(const json& params)
{
    // Everything is read before anything changes: a malformed change is
    // refused whole, and the document stays as it was.
    const json& item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    const auto found = documents_.find(uri);
    if (found == documents_.end()) {
        throw protocol_error{invalid_params, "the document " + uri + " is not open"};
    }
    open_document& d = found->second;
    // A version is optional, but if present it must be an integer; a fraction or a string is
    // refused before anything changes.
    if (item.contains("version") && !item.at("version").is_number_integer()) {
        throw protocol_error{invalid_params, "the version is not a whole number"};
    }
    // With no version given, the document keeps the one it had.
    const long long version = item.contains("version") ? item.at("version").get<long long>() : d.version;
    std::vector<document::change> changes;
    // A missing contentChanges or text throws a json exception, which handle reports as
    // invalid_params.
    for (const json& c : params.at("contentChanges")) {
        document::change& next = changes.emplace_back();
        next.text = c.at("text").get<std::string>();
        if (c.contains("range")) {
            const auto at = [](const json& p) {
                return text_position{position_number(p.at("line")), position_number(p.at("character"))};
            };
            next.start = at(c.at("range").at("start"));
            next.end = at(c.at("range").at("end"));
        } else {
            // A change without a range replaces the whole text.
            next.whole = true;
        }
    }
    // If this throws, nothing below runs, so the version and the stale flag stay as they were,
    // matching the unchanged text.
    d.text.apply(changes, encoding_);
    // The text is new: what was made of the old one is put aside, out of
    // reach, until the next check replaces it. (A check leaves nothing put
    // aside, so the swap leaves nothing in reach; a document not checked
    // since its last change has nothing made of it.)
    d.version = version;
    d.stale = true;
    // Only a checked document has a checker; one changed twice without a check between keeps its
    // retired slots from the earlier change.
    if (d.checker) {
        d.retired_found.swap(d.found);
        d.retired_checker.swap(d.checker);
    }
}

json language_server::initialize(const json& params)
{
    // UTF-8 positions when the client offers them; UTF-16 is the default.
    const json encodings = params.value("capabilities", json::object())
                               .value("general", json::object())
                               .value("positionEncodings", json::array());
    // The client's list is searched for "utf-8" exactly; a missing or malformed list leaves
    // UTF-16.
    const bool utf8 = encodings.is_array() && std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end();
    encoding_ = utf8 ? position_encoding::utf8 : position_encoding::utf16;
    initialized_ = true;
    // The value 2 for change asks for incremental sync, with ranged edits that change() passes to
    // document::apply.
    return {{"capabilities",
             {{"positionEncoding", utf8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
              {"hoverProvider", true},
              {"definitionProvider", true},
              {"referencesProvider", true},
              {"renameProvider", true},
              {"completionProvider", {{"triggerCharacters", {"\t", ","}}}},
              {"documentSymbolProvider", true},
              {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}}}},
            {"serverInfo", {{"name", "scenecheck"}, {"version", version_}}}};
}

json language_server::hover(const json& params)
{
    // opened throws if the document is not open, and checks it first if stale.
    const open_document& d = opened(params);
    const std::optional<scene_mention> m = mention_at(d, params);
    if (!m || m->empty()) {
        return nullptr;
    }
    const story& s = d.checker->result();
    const scene_line* def = s.definition(m->scene);
    // The name is shown as the author wrote it, sliced from the line by the mention's byte bounds.
    const std::string_view shown = d.text.line(m->line).substr(m->begin, m->end - m->begin);
    std::string text = "**scene " + excerpt(shown, 40) + "**";
    // The scene is named here but defined by no line.
    if (def == nullptr) {
        text += ": no line defines it";
    } else {
        // def->line counts from 1, which is why the Java block below reads line def->line - 1.
        text += ": " + kind_word(def->kind) + ", line " + std::to_string(def->line);
        if (const std::string_view said = scene_text(s, *def, d.text); !said.empty()) {
            // A 'B' line's text is shown as labels; any other kind's as text.
            text += "\n\n" + std::string(def->kind == 'B' ? "Labels: " : "Text: ") + excerpt(said, 200);
        }
        text += "\n\n```java\n" + block_of(d.text.line(def->line - 1)) + "```";
    }
    // The hover's range is the mention itself, so the client highlights just the name.
    return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", range(d, m->line, m->begin, m->end)}};
}

json language_server::definition(const json& params)
{
    const open_document& d = opened(params);
    const std::optional<scene_mention> m = mention_at(d, params);
    if (!m || m->empty()) {
        return nullptr;
    }
    const story& s = d.checker->result();
    // SIZE_MAX marks a scene with no defining line.
    const std::size_t first = s.scenes[m->scene].first_definition;
    const std::optional<scene_mention> own = first == SIZE_MAX ? std::nullopt : own_mention(s, first, d.text);
    if (!own) {
        return nullptr;
    }
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    return {{"uri", uri}, {"range", range(d, own->line, own->begin, own->end)}};
}

json language_server::references(const json& params)
{
    const open_document& d = opened(params);
    const std::optional<scene_mention> m = mention_at(d, params);
    json out = json::array();
    if (!m || m->empty()) {
        return out;
    }
    // Defining mentions are left out unless the client asks for declarations; the option defaults
    // to off when absent.
    const bool declarations = params.value("context", json::object()).value("includeDeclaration", false);
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const story& s = d.checker->result();
    // Every mention on every line is visited, so the cost grows with the whole story, not just
    // with the scene's own uses.
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        for_each_mention(s, i, d.text, [&](const scene_mention& other) {
            if (other.scene == m->scene && (!other.defines || declarations)) {
                out.push_back({{"uri", uri}, {"range", range(d, other.line, other.begin, other.end)}});
            }
        });
    }
    return out;
}

json language_server::rename(const json& params)
{
    open_document& d = opened(params);
    const std::optional<scene_mention> m = mention_at(d, params);
    if (!m || m->empty()) {
        throw protocol_error{request_failed, "there is no scene here to rename"};
    }
    // The new name must read as a scene id by the same rule the checker uses, and may not contain
    // a space, TAB or form feed.
    const std::string name = params.at("newName").get<std::string>();
    field_fault fault;
    const std::optional<scene_id> id = read_scene_id(name, fault, "the new name");
    if (!id || name.find_first_of(" \t\f") != std::string::npos) {
        throw protocol_error{request_failed, id ? "the new name has blanks in it" : fault.message};
    }
    const story& s = d.checker->result();
    // A name already defined by another scene is refused; one that resolves to this same scene is
    // allowed.
    if (const std::optional<std::uint32_t> taken = d.checker->defined_scene(name); taken && *taken != m->scene) {
        throw protocol_error{request_failed, "scene " + ::quoted(name) + " is already defined at line " +
                                                 std::to_string(s.definition(*taken)->line)};
    }
    // Every spelling of the scene, by its value.
    json edits = json::array();
    // Unlike references, definitions are renamed too, since every mention of the scene is edited.
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        for_each_mention(s, i, d.text, [&](const scene_mention& other) {
            if (other.scene == m->scene) {
                edits.push_back({{"range", range(d, other.line, other.begin, other.end)}, {"newText", name}});
            }
        });
    }
    return {{"changes", {{params.at("textDocument").at("uri").get<std::string>(), edits}}}};
}

json language_server::completion(const json& params)
{
    open_document& d = opened(params);
    const std::optional<scene_mention> m = mention_at(d, params);
    json items = json::array();
    // Completion is offered only where a scene is referred to, not where one is defined.
    if (!m || m->defines) {
        return items;
    }
    const story& s = d.checker->result();
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const scene_line& def = s.lines[i];
        const std::optional<scene_mention> own = own_mention(s, i, d.text);
        // Each scene is listed once, at its first definition.
        if (!own || s.scenes[def.scene].first_definition != i) {
            continue; // no scene, or one defined again
        }
        const std::string written(d.text.line(own->line).substr(own->begin, own->end - own->begin));
        // A scene index beyond the reachability table counts as reached.
        const bool reachable = def.scene >= s.reachable.size() || s.reachable[def.scene] != 0;
        // In an empty field the scenes no path reaches come first: they
        // are what is most likely wanted.
        const std::string order = m->empty() && !reachable ? "0" : "1";
        char number[24];
        std::snprintf(number, sizeof number, "%012zu", own->line);
        items.push_back({{"label", written},
                         {"kind", 12},
                         {"detail", kind_word(def.kind) + (reachable ? "" : ", not reached") + ", line " +
                                        std::to_string(def.line)},
                         {"documentation", excerpt(scene_text(s, def, d.text), 80)},
                         {"sortText", order + number}});
    }
    return items;
}

json language_server::document_symbols(const json& params)
{
    open_document& d = opened(params);
    json symbols = json::array();
    const story& s = d.checker->result();
    // Unlike completion, a scene defined again gets a symbol at each of its defining lines.
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
        const scene_line& def = s.lines[i];
        const std::optional<scene_mention> own = own_mention(s, i, d.text);
        if (!own) {
            continue;
        }
        const std::string written(d.text.line(own->line).substr(own->begin, own->end - own->begin));
        const std::string_view said = scene_text(s, def, d.text);
        symbols.push_back({{"name", written},
                           {"detail", kind_word(def.kind) + (said.empty() ? "" : ": " + excerpt(said, 40))},
                           {"kind", def.kind == 'C'   ? 12
                                    : def.kind == 'B' ? 24
                                                      : 15},
                           {"range", range(d, own->line, 0, d.text.line(own->line).size())},
                           {"selectionRange", range(d, own->line, own->begin, own->end)}});
    }
    return symbols;
}

json language_server::code_actions(const json& params)
{
    const open_document& d = opened(params);
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    // Only the lines of the requested range are used; the characters are ignored.
    const std::size_t first = position_number(params.at("range").at("start").at("line"));
    const std::size_t last = position_number(params.at("range").at("end").at("line"));
    json actions = json::array();
    // d.found is current, since opened checked the document if it was stale.
    for (const diagnostic& x : d.found) {
        const std::size_t line = x.line == 0 ? 0 : x.line - 1;
        if (x.fixes.empty() || line < first || line > last) {
            continue;
        }
        json edits = json::array();
        // All of a diagnostic's fixes go into one action, so the client applies them together as
        // one edit.
        std::transform(x.fixes.begin(), x.fixes.end(), std::back_inserter(edits),
                       [&](const fix& f) { return edit_json(d, f); });
        // Only a fix that leaves the story's behaviour alone is marked preferred.
        const bool safe = x.repairable == repair::safe;
        actions.push_back({{"title", repair_title(x, d.text.line(line)) +
                                         (safe ? std::string() : std::string(", which changes what the story does"))},
                           {"kind", "quickfix"},
                           {"diagnostics", json::array({diagnostic_json(uri, d, x)})},
                           {"isPreferred", safe},
                           {"edit", {{"changes", {{uri, edits}}}}}});
    }
    return actions;
}

json language_server::answer(const std::string& method, const json& params)
{
    if (method == "initialize") {
        // A second initialize is refused, even after shutdown, since initialized_ is checked
        // first.
        if (initialized_) {
            throw protocol_error{invalid_request, "initialize was sent before"};
        }
        return initialize(params);
    }
    // Until initialize succeeds, every other request is refused with the protocol's
    // not-initialized code.
    if (!initialized_) {
        throw protocol_error{server_not_initialized, "initialize first"};
    }
    // After shutdown, every request is refused, including another shutdown.
    if (shut_down_) {
        throw protocol_error{invalid_request, "the server is shutting down"};
    }
    if (method == "shutdown") {
        shut_down_ = true;
        return nullptr;
    }
    using handler = json (language_server::*)(const json&);
    // Built once, on first use; std::less<> allows lookup without building a key.
    static const std::map<std::string, handler, std::less<>> handlers{
        {"textDocument/hover", &language_server::hover},
        {"textDocument/definition", &language_server::definition},
        {"textDocument/references", &language_server::references},
        {"textDocument/rename", &language_server::rename},
        {"textDocument/completion", &language_server::completion},
        {"textDocument/documentSymbol", &language_server::document_symbols},
        {"textDocument/codeAction", &language_server::code_actions}};
    const auto found = handlers.find(method);
    if (found == handlers.end()) {
        throw protocol_error{method_not_found, "no method " + method};
    }
    return (this->*found->second)(params);
}

void language_server::notice(const std::string& method, const json& params, std::vector<std::string>& out)
{
    if (method == "exit") {
        // exit is honoured before or without initialize; the status is 0 only when shutdown came
        // first.
        exit_status_ = shut_down_ ? 0 : 1;
        return;
    }
    // Before initialize, any notification other than exit is ignored.
    if (!initialized_) {
        return; // dropped, as the protocol says
    }
    if (method == "textDocument/didOpen") {
        const json& item = params.at("textDocument");
        const std::string uri = item.at("uri").get<std::string>();
        open_document d;
        // A new document starts stale and is checked by settle or by the first request; opening a
        // URI that is already open replaces it.
        d.text = document(item.at("text").get<std::string>());
        d.version = item.value("version", 0LL);
        documents_[uri] = std::move(d);
    } else if (method == "textDocument/didChange") {
        change(params);
    } else if (method == "textDocument/didClose") {
        const std::string uri = params.at("textDocument").at("uri").get<std::string>();
        documents_.erase(uri);
        // An empty list clears the closed document's diagnostics in the client.
        out.push_back(notification("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}}));
    }
    // Any other notification ($/cancelRequest, didSave, ...) needs nothing.
}

void language_server::handle(const std::string& method, const json& params, const json& id, bool request,
                             std::vector<std::string>& out)
{
    // A request is answered, with an error when it fails; a notification
    // that fails is logged.
    const auto failed = [&](int code, const std::string& said) {
        // Message type 1 is the protocol's Error level.
        out.push_back(request ? error_response(id, code, said)
                              : notification("window/logMessage", {{"type", 1}, {"message", said}}));
    };
    try {
        if (request) {
            json result = answer(method, params);
            out.push_back(response(id, result));
        } else {
            notice(method, params, out);
        }
    } catch (const protocol_error& e) {
        // A notification's log message is prefixed with its method, since no id ties it to
        // anything.
        failed(e.code, request ? e.message : method + ": " + e.message);
    } catch (const json::exception& e) {
        // A missing key or a value of the wrong type in params surfaces here.
        failed(invalid_params, method + ": the parameters are not as the protocol has them: " + e.what());
    }
}

// Filled in by take_message as it reads the message, so that take can still name the method and
// answer the id after an allocation failure.
struct language_server::taken {
    std::string method;
    std::optional<json> id; // a request's
};

void language_server::take_message(std::string_view body, bool more_waiting, taken& t, std::vector<std::string>& out)
{
    // The parser's tree is copied and written out by recursion: a message
    // nested past any the protocol has is refused before it.
    if (nesting(body) > most_nesting) {
        out.push_back(
            error_response(nullptr, parse_error,
                           "the message nests arrays and objects more than " + std::to_string(most_nesting) + " deep"));
        return;
    }
    json message;
    try {
        message = json::parse(body);
    } catch (const json::exception& e) {
        out.push_back(error_response(nullptr, parse_error, std::string("the message is not JSON: ") + e.what()));
        return;
    }
    // An object with an id and no method is a response and is dropped silently; anything else
    // without a string method gets invalid_request.
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
        // A response to a request the server never sent, or no message.
        if (!message.is_object() || !message.contains("id") || message.contains("method")) {
            // The message's own id is used when it is an object; otherwise the id is null.
            out.push_back(error_response(message.is_object() ? message.value("id", json()) : json(), invalid_request,
                                         "not a request or a notification"));
        }
        return;
    }
    // The method and id are recorded before handling begins, so an allocation failure during
    // handling can still be reported.
    t.method = message["method"].get<std::string>();
    if (message.contains("id")) {
        t.id = message["id"];
    }
    handle(t.method, message.value("params", json::object()), t.id.value_or(json()), t.id.has_value(), out);
    // While more input waits, stale documents are left for a later call, so a burst of edits is
    // checked once.
    if (!more_waiting) {
        settle();
    }
}

std::vector<std::string> language_server::take(std::string_view body, bool more_waiting)
{
    std::vector<std::string> out;
    taken t;
    try {
        // This also catches an allocation failure inside settle.
        take_message(body, more_waiting, t, out);
    } catch (const std::bad_alloc&) {
        // What was being made is dropped; the documents are as they were.
        const std::string said = (t.method.empty() ? std::string("a message") : t.method) + ": not enough memory";
        // Partial replies are dropped; a request still gets an error carrying its id.
        out.clear();
        out.push_back(t.id ? error_response(*t.id, request_failed, said)
                           : notification("window/logMessage", {{"type", 1}, {"message", said}}));
    }
    // The diagnostics of the documents checked go first.
    out.insert(out.begin(), std::make_move_iterator(published_.begin()), std::make_move_iterator(published_.end()));
    published_.clear();
    return out;
}

std::string language_server::framing_fault(std::string_view fault)
{
    // Framing faults come before any message is read, so there is no id to answer.
    return error_response(nullptr, parse_error, "the framing is broken: " + std::string(fault));
}

// scenecheck's language server at the protocol's level: the framing, the
// positions in UTF-16 and UTF-8, each request an editor sends, and what an
// editor rarely sends (broken framing and JSON, requests out of order,
// changes to a document never opened, a huge document).

#include "common/text_input.h"
#include "scenecheck/lsp/document.h"
#include "scenecheck/lsp/language_server.h"
#include "scenecheck/lsp/message_reader.h"
#include "scenecheck/script_check.h"

#include "xorshift.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

// ---- framing ----

std::string framed(const std::string& body)
{
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// What a reader makes of `input` fed in pieces of `piece` bytes: "B:" and
// each body, "F" for each fault.
std::vector<std::string> read_all(const std::string& input, std::size_t piece)
{
    message_reader reader;
    std::vector<std::string> got;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        reader.feed(std::string_view(input).substr(at, piece));
        std::string body;
        std::string fault;
        for (auto r = reader.next(body, fault); r != message_reader::result::none; r = reader.next(body, fault)) {
            got.push_back(r == message_reader::result::body ? "B:" + body : "F");
        }
    }
    return got;
}

struct framing_case {
    const char* name;
    std::string input;
    std::vector<std::string> expected;
};

void PrintTo(const framing_case& c, std::ostream* os)
{
    *os << c.name;
}

class framing : public testing::TestWithParam<framing_case> { };

TEST_P(framing, gives_whole_bodies_in_any_pieces)
{
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
        EXPECT_EQ(read_all(GetParam().input, piece), GetParam().expected) << "in pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    messages, framing,
    testing::Values(
        framing_case{"one", framed("{}"), {"B:{}"}},
        framing_case{"two_at_once", framed("{\"a\":1}") + framed("[]"), {"B:{\"a\":1}", "B:[]"}},
        framing_case{"content_type_and_any_case",
                     "content-length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}",
                     {"B:{}"}},
        framing_case{"no_length", "Content-Type: x\r\n\r\n" + framed("{}"), {"F", "B:{}"}},
        framing_case{"length_not_a_number", "Content-Length: 1x\r\n\r\n" + framed("{}"), {"F", "B:{}"}},
        // A length past what is taken: skipped up to the next header.
        framing_case{"length_too_large", "Content-Length: 99999999999\r\n\r\nnoise\r\n" + framed("{}"), {"F", "B:{}"}},
        framing_case{"cut_short", "Content-Length: 10\r\n\r\n{}", {}},
        // A bad length followed by its body: the next header stands behind
        // the body, not at the start of a line, and is found there.
        framing_case{"negative_length",
                     "Content-Length: -5\r\n\r\n{\"id\":1}" + framed("{}") + framed("[]"),
                     {"F", "B:{}", "B:[]"}},
        framing_case{"plus_length", "Content-Length: +2\r\n\r\n{}" + framed("{}"), {"F", "B:{}"}},
        framing_case{
            "huge_length_then_body", "Content-Length: 99999999999\r\n\r\n{\"id\":1}" + framed("{}"), {"F", "B:{}"}},
        framing_case{"missing_length_then_body", "Content-Type: x\r\n\r\n{\"id\":1}" + framed("{}"), {"F", "B:{}"}},
        // A length too short: the rest of the body is no header, and the
        // next real one is found behind it.
        framing_case{"length_too_short", "Content-Length: 3\r\n\r\n{\"a\":1}" + framed("{}"), {"B:{\"a", "F", "B:{}"}}),
    [](const testing::TestParamInfo<framing_case>& info) { return std::string(info.param.name); });

TEST(framing, a_header_that_never_ends_is_a_fault_not_a_hold)
{
    message_reader reader;
    reader.feed(std::string(10000, 'x'));
    std::string body;
    std::string fault;
    EXPECT_EQ(reader.next(body, fault), message_reader::result::fault);
    EXPECT_LT(reader.held(), 100U);
}

// ---- positions ----

TEST(positions, count_utf16_units_or_bytes)
{
    // "é" is two bytes and one unit, an emoji four bytes and two units, a
    // byte that is not UTF-8 one character.
    const document d("a\xC3\xA9z\n\xF0\x9F\x98\x80x\xFFy\n");
    const struct {
        std::size_t line;
        std::size_t byte;
        std::size_t utf16;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 3, 2}, {0, 4, 3}, {1, 0, 0}, {1, 4, 2}, {1, 5, 3}, {1, 6, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(d.position(c.line, c.byte, position_encoding::utf16).character, c.utf16) << c.line << ":" << c.byte;
        EXPECT_EQ(d.offset({c.line, c.utf16}, position_encoding::utf16), d.line_start(c.line) + c.byte)
            << c.line << ":" << c.byte;
        EXPECT_EQ(d.position(c.line, c.byte, position_encoding::utf8).character, c.byte);
    }
    // Past the end of a line, or of the text, a position stands at it.
    EXPECT_EQ(d.offset({0, 99}, position_encoding::utf16), 4U);
    EXPECT_EQ(d.offset({7, 0}, position_encoding::utf16), d.text().size());
}

// ---- the server ----

// A client that speaks to a server in memory.
class client {
public:
    explicit client(bool utf8 = false)
    {
        json capabilities = json::object();
        if (utf8) {
            capabilities = {{"general", {{"positionEncodings", {"utf-8", "utf-16"}}}}};
        }
        initialized = request("initialize", {{"capabilities", capabilities}});
        notify("initialized", json::object());
    }

    std::vector<json> send(const json& message)
    {
        std::vector<json> replies;
        for (const std::string& body : server.take(message.dump())) {
            replies.push_back(json::parse(body));
        }
        return replies;
    }
    json request(const std::string& method, const json& params)
    {
        const std::vector<json> replies =
            send({{"jsonrpc", "2.0"}, {"id", ++id}, {"method", method}, {"params", params}});
        EXPECT_EQ(replies.size(), 1U);
        return replies.empty() ? json() : replies.back();
    }
    std::vector<json> notify(const std::string& method, const json& params)
    {
        return send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }
    // Opens a document; its published diagnostics.
    json open(const std::string& text, const std::string& uri = "file:///s.tsv")
    {
        const std::vector<json> out =
            notify("textDocument/didOpen",
                   {{"textDocument", {{"uri", uri}, {"languageId", "scenes"}, {"version", 1}, {"text", text}}}});
        EXPECT_EQ(out.size(), 1U);
        return out.empty() ? json() : out.back()["params"]["diagnostics"];
    }
    json at(const std::string& method, std::size_t line, std::size_t character, json more = json::object())
    {
        more["textDocument"] = {{"uri", "file:///s.tsv"}};
        more["position"] = {{"line", line}, {"character", character}};
        return request(method, more);
    }

    language_server server{"test"};
    json initialized;
    int id = 0;
};

json pos(std::size_t line, std::size_t character)
{
    return {{"line", line}, {"character", character}};
}

TEST(language_server, says_what_it_can_and_which_positions_it_counts)
{
    client utf16;
    EXPECT_EQ(utf16.initialized["result"]["capabilities"]["positionEncoding"], "utf-16");
    EXPECT_EQ(utf16.initialized["result"]["capabilities"]["textDocumentSync"]["change"], 2);
    client utf8(true);
    EXPECT_EQ(utf8.initialized["result"]["capabilities"]["positionEncoding"], "utf-8");
}

TEST(language_server, diagnostics_stand_on_the_right_character)
{
    // The quote after "Café " is character 11 in UTF-16, byte 12 in UTF-8.
    for (const bool utf8 : {false, true}) {
        client c(utf8);
        const json found = c.open("1\tT\t1\tCaf\xC3\xA9 \"x\n");
        ASSERT_EQ(found.size(), 1U) << found.dump();
        EXPECT_EQ(found[0]["code"], "bad-string");
        EXPECT_EQ(found[0]["severity"], 1);
        EXPECT_EQ(found[0]["range"]["start"], pos(0, utf8 ? 12 : 11));
        EXPECT_EQ(found[0]["range"]["end"], pos(0, utf8 ? 13 : 12));
    }
}

// A field's mark ends where its field does, never over the CR of a CR LF
// line end or past a NUL that ends the line's text.
TEST(language_server, a_fields_mark_ends_with_the_field)
{
    struct marked {
        std::string script;
        json start;
        json end;
    };
    const marked cases[] = {
        {"1\tB\t2\tyes,no\r\n2\tC\t3,3\r\n3\tT\t3\tEnd\r\n", pos(0, 6), pos(0, 12)},
        {std::string("1\tB\t2\tyes,no\0x\n2\tC\t3,3\n3\tT\t3\tEnd\n", 33), pos(0, 6), pos(0, 12)},
        {"1\tB\t2\tyes,no\tmore\r\n2\tC\t3,3\r\n3\tT\t3\tEnd\r\n", pos(0, 6), pos(0, 12)},
    };
    for (const marked& m : cases) {
        client c;
        const json found = c.open(m.script);
        ASSERT_FALSE(found.empty()) << json(m.script).dump();
        EXPECT_EQ(found[0]["code"], "button-count") << found.dump();
        EXPECT_EQ(found[0]["range"]["start"], m.start) << json(m.script).dump();
        EXPECT_EQ(found[0]["range"]["end"], m.end) << json(m.script).dump();
    }
}

TEST(language_server, a_second_place_is_related_information)
{
    client c;
    const json found = c.open("1\tT\t2\ta\n2\tT\t2\tb\n2\tT\t1\tc\n");
    ASSERT_EQ(found.size(), 1U) << found.dump();
    EXPECT_EQ(found[0]["code"], "duplicate-scene");
    EXPECT_EQ(found[0]["relatedInformation"][0]["location"]["range"]["start"], pos(1, 0));
}

TEST(language_server, a_loop_the_reader_cannot_leave_is_marked_where_it_is_entered)
{
    // The choice leads to 4, which goes round with 5; fixing 5 to lead on
    // to the ending takes the mark away.
    client c;
    const json found = c.open("1\tB\t2\tx,y,z\n2\tC\t4,9,9\n4\tT\t5\ta\n5\tT\t4\tb\n9\tT\t9\tend\n");
    ASSERT_EQ(found.size(), 1U) << found.dump();
    EXPECT_EQ(found[0]["code"], "no-ending");
    EXPECT_EQ(found[0]["severity"], 2);
    EXPECT_EQ(found[0]["range"]["start"], pos(2, 0));
    const std::vector<json> out =
        c.notify("textDocument/didChange",
                 {{"textDocument", {{"uri", "file:///s.tsv"}, {"version", 2}}},
                  {"contentChanges", {{{"range", {{"start", pos(3, 4)}, {"end", pos(3, 5)}}}, {"text", "9"}}}}});
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0]["params"]["diagnostics"], json::array()) << out[0].dump();
}

TEST(language_server, incremental_changes_in_utf16_are_applied_and_checked)
{
    client c;
    EXPECT_EQ(c.open("1\tT\t1\t\xC3\xA9t\xC3\xA9 \"x\"\n").size(), 2U);
    // Replace the two quotes, at characters 10 and 12, by escaped ones.
    const std::vector<json> out = c.notify(
        "textDocument/didChange", {{"textDocument", {{"uri", "file:///s.tsv"}, {"version", 2}}},
                                   {"contentChanges",
                                    {{{"range", {{"start", pos(0, 12)}, {"end", pos(0, 13)}}}, {"text", "\\\""}},
                                     {{"range", {{"start", pos(0, 10)}, {"end", pos(0, 11)}}}, {"text", "\\\""}}}}});
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0]["params"]["version"], 2);
    EXPECT_EQ(out[0]["params"]["diagnostics"], json::array()) << out[0].dump();
}

TEST(language_server, hover_names_the_scene_its_line_and_its_java)
{
    client c;
    c.open("1\tT\t010\tHello\n8\tT\t8\tThe end.\n");
    const json hover = c.at("textDocument/hover", 0, 5);
    const std::string text = hover["result"]["contents"]["value"];
    EXPECT_NE(text.find("text scene, line 2"), std::string::npos) << text;
    EXPECT_NE(text.find("The end."), std::string::npos) << text;
    EXPECT_NE(text.find("```java\nif( m_scene == 8 ){\n\tm_scene = 8;\n\tsetText( jl0, \"The end.\" );\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(c.at("textDocument/hover", 0, 2)["result"], nullptr); // on the kind
}

TEST(language_server, definition_references_and_rename_go_by_value)
{
    client c;
    c.open("1\tB\t2\ta,b,c\n2\tC\t010,0x8,1\n8\tT\t1\tend\n");
    const json definition = c.at("textDocument/definition", 1, 5);
    EXPECT_EQ(definition["result"]["range"]["start"], pos(2, 0));
    const json references = c.at("textDocument/references", 2, 0, {{"context", {{"includeDeclaration", false}}}});
    ASSERT_EQ(references["result"].size(), 2U) << references.dump();
    EXPECT_EQ(references["result"][0]["range"]["start"], pos(1, 4));
    EXPECT_EQ(references["result"][1]["range"]["start"], pos(1, 8));
    const json renamed = c.at("textDocument/rename", 1, 9, {{"newName", "CELLAR"}});
    const json edits = renamed["result"]["changes"]["file:///s.tsv"];
    ASSERT_EQ(edits.size(), 3U) << renamed.dump();
    for (const json& e : edits) {
        EXPECT_EQ(e["newText"], "CELLAR");
    }
    // A new name that is no identifier, or another scene's, is refused.
    EXPECT_EQ(c.at("textDocument/rename", 2, 0, {{"newName", "two words"}})["error"]["code"], -32803);
    EXPECT_EQ(c.at("textDocument/rename", 2, 0, {{"newName", "1"}})["error"]["code"], -32803);
    EXPECT_EQ(c.at("textDocument/rename", 2, 0, {{"newName", "a\"b"}})["error"]["code"], -32803);
}

// A line whose kind is mistyped is read as the kind it plainly means, by
// the checker and by the editor alike: the scene it defines is defined for
// both. Line 2 of each script defines scene 2, line 1 leads to it.
struct mistyped_kind {
    std::string line;                 // line 2
    std::string meant;                // the kind's name in the hover, as the checker reads it
    std::string advice;               // what the checker's message says to write; empty: none
    std::size_t id_column;            // where the scene identifier begins, in UTF-16 units
    std::string fault = "open-block"; // the rule line 2 breaks
};

void PrintTo(const mistyped_kind& c, std::ostream* os)
{
    *os << json(c.line).dump();
}

class mistyped_kinds : public ::testing::TestWithParam<mistyped_kind> { };

TEST_P(mistyped_kinds, define_their_scene_for_the_checker_and_the_editor)
{
    const mistyped_kind& k = GetParam();
    const std::string script = "1\tT\t2\tStart\n" + k.line + "\n3\tT\t3\tThe end.\n";

    // The checker: an open-block that says what is meant, and no
    // undefined scene 2.
    check_options options;
    script_checker checker(options);
    text_input in{script};
    checker.read(text_input::read, &in, "s.tsv");
    std::vector<diagnostic> found;
    checker.finish(
        [](void* context, const diagnostic& d) { static_cast<std::vector<diagnostic>*>(context)->push_back(d); },
        &found);
    const auto fault = std::find_if(found.begin(), found.end(),
                                    [&](const diagnostic& d) { return d.line == 2 && rule_name(d.what) == k.fault; });
    ASSERT_NE(fault, found.end());
    EXPECT_NE(fault->message.find(k.advice), std::string::npos) << fault->message;
    for (const diagnostic& d : found) {
        EXPECT_NE(d.what, rule::undefined_scene) << d.message;
    }

    // The editor: the hover on line 1's next scene names line 2 and the
    // kind meant; definition goes there; references find the use.
    client c;
    const json published = c.open(script);
    EXPECT_TRUE(std::any_of(published.begin(), published.end(), [&](const json& d) {
        return d["code"] == k.fault && d["range"]["start"]["line"] == 1;
    })) << published.dump();
    const std::string hover = c.at("textDocument/hover", 0, 4)["result"]["contents"]["value"];
    EXPECT_NE(hover.find(": " + k.meant + ", line 2"), std::string::npos) << hover;
    const json definition = c.at("textDocument/definition", 0, 4)["result"];
    ASSERT_TRUE(definition.is_object()) << definition.dump();
    EXPECT_EQ(definition["range"]["start"], pos(1, k.id_column));
    const json references =
        c.at("textDocument/references", 1, k.id_column, {{"context", {{"includeDeclaration", true}}}});
    EXPECT_EQ(references["result"].size(), 2U) << references.dump();
}

INSTANTIATE_TEST_SUITE_P(
    language_server, mistyped_kinds,
    ::testing::Values(mistyped_kind{"2\tt\t3\tlower case", "text scene", "write T", 0},
                      mistyped_kind{"2\t T\t3\ta blank before", "text scene", "write T, without the blank", 0},
                      mistyped_kind{"2\t\f\fb\t3\tA,B,C", "button scene", "write B, without the blanks", 0},
                      mistyped_kind{"2\tc\t3,3,3", "choice dispatch", "write C", 0},
                      mistyped_kind{" 2 \ttext\t3\tblanks around the scene", "text scene", "write T", 1},
                      mistyped_kind{"\xEF\xBB\xBF"
                                    "2\tT\t3\ta mark before the scene",
                                    "text scene", "", 1, "bad-scene-id"},
                      mistyped_kind{"2\tX\t3\tno kind at all", "line of no kind", "", 0}));

TEST(language_server, completion_offers_unreached_scenes_first_in_an_empty_field)
{
    client c;
    c.open("1\tT\t\tHello\n5\tT\t5\tReached by nothing\n9\tT\t9\tThe end\n");
    json items = c.at("textDocument/completion", 0, 4)["result"];
    ASSERT_EQ(items.size(), 3U) << items.dump();
    std::sort(items.begin(), items.end(), [](const json& a, const json& b) {
        return a["sortText"].get<std::string>() < b["sortText"].get<std::string>();
    });
    EXPECT_EQ(items[0]["label"], "5");
    EXPECT_EQ(items[0]["documentation"], "Reached by nothing");
    EXPECT_EQ(c.at("textDocument/completion", 0, 0)["result"], json::array()); // a scene's own field
}

TEST(language_server, the_outline_lists_the_scenes)
{
    client c;
    c.open("1\tB\t2\tYes,No,Maybe\n2\tC\t1,1,1\n");
    const json symbols = c.request("textDocument/documentSymbol", {{"textDocument", {{"uri", "file:///s.tsv"}}}});
    ASSERT_EQ(symbols["result"].size(), 2U);
    EXPECT_EQ(symbols["result"][0]["name"], "1");
    EXPECT_EQ(symbols["result"][0]["detail"], "button scene: Yes,No,Maybe");
    EXPECT_EQ(symbols["result"][1]["selectionRange"]["start"], pos(1, 0));
}

TEST(language_server, code_actions_are_the_repairs_safe_ones_preferred)
{
    client c;
    c.open("id\tkind\tnext\ttext\n1\tt\t1\tsay \"hi\"\n");
    const json actions = c.request("textDocument/codeAction", {{"textDocument", {{"uri", "file:///s.tsv"}}},
                                                               {"range", {{"start", pos(0, 0)}, {"end", pos(1, 0)}}},
                                                               {"context", {{"diagnostics", json::array()}}}});
    ASSERT_EQ(actions["result"].size(), 4U) << actions.dump();
    EXPECT_FALSE(actions["result"][0]["isPreferred"].get<bool>()); // the header row changes the story
    EXPECT_EQ(actions["result"][0]["edit"]["changes"]["file:///s.tsv"][0]["range"]["end"], pos(1, 0));
    EXPECT_TRUE(actions["result"][1]["isPreferred"].get<bool>());
    EXPECT_EQ(actions["result"][1]["edit"]["changes"]["file:///s.tsv"][0]["newText"], "T");
}

// Each quick fix says what it does, and whether it changes the story.
TEST(language_server, quick_fixes_say_what_they_do)
{
    struct titled {
        std::string script;
        std::vector<std::string> titles;
    };
    const titled cases[] = {
        {"1\tt\t1\tsay \"hi\\q\n", {"Write the kind T", "Escape the double quote", "Escape the backslash"}},
        {"id\tkind\tnext\ttext\n\n1\tT\t1\tHi.\t\n",
         {"Delete the header row, which changes what the story does", "Delete the empty line",
          "Delete the empty cells that end the row, which changes what the story does"}},
        {"1\tB\t2\ta,b,c\n2\tC\t3,3,3,3\n3\tT\t44\tx\n\xEF\xBB\xBF"
         "4\tT\t4\ty\n",
         {"Keep the first three choices, which changes what the story does",
          "Write '4', the scene it may have meant, which changes what the story does", "Delete the byte order mark"}},
        {"1\tT\t1\t\"He said \"\"hi\"\".\"\n", {"Take the cell out of its quotes"}},
        {"1\tT\t2\tA\r2\tT\t2\tB\r", {"End a line at each CR"}},
        {"1\tT\t1\tD:\\notes\\today.txt\n2\tT\t2\t\\\\PC\\share\\x\n",
         {"Write each backslash of the path twice, which changes what the story does",
          "Write each backslash of the path twice, which changes what the story does"}},
        {"\"1\"\t\"T\"\t1\t\"Hi\"\n", {"Take every cell out of its quotes"}},
        {"1  T  1  Hi\n", {"Put TABs in place of the blanks, which changes what the story does"}},
        // Full-width digits, as an input method types them.
        {"1\tT\t\xEF\xBC\x91\xEF\xBC\x92\tHi\n12\tT\t12\tEnd\n", {"Write 12"}},
    };
    for (const titled& t : cases) {
        client c;
        c.open(t.script);
        const json actions =
            c.request("textDocument/codeAction", {{"textDocument", {{"uri", "file:///s.tsv"}}},
                                                  {"range", {{"start", pos(0, 0)}, {"end", pos(9, 0)}}},
                                                  {"context", {{"diagnostics", json::array()}}}});
        std::vector<std::string> titles;
        for (const json& a : actions["result"]) {
            titles.push_back(a["title"].get<std::string>());
        }
        EXPECT_EQ(titles, t.titles) << json(t.script).dump();
    }
}

TEST(language_server, what_editors_rarely_send_gets_an_error_or_a_log_never_a_crash)
{
    client c;
    const auto code = [&](const std::string& body) {
        const std::vector<std::string> out = c.server.take(body);
        EXPECT_EQ(out.size(), 1U) << body;
        const json reply = out.empty() ? json() : json::parse(out.back());
        return reply.contains("error")                                       ? reply["error"]["code"].get<int>()
               : reply.value("method", std::string()) == "window/logMessage" ? 1
                                                                             : 0;
    };
    EXPECT_EQ(code("{\"jsonrpc\":\"2.0\",\"id\":1,"), -32700);                      // JSON cut short
    EXPECT_EQ(code("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"x\xFF\"}"), -32700); // not UTF-8
    EXPECT_EQ(code("[1,2]"), -32600);                                               // no message
    EXPECT_EQ(code("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"textDocument/hovr\"}"), -32601);
    EXPECT_EQ(code("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"textDocument/hover\",\"params\":{}}"), -32602);
    EXPECT_EQ(code("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"textDocument/hover\",\"params\":{\"textDocument\":"
                   "{\"uri\":\"file:///never.tsv\"},\"position\":{\"line\":0,\"character\":0}}}"),
              -32602);
    EXPECT_EQ(code("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{\"textDocument\":"
                   "{\"uri\":\"file:///never.tsv\",\"version\":2},\"contentChanges\":[{\"text\":\"x\"}]}}"),
              1);
    EXPECT_EQ(code("{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"initialize\",\"params\":{}}"), -32600); // again
    EXPECT_EQ(c.server.take("{\"jsonrpc\":\"2.0\",\"method\":\"$/cancelRequest\",\"params\":{\"id\":1}}").size(), 0U);
    // A position that is no whole number from 0, in a request and in an edit.
    c.open("1\tT\t1\tHi\n");
    for (const char* bad : {"1e300", "-1", "2.5", R"("3")", "18446744073709551616"}) {
        std::string at = R"({"line":0,"character":)";
        at += bad;
        at += "}";
        std::string hover = R"({"jsonrpc":"2.0","id":6,"method":"textDocument/hover","params":{"textDocument":)";
        hover += R"({"uri":"file:///s.tsv"},"position":)";
        hover += at;
        hover += "}}";
        EXPECT_EQ(code(hover), -32602) << bad;
        std::string change = R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":)";
        change += R"({"uri":"file:///s.tsv","version":2},"contentChanges":[{"range":{"start":)";
        change += at;
        change += R"(,"end":)";
        change += at;
        change += R"(},"text":"x"}]}})";
        EXPECT_EQ(code(change), 1) << bad;
    }
}

TEST(language_server, requests_before_initialize_are_refused)
{
    language_server server("test");
    const std::vector<std::string> out =
        server.take(R"({"jsonrpc":"2.0","id":1,"method":"textDocument/hover","params":{}})");
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(json::parse(out[0])["error"]["code"], -32002);
}

TEST(language_server, shutdown_then_exit_ends_with_0_and_exit_alone_with_1)
{
    client polite;
    EXPECT_EQ(polite.request("shutdown", nullptr)["result"], nullptr);
    EXPECT_EQ(polite.request("textDocument/documentSymbol", json::object())["error"]["code"], -32600);
    polite.notify("exit", nullptr);
    EXPECT_EQ(polite.server.exit_status(), 0);
    client abrupt;
    EXPECT_FALSE(abrupt.server.exit_status());
    abrupt.notify("exit", nullptr);
    EXPECT_EQ(abrupt.server.exit_status(), 1);
}

// Which lines a change in the text of a document yields, by a plain
// reference: each change applied in turn to a string.
std::string applied_plainly(std::string text, const std::vector<document::change>& changes, position_encoding e)
{
    for (const document::change& c : changes) {
        if (c.whole) {
            text = c.text;
            continue;
        }
        const document d(text);
        const std::size_t from = d.offset(c.start, e);
        const std::size_t to = std::max(from, d.offset(c.end, e));
        text.replace(from, to - from, c.text);
    }
    return text;
}

TEST(document_changes, many_changes_give_what_one_at_a_time_gives)
{
    // Random runs of changes: ascending, descending and scattered, inserts
    // with line feeds, deletions across lines, positions past the end of a
    // line or of the text, multibyte characters, now and then the whole text.
    xorshift random{88172645463325252ULL};
    const auto draw = [&random](std::size_t n) { return random.below(n); };
    const std::vector<std::string> pieces{"a", "\n", "\t", "\xC3\xA9", "\xF0\x9F\x98\x80", "1\tT\t2\tx\n", ""};
    std::size_t across_lines = 0;
    std::size_t backwards = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (std::size_t n = draw(40); n > 0; --n) {
            text += pieces[draw(pieces.size())];
        }
        const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        std::vector<document::change> changes(draw(12));
        text_position last{lines, 0};
        for (document::change& c : changes) {
            c.whole = draw(50) == 0;
            c.start = {draw(lines + 1), draw(8)};
            c.end = draw(3) == 0 ? c.start : text_position{c.start.line + draw(3), draw(8)};
            across_lines += c.end.line > c.start.line ? 1 : 0;
            backwards += c.start.line < last.line ? 1 : 0;
            last = c.start;
            for (std::size_t n = draw(4); n > 0; --n) {
                c.text += pieces[draw(pieces.size())];
            }
        }
        for (const position_encoding e : {position_encoding::utf16, position_encoding::utf8}) {
            document d(text);
            d.apply(changes, e);
            const std::string expected = applied_plainly(text, changes, e);
            ASSERT_EQ(d.text(), expected) << testing::PrintToString(text);
            const document fresh(expected);
            ASSERT_EQ(d.lines(), fresh.lines());
            for (std::size_t l = 0; l < fresh.lines(); ++l) {
                ASSERT_EQ(d.line_start(l), fresh.line_start(l)) << l;
            }
        }
    }
    EXPECT_GT(across_lines, 2000U);
    EXPECT_GT(backwards, 2000U);
}

TEST(language_server, a_malformed_change_leaves_the_document_as_it_was)
{
    // The edit reads well, the version does not: nothing of the change is
    // applied, and what the server knows of the text is still whole (a
    // hover once read freed memory here).
    client c;
    c.open("1\tT\t2\tHello\n2\tT\t2\tThe end.\n");
    const json before = c.at("textDocument/hover", 0, 4)["result"];
    for (const json& version : {json(nullptr), json("two"), json(2.5)}) {
        const std::vector<json> out = c.notify(
            "textDocument/didChange",
            {{"textDocument", {{"uri", "file:///s.tsv"}, {"version", version}}},
             {"contentChanges", {{{"range", {{"start", pos(0, 0)}, {"end", pos(1, 0)}}}, {"text", "9\tT\t9\tx\n"}}}}});
        ASSERT_EQ(out.size(), 1U);
        EXPECT_EQ(out[0]["method"], "window/logMessage") << out[0].dump();
        EXPECT_EQ(c.at("textDocument/hover", 0, 4)["result"], before) << version.dump();
    }
    // A change whose second edit is malformed applies neither.
    c.notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///s.tsv"}, {"version", 3}}},
                                        {"contentChanges",
                                         {{{"range", {{"start", pos(0, 0)}, {"end", pos(1, 0)}}}, {"text", ""}},
                                          {{"range", 7}, {"text", "x"}}}}});
    EXPECT_EQ(c.at("textDocument/hover", 0, 4)["result"], before);
    // A good change then applies, with its diagnostics.
    const std::vector<json> good =
        c.notify("textDocument/didChange",
                 {{"textDocument", {{"uri", "file:///s.tsv"}, {"version", 4}}},
                  {"contentChanges", {{{"range", {{"start", pos(1, 7)}, {"end", pos(1, 15)}}}, {"text", "Bye \""}}}}});
    ASSERT_EQ(good.size(), 1U);
    EXPECT_EQ(good[0]["params"]["version"], 4);
    EXPECT_EQ(good[0]["params"]["diagnostics"][0]["code"], "bad-string") << good[0].dump();
}

TEST(language_server, a_message_nested_too_deep_is_a_parse_error)
{
    // 200,000 arrays in params, before and after initialize: answered, and
    // the server goes on.
    const std::string deep = R"({"jsonrpc":"2.0","id":7,"method":"initialize","params":)" + std::string(200000, '[') +
                             std::string(200000, ']') + "}";
    language_server server("test");
    for (int k = 0; k < 2; ++k) {
        const std::vector<std::string> out = server.take(deep);
        ASSERT_EQ(out.size(), 1U);
        EXPECT_EQ(json::parse(out[0])["error"]["code"], -32700);
        const std::vector<std::string> first =
            server.take(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
        ASSERT_EQ(first.size(), 1U);
    }
    // Brackets inside strings are text, and as deep as the limit is taken.
    const std::string in_text =
        R"({"jsonrpc":"2.0","method":"$/x","params":{"a":")" + std::string(100000, '[') + R"("}})";
    EXPECT_EQ(server.take(in_text).size(), 0U);
    const std::string at_limit = R"({"jsonrpc":"2.0","method":"$/x","params":)" +
                                 std::string(language_server::most_nesting - 1, '[') +
                                 std::string(language_server::most_nesting - 1, ']') + "}";
    EXPECT_EQ(server.take(at_limit).size(), 0U);
}

TEST(language_server, changes_with_more_waiting_are_checked_once_after_the_last)
{
    client c;
    c.open("1\tT\t1\tHi\n");
    const auto change = [&](int version, const std::string& text, bool more) {
        const json message = {{"jsonrpc", "2.0"},
                              {"method", "textDocument/didChange"},
                              {"params",
                               {{"textDocument", {{"uri", "file:///s.tsv"}, {"version", version}}},
                                {"contentChanges", {{{"text", text}}}}}}};
        return c.server.take(message.dump(), more);
    };
    EXPECT_EQ(change(2, "1\tt\t1\tHi\n", true).size(), 0U);
    EXPECT_EQ(change(3, "1\tT\t1\tHi \"\n", true).size(), 0U);
    // A request on the document checks it first: its diagnostics, then the answer.
    const std::vector<std::string> asked = c.server.take(
        R"({"jsonrpc":"2.0","id":50,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file:///s.tsv"}}})",
        true);
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(json::parse(asked[0])["params"]["version"], 3);
    EXPECT_EQ(json::parse(asked[1])["id"], 50);
    EXPECT_EQ(change(4, "1\tT\t1\tHi\n", true).size(), 0U);
    const std::vector<std::string> last = change(5, "1\tB\t1\ta,b,c\n", false);
    ASSERT_EQ(last.size(), 1U);
    EXPECT_EQ(json::parse(last[0])["params"]["version"], 5);
}

TEST(language_server, a_huge_document_is_checked_whole)
{
    // 100,000 scenes, one of them broken near the end.
    std::string text;
    for (int i = 1; i < 100000; ++i) {
        text += std::to_string(i) + "\tT\t" + std::to_string(i + 1) + "\tScene " + std::to_string(i) + ".\n";
    }
    text += "100000\tt\t100000\tThe end.\n";
    client c;
    const json found = c.open(text);
    // The broken kind, and the handler that one method cannot hold.
    ASSERT_EQ(found.size(), 2U) << found.dump().substr(0, 2000);
    EXPECT_EQ(found[0]["code"], "method-too-large");
    EXPECT_EQ(found[1]["code"], "open-block");
    EXPECT_EQ(found[1]["range"]["start"], pos(99999, 7));
}

} // namespace

// libFuzzer target: arbitrary bytes as what an editor sends scenecheck's
// language server. The first half goes through the framing and the server
// as messages; the second half is opened as a document, edited at
// positions the bytes choose, and asked about. What must always hold: no
// crash, no hang, every reply a JSON object with "jsonrpc" "2.0", and the
// reader holding no more than it was given.

#include "scenecheck/lsp/language_server.h"
#include "scenecheck/lsp/message_reader.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using json = nlohmann::json;

void expect_replies(const std::vector<std::string>& replies)
{
    for (const std::string& reply : replies) {
        const json message = json::parse(reply, nullptr, false);
        if (!message.is_object() || message.value("jsonrpc", "") != "2.0") {
            std::abort();
        }
    }
}

std::vector<std::string> ask(language_server& server, const json& message)
{
    std::vector<std::string> replies = server.take(message.dump(-1, ' ', false, json::error_handler_t::replace));
    expect_replies(replies);
    return replies;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view framing = bytes.substr(0, size / 2);
    const std::string_view text = bytes.substr(size / 2);

    language_server server("fuzz");
    ask(server, {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", json::object()}});
    message_reader reader;
    reader.feed(framing);
    if (reader.held() > framing.size()) {
        std::abort();
    }
    std::string body;
    std::string fault;
    for (auto r = reader.next(body, fault); r != message_reader::result::none; r = reader.next(body, fault)) {
        expect_replies(r == message_reader::result::body
                           ? server.take(body)
                           : std::vector<std::string>{language_server::framing_fault(fault)});
    }

    // The rest as a document, in UTF-8 or not (the JSON says what it can).
    const std::string uri = "file:///f.tsv";
    ask(server, {{"jsonrpc", "2.0"},
                 {"method", "textDocument/didOpen"},
                 {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", std::string(text)}}}}}});
    const std::size_t line = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % 8;
    const std::size_t character = text.size() < 2 ? 0 : static_cast<unsigned char>(text[1]) % 40;
    const json position = {{"line", line}, {"character", character}};
    const json document = {{"uri", uri}};
    ask(server, {{"jsonrpc", "2.0"},
                 {"method", "textDocument/didChange"},
                 {"params",
                  {{"textDocument", {{"uri", uri}, {"version", 2}}},
                   {"contentChanges",
                    {{{"range", {{"start", position}, {"end", {{"line", line + 1}, {"character", 0}}}}},
                      {"text", std::string(text.substr(0, 16))}}}}}}});
    int id = 1;
    for (const char* method : {"textDocument/hover", "textDocument/definition", "textDocument/references",
                               "textDocument/completion", "textDocument/documentSymbol"}) {
        ask(server, {{"jsonrpc", "2.0"},
                     {"id", ++id},
                     {"method", method},
                     {"params", {{"textDocument", document}, {"position", position}}}});
    }
    ask(server, {{"jsonrpc", "2.0"},
                 {"id", ++id},
                 {"method", "textDocument/rename"},
                 {"params", {{"textDocument", document}, {"position", position}, {"newName", "RENAMED"}}}});
    ask(server,
        {{"jsonrpc", "2.0"},
         {"id", ++id},
         {"method", "textDocument/codeAction"},
         {"params",
          {{"textDocument", document},
           {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 99}, {"character", 0}}}}}}}});
    return 0;
}

#pragma once

// scenecheck as a language server: takes the client's messages one body at
// a time and gives the messages to send back. The same checks, messages
// and repairs as the command line, on every change.

#include "scenecheck/lsp/document.h"
#include "scenecheck/lsp/mentions.h"
#include "scenecheck/rules.h"
#include "scenecheck/script_check.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class language_server {
public:
    explicit language_server(std::string version) : version_(std::move(version)) { options_.fixits = true; }

    // Takes one message's body; the bodies of the messages to send. When
    // `more_waiting` (the client has sent more already), a changed document
    // is checked only once no more is waiting, or a request needs it.
    std::vector<std::string> take(std::string_view body, bool more_waiting = false);
    // The deepest nesting of arrays and objects a message may have.
    static constexpr std::size_t most_nesting = 128;
    // A fault in the framing: the error to send.
    [[nodiscard]] static std::string framing_fault(std::string_view fault);

    // After the client's exit notification: how the server ends, 0 after a
    // shutdown request, 1 without one.
    [[nodiscard]] std::optional<int> exit_status() const { return exit_status_; }

private:
    // A document, and what its last check made of it: the index reads the
    // text in place, so whatever changes the text drops it with the rest
    // (stale) until the next check.
    struct open_document {
        document text;
        long long version = 0;
        bool stale = true;
        std::vector<diagnostic> found;
        std::unique_ptr<script_checker> checker;
        // What the check before a change made, never read again: freed once
        // the next check has made its own, so that the heap is reused
        // rather than given back and asked for again at every keystroke.
        std::vector<diagnostic> retired_found;
        std::unique_ptr<script_checker> retired_checker;

        void drop_retired()
        {
            std::vector<diagnostic>().swap(retired_found);
            retired_checker.reset();
        }
    };
    using json = nlohmann::json;

    json initialize(const json& params);
    // A request's result; throws a protocol_error for an error response.
    json answer(const std::string& method, const json& params);
    void notice(const std::string& method, const json& params, std::vector<std::string>& out);
    // What a message was taken as, for an answer when memory runs out.
    struct taken;
    void take_message(std::string_view body, bool more_waiting, taken& t, std::vector<std::string>& out);
    // A request or a notification, its replies or its failure to `out`.
    void handle(const std::string& method, const json& params, const json& id, bool request,
                std::vector<std::string>& out);
    // Checks a stale document, its diagnostics to publish; all or nothing.
    void check(const std::string& uri, open_document& d);
    // Checks every stale document.
    void settle();
    // The open document a request names, checked.
    open_document& opened(const json& params);
    void change(const json& params);

    json hover(const json& params);
    json definition(const json& params);
    json references(const json& params);
    json rename(const json& params);
    json completion(const json& params);
    json document_symbols(const json& params);
    json code_actions(const json& params);

    [[nodiscard]] json range(const open_document& d, std::size_t line, std::size_t begin, std::size_t end) const;
    [[nodiscard]] json diagnostic_json(const std::string& uri, const open_document& d, const diagnostic& x) const;
    [[nodiscard]] json edit_json(const open_document& d, const fix& f) const;
    // The scene named at the request's position, or null.
    [[nodiscard]] std::optional<scene_mention> mention_at(const open_document& d, const json& params) const;

    std::string version_;
    check_options options_;
    position_encoding encoding_ = position_encoding::utf16;
    bool initialized_ = false;
    bool shut_down_ = false;
    std::optional<int> exit_status_;
    std::map<std::string, open_document> documents_;
    std::vector<std::string> published_; // diagnostics to send before anything else
};

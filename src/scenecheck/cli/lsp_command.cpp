#include "common/descriptor_io.h"
#include "scenecheck/cli/command.h"
#include "scenecheck/lsp/language_server.h"
#include "scenecheck/lsp/message_reader.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace {

// Sends one message, framed; false when the client is gone.
bool send(descriptor& client, const std::string& body)
{
    // One write for a message of the usual size, which the editor then
    // reads at once; a larger one (a story's diagnostics may be tens of
    // megabytes) is written from where it is, not copied again.
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (body.size() <= std::size_t{64} * 1024) {
        framed += body;
        return write_descriptor(&client, framed.data(), framed.size());
    }
    return write_descriptor(&client, framed.data(), framed.size()) &&
           write_descriptor(&client, body.data(), body.size());
}

// Whether the client has sent more than has been read: on a pipe or a
// socket (a file is always "ready", and holds what it holds).
bool input_waiting(int fd)
{
    struct stat info { };
    if (fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
        return false;
    }
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

// A message there is no memory to hold is skipped, and said, never an abort.
void drop_message(message_reader& reader)
{
    reader.drop();
    std::fprintf(stderr, "scenecheck: a message: %s: it is skipped\n", std::strerror(ENOMEM));
}

// Answers every whole message that has come, so that a change followed by
// more is not checked before the last of them; an exit status when the
// session ends here.
std::optional<int> answer_messages(language_server& server, message_reader& reader, int input, descriptor& client)
{
    std::vector<std::pair<message_reader::result, std::string>> messages;
    for (;;) {
        std::string body;
        std::string fault;
        message_reader::result r = message_reader::result::none;
        try {
            r = reader.next(body, fault);
        } catch (const std::bad_alloc&) {
            drop_message(reader); // and the messages after it are read on
            continue;
        }
        if (r == message_reader::result::none) {
            break;
        }
        try {
            messages.emplace_back(r, r == message_reader::result::body ? std::move(body) : std::move(fault));
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "scenecheck: a message: %s: it is skipped\n", std::strerror(ENOMEM));
        }
    }
    for (std::size_t k = 0; k < messages.size(); ++k) {
        const bool more_waiting = k + 1 < messages.size() || input_waiting(input);
        std::vector<std::string> replies;
        try {
            replies = messages[k].first == message_reader::result::body
                          ? server.take(messages[k].second, more_waiting)
                          : std::vector<std::string>{language_server::framing_fault(messages[k].second)};
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "scenecheck: a message: %s\n", std::strerror(ENOMEM));
        }
        std::string().swap(messages[k].second);
        if (!std::all_of(replies.begin(), replies.end(),
                         [&](const std::string& reply) { return send(client, reply); })) {
            return 1;
        }
        if (const std::optional<int> status = server.exit_status()) {
            return status;
        }
    }
    return std::nullopt;
}

} // namespace

// Serves an editor until it says exit: 0 after a shutdown request, 1
// without one, at the end of input, or when the client cannot be written.
int serve_editor()
{
    // An editor that goes away is an end like any other, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    language_server server(SCENE2JAVA_VERSION);
    message_reader reader;
    descriptor input{STDIN_FILENO};
    descriptor client{STDOUT_FILENO};
    std::vector<char> buffer(std::size_t{64} * 1024);
    for (;;) {
        const long got = read_descriptor(&input, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0) {
                std::fprintf(stderr, "scenecheck: read error: %s\n", std::strerror(input.error));
            }
            return 1;
        }
        try {
            reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        } catch (const std::bad_alloc&) {
            drop_message(reader);
        }
        if (const std::optional<int> status = answer_messages(server, reader, input.fd, client)) {
            return *status;
        }
    }
}

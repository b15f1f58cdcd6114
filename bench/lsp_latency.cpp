// How long scenecheck's language server takes, after an edit, to send the
// diagnostics of the whole story: a small client that starts
// `scenecheck --lsp`, opens a story and makes edits one at a time, each
// waiting for the diagnostics of its version.
//
//   lsp_latency SCENECHECK STORY [EDITS]
//
// Prints the time to the first diagnostics after opening, and the median,
// 95th percentile and worst time after an edit, in milliseconds.

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using clock_type = std::chrono::steady_clock;

struct server {
    pid_t pid = -1;
    int to = -1;
    int from = -1;
    std::string pending;

    void send(const json& message) const
    {
        const std::string body = message.dump();
        const std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        for (std::size_t at = 0; at < framed.size();) {
            const ssize_t n = write(to, framed.data() + at, framed.size() - at);
            if (n <= 0) {
                std::perror("lsp_latency: write");
                std::exit(1);
            }
            at += static_cast<std::size_t>(n);
        }
    }

    json receive()
    {
        for (;;) {
            const std::size_t end = pending.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::size_t length = std::stoul(pending.substr(pending.find(':') + 1, end));
                if (pending.size() >= end + 4 + length) {
                    json message = json::parse(pending.substr(end + 4, length));
                    pending.erase(0, end + 4 + length);
                    return message;
                }
            }
            char buffer[65536];
            const ssize_t n = read(from, buffer, sizeof buffer);
            if (n <= 0) {
                std::fprintf(stderr, "lsp_latency: the server ended\n");
                std::exit(1);
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Waits for the diagnostics of a version; how many there were.
    std::size_t diagnostics_of(long long version)
    {
        for (;;) {
            const json m = receive();
            if (m.value("method", "") == "textDocument/publishDiagnostics" &&
                m["params"].value("version", -1LL) == version) {
                return m["params"]["diagnostics"].size();
            }
        }
    }
};

server start(const char* program)
{
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        std::perror("lsp_latency: pipe");
        std::exit(1);
    }
    server s;
    s.pid = fork();
    if (s.pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[1]);
        close(out[0]);
        execl(program, program, "--lsp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    s.to = in[1];
    s.from = out[0];
    return s;
}

double milliseconds(clock_type::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int measure(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: lsp_latency SCENECHECK STORY [EDITS]\n");
        return 2;
    }
    const int edits = argc > 3 ? std::atoi(argv[3]) : 200;
    std::ifstream file(argv[2], std::ios::binary);
    std::ostringstream read;
    read << file.rdbuf();
    const std::string text = read.str();
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));

    server s = start(argv[1]);
    s.send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}});
    s.receive();
    s.send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});
    const std::string uri = "file:///story.tsv";
    const auto opened = clock_type::now();
    s.send({{"jsonrpc", "2.0"},
            {"method", "textDocument/didOpen"},
            {"params", {{"textDocument", {{"uri", uri}, {"languageId", "scenes"}, {"version", 1}, {"text", text}}}}}});
    const std::size_t first = s.diagnostics_of(1);
    const double open_ms = milliseconds(clock_type::now() - opened);

    // Each edit types a character at the start of a line in the middle,
    // or takes it away again, so the story stays what it was.
    std::vector<double> times;
    for (int k = 0; k < edits; ++k) {
        const std::size_t line = lines / 2 + static_cast<std::size_t>(k / 2) % 100;
        const json at = {{"line", line}, {"character", 0}};
        const json change =
            k % 2 == 0 ? json{{"range", {{"start", at}, {"end", at}}}, {"text", "x"}}
                       : json{{"range", {{"start", at}, {"end", {{"line", line}, {"character", 1}}}}}, {"text", ""}};
        const auto sent = clock_type::now();
        s.send({{"jsonrpc", "2.0"},
                {"method", "textDocument/didChange"},
                {"params", {{"textDocument", {{"uri", uri}, {"version", k + 2}}}, {"contentChanges", {change}}}}});
        s.diagnostics_of(k + 2);
        times.push_back(milliseconds(clock_type::now() - sent));
    }
    // Changes of many edits, each against one full check (the opening):
    // the edits of one change applied together, and changes that come
    // quicker than they are checked checked once, after the last.
    long long version = edits + 1;
    const auto batch = [&](const json& changes, int messages) {
        const auto sent = clock_type::now();
        for (int m = 0; m < messages; ++m) {
            s.send(
                {{"jsonrpc", "2.0"},
                 {"method", "textDocument/didChange"},
                 {"params", {{"textDocument", {{"uri", uri}, {"version", ++version}}}, {"contentChanges", changes}}}});
        }
        s.diagnostics_of(version);
        return milliseconds(clock_type::now() - sent);
    };
    // 1,000 edits, each at the start of a line, from the top down: each is
    // where the text ends after the ones before it.
    json forward = json::array();
    for (std::size_t k = 0; k < 1000; ++k) {
        const json at = {{"line", k * (lines / 1000)}, {"character", 0}};
        forward.push_back({{"range", {{"start", at}, {"end", at}}}, {"text", "x"}});
    }
    const double forward_ms = batch(forward, 1);
    // 10,000 edits from the bottom up, as an editor sends a rename applied
    // back; they take away the 1,000 x's and change nothing else.
    json backward = json::array();
    for (std::size_t k = 10000; k-- > 0;) {
        const std::size_t line = k * (lines / 10000);
        const bool has_x = k % 10 == 0 && line / (lines / 1000) < 1000;
        const json at = {{"line", line}, {"character", 0}};
        backward.push_back(
            {{"range", {{"start", at}, {"end", {{"line", line}, {"character", has_x ? 1 : 0}}}}}, {"text", ""}});
    }
    const double backward_ms = batch(backward, 1);
    // 100 one-line edits sent at once, typing and taking back one character.
    const json middle = {{"line", lines / 2}, {"character", 0}};
    const double quick_ms =
        batch({{{"range", {{"start", middle}, {"end", middle}}}, {"text", "y"}},
               {{"range", {{"start", middle}, {"end", {{"line", lines / 2}, {"character", 1}}}}}, {"text", ""}}},
              100);
    std::printf("| one change of 1,000 edits, top down | %.1f ms |\n", forward_ms);
    std::printf("| one change of 10,000 edits, bottom up | %.1f ms |\n", backward_ms);
    std::printf("| 100 changes sent at once, to the last one's diagnostics | %.1f ms |\n", quick_ms);

    s.send({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
    s.receive();
    s.send({{"jsonrpc", "2.0"}, {"method", "exit"}});
    int status = 0;
    waitpid(s.pid, &status, 0);

    std::sort(times.begin(), times.end());
    // The machine's own jitter, for the worst times: a plain loop that
    // takes about the median, timed as often as there were edits.
    const double median = times[times.size() / 2];
    volatile std::uint64_t sink = 0;
    std::uint64_t spins = 1000;
    for (auto spent = clock_type::duration::zero(); milliseconds(spent) < median; spins *= 2) {
        const auto from = clock_type::now();
        for (std::uint64_t i = 0; i < spins; ++i) {
            sink = sink + i * i;
        }
        spent = clock_type::now() - from;
    }
    std::vector<double> loop;
    for (int k = 0; k < edits; ++k) {
        const auto from = clock_type::now();
        for (std::uint64_t i = 0; i < spins / 2; ++i) {
            sink = sink + i * i;
        }
        loop.push_back(milliseconds(clock_type::now() - from));
    }
    std::sort(loop.begin(), loop.end());
    const auto at = [&](double q) {
        return times[std::min(times.size() - 1, static_cast<std::size_t>(q * static_cast<double>(times.size())))];
    };
    std::printf("| lines | %zu |\n", lines);
    std::printf("| diagnostics after opening | %zu, in %.1f ms |\n", first, open_ms);
    std::printf("| after an edit (%d edits): median | %.1f ms |\n", edits, at(0.5));
    std::printf("| after an edit: 95th percentile | %.1f ms |\n", at(0.95));
    std::printf("| after an edit: worst | %.1f ms |\n", times.back());
    std::printf(
        "| a plain loop of about the median, as often: median, 95th percentile, worst | %.1f, %.1f, %.1f ms |\n",
        loop[loop.size() / 2], loop[std::min(loop.size() - 1, loop.size() * 95 / 100)], loop.back());
    std::printf("| server's exit status after shutdown and exit | %d |\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

int main(int argc, char** argv)
{
    try {
        return measure(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lsp_latency: %s\n", e.what());
        return 1;
    }
}

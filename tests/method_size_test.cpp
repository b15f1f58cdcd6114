// The rule method-too-large against javac: stories of every shape are
// checked, cut where scenecheck first calls the handler full, put into the
// player's own host and compiled. What was accepted must compile, and the
// handler javac makes of it must be no larger than scenecheck's estimate
// and not much smaller than the limit (the margin the README states).

#include "scene2java/driver.h"
#include "scenecheck/script_check.h"

#include "memory_input.h"
#include "memory_sink.h"
#include "process.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string translate(const std::string& script)
{
    memory_input in{script};
    memory_sink sink(1 << 16);
    EXPECT_EQ(translate_stream(memory_input::read, &in, sink.out), stream_result::done);
    return sink.text;
}

// What scenecheck makes of a script: the line method-too-large names (0
// when none) and the estimate.
struct verdict {
    std::size_t full_at = 0;
    std::uint64_t estimate = 0;
};

verdict check(const std::string& script)
{
    const check_options options;
    script_checker checker(options);
    memory_input in{script};
    EXPECT_EQ(checker.read(memory_input::read, &in), read_result::done);
    verdict v;
    checker.finish(
        [](void* context, const diagnostic& d) {
            if (d.what == rule::method_too_large) {
                static_cast<verdict*>(context)->full_at = d.line;
            }
        },
        &v);
    v.estimate = checker.handler_bytes();
    return v;
}

// A shape of story: its line for scene i, the host's declarations of the
// names it uses, and the least share of the limit that javac's handler
// reaches where scenecheck first calls it full.
struct shape {
    std::string name;
    std::function<std::string(int)> line;
    double least_share;
    std::string declarations;
};

// Joins its pieces by appending (g++ 12 warns falsely, -Wrestrict, on
// chains of +).
template <class... Pieces>
std::string cat(const Pieces&... pieces)
{
    std::string out;
    (out.append(std::string_view(pieces)), ...);
    return out;
}

std::string n(int i)
{
    return std::to_string(i);
}

std::string constants(const std::string& prefix, int count, const std::string& value_of)
{
    std::string s;
    for (int i = 1; i <= count; ++i) {
        s += cat("    static final int ", prefix, n(i), " = ", value_of, n(i), ";\n");
    }
    return s;
}

constexpr int lines_per_story = 4000;

const std::vector<shape>& shapes()
{
    static const std::vector<shape> all = {
        {"small_numbers", [](int i) { return cat(n(i % 100 + 1), "\tT\t", n((i + 1) % 100 + 1), "\tHello"); }, 0.965,
         ""},
        {"plain", [](int i) { return cat(n(i), "\tT\t", n(i + 1), "\tScene ", n(i), " text"); }, 0.97, ""},
        {"images", [](int i) { return cat(n(i), "\tT\t", n(i + 1), "\tScene ", n(i), "\tpic", n(i), ".png"); }, 0.97,
         ""},
        {"large_numbers", [](int i) { return cat(n(100000 + i), "\tT\t", n(100001 + i), "\tText ", n(i)); }, 0.97, ""},
        {"negative_numbers", [](int i) { return cat(n(-i), "\tT\t", n(-i - 1), "\tHello"); }, 0.965, ""},
        {"hex_and_octal",
         [](int i) {
             char octal[16];
             std::snprintf(octal, sizeof octal, "0%o", static_cast<unsigned>(i + 1));
             return cat("0x", n(i), "\tT\t", octal, "\tHi ", n(i));
         },
         0.965, ""},
        {"repeated_text", [](int i) { return cat(n(i), "\tT\t", n(i + 1), "\tSame"); }, 0.965, ""},
        {"long_texts",
         [](int i) {
             std::string text;
             for (int k = 0; k < 60; ++k) {
                 text += "long words here ";
             }
             return cat(n(i), "\tT\t", n(i + 1), "\t", text, n(i));
         },
         0.97, ""},
        {"buttons", [](int i) { return cat(n(i), "\tB\t", n(i + 1), "\tYes ", n(i), ",No,Maybe"); }, 0.97, ""},
        {"choices", [](int i) { return cat(n(i), "\tC\t", n(i + 1), ",", n(i + 2), ",", n(i + 3)); }, 0.97, ""},
        {"branching",
         [](int i) {
             switch (i % 4) {
             case 0:
                 return cat(n(i), "\tB\t", n(i + 1), "\tLeft,Right,Wait");
             case 1:
                 return cat(n(i), "\tC\t", n(i + 1), ",", n(i + 2), ",", n(i + 3));
             default:
                 return cat(n(i), "\tT\t", n(i + 1), "\tScene text ", n(i));
             }
         },
         0.97, ""},
        // One dispatch long enough that javac makes every branch wide.
        {"wide_branches",
         [](int i) {
             if (i == 1) {
                 std::string list = "2";
                 for (int k = 0; k < 700; ++k) {
                     list += cat(",", n(k % 3 + 2));
                 }
                 return cat("1\tC\t", list);
             }
             return cat(n(i), "\tT\t", n(i + 1), "\tHi");
         },
         0.965, ""},
        // Names are priced at their dearest: a constant costs less.
        {"names", [](int i) { return cat("N", n(i), "\tT\tN", n(i + 1), "\tHello"); }, 0.90,
         constants("N", lines_per_story, "")},
        {"instance_names", [](int i) { return cat("M", n(i), "\tT\t-M", n(i + 1), "\tHello"); }, 0.97,
         [] {
             std::string s;
             for (int i = 1; i <= lines_per_story; ++i) {
                 s += cat("    int M", n(i), " = ", n(i), ";\n");
             }
             return s;
         }()},
        {"qualified_names", [](int i) { return cat("S.N", n(i), "\tT\tS.N", n(i + 1), "\tHello\timg.png"); }, 0.78,
         cat("    static final class S {\n", constants("N", lines_per_story, "100000 + "), "    }\n")},
    };
    return all;
}

// The player's host with the blocks and declarations put in, as class `name`.
std::string host(const std::string& name, const std::string& blocks, const std::string& declarations)
{
    std::string source = read_file(EXAMPLE_HOST);
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = source.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        source.replace(at, from.size(), to);
    };
    replace("public class SceneLogic", cat("public class ", name));
    // Both constructors: the story's start, and a start given.
    replace("public SceneLogic(", cat("public ", name, "("));
    replace("public SceneLogic(", cat("public ", name, "("));
    replace("// @SCENE_BLOCKS@\n", blocks);
    replace("    // The names the generated blocks use.\n",
            cat(declarations, "    // The names the generated blocks use.\n"));
    return source;
}

TEST(method_size, full_no_later_than_javac_fails_and_not_much_earlier)
{
    const std::filesystem::path folder = temporary_path("method-size");
    std::filesystem::create_directories(folder);
    std::map<std::string, std::pair<const shape*, std::uint64_t>> accepted; // class: its shape and estimate
    for (const shape& s : shapes()) {
        std::vector<std::string> lines;
        std::string script;
        for (int i = 1; i <= lines_per_story; ++i) {
            lines.push_back(cat(s.line(i), "\n"));
            script += lines.back();
        }
        const verdict whole = check(script);
        ASSERT_GT(whole.full_at, 1U) << s.name << ": the story must overflow the handler";
        std::string prefix;
        for (std::size_t i = 0; i + 1 < whole.full_at; ++i) {
            prefix += lines[i];
        }
        const verdict before = check(prefix);
        EXPECT_EQ(before.full_at, 0U) << s.name;
        // The line that overflows is the first cut that is called full.
        EXPECT_EQ(check(cat(prefix, lines[whole.full_at - 1])).full_at, whole.full_at) << s.name;
        const std::string name = cat("Probe_", s.name);
        const std::string file = cat(name, ".java");
        write_file((folder / file).string(), host(name, translate(prefix), s.declarations));
        accepted[file] = {&s, before.estimate};
    }

    const std::string out_path = temporary_path("handler-size.out");
    const int out = open_checked(out_path, O_WRONLY | O_CREAT | O_TRUNC);
    const exit_state end = wait_program(start_program(
        {JAVA_EXECUTABLE, JAVA_TEXT_OPTIONS, HANDLER_SIZE, folder.string(), "handle"}, {-1, out, STDERR_FILENO}));
    close(out);
    ASSERT_EQ(end.status, 0) << "the compiler harness failed";
    std::istringstream results(read_file(out_path));
    std::size_t judged = 0;
    for (std::string line; std::getline(results, line);) {
        std::istringstream fields(line);
        std::string file;
        std::string outcome;
        std::uint64_t bytes = 0;
        fields >> file >> outcome >> bytes;
        const auto& [s, estimate] = accepted.at(file);
        ++judged;
        // The margin, for the README's table.
        std::printf("%-18s javac %5llu bytes (%.1f%% of the limit), estimate %5llu\n", s->name.c_str(),
                    static_cast<unsigned long long>(bytes), 100.0 * static_cast<double>(bytes) / java_method_limit,
                    static_cast<unsigned long long>(estimate));
        ASSERT_EQ(outcome, "ok") << s->name << ": scenecheck accepted a handler javac refuses: " << line;
        EXPECT_LE(bytes, estimate) << s->name << ": the estimate is below javac's bytecode";
        EXPECT_GE(static_cast<double>(bytes), s->least_share * static_cast<double>(java_method_limit))
            << s->name << ": called full too early, at " << bytes << " bytes";
    }
    EXPECT_EQ(judged, accepted.size());
    std::filesystem::remove_all(folder);
    std::filesystem::remove(out_path);
}

} // namespace

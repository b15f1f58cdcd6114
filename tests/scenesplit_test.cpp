// scenesplit's parts: reading scene2java's output back block by block, the
// bound on what blocks cost in a class file, and the layout of parts and
// groups.

#include "scenesplit/block_reader.h"
#include "scenesplit/class_file_cost.h"
#include "scenesplit/part_writer.h"
#include "scenesplit/split_stream.h"

#include "memory_input.h"
#include "memory_sink.h"
#include "translated_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct read_outcome {
    std::vector<std::string> blocks;
    std::string fault; // empty when all was taken
};

// Reads all of `java` back, whole, as the last of the input.
read_outcome read_back(std::string_view java)
{
    read_outcome r;
    block_reader reader;
    for (std::size_t at = 0; at < java.size();) {
        switch (reader.parse(java.substr(at), true)) {
        case parse_step::block:
            r.blocks.emplace_back(java.substr(at, reader.block_size()));
            at += reader.block_size();
            break;
        case parse_step::need_more:
            r.fault = "need_more at the end of the input";
            return r;
        case parse_step::refused:
            r.fault = reader.fault();
            return r;
        }
    }
    return r;
}

// Fields that look like the Java around them: a block's end must be found
// only where scene2java puts it.
const std::vector<std::string> awkward = {
    "if( m_scene == 3 ){",     "}", "return;", "\\\"", "\"", " ){", "  }", "jb[ 0 ]", "repaint();", "", "x",
    "\xC3\xA4\xF0\x9F\x98\x80"};

const std::vector<std::string> other_ids = {"START", " 12 ", "-3", "0x1F", "010", "Scenes . END", "-\xC3\x89TAGE"};

// A random script line, complete or cut short. Built by appending: g++ 12
// warns falsely (-Wrestrict) on chains of + of std::string.
std::string random_line(std::mt19937& random, bool complete)
{
    auto pick = [&random](const std::vector<std::string>& from) -> const std::string& {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    // Scenes in every form an int takes; the awkward pieces go into texts
    // and labels, as scenesplit refuses any other scene.
    std::string id = random() % 4 == 0 ? pick(other_ids) : std::to_string(random() % 1000);
    std::string line = id;
    switch (random() % 3) {
    case 0:
        line += "\tT\t";
        line += id;
        if (complete) {
            line += "\tText ";
            line += pick(awkward);
            if (random() % 2 == 0) {
                line += '\t';
                line += pick(awkward);
            }
        }
        return line;
    case 1:
        if (complete) {
            line += "\tB\t";
            line += id;
            line += "\tYes,";
            line += pick(awkward);
        } else {
            line += random() % 2 == 0 ? "\tB" : "\tq\t1\tx";
        }
        return line;
    default:
        line += "\tC";
        if (complete) {
            line += '\t';
            line += id;
            for (std::size_t i = random() % 5; i > 0; --i) {
                line += ',';
                line += pick(other_ids);
            }
        }
        return line;
    }
}

TEST(block_reader, finds_every_block_where_scene2java_put_it)
{
    std::mt19937 random(2026);
    for (int script = 0; script < 300; ++script) {
        std::vector<std::string> lines;
        for (std::size_t n = 1 + random() % 30; n > 0; --n) {
            lines.push_back(random_line(random, true));
        }
        const translated t = translate(lines);
        const read_outcome r = read_back(t.java);
        ASSERT_EQ(r.fault, "") << t.java;
        ASSERT_EQ(r.blocks.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::size_t end = i + 1 < lines.size() ? t.block_starts[i + 1] : t.java.size();
            ASSERT_EQ(r.blocks[i], t.java.substr(t.block_starts[i], end - t.block_starts[i])) << lines[i];
        }
    }
}

TEST(block_reader, refuses_a_block_left_open_with_its_line_number)
{
    std::mt19937 random(7);
    for (int script = 0; script < 300; ++script) {
        std::vector<std::string> lines;
        const std::size_t n = 1 + random() % 20;
        const std::size_t open = random() % n;
        for (std::size_t i = 0; i < n; ++i) {
            lines.push_back(random_line(random, i != open));
        }
        const read_outcome r = read_back(translate(lines).java);
        const std::string block = "block " + std::to_string(open + 1) + " ";
        ASSERT_EQ(r.fault.substr(0, block.size()), block) << lines[open];
        EXPECT_NE(r.fault.find("left open"), std::string::npos) << r.fault;
        EXPECT_NE(r.fault.find("line " + std::to_string(open + 1) + " of the script"), std::string::npos) << r.fault;
    }
}

// Splits `java` read in pieces of `piece` bytes: the body, or the fault.
std::string split_in_pieces(const std::string& java, std::size_t piece, split_limits limits)
{
    memory_input in{java, piece};
    memory_sink sink;
    std::string fault;
    const split_result result = split_stream(memory_input::read, &in, sink.out, limits, fault);
    return result == split_result::done ? sink.flushed() : "refused: " + fault;
}

TEST(split_stream, reads_the_same_in_any_pieces)
{
    std::mt19937 random(99);
    for (int script = 0; script < 200; ++script) {
        std::vector<std::string> lines;
        const std::size_t n = 1 + random() % 40;
        const std::size_t open = script % 2 == 0 ? n : random() % n; // every other script has a block left open
        for (std::size_t i = 0; i < n; ++i) {
            lines.push_back(random_line(random, i != open));
        }
        const std::string java = translate(lines).java;
        const split_limits limits{1 + random() % 4, 2};
        const std::string whole = split_in_pieces(java, std::string::npos, limits);
        EXPECT_EQ(whole.starts_with("refused: block "), open < n) << whole;
        for (const std::size_t piece : {1, 2, 3, 17, 100}) {
            ASSERT_EQ(split_in_pieces(java, piece, limits), whole) << piece << "-byte reads of\n" << java;
        }
    }
    // A block longer than the first buffer, read a little at a time.
    std::string long_text(std::size_t{600} * 1024, 'x');
    const std::string java = translate({"1\tT\t2\ta", "2\tT\t3\t" + long_text, "3\tT\t1\tb"}).java;
    const std::string body = split_in_pieces(java, 4096, {});
    EXPECT_EQ(body, split_in_pieces(java, std::string::npos, {}));
    EXPECT_NE(body.find(long_text), std::string::npos);
}

TEST(block_reader, asks_for_more_until_the_block_is_whole)
{
    const std::string java = translate({"1\tC\t2,3,4"}).java;
    block_reader reader;
    for (std::size_t size = 1; size < java.size(); ++size) {
        ASSERT_EQ(reader.parse(std::string_view(java).substr(0, size), false), parse_step::need_more) << size;
    }
    ASSERT_EQ(reader.parse(java, false), parse_step::block);
    EXPECT_EQ(reader.block_size(), java.size());
    EXPECT_EQ(reader.block_number(), 1U);
}

TEST(block_reader, refuses_what_scene2java_does_not_write)
{
    struct refusal {
        std::string java;
        std::string fault;
    };
    const std::string text = "if( m_scene == 1 ){\n\tm_scene = 2;\n\tsetText( jl0, \"Hi\" );\n";
    const refusal cases[] = {
        {"class Foo {}\n", "block 1 (line 1 of the input): not what scene2java writes: a block begins"},
        {"\n", "block 1 (line 1 of the input): not what scene2java writes: a block begins"},
        {"if( m_scene == 1 ){\n}\n", "block 1 (line 2 of the input): not what scene2java writes: after the opening"},
        {text + "\treturn;\n}\n", "block 1 (line 4 of the input): not what scene2java writes: expected \"repaint();\""},
        {text + "\trepaint();\n}\n", "block 1 (line 5 of the input): not what scene2java writes: expected \"return;\""},
        {text + "\trepaint();\n\treturn;\n}\n}\n", "block 2 (line 7 of the input): not what scene2java writes"},
        {text + "\trepaint();\n\treturn;\n", "block 1 (line 5 of the input): left open at the end of the input"},
        {text + "\trepaint();\n\treturn;\n}", "block 1 (line 6 of the input): the input ends inside a line"},
        {"if( m_scene == 1 ){\n\tif( e.getSource() == jb[ 1 ] ){\n",
         "block 1 (line 2 of the input): not what scene2java writes: after the opening"},
        {"if( m_scene == 1 ){\n\tm_scene = 2;\n\tjb[ 1 ].setVisible( true );\n",
         "block 1 (line 3 of the input): not what scene2java writes: after \"m_scene = ...;\""},
        // The names the split body declares, as javac reads them.
        {"if( m_scene == sceneSplitRanOff ){\n",
         "block 1 (line 1 of the input): the scene 'sceneSplitRanOff' stands for a name that the split body"},
        {"if( m_scene == 1 ){\n\tm_scene = $P1.X;\n", "block 1 (line 2 of the input): the scene '$P1.X' stands for"},
        {"if( m_scene == -$3_12 ){\n", "block 1 (line 1 of the input): the scene '-$3_12' stands for"},
        {"if( m_scene == scene\xC2\xADSplitRanOff ){\n", "block 1 (line 1 of the input): the scene 'scene"},
        // Only an int literal or a name is a scene: no escapes, operators
        // or code, no comma, nothing past an int.
        {"if( m_scene == \\u0073ceneSplitRanOff ){\n", "block 1 (line 1 of the input): the scene '\\u0073ceneSpli"},
        {"if( m_scene == 1 ){\n\tm_scene = 2,3;\n", "block 1 (line 2 of the input): the scene '2,3' is not a Java int"},
        {"if( m_scene == 1 ){\n\tm_scene = 1; try { m_scene = 2; } finally { m_scene = 3; };\n",
         "block 1 (line 2 of the input): the scene '1; try { m_scene = 2; }"},
        {"if( m_scene == 2147483648 ){\n", "block 1 (line 1 of the input): the scene '2147483648' "},
        {"if( m_scene == 08 ){\n", "block 1 (line 1 of the input): the scene '08'"},
        // Texts whose Java is not what their bytes say, or that scene2java
        // never writes.
        {"if( m_scene == 1 ){\n\tm_scene = 2;\n\tsetText( jl0, \"\\u0022 + getClass().getName() + \\u0022\" );\n",
         "block 1 (line 3 of the input): a Unicode escape in a text writes a double quote"},
        {"if( m_scene == 1 ){\n\tm_scene = 2;\n\tsetText( jl0, \"a\\u005c\\u0022b\" );\n",
         "block 1 (line 3 of the input): a Unicode escape in a text writes"},
        {text + "\tsetImage( \"x\\u000a.png\" );\n", "block 1 (line 4 of the input): a Unicode escape in a text"},
        {"if( m_scene == 1 ){\n\tm_scene = 2;\n\tsetText( jl0, \"a\tb\" );\n",
         "block 1 (line 3 of the input): a TAB or a CR inside a text"},
        {"if( m_scene == 1 ){\n\tm_scene = 2;\n\tsetText( jl0, \"a\rb\" );\n",
         "block 1 (line 3 of the input): a TAB or a CR inside a text"},
    };
    for (const refusal& c : cases) {
        const read_outcome r = read_back(c.java);
        EXPECT_EQ(r.fault.substr(0, c.fault.size()), c.fault) << c.java;
    }
    // A choice dispatch counts its buttons from 0, one by one.
    const translated choices = translate({"1\tC\t2,3,4"});
    std::string skipped = choices.java;
    skipped.replace(skipped.find("jb[ 1 ] ){"), 10, "jb[ 2 ] ){");
    EXPECT_NE(read_back(skipped).fault.find("expected the test of button 1"), std::string::npos);
    // The split body's names in a text are only words; names like them
    // are the host's; escapes that write other characters are texts.
    EXPECT_EQ(read_back(translate({"1\tT\t2\t$P1 sceneSplitRanOff \\u0041\\\\u0022"}).java).fault, "");
    EXPECT_EQ(read_back(translate({"$P\tT\t$1\tx", "$P1x\tT\tSceneSplitPart1\tx", "sceneSplit\tT\t$1_\tx"}).java).fault,
              "");
}

TEST(class_file_cost, scene_ids_and_texts_by_their_java)
{
    struct cost_case {
        std::string java;
        bool text;
        class_file_cost expected;
    };
    const cost_case cases[] = {
        {"12", false, {3, 0, 1}},
        {"-2147483648", false, {3, 0, 1}},
        {"0x7fff_ffff", false, {3, 0, 1}},
        {"START", false, {9, 1, 5}},
        {"\xC3\x89TAGE", false, {9, 1, 5}},
        {"Scenes.START", false, {12, 1, 10}},
        {"a.b.c", false, {15, 1, 15}},
        // Anything else is priced by its length, as a name per byte.
        {"1+x", false, {27, 3, 15}},
        {"Scenes.", false, {63, 7, 35}},
        {"-x", false, {18, 2, 10}},
        {"", false, {9, 1, 5}},
        {R"(plain text, \"quoted\" and \\ \u00e4)", true, {3, 0, 2}},
        {"\\\\u0022", true, {3, 0, 2}},
        {R"(a"+x+"b)", true, {63, 7, 35}},
        {R"(\\")", true, {27, 3, 15}},
        {"\\u0022", true, {54, 6, 30}},
        {"\\uuu005C", true, {72, 8, 40}},
        {"\\u000a", true, {54, 6, 30}},
        {"\\u12", true, {36, 4, 20}},
    };
    for (const cost_case& c : cases) {
        const class_file_cost cost = c.text ? text_cost(c.java) : scene_id_cost(c.java);
        EXPECT_EQ(cost.fixed_bytes, c.expected.fixed_bytes) << c.java;
        EXPECT_EQ(cost.host_loads, c.expected.host_loads) << c.java;
        EXPECT_EQ(cost.entries, c.expected.entries) << c.java;
    }
    // A load of the host walks one more outer object at each level.
    EXPECT_EQ((class_file_cost{10, 2, 0}.code_bytes(1)), 10U + 2 * 4);
    EXPECT_EQ((class_file_cost{10, 2, 0}.code_bytes(3)), 10U + 2 * 10);
}

TEST(class_file_cost, a_block_costs_what_its_lines_cost)
{
    block_reader reader;
    const translated t = translate({"1\tT\t2\tHi\tpic.png"});
    ASSERT_EQ(reader.parse(t.java, true), parse_step::block);
    EXPECT_EQ(reader.block_size(), t.java.size());
    // Test, next scene, label, image, repaint, return: each instruction at
    // its dearest, as class_file_cost explains.
    EXPECT_EQ(reader.cost().fixed_bytes, (3 + 8 + 3) + (3 + 3) + (3 + 5 + 3) + (5 + 3) + 5 + 1);
    EXPECT_EQ(reader.cost().host_loads, 1 + 1 + 2 + 1 + 1);
    EXPECT_EQ(reader.cost().entries, 1 + 1 + 2 + 2);

    // Texts are priced as text_cost prices them, wherever they stand and
    // however long the line (the line's end and its quotes are found in one
    // pass, sixteen bytes at a time).
    const std::string long_part(40, 'y');
    const std::string texts[] = {"",
                                 "plain",
                                 R"(\"quoted\")",
                                 R"(a"+x+"b)",
                                 R"(\u00e4\\u0022)",
                                 R"(\\)",
                                 long_part + R"(")" + long_part,
                                 long_part + "\\" + long_part};
    for (const std::string& text : texts) {
        const class_file_cost expected = text_cost(text);
        const std::string lines[] = {"1\tT\t2\t" + text, "1\tT\t2\tx\t" + text, "1\tB\t2\t" + text};
        for (const std::string& line : lines) {
            block_reader one;
            const translated block = translate({line});
            ASSERT_EQ(one.parse(block.java, true), parse_step::block) << line;
            const class_file_cost plain = text_cost("plain");
            const class_file_cost base = [&] {
                block_reader other;
                const translated without = translate({line.substr(0, line.size() - text.size()) + "plain"});
                EXPECT_EQ(other.parse(without.java, true), parse_step::block);
                return other.cost();
            }();
            EXPECT_EQ(one.cost().fixed_bytes - base.fixed_bytes, expected.fixed_bytes - plain.fixed_bytes) << line;
            EXPECT_EQ(one.cost().host_loads - base.host_loads, expected.host_loads - plain.host_loads) << line;
            EXPECT_EQ(one.cost().entries - base.entries, expected.entries - plain.entries) << line;
        }
    }
}

// Writes `blocks` blocks of the given cost and returns the body. The
// blocks stand one after the other in memory, as they do in what
// scenesplit reads, and stay there until the body is written.
std::string write_body(std::size_t blocks, split_limits limits, class_file_cost cost = {10, 1, 1})
{
    std::string all;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i <= blocks; ++i) {
        starts.push_back(all.size());
        all += "if( m_scene == " + std::to_string(i) + " ){\n}\n";
    }
    memory_sink sink;
    part_writer writer(sink.out, limits);
    writer.begin();
    std::string fault;
    for (std::size_t i = 0; i < blocks; ++i) {
        EXPECT_TRUE(writer.add(std::string_view(all).substr(starts[i], starts[i + 1] - starts[i]), cost, fault))
            << fault;
    }
    writer.end();
    return sink.flushed();
}

std::size_t count(std::string_view text, std::string_view what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// How deep braces go, and whether every proper prefix of the body ends
// inside its outermost brace (so that output cut short never compiles).
struct nesting {
    int deepest_class = 0;
    bool open_until_the_end = true;
    bool balanced = false;
};

nesting nesting_of(std::string_view body)
{
    nesting n;
    int depth = 0;
    std::vector<bool> is_class;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '{') {
            ++depth;
            is_class.push_back(body.substr(line_start, 6) == "class ");
            n.deepest_class =
                std::max(n.deepest_class, static_cast<int>(std::count(is_class.begin(), is_class.end(), true)));
        } else if (body[i] == '}') {
            --depth;
            is_class.pop_back();
            if (depth == 0 && i + 2 < body.size()) {
                n.open_until_the_end = false;
            }
        } else if (body[i] == '\n') {
            line_start = i + 1;
        }
    }
    n.balanced = depth == 0;
    return n;
}

TEST(part_writer, parts_then_groups_then_groups_of_groups)
{
    struct layout_case {
        std::size_t blocks;
        split_limits limits;
        std::size_t parts;
        std::size_t groups;
        int deepest_class;
    };
    const layout_case cases[] = {
        {0, {}, 0, 0, 0},
        {1, {}, 1, 0, 1},
        {4000, {}, 1, 0, 1},
        {10, {3, 64}, 4, 0, 1},
        {2, {1, 2}, 2, 0, 1},
        // Two parts in the handler, then groups of two parts.
        {3, {1, 2}, 3, 1, 2},
        {6, {1, 2}, 6, 2, 2},
        // Then groups of two groups of two parts.
        {7, {1, 2}, 7, 4, 3},
        {10, {1, 2}, 10, 5, 3},
        {14, {1, 2}, 14, 8, 3},
        {15, {1, 2}, 15, 11, 4},
        {64 + 64 * 64 + 1, {1, 64}, 64 + 64 * 64 + 1, 64 + 2, 3},
    };
    for (const layout_case& c : cases) {
        const std::string body = write_body(c.blocks, c.limits);
        EXPECT_EQ(count(body, "class $P"), c.parts) << c.blocks << " blocks";
        EXPECT_EQ(count(body, "class $") - count(body, "class $P"), c.groups) << c.blocks << " blocks";
        EXPECT_EQ(count(body, "if( m_scene == "), c.blocks);
        const nesting n = nesting_of(body);
        EXPECT_EQ(n.deepest_class, c.deepest_class) << c.blocks << " blocks";
        EXPECT_TRUE(n.balanced);
        EXPECT_TRUE(n.open_until_the_end);
    }
}

// Follows a body as it is written, line by line, for the longest name javac
// gives a class in it: each class adds "$1" and its own name to the name of
// the class around it.
struct class_names {
    static bool drain(void* context, const char* data, std::size_t size)
    {
        auto& names = *static_cast<class_names*>(context);
        for (const char c : std::string_view(data, size)) {
            if (c != '\n') {
                names.line += c;
                continue;
            }
            const std::string_view l = names.line;
            if (l.starts_with("class ") && l.ends_with(" {")) {
                names.open.push_back(2 + l.size() - 8);
                names.nested += names.open.back();
                names.longest = std::max(names.longest, names.nested);
                names.deepest = std::max(names.deepest, names.open.size());
                for (const std::string_view declared : names.declared) {
                    names.reused = names.reused || declared == l.substr(6, l.size() - 8);
                }
                names.declared.emplace_back(l.substr(6, l.size() - 8));
            } else if (l.starts_with("if( !new ")) {
                names.nested -= names.open.back();
                names.open.pop_back();
                names.declared.pop_back();
            }
            names.line.clear();
        }
        return true;
    }

    std::string line;
    std::vector<std::size_t> open;
    std::vector<std::string> declared; // the names of the classes around
    std::size_t nested = 0;
    std::size_t longest = 0;
    std::size_t deepest = 0;
    bool reused = false; // a class named as one around it, which javac refuses
};

TEST(part_writer, class_file_names_stay_short_for_a_million_scenes_in_the_smallest_parts)
{
    // Parts of one block and groups of two nest deepest: nineteen classes
    // for a million scenes. What the body adds to the host's class name stays
    // within the bound it keeps, far within a file name's 255 bytes.
    class_names names;
    std::vector<char> storage(std::size_t{1} << 16);
    output_buffer out(storage.data(), storage.size(), class_names::drain, &names);
    part_writer writer(out, {1, 2});
    writer.begin();
    std::string fault;
    const std::string block = "if( m_scene == 1 ){\n}\n";
    for (int scene = 0; scene < 1000000; ++scene) {
        ASSERT_TRUE(writer.add(block, {10, 1, 1}, fault)) << fault;
    }
    writer.end();
    ASSERT_TRUE(out.flush());
    EXPECT_TRUE(names.open.empty());
    EXPECT_FALSE(names.reused);
    EXPECT_GE(names.deepest, 19U);
    EXPECT_LE(names.longest, 160U);
    std::printf("a million scenes, parts of one block, groups of two: %zu classes deep, names add %zu bytes\n",
                names.deepest, names.longest);
}

TEST(part_writer, a_story_that_would_nest_past_the_bound_is_refused)
{
    // The bound is far from any story that fits in memory; made small here,
    // the part that would pass it is refused, and none before it.
    memory_sink sink(1 << 16);
    part_writer writer(sink.out, {1, 2, 30});
    writer.begin();
    std::string fault;
    const std::string block = "if( m_scene == 1 ){\n}\n";
    std::size_t taken = 0;
    while (taken < 100000 && writer.add(block, {10, 1, 1}, fault)) {
        ++taken;
    }
    // A part adds "$1$P1" (5 bytes), a group "$1$1_1" (6): parts in the
    // handler, then in groups of level 1 to 4 (2, 4, 8, 16 and 32 parts);
    // the first in one of level 5 would take 35 bytes.
    EXPECT_EQ(taken, 62U);
    EXPECT_NE(fault.find("would pass 30 bytes"), std::string::npos) << fault;
}

TEST(part_writer, a_part_ends_where_the_next_block_would_not_fit)
{
    // A part holds 64511 bytes of code and 64511 constants; at the first
    // level a host load is 4 bytes.
    const std::string by_code = write_body(10, {}, {16000 - 4, 1, 0});
    EXPECT_EQ(count(by_code, "class $P"), 3U); // 4 + 4 + 2 blocks
    const std::string by_pool = write_body(10, {}, {0, 0, 21000});
    EXPECT_EQ(count(by_pool, "class $P"), 4U); // 3 + 3 + 3 + 1
    const std::string exactly = write_body(2, {}, {64511 - 4, 1, 64511});
    EXPECT_EQ(count(exactly, "class $P"), 2U);
}

TEST(part_writer, a_part_is_priced_at_the_depth_it_stands)
{
    // A block of 1000 host loads takes 4000 bytes of code in a part in the
    // handler, 7000 one class down, then 10000, 13000, 16000 and 19000:
    // parts of 16, 9, 6, 4, 4 and 3 blocks fill a part's 64511 bytes there.
    const class_file_cost block{0, 1000, 0};
    const std::size_t fill[] = {0, 16, 9, 6, 4, 4, 3};
    const std::string body = write_body(400, {UINT64_MAX, 2}, block);
    std::vector<std::string> classes; // the classes around the line
    std::vector<std::size_t> full_parts_at(std::size(fill), 0);
    std::size_t short_parts = 0;
    std::size_t blocks = 0;
    std::size_t line_start = 0;
    for (std::size_t end = body.find('\n'); end != std::string::npos; end = body.find('\n', line_start)) {
        const std::string_view l = std::string_view(body).substr(line_start, end - line_start);
        line_start = end + 1;
        if (l.starts_with("class ") && l.ends_with(" {")) {
            classes.emplace_back(l.substr(6, l.size() - 8));
            blocks = 0;
        } else if (l.starts_with("if( m_scene == ")) {
            ++blocks;
        } else if (l.starts_with("if( !new ")) {
            if (classes.back().starts_with("$P")) {
                const std::size_t depth = classes.size();
                ASSERT_LT(depth, std::size(fill));
                EXPECT_LE(blocks, fill[depth]) << "a part at depth " << depth;
                full_parts_at[depth] += blocks == fill[depth] ? 1 : 0;
                short_parts += blocks < fill[depth] ? 1 : 0;
            }
            classes.pop_back();
        }
    }
    EXPECT_TRUE(classes.empty());
    // Full parts stood at every depth where a part's size tells the depth,
    // and only the story's last part was not full.
    for (std::size_t depth = 1; depth <= 4; ++depth) {
        EXPECT_GT(full_parts_at[depth], 0U) << "no full part at depth " << depth;
    }
    EXPECT_LE(short_parts, 1U);
}

TEST(part_writer, a_block_too_large_for_any_method_is_refused)
{
    memory_sink sink;
    part_writer writer(sink.out, {});
    writer.begin();
    std::string fault;
    EXPECT_TRUE(writer.add("if( m_scene == 1 ){\n}\n", {64511 - 4, 1, 0}, fault));
    EXPECT_FALSE(writer.add("if( m_scene == 2 ){\n}\n", {64511 - 3, 1, 0}, fault));
    EXPECT_EQ(fault, "too large for any Java method: its code may take 64512 bytes and 0 constants, and a method "
                     "holds 64511 bytes beside what its class needs");
    EXPECT_FALSE(writer.add("if( m_scene == 3 ){\n}\n", {0, 0, 64512}, fault));
}

} // namespace

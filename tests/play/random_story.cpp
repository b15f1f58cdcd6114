// Writes random stories that compile, for the JVM to play beside sceneplay:
// text, button and choice scenes; dispatches before and after their
// targets; scenes defined twice; numbers written in decimal, hex, octal,
// with a sign or blanks; names; scenes no line defines; choice lists of
// fewer than three items and of four (the fourth throws); images, empty
// ones too; escapes of every kind in texts and labels, commas written as
// escapes among the labels, and characters past U+FFFF.
//
//   random_story SEED COUNT FOLDER
//
// writes FOLDER/story_K.tsv for K from 0, and on standard output how many
// of each of those it drew, so that a test can see that it drew them all.

#include "xorshift.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct drawer {
    xorshift random;
    std::map<std::string, std::size_t> drawn;

    bool chance(std::size_t percent) { return random.below(100) < percent; }
    void count(const std::string& what) { ++drawn[what]; }

    // A piece of a text or label: words, or an escape.
    std::string piece(bool label)
    {
        static const std::array<const char*, 8> words = {"the", "lamp", "sea", "door", "Mira", "key", "ship", "dark"};
        struct escape {
            const char* written;
            const char* name;
        };
        static const std::array<escape, 14> escapes = {{{"\\n", "escape \\n"},
                                                        {"\\t", "escape \\t"},
                                                        {"\\\"", "escape \\\""},
                                                        {"\\\\", "escape \\\\"},
                                                        {"\\'", "escape \\'"},
                                                        {"\\u00e9", "escape \\u00e9"},
                                                        {"\\uuu00fc", "escape \\uuu00fc"},
                                                        {"\\101", "octal escape"},
                                                        {"\\7", "short octal escape"},
                                                        {"\\uD83D\\uDE00", "escaped pair past U+FFFF"},
                                                        {"\xF0\x9F\x8C\x8A", "UTF-8 past U+FFFF"},
                                                        {"caf\xC3\xA9", "UTF-8 letter"},
                                                        {"\\r", "escape \\r"},
                                                        {"\\u0041", "letter written as a unicode escape"}}};
        if (label && chance(15)) {
            count("comma written as \\u002c in labels");
            return "\\u002c";
        }
        if (chance(25)) {
            const escape& e = escapes[random.below(escapes.size())];
            count(e.name);
            return e.written;
        }
        return words[random.below(words.size())];
    }

    std::string text(bool label)
    {
        std::string t;
        const std::size_t pieces = 1 + random.below(4);
        for (std::size_t k = 0; k < pieces; ++k) {
            if (k > 0) {
                t += ' ';
            }
            t += piece(label);
        }
        return t;
    }

    std::string labels()
    {
        const std::size_t n = chance(80) ? 3 : 1 + random.below(4);
        if (n != 3) {
            count("labels not three");
        }
        std::string l;
        for (std::size_t k = 0; k < n; ++k) {
            if (k > 0) {
                l += ',';
            }
            l += text(true);
        }
        return l;
    }
};

// The scenes of a story: each a number or a name.
struct scene {
    long value;
    std::string name; // empty: a number
};

std::string octal(long v)
{
    std::string digits;
    for (; v > 0; v /= 8) {
        digits.insert(digits.begin(), static_cast<char>('0' + v % 8));
    }
    return "0" + digits;
}

// A mention of a scene, in one of the forms Java takes.
std::string written(drawer& d, const scene& s)
{
    if (!s.name.empty()) {
        d.count("name");
        return s.name;
    }
    if (s.value < 0) {
        d.count("negative number");
        return std::to_string(s.value);
    }
    switch (d.random.below(10)) {
    case 0: {
        d.count("hex number");
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%lX", static_cast<unsigned long>(s.value));
        return hex;
    }
    case 1:
        if (s.value > 0) {
            d.count("octal number");
            return octal(s.value);
        }
        break;
    case 2: {
        d.count("number with a sign or blanks");
        std::string signed_number(1, d.chance(50) ? '+' : ' ');
        signed_number += std::to_string(s.value);
        return signed_number;
    }
    default:
        break;
    }
    d.count("decimal number");
    return std::to_string(s.value);
}

// One story's lines, drawn scene by scene.
struct story_writer {
    drawer& d;
    std::vector<scene> scenes;
    std::vector<std::string> lines;

    // A scene to lead to: one of the story's, or now and then one no line defines.
    scene any()
    {
        if (d.chance(4)) {
            d.count("scene no line defines");
            return {static_cast<long>(1000 + d.random.below(5)), ""};
        }
        return scenes[d.random.below(scenes.size())];
    }

    void text_line(std::size_t k)
    {
        // Mostly on to the next scene, so that a play-through goes far.
        const scene next = d.chance(70) ? scenes[(k + 1) % scenes.size()] : any();
        std::string line = written(d, scenes[k]) + "\tT\t" + written(d, next) + "\t" + d.text(false);
        if (d.chance(25)) {
            d.count(d.chance(20) ? "empty image" : "image");
            line += '\t';
            if (d.random.below(5) != 0) {
                line += "pic";
                line += std::to_string(d.random.below(4));
                line += ".png";
            }
        }
        lines.push_back(line);
        d.count("text scene");
    }

    void button_lines(const scene& s)
    {
        // Its dispatch has a scene of its own, which the button scene sets.
        const scene dispatch{s.value + 500, s.name.empty() ? "" : s.name + "_C"};
        std::string buttons = written(d, s);
        buttons += "\tB\t";
        buttons += written(d, dispatch);
        buttons += '\t';
        buttons += d.labels();
        lines.push_back(buttons);
        d.count("button scene");
        std::string choices;
        const std::size_t items = d.chance(85) ? 3 : (d.chance(50) ? 4 : 1 + d.random.below(2));
        d.count(items == 4 ? "fourth choice" : items < 3 ? "fewer than three choices" : "three choices");
        for (std::size_t i = 0; i < items; ++i) {
            if (i > 0) {
                choices += ',';
            }
            choices += written(d, any());
        }
        lines.push_back(written(d, dispatch) + "\tC\t" + choices);
        d.count("choice dispatch");
    }

    // A dispatch of a scene of its own, which a text leads to.
    void dispatch_line(const scene& s)
    {
        lines.push_back(written(d, s) + "\tC\t" + written(d, any()) + "," + written(d, any()) + "," +
                        written(d, any()));
        d.count("choice dispatch");
        d.count("dispatch without a button scene of its own");
    }

    void draw_scenes(std::size_t n)
    {
        for (std::size_t k = 0; k < n; ++k) {
            scene s{static_cast<long>(k * 3 + 1 + d.random.below(3)), ""};
            if (d.chance(25)) {
                s.name = "ROOM_" + std::string(1, static_cast<char>('A' + k)) + std::to_string(d.random.below(10));
            } else if (d.chance(8)) {
                s.value = -s.value;
            }
            scenes.push_back(s);
        }
    }
};

void write_story(drawer& d, const std::string& file)
{
    story_writer w{d, {}, {}};
    w.draw_scenes(3 + d.random.below(12));
    for (std::size_t k = 0; k < w.scenes.size(); ++k) {
        const std::size_t kind = d.random.below(10);
        if (kind < 5 || k == 0) {
            w.text_line(k);
        } else if (kind < 8) {
            w.button_lines(w.scenes[k]);
        } else {
            w.dispatch_line(w.scenes[k]);
        }
        if (d.chance(10)) {
            w.lines.push_back(written(d, w.scenes[k]) + "\tT\t" + written(d, w.any()) + "\tagain " + d.text(false));
            d.count("scene defined twice");
        }
    }
    // The first line stays first (the start); the rest are shuffled, so that
    // dispatches stand before and after the scenes they lead to.
    for (std::size_t k = w.lines.size() - 1; k > 1; --k) {
        std::swap(w.lines[k], w.lines[1 + d.random.below(k)]);
    }
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : w.lines) {
        out << line << (d.chance(5) ? "\r\n" : "\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: random_story SEED COUNT FOLDER\n", stderr);
        return 2;
    }
    drawer d{{std::stoull(argv[1]) | 1U}, {}};
    const std::size_t count = std::stoul(argv[2]);
    for (std::size_t k = 0; k < count; ++k) {
        write_story(d, std::string(argv[3]) + "/story_" + std::to_string(k) + ".tsv");
    }
    for (const auto& [what, n] : d.drawn) {
        std::printf("%s\t%zu\n", what.c_str(), n);
    }
    return 0;
}

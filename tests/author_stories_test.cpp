// Whole stories made as authors make them (a spreadsheet export, a file
// saved as "Unicode Text" or as CSV, a long story with one typo, scenes
// named by constants, a story in two chapter files), each with exactly the
// diagnostics it should give; and the guesses at what was meant.

#include "scenecheck/script_check.h"
#include "scenecheck/suggestions.h"

#include "memory_input.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string read_fixture(const std::string& name)
{
    std::ifstream in(std::string(FIXTURE_DIR) + "/authors/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What scenecheck prints for the files, as one story or each on its own.
std::string check_files(const std::vector<std::string>& files, bool one_story)
{
    std::string out;
    const check_options options;
    const auto run = [&](const std::vector<std::string>& story) {
        script_checker checker(options);
        for (const std::string& file : story) {
            const std::string text = read_fixture(file);
            memory_input in{text};
            EXPECT_EQ(checker.read(memory_input::read, &in, file), read_result::done);
        }
        struct printing {
            const std::vector<std::string>& names;
            std::string& out;
        } p{story, out};
        checker.finish(
            [](void* context, const diagnostic& d) {
                auto* q = static_cast<printing*>(context);
                q->out += format_diagnostic(q->names[d.file], d);
            },
            &p);
    };
    if (one_story) {
        run(files);
    } else {
        for (const std::string& file : files) {
            run({file});
        }
    }
    return out;
}

struct story_case {
    const char* name;
    std::vector<std::string> files;
    bool one_story;
};

void PrintTo(const story_case& c, std::ostream* os)
{
    *os << c.name;
}

class author_story : public testing::TestWithParam<story_case> { };

TEST_P(author_story, gives_exactly_its_diagnostics)
{
    const story_case& c = GetParam();
    EXPECT_EQ(check_files(c.files, c.one_story), read_fixture(std::string(c.name) + ".expected"));
}

INSTANTIATE_TEST_SUITE_P(stories, author_story,
                         testing::Values(
                             // A header row, empty cells, cells a spreadsheet quoted (one over two
                             // lines), a text with bare quotes, a kind in lower case.
                             story_case{"spreadsheet_export", {"spreadsheet_export.tsv"}, false},
                             // What a spreadsheet program really writes when it quotes every
                             // text cell (a test has it make this again): said once, and the
                             // lines checked as if unquoted, at their own columns.
                             story_case{"libreoffice_export", {"libreoffice_export.tsv"}, false},
                             // Windows paths in texts and labels: a drive, a network name, a path
                             // with a blank, segments alone; one written right already.
                             story_case{"windows_paths", {"windows_paths.tsv"}, false},
                             // Written in an editor that turns TABs into spaces: one message.
                             story_case{"expanded_tabs", {"expanded_tabs.tsv"}, false},
                             // Saved as UTF-16 with CR LF line ends: one message.
                             story_case{"unicode_text", {"unicode_text.tsv"}, false},
                             // Saved as CSV: one message, not an open block per line.
                             story_case{"comma_separated", {"comma_separated.tsv"}, false},
                             // 1177 for 117: the guess on the typo's line, and the 24 scenes cut
                             // off said once, where they begin.
                             story_case{"one_typo", {"one_typo.tsv"}, false},
                             // 17 for 7, a scene that is there: the region, said once.
                             story_case{"typo_to_a_scene", {"typo_to_a_scene.tsv"}, false},
                             // RIGHT_ROOM for RIGHTROOM, a byte order mark from joining files, a
                             // name that differs from another only in case.
                             story_case{"named_scenes", {"named_scenes.tsv"}, false},
                             // Two chapters: each alone has scenes the other defines, and as one
                             // story they are one story, with a scene defined in both.
                             story_case{"chapters_each_alone", {"chapter1.tsv", "chapter2.tsv"}, false},
                             story_case{"chapters_as_one_story", {"chapter1.tsv", "chapter2.tsv"}, true}),
                         [](const testing::TestParamInfo<story_case>& info) { return std::string(info.param.name); });

TEST(one_edit_apart, what_one_edit_is)
{
    struct edit_case {
        const char* a;
        const char* b;
        bool apart;
    };
    const edit_case cases[] = {
        {"66", "6", true},             // a digit too many
        {"6", "66", true},             // too few
        {"117", "1177", true},         //
        {"1243", "1234", true},        // two neighbours swapped
        {"1234", "1235", true},        // one replaced
        {"ROOM1", "ROOM_1", true},     // an underscore
        {"room_1", "ROOM_1", true},    // case
        {"RoomOne", "ROOM_ONE", true}, // case and underscores together
        {"7", "6", false},             // one character each: any would do
        {"1234", "4321", false},
        {"12", "1234", false},
        {"1324", "1234", true},
        {"1342", "1234", false}, // two swaps
        {"abc", "abc", false},   // the same
    };
    for (const edit_case& c : cases) {
        EXPECT_EQ(one_edit_apart(c.a, c.b), c.apart) << c.a << " " << c.b;
    }
}

TEST(spelling_index, guesses_only_one_clear_candidate)
{
    struct guess_case {
        const char* wanted;
        std::vector<const char*> candidates;
        const char* guessed; // nullptr: no guess
    };
    const guess_case cases[] = {
        {"66", {"6", "100", "200"}, "6"},
        {"1177", {"117", "118", "1000"}, "117"},
        {"13", {"31", "40"}, "31"},
        {"ROOM1", {"ROOM_1", "HALL"}, "ROOM_1"},
        {"room_1", {"ROOM_1", "HALL"}, "ROOM_1"},
        {"RIGHT_ROOM", {"RIGHTROOM", "LEFT_ROOM"}, "RIGHTROOM"},
        {"123", {"124", "125"}, nullptr}, // two as near: no guess
        {"7", {"6"}, nullptr},            // one character each
        {"999", {"6", "12"}, nullptr},    // nothing near
        {"5000", {"500", "50000"}, nullptr},
        {"A_B", {"AB", "ab"}, nullptr}, // both one edit away
    };
    for (const guess_case& c : cases) {
        spelling_index index(12345);
        for (std::size_t k = 0; k < c.candidates.size(); ++k) {
            index.add(c.candidates[k], static_cast<std::uint32_t>(k));
        }
        index.build();
        const std::optional<std::uint32_t> guess = index.guess(c.wanted);
        if (c.guessed == nullptr) {
            EXPECT_FALSE(guess) << c.wanted << " guessed " << c.candidates[guess.value_or(0)];
        } else {
            ASSERT_TRUE(guess) << c.wanted;
            EXPECT_STREQ(c.candidates[*guess], c.guessed) << c.wanted;
        }
    }
}

TEST(image_folder, guesses_a_file_that_differs_in_case_or_extension)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("scenecheck-images-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const char* name : {"Lamp.PNG", "door.jpg", "sea.png", "sea.jpg", "two.png", "TWO.png", "y"}) {
        std::ofstream(folder / name) << "x";
    }
    const image_folder images(folder.string());
    EXPECT_EQ(images.guess("lamp.png"), "Lamp.PNG"); // case
    EXPECT_EQ(images.guess("door.png"), "door.jpg"); // extension
    EXPECT_EQ(images.guess("Sea.gif"), "");          // two files share its stem
    EXPECT_EQ(images.guess("boat.png"), "");         // nothing like it
    EXPECT_EQ(images.guess("Two.png"), "");          // two files differ from it only in case
    EXPECT_EQ(images.guess("DOOR.gif"), "door.jpg"); // case and extension
    EXPECT_EQ(images.guess("Y"), "y");               // no extension at all
    std::filesystem::remove_all(folder);
}

} // namespace

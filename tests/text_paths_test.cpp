// Windows paths in texts: which are found, and what their repair writes.

#include "scenecheck/text_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The field with a path's repair made, or "-" when it holds no path with
// an escape; several paths are repaired from the last.
std::string repaired(const std::string& field)
{
    const std::vector<text_path> paths = written_paths(field);
    if (paths.empty()) {
        return "-";
    }
    std::string out = field;
    for (std::size_t p = paths.size(); p-- > 0;) {
        const std::vector<path_insertion> insertions = path_repair(field, paths[p]);
        for (std::size_t i = insertions.size(); i-- > 0;) {
            out.insert(insertions[i].at, insertions[i].backslashes, '\\');
        }
    }
    return out;
}

TEST(written_paths, found_and_repaired_as_a_whole)
{
    struct path_case {
        const char* field;
        const char* repaired; // "-": no path with an escape
    };
    const path_case cases[] = {
        {R"(D:\notes\today.txt)", R"(D:\\notes\\today.txt)"},
        {R"(Open D:\notes\today.txt now.)", R"(Open D:\\notes\\today.txt now.)"},
        // A network name: its two backslashes are both the path's.
        {R"(\\HARROW-PC\share\accounts\2024.xlsx)", R"(\\\\HARROW-PC\\share\\accounts\\2024.xlsx)"},
        // A path with a blank in it goes on while the next word has segments.
        {R"(C:\Program Files\new\tool.exe is here)", R"(C:\\Program Files\\new\\tool.exe is here)"},
        // Segments alone: two backslashes between them make a path.
        {R"(see data\new\file.txt)", R"(see data\\new\\file.txt)"},
        {R"((D:\temp))", R"((D:\\temp))"},
        // Written twice already: nothing to say; a pair is kept where some
        // backslash is single.
        {R"(C:\\Users\\ann)", "-"},
        {R"(C:\\Users\new)", R"(C:\\Users\\new)"},
        // No path: an escape the author means, a lone backslash word.
        {R"(one\ntwo)", "-"},
        {R"(a\tb and c\rd)", "-"},
        {R"(either\or)", "-"},
        // Line breaks between words are meant, not a path.
        {R"(Yes\nNo\nMaybe)", "-"},
        {R"(1\n2\n3)", "-"},
        {R"(say \"hi\")", "-"},
        // Segments alone end in a file's extension: of one to five letters
        // or digits, and no more.
        {R"(see data\new\a.c)", R"(see data\\new\\a.c)"},
        {R"(see data\new\Main.class)", R"(see data\\new\\Main.class)"},
        {R"(see data\new\photo.jpeg2)", R"(see data\\new\\photo.jpeg2)"},
        {R"(see data\new\photo.jpeg20)", "-"},
        {R"(see data\new\photo.)", "-"},
        // Two paths in one text.
        {R"(from C:\a\b to D:\tmp)", R"(from C:\\a\\b to D:\\tmp)"},
    };
    for (const path_case& c : cases) {
        EXPECT_EQ(repaired(c.field), c.repaired) << c.field;
    }
}

TEST(written_paths, knows_which_escapes_javac_rejects)
{
    const std::vector<text_path> valid = written_paths(R"(D:\notes\today.txt)");
    ASSERT_EQ(valid.size(), 1U);
    EXPECT_FALSE(valid[0].invalid_escape);
    EXPECT_EQ(valid[0].first_escape, 2U);
    EXPECT_EQ(escapes_named(R"(D:\notes\today.txt)", valid[0]), R"(\n is a line break, \t is a TAB)");
    const std::vector<text_path> invalid = written_paths(R"(\\PC\share\accounts)");
    ASSERT_EQ(invalid.size(), 1U);
    EXPECT_TRUE(invalid[0].invalid_escape); // \a
    EXPECT_EQ(invalid[0].first_escape, 4U); // \s, a space
}

} // namespace

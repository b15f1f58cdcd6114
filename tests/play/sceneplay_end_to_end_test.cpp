// sceneplay as a program: what each way of playing writes, and its exit
// status, on the kept tea story and small stories written here.

#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The kept tea story, its path joined to FIXTURE_DIR by string-literal concatenation.
const std::string tea = FIXTURE_DIR "/play/tea.tsv";

// Runs sceneplay with `args`, standard input from a file holding `input`.
process_result play(const std::vector<std::string>& args, const std::string& input = {})
{
    // temporary_path numbers every name, so each run gets a fresh input file, which is left in
    // place afterwards.
    const std::string in = temporary_path("input");
    write_file(in, input);
    // The binary's path comes first, as the program's own name and as the file execv runs.
    std::vector<std::string> argv{SCENEPLAY_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_captured(argv, in);
}

// A story of `script` in a file of its own.
std::string story_file(const std::string& script)
{
    // The script is written byte for byte, NUL, CR and byte order mark included.
    std::string path = temporary_path("story.tsv");
    write_file(path, script);
    return path;
}

TEST(SceneplayClicks, WritesTheScreenAfterEachClickAsJson)
{
    // The first line is the screen before any click, marked start; each click adds one JSON line,
    // and a button that does not show is null.
    const process_result r = play({"--clicks=w,2,w", tea});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        R"({"click":"start","scene":"HALL","text":"Good morning.\nThe kettle is on.","image":"kitchen.png","buttons":[null,null,null]})"
        "\n"
        R"({"click":"w","scene":"ASK","text":"Good morning.\nThe kettle is on.","image":"kitchen.png","buttons":["Tea","Café","Nothing"]})"
        "\n"
        R"({"click":"2","scene":"END","text":"Strong.","image":"","buttons":[null,null,null]})"
        "\n"
        R"({"click":"w","scene":"END","text":"The end.","image":"","buttons":[null,null,null]})"
        "\n");
}

TEST(SceneplayClicks, AChoiceWrittenInHexIsItsValue)
{
    const process_result r = play({"--clicks=w,3", tea});
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the screen after the second click is checked, as a substring of the output.
    EXPECT_NE(r.out.find(R"({"click":"3","scene":"END","text":"Nothing, then.")"), std::string::npos) << r.out;
}

// One refusal: name becomes the case's name, args go to sceneplay, status is the expected exit
// status and said a substring expected in standard error.
struct refused_case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* said; // in standard error
};

class SceneplayRefuses : public testing::TestWithParam<refused_case> { };

TEST_P(SceneplayRefuses, SaysWhyWithItsStatus)
{
    // A copy, since GetParam gives a const case.
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        // Only an argument equal to TEA is replaced by the tea story's path; an option holding TEA
        // inside it keeps its text.
        if (a == "TEA") {
            a = tea;
        }
    }
    // Standard input is an empty file here.
    const process_result r = play(args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_NE(r.err.find(GetParam().said), std::string::npos) << r.err;
}

// Status 2 comes with a bad command line, an unreadable file or a bad click, and status 1 with a
// story that is read but refused, as empty_story and start_nowhere show; each name must be unique
// and made of letters, digits and underscores, as gtest requires of a parameter name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneplayRefuses,
    testing::Values(
        refused_case{"hidden_button", {"--clicks=w,1,1", "TEA"}, 2, "click 3 presses button 1, which does not show"},
        refused_case{"no_click", {"--clicks=w,4", "TEA"}, 2, "click 2 is '4': a click is w (the window), 1, 2 or 3"},
        refused_case{"unreadable_story", {"--explore", "/nonexistent/story.tsv"}, 2, "No such file or directory"},
        refused_case{"one_story_file_unreadable",
                     {"--explore", "TEA", "/nonexistent/more.tsv"},
                     2,
                     "/nonexistent/more.tsv: No such file or directory"},
        refused_case{"empty_story", {"--explore", "/dev/null"}, 1, "the story has no scenes"},
        refused_case{"unreadable_clicks", {"--clicks-from=/nonexistent/clicks", "TEA"}, 2, "No such file"},
        refused_case{"clicks_from_a_folder",
                     {"--clicks-from=" FIXTURE_DIR, "TEA"},
                     2,
                     "sceneplay: " FIXTURE_DIR ": read error: Is a directory"},
        refused_case{
            "test_of_a_folder", {"--test", FIXTURE_DIR}, 2, "sceneplay: " FIXTURE_DIR ": read error: Is a directory"},
        refused_case{"story_a_folder", {"--explore", FIXTURE_DIR}, 2, FIXTURE_DIR ": read error: Is a directory"},
        refused_case{"two_click_lists",
                     {"--clicks=w", "--clicks-from=/dev/null", "TEA"},
                     2,
                     "--clicks and --clicks-from both give the clicks"},
        refused_case{"click_list_twice", {"--clicks=w", "--clicks=1", "TEA"}, 2, "give one of them, once"},
        refused_case{"trailing_comma", {"--clicks=w,", "TEA"}, 2, "click 2 is '': a click is w"},
        refused_case{"leading_comma", {"--clicks=,w", "TEA"}, 2, "click 1 is '': a click is w"},
        refused_case{"seed_alone", {"--seed=3", "TEA"}, 2, "--seed is the seed of --random"},
        refused_case{"two_modes", {"--explore", "--random=3", "TEA"}, 2, "give one of them"},
        refused_case{"no_plays", {"--random=0", "TEA"}, 2, "not a number of play-throughs"},
        refused_case{"too_many_plays", {"--random=1000000001", "TEA"}, 2, "from 1 to 1000000000"},
        refused_case{"plays_past_2_64", {"--random=18446744073709551616", "TEA"}, 2, "from 1 to 1000000000"},
        refused_case{"bad_start", {"--start=1x", "TEA"}, 2, "--start:"},
        refused_case{
            "start_nowhere", {"--explore", "--start=NOWHERE", "TEA"}, 1, "no line defines the start scene 'NOWHERE'"},
        refused_case{"unknown_option", {"--play", "TEA"}, 2, "unrecognized option"}),
    [](const testing::TestParamInfo<refused_case>& info) { return std::string(info.param.name); });

TEST(SceneplayClicks, ATextEndsWhereTheJavasDoesAtANulOrACr)
{
    // What follows a NUL or CR is no part of the line, its image included.
    const char script[] = "1\tT\t2\tHello\0World\tgone.png\n2\tT\t2\tOne\rTwo\n";
    // sizeof counts the literal's closing NUL, so one is taken off while the NUL inside the text
    // stays; a string built from the pointer alone would end at that inner NUL.
    const std::string path = story_file(std::string(script, sizeof script - 1));
    const process_result r = play({"--clicks=w", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // The start screen already shows the text of the first line up to the NUL, and its image
    // field, after the NUL, is gone.
    EXPECT_EQ(r.out, R"({"click":"start","scene":"2","text":"Hello","image":"","buttons":[null,null,null]})"
                     "\n"
                     R"({"click":"w","scene":"2","text":"One","image":"","buttons":[null,null,null]})"
                     "\n");
}

TEST(SceneplayClicks, AByteOrderMarkIsNoPartOfTheStartScenesName)
{
    // The literal is split after the escape so that nothing written after it can be read as more
    // of the hex escape.
    const std::string path = story_file("\xEF\xBB\xBF"
                                        "START\tT\tSTART\tHello\n");
    const process_result r = play({"--clicks=w", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, R"({"click":"start","scene":"START","text":"Hello","image":"","buttons":[null,null,null]})"
                     "\n"
                     R"({"click":"w","scene":"START","text":"Hello","image":"","buttons":[null,null,null]})"
                     "\n");
    // Exploring names the start scene the same way, without the mark.
    const process_result explored = play({"--explore", path});
    EXPECT_NE(explored.out.find("states reached from scene 'START'"), std::string::npos) << explored.out;
}

// Runs sceneplay with its standard output, or its standard error, on a
// full disk.
exit_state play_onto_a_full_disk(const std::vector<std::string>& args, bool report_on_error, std::string& said)
{
    std::vector<std::string> argv{SCENEPLAY_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // Every write to /dev/full fails with ENOSPC, so sceneplay meets the error when it writes or
    // flushes that stream.
    const int full = open_checked("/dev/full", O_WRONLY);
    const std::string err_path = temporary_path("err");
    // When the report goes to standard error, standard error is the full disk and standard output
    // stays the test's own; otherwise standard output is full and standard error goes to a file
    // read back into said.
    const int err = report_on_error ? full : open_checked(err_path, O_WRONLY | O_CREAT | O_TRUNC);
    const int in = open_checked("/dev/null", O_RDONLY);
    const exit_state end = wait_program(start_program(argv, {in, report_on_error ? STDOUT_FILENO : full, err}));
    close(in);
    close(full);
    // said is left untouched when standard error was the full disk.
    if (!report_on_error) {
        close(err);
        said = read_file(err_path);
    }
    return end;
}

TEST(Sceneplay, AWriteErrorIsSaidAndFails)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--version"}, {"--clicks=w,2", tea}, {"--explore", tea}}) {
        std::string said;
        const exit_state end = play_onto_a_full_disk(args, false, said);
        // args[0] names the case in a failure message.
        EXPECT_EQ(end.status, 2) << args[0];
        EXPECT_NE(said.find("sceneplay: write error: No space left on device"), std::string::npos) << args[0] << said;
    }
    // A story test reports on standard error: a report that is lost fails.
    std::string said;
    // Standard error is the full disk here, so no message can be read back; only the status is
    // checked.
    EXPECT_EQ(play_onto_a_full_disk({"--test", FIXTURE_DIR "/play/tea.play"}, true, said).status, 2);
}

TEST(Sceneplay, APlayOfManyClicksKeepsNoScreenOfEach)
{
#if defined(SCENE2JAVA_SANITIZED)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#else
    // 4,000 clicks on a 20 KB text: a screen kept for each would take
    // 80 MB, past the 48 MiB the program is given (it needs less than 16).
    const std::string story = story_file("1\tT\t1\t" + std::string(20000, 'x') + "\n");
    std::string clicks = "w";
    for (int k = 1; k < 4000; ++k) {
        clicks += ",w";
    }
    // The same 4000 clicks, one per line, for --clicks-from.
    const std::string list = temporary_path("clicks");
    std::string lines = clicks;
    std::replace(lines.begin(), lines.end(), ',', '\n');
    write_file(list, lines + "\n");
    const std::string test = temporary_path("long.play");
    // A story test of the same clicks, with one check on the text.
    write_file(test, "story " + story + "\nclick " + clicks + "\ntext starts xxx\n");
    const std::string in = temporary_path("input");
    write_file(in, "");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--clicks=" + clicks, story}, {"--clicks-from=" + list, story}, {"--test", test}}) {
        std::vector<std::string> argv{SCENEPLAY_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        // Standard output goes to /dev/null so the test keeps none of the screens itself; 48UL <<
        // 20 is the 48 MiB address-space limit.
        const process_result r = run_captured(argv, in, "/dev/null", 48UL << 20);
        // Only the first 20 bytes of the arguments are shown, since the click list alone is about
        // 8000 bytes.
        EXPECT_EQ(r.status, 0) << args[0].substr(0, 20) << ": " << r.err.substr(0, 300);
    }
#endif
}

TEST(Sceneplay, ABadLineIsQuotedShortAndVisible)
{
    // 3 MB with a NUL and an escape in a click file's line and a story
    // test's line, and 100 KB with an escape as a click of a list and an
    // option's value (an argument holds no NUL, and at most 128 KiB): each
    // message quotes 40 bytes of it, what is invisible named.
    std::string in_file_line(1, 'x');
    // The NUL is appended by itself; a literal holding it would end there.
    in_file_line += '\0';
    in_file_line += "\x1B[2J";
    // 3U << 20 bytes of y, 3 MiB, so that the line as a whole is far past what a message may
    // quote.
    in_file_line.append(3U << 20, 'y');
    std::string in_argument = "x\x1B[2J";
    in_argument.append(100000, 'y');
    const std::string list = temporary_path("clicks");
    write_file(list, "w\n" + in_file_line + "\n");
    const std::string test = temporary_path("bad.play");
    write_file(test, in_file_line + " w\n");
    // The quote as a message shows it, each invisible byte as an eight-character name: 1 + 8 + 8 +
    // 3 + 20 y = 40 characters, then an ellipsis.
    std::string from_file = "'x<U+0000><U+001B>[2J";
    from_file.append(20, 'y');
    from_file += "...'";
    // Here only the escape is named: 1 + 8 + 3 + 28 y = 40 characters, then an ellipsis.
    std::string from_argument = "'x<U+001B>[2J";
    from_argument.append(28, 'y');
    from_argument += "...'";
    const struct {
        std::vector<std::string> args;
        // A reference to from_file or from_argument, both of which outlive the cases.
        const std::string& shown;
    } cases[] = {
        {{"--clicks-from=" + list, tea}, from_file},
        {{"--test", test}, from_file},
        {{"--clicks=w," + in_argument, tea}, from_argument},
        {{"--random=" + in_argument, tea}, from_argument},
        {{"--random=1", "--seed=" + in_argument, tea}, from_argument},
    };
    for (const auto& c : cases) {
        const process_result r = play(c.args);
        EXPECT_EQ(r.status, 2);
        // Under 400 bytes means the long line was not written out whole; the failure message is
        // cut to the same size.
        EXPECT_LT(r.err.size(), 400U) << r.err.substr(0, 400);
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err.substr(0, 400);
    }
}

TEST(Sceneplay, SaysItsVersionAndHelp)
{
    // The whole version line is compared, its newline included.
    EXPECT_EQ(play({"--version"}).out, "sceneplay 1.0.0\n");
    const process_result help = play({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: sceneplay [OPTION]... [FILE]..."), std::string::npos) << help.out;
}

TEST(Sceneplay, RefusesAStoryWhoseJavaWouldNotCompileAtTheAuthorsLine)
{
    // The first line's text holds double quotes.
    const std::string path = story_file("1\tT\t2\tshe said \"hi\"\n2\tT\t2\tend\n");
    const process_result r = play({"--explore", path});
    EXPECT_EQ(r.status, 1);
    // The error names the story's path and its first line, with the tag in brackets.
    EXPECT_NE(r.err.find(path + ":1:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[bad-string]"), std::string::npos) << r.err;
    // The story is refused before any report is written.
    EXPECT_EQ(r.out, "");
}

TEST(Sceneplay, PlaysAStoryWithScenesNoLineDefinesAndAFourthChoice)
{
    // Both compile, as the player's build makes them: the first freezes the
    // story, the second throws on every click of its scene, after its
    // first three tests: the click ends there, before line 3 shows.
    const std::string path = story_file("1\tB\t2\ta,b,c\n2\tC\t3,99,3,3\n3\tT\t3\tend\n");
    // Button 1 leads through scene 2 to scene 3, whose screen is empty until the next window click
    // shows its text.
    const process_result r = play({"--clicks=1,w", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(R"({"click":"1","scene":"3","text":"","image":"","buttons":[null,null,null]})"
                         "\n"
                         R"({"click":"w","scene":"3","text":"end","image":"","buttons":[null,null,null]})"),
              std::string::npos)
        << r.out;
    // Button 2 reaches scene 99, which no line defines; the window clicks after it leave scene 99
    // with an empty screen.
    const process_result frozen = play({"--clicks=2,w,w", path});
    EXPECT_EQ(frozen.status, 0) << frozen.err;
    EXPECT_NE(frozen.out.find(R"({"click":"w","scene":"99","text":"","image":"","buttons":[null,null,null]})"),
              std::string::npos)
        << frozen.out;
}

TEST(Sceneplay, ANameIsItsWholeSelfHoweverLong)
{
    // Messages cut a long name; m_scene's value is the whole of it, as the
    // player declares it, defined or not.
    const std::string name = "THE_LIGHTHOUSE_KEEPERS_DAUGHTER_COMES_HOME_AT_LAST";
    const std::string undefined = "AND_THIS_ONE_NO_LINE_DEFINES_THOUGH_IT_IS_LONG_TOO";
    // The first line's target has a space on each side; the start screen's scene is the bare name,
    // so the spaces are no part of it.
    const std::string path = story_file("1\tT\t " + name + " \tone\n" + name + "\tT\t" + undefined + "\ttwo\n");
    const process_result r = play({"--clicks=w", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(R"({"click":"start","scene":")" + name + R"(","text":"one")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"({"click":"w","scene":")" + undefined + R"(","text":"two")"), std::string::npos) << r.out;
}

TEST(Sceneplay, StartsWhereItIsTold)
{
    // An empty click list means no clicks, so only the start screen is written; the quotes of its
    // text are escaped in the JSON.
    const process_result r = play({"--clicks=", "--start=TEA", tea});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        R"({"click":"start","scene":"END","text":"A cup of \"Earl Grey\".","image":"","buttons":[null,null,null]})"
        "\n");
}

TEST(Sceneplay, ReadsTheStoryFromStandardInput)
{
    // With no story file given, the story is read from standard input while the clicks come from
    // the option.
    const process_result r = play({"--clicks=w"}, "1\tT\t2\tone\n2\tT\t2\ttwo\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(R"({"click":"w","scene":"2","text":"two")"), std::string::npos) << r.out;
}

TEST(Sceneplay, ClicksFromAFileSkipCommentsAndNameTheirLine)
{
    const std::string list = temporary_path("clicks");
    // The comment line and the blank line are skipped, so the clicks are w, 2, w and 3, and the
    // fourth lies on the file's sixth line.
    write_file(list, "# to the choice\nw\n\n2   # coffee\nw\n3\n");
    const process_result r = play({"--clicks-from=" + list, tea});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("click 4 (line 6) presses button 3, which does not show"), std::string::npos) << r.err;
    // The screens of the clicks before the refused one are still written.
    EXPECT_NE(r.out.find(R"({"click":"w","scene":"END","text":"The end.")"), std::string::npos) << r.out;
}

TEST(SceneplayTest, AKeptPlayThroughHolds)
{
    const process_result r = play({"--test", FIXTURE_DIR "/play/tea.play"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The report goes to standard error and standard output is not checked; 12 is the number of
    // checks the kept test holds.
    EXPECT_EQ(r.err, FIXTURE_DIR "/play/tea.play: 12 checks, all held\n");
}

TEST(SceneplayTest, EachFailedCheckIsSaidAtItsLine)
{
    const std::string file = FIXTURE_DIR "/play/tea_broken.play";
    const process_result r = play({"--test", file});
    EXPECT_EQ(r.status, 1);
    // One line per failed check, each at its line of the test file, and a count last: one of the
    // five checks held.
    EXPECT_EQ(r.err,
              file + ":4: after click 1 the buttons are 'Tea | Café | Nothing', expected 'Tea | Coffee | Nothing'\n" +
                  file + ":6: after click 2 the text is 'A cup of \"Earl Grey\".', expected 'A cup of Earl Grey.'\n" +
                  file + ":7: after click 2 the image is 'kitchen.png', expected 'teacup.png'\n" + file +
                  ":8: after click 2 button 2 does not show, and cannot be pressed\n" + file +
                  ": 5 checks, 4 failed\n");
}

TEST(SceneplayTest, AStoryThatCannotBeReadIsNotAFailedCheck)
{
    const std::string file = temporary_path("lost.play");
    write_file(file, "story /nonexistent/story.tsv\nclick w\n");
    const process_result r = play({"--test", file});
    // Status 2, not the 1 of a failed check, with the test's click line named.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(file + ":2: the story cannot be played"), std::string::npos) << r.err;
}

TEST(Sceneplay, ReadsSeveralFilesAsOneStoryAndSaysEachLineInItsOwnFile)
{
    // The second file's lines are said by their own numbers; a byte order
    // mark and Windows line ends change nothing.
    const std::string first = story_file("\xEF\xBB\xBF"
                                         "1\tB\t2\tstay,on,x\r\n2\tC\t1,3,3\r\n");
    const std::string second = temporary_path("more.tsv");
    // Its third line defines scene 5, which nothing reaches, and its second scene 4, the ending.
    write_file(second, "3\tT\t4\tOn.\n4\tT\t4\tThe end.\r\n5\tT\t5\tnever\n");
    const process_result r = play({"--explore", first, second});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(second + ":3: never runs: no click reaches this text scene of scene '5'\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(second + ":2: an ending: at scene '4' every click leaves the story as it is\n"),
              std::string::npos)
        << r.out;
    // The clicks cross from the first file into the second and end at scene 4's text.
    const process_result clicks = play({"--clicks=w,2,w", first, second});
    EXPECT_NE(clicks.out.find(R"({"click":"w","scene":"4","text":"The end.","image":"","buttons":[null,null,null]})"),
              std::string::npos)
        << clicks.out;
}

TEST(SceneplayTest, ABadLineOfATestIsNamed)
{
    const std::string file = temporary_path("bad.play");
    // The third line uses a word that a story test does not know.
    write_file(file, "story " + tea + "\nclick w\nshows Tea\n");
    const process_result r = play({"--test", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(file + ":3: 'shows' is not a line of a story test"), std::string::npos) << r.err;
}

TEST(SceneplayExplore, SaysEndingsTrapsAndLinesNeverRunAtTheirLines)
{
    // Scene 5 has no way in, scene 9 sets itself, and scenes 3 and 4 set each other in a loop with
    // no way out.
    const std::string path = story_file("1\tB\t2\tout,round,stay\n2\tC\t9,3,1\n3\tT\t4\ta\n4\tT\t3\tb\n"
                                        "5\tT\t5\tnever\n9\tT\t9\tThe end.\n");
    const process_result r = play({"--explore", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each line must appear somewhere in the report; unlike the next test, the order is not
    // checked.
    for (const std::string& said :
         {path + ":5: never runs: no click reaches this text scene of scene '5'\n",
          path + ":6: an ending: at scene '9' every click leaves the story as it is\n",
          path + ":3: a trap: from here (scene '4' set) no click leads to an ending or back to the start scene; it "
                 "holds 2 states\n",
          std::string("5 states reached from scene '1': 1 ending, 1 trap, 1 line never run\n"), path + ":2: ran 4\n",
          path + ":5: ran 0\n"}) {
        EXPECT_NE(r.out.find(said), std::string::npos) << said << "\nin:\n" << r.out;
    }
}

// Every line of a report, each at its line: a button that does nothing (of
// two choices, the third), an ending, a scene no line defines, a trap.
TEST(SceneplayExplore, ReportsEachFindingWhole)
{
    struct explored {
        std::string script;
        // A line starting with S: gets the path in place of the S, its colon kept.
        std::vector<std::string> report; // each line, "S" for the story's path
    };
    // The two scripts differ only in a third target for the second line: with two, button 3 does
    // nothing and scenes 3 and 4 are never reached (4 states); with 3 as the third, the loop is
    // reached and is a trap (6 states).
    const explored cases[] = {
        {"1\tB\t2\tend,stuck,loop\n2\tC\t9,7\n3\tT\t4\ta\n4\tT\t3\tb\n9\tT\t9\tThe end.\n",
         {"S:3: never runs: no click reaches this text scene of scene '3'",
          "S:4: never runs: no click reaches this text scene of scene '4'", "S:2: button 3 does nothing at scene '2'",
          "S:5: an ending: at scene '9' every click leaves the story as it is",
          "S:2: frozen: at scene '7', which no line defines, no click shows anything or changes the scene",
          "4 states reached from scene '1': 1 ending, 0 traps, 2 lines never run",
          "how often each line ran, of every click from every state:", "S:1: ran 1", "S:2: ran 4", "S:3: ran 0",
          "S:4: ran 0", "S:5: ran 2"}},
        {"1\tB\t2\tend,stuck,loop\n2\tC\t9,7,3\n3\tT\t4\ta\n4\tT\t3\tb\n9\tT\t9\tThe end.\n",
         {"S:5: an ending: at scene '9' every click leaves the story as it is",
          "S:2: frozen: at scene '7', which no line defines, no click shows anything or changes the scene",
          std::string(
              "S:3: a trap: from here (scene '4' set) no click leads to an ending or back to the start scene; ") +
              "it holds 2 states",
          "6 states reached from scene '1': 1 ending, 1 trap, 0 lines never run",
          "how often each line ran, of every click from every state:", "S:1: ran 1", "S:2: ran 4", "S:3: ran 2",
          "S:4: ran 1", "S:5: ran 2"}},
    };
    for (const explored& c : cases) {
        const std::string path = story_file(c.script);
        std::string expected;
        for (const std::string& line : c.report) {
            expected += (line.starts_with("S:") ? path + line.substr(1) : line) + "\n";
        }
        const process_result r = play({"--explore", path});
        EXPECT_EQ(r.status, 0) << r.err;
        // The whole output is compared, so every line, its order and the counts must match.
        EXPECT_EQ(r.out, expected) << c.script;
    }
}

// The README's tour, as an author follows it: the story its printf writes,
// repaired by scenecheck --fix, then explored; the README shows the first
// lines of what that writes.
TEST(SceneplayExplore, SaysWhatTheReadmeShowsOfItsTourStory)
{
    std::ifstream in(README_FILE);
    std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t printf_at = readme.find("printf '");
    const std::size_t printf_end = readme.find("' > my_story.tsv", printf_at);
    // A missing printf also ends here, because a search from npos finds nothing.
    ASSERT_NE(printf_end, std::string::npos);
    std::string script;
    // 8 skips the eight characters of printf and its opening quote.
    const std::string written = readme.substr(printf_at + 8, printf_end - printf_at - 8);
    for (std::size_t i = 0; i < written.size(); ++i) {
        // Only the \t and \n escapes become a tab and a line break; any other backslash is kept as
        // written.
        if (written[i] == '\\' && i + 1 < written.size() && (written[i + 1] == 't' || written[i + 1] == 'n')) {
            script += written[++i] == 't' ? '\t' : '\n';
        } else {
            script += written[i];
        }
    }
    const std::string path = story_file(script);
    // scenecheck must exit 0 on the story file before it is explored.
    ASSERT_EQ(run_captured({SCENECHECK_BINARY, "--fix", path}, "/dev/null").status, 0);
    const std::size_t command = readme.find("./build/sceneplay --explore my_story.tsv");
    // 8 skips the fence, the word text and its line break.
    const std::size_t shown_at = readme.find("```text\n", command) + 8;
    const std::string shown = readme.substr(shown_at, readme.find("```", shown_at) - shown_at);
    ASSERT_FALSE(shown.empty());
    const process_result r = play({"--explore", path});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out = r.out;
    // Each path is replaced by the name the README uses; the search goes on from the replacement,
    // which does not hold the path.
    for (std::size_t at = out.find(path); at != std::string::npos; at = out.find(path, at)) {
        out.replace(at, path.size(), "my_story.tsv");
    }
    // Only the start of the output is compared, as much as the README shows.
    EXPECT_EQ(out.substr(0, shown.size()), shown);
}

TEST(SceneplayRandom, TheSameSeedPlaysTheSame)
{
    const process_result a = play({"--random=200", "--seed=7", tea});
    // A second run with the same seed must write byte for byte the same report.
    const process_result b = play({"--random=200", "--seed=7", tea});
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out.find("200 play-throughs of random clicks (seed 7)"), std::string::npos) << a.out;
    // Every play-through of the tea story ends; each starts on line 1.
    EXPECT_NE(a.out.find("200 reached an ending, 0 came back to the start, 0 froze, 0 went on past"), std::string::npos)
        << a.out;
    // 200 runs of the first line: one for each play-through.
    EXPECT_NE(a.out.find(tea + ":1: ran 200\n"), std::string::npos) << a.out;
}

TEST(SceneplayByHand, PlaysLineByLineInAPipe)
{
    // Enter, a button, back, a button that does not show, again, quit.
    const process_result r = play({tea}, "\n2\nb\n3\nw\n3\nq\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Each screen starts with a blank line and a header of the file's line and the scene, adds the
    // image when there is one and a line of buttons when they show; the refused button is said on
    // standard output, and the status stays 0.
    const std::string expected =
        "\n[" + tea + ":1, scene START]  image: kitchen.png\nGood morning.\nThe kettle is on.\n" + "\n[" + tea +
        ":2, scene HALL]  image: kitchen.png\nGood morning.\nThe kettle is on.\n" + "  1) Tea  2) Café  3) Nothing\n" +
        "\n[" + tea + ":5, scene COFFEE]\nStrong.\n" + "\n[" + tea +
        ":2, scene HALL]  image: kitchen.png\nGood morning.\nThe kettle is on.\n" + "  1) Tea  2) Café  3) Nothing\n" +
        "\n[" + tea + ":6, scene 16]  image: kitchen.png\nNothing, then.\n" + "\n[" + tea +
        ":7, scene END]  image: kitchen.png\nThe end.\n" + "(button 3 does not show)\n";
    EXPECT_EQ(r.out, expected);
}

TEST(SceneplayByHand, NoStoryWritesAControlCharacterToTheTerminal)
{
    // A window title, a CR, a C1 control introducer and a cursor move, in a
    // text (as bytes and as escapes) and a label; a TAB and a line break stay.
    const std::string path = story_file("1\tT\t2\t\x1B]0;owned\x07 and\\rback\\t\\u001b[2J\\n\xC2\x9B"
                                        "1A\n2\tB\t3\tgo\x1B[31m,x,y\n3\tC\t3,3,3\n");
    // Quitting at once shows only the first screen.
    const process_result r = play({path}, "q\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // ESC, BEL and CR are shown as ^[, ^G and ^M and the two-byte C1 character by its name, while
    // the escaped tab stays a tab and the escaped n becomes a line break.
    EXPECT_EQ(r.out, "\n[" + path + ":1, scene 1]\n^[]0;owned^G and^Mback\t^[[2J\n<U+009B>1A\n");
    // Enter goes on to the second line, whose labels are shown with the same rules.
    const process_result labels = play({path}, "\nq\n");
    EXPECT_NE(labels.out.find("  1) go^[[31m  2) x  3) y\n"), std::string::npos) << labels.out;
}

} // namespace

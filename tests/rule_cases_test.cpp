// The registry of rules held to what is written about it and to what the
// program does. Every rule has a case in tests/rules/: NAME.tsv, the
// diagnostics it gives (NAME.expected, with --fixits) and, for a rule with a
// repair, the script --fix makes of it (NAME.fixed). NAME.args, when there,
// holds more options, one a line; @RULES@ in them stands for the folder.
// Every rule has its entry in the man page's RULES section and in the rules
// reference, and no entry names a rule the registry lacks.

#include "process.h"
#include "scenecheck/rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string cases = RULE_CASES_DIR;

// The case file of a rule: tests/rules/NAME and `extension`.
std::string case_file(std::string_view name, std::string_view extension)
{
    std::string path = cases;
    path += '/';
    path += name;
    path += extension;
    return path;
}

bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::vector<std::string> case_options(const std::string& name)
{
    std::vector<std::string> options;
    if (!exists(case_file(name, ".args"))) {
        return options;
    }
    std::istringstream lines(read_file(case_file(name, ".args")));
    for (std::string line; std::getline(lines, line);) {
        for (std::size_t at; (at = line.find("@RULES@")) != std::string::npos;) {
            line.replace(at, 7, cases);
        }
        options.push_back(line);
    }
    return options;
}

// Runs scenecheck on a case, its standard input from NAME.tsv; the
// folder's path in what it prints is written @RULES@ again.
process_result scenecheck(const std::string& name, const std::vector<std::string>& more)
{
    std::vector<std::string> argv{SCENECHECK_BINARY};
    const std::vector<std::string> options = case_options(name);
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), more.begin(), more.end());
    process_result r = run_captured(argv, case_file(name, ".tsv"));
    for (std::size_t at; (at = r.out.find(cases)) != std::string::npos;) {
        r.out.replace(at, cases.size(), "@RULES@");
    }
    return r;
}

// The rule a diagnostic line names, from its last " [NAME]".
std::string named_rule(const std::string& line)
{
    const std::size_t open = line.rfind(" [");
    return open == std::string::npos || line.back() != ']' ? "" : line.substr(open + 2, line.size() - open - 3);
}

// Whether a diagnostic line's severity and repair agree with the registry.
void expect_as_registered(const std::string& line)
{
    const std::optional<rule> r = rule_by_name(named_rule(line));
    ASSERT_TRUE(r.has_value()) << "a diagnostic of no registered rule: " << line;
    const rule_info& info = about(*r);
    const bool error = line.find(": error: ") != std::string::npos;
    EXPECT_EQ(error, info.level == severity::error) << line;
    const bool safe = line.find(" (--fix repairs this) [") != std::string::npos;
    const bool unsafe = line.find(" (--fix --unsafe-fixes repairs this,") != std::string::npos;
    switch (info.repaired) {
    case repairs::none:
        EXPECT_FALSE(safe || unsafe) << "the registry says " << info.name << " has no repair: " << line;
        break;
    case repairs::safe:
        EXPECT_FALSE(unsafe) << "the registry says " << info.name << "'s repair is safe: " << line;
        break;
    case repairs::unsafe:
        EXPECT_FALSE(safe) << "the registry says " << info.name << "'s repair is unsafe: " << line;
        break;
    case repairs::safe_or_unsafe:
        break;
    }
}

TEST(RuleCases, EveryRuleHasACaseThatGivesWhatItsExpectedFileSays)
{
    for (const rule_info& info : rule_table) {
        const std::string name(info.name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(exists(case_file(name, ".tsv"))) << "no case for the rule " << name << " in " << cases;
        ASSERT_TRUE(exists(case_file(name, ".expected"))) << "no " << name << ".expected";
        const process_result r = scenecheck(name, {"--fixits"});
        EXPECT_EQ(r.out, read_file(case_file(name, ".expected")));
        EXPECT_EQ(r.status, r.out.find(": error: ") != std::string::npos ? 1 : 0) << r.err;
        bool said = false;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("fix-it:")) {
                continue;
            }
            expect_as_registered(line);
            said = said || named_rule(line) == name;
        }
        EXPECT_TRUE(said) << "the case for " << name << " does not raise it:\n" << r.out;
    }
}

TEST(RuleCases, EveryRuleWithARepairHasItsRepairedCase)
{
    for (const rule_info& info : rule_table) {
        const std::string name(info.name);
        SCOPED_TRACE(name);
        const std::string fixed = case_file(name, ".fixed");
        if (info.repaired == repairs::none) {
            EXPECT_FALSE(exists(fixed)) << name << " has no repair, but a " << name << ".fixed";
            continue;
        }
        ASSERT_TRUE(exists(fixed)) << "the registry says " << name << " has a repair; no " << name << ".fixed shows it";
        const process_result r = scenecheck(name, {"--fix", "--unsafe-fixes"});
        EXPECT_EQ(r.out, read_file(fixed));
        EXPECT_NE(r.out, read_file(case_file(name, ".tsv"))) << "the case for " << name << " repairs nothing";
    }
}

TEST(RuleCases, NoCaseNamesARuleTheRegistryLacks)
{
    for (const auto& entry : std::filesystem::directory_iterator(cases)) {
        if (entry.is_regular_file()) {
            const std::string stem = entry.path().stem().string();
            EXPECT_TRUE(rule_by_name(stem).has_value()) << entry.path() << " is the case of no rule";
        }
    }
}

// The man page's RULES section: ".TP" then ".B NAME" for each rule, the
// errors after "Errors:" and the warnings after "Warnings:".
TEST(RuleCases, TheManPageDescribesEveryRuleUnderItsSeverity)
{
    std::istringstream page(read_file(MAN_PAGE));
    std::vector<std::pair<std::string, severity>> entries;
    bool in_rules = false;
    severity heading = severity::error;
    std::string previous;
    for (std::string line; std::getline(page, line); previous = line) {
        if (line.starts_with(".SH")) {
            in_rules = line == ".SH RULES";
        } else if (in_rules && line == "Warnings:") {
            heading = severity::warning;
        } else if (in_rules && previous == ".TP" && line.starts_with(".B ")) {
            entries.emplace_back(line.substr(3), heading);
        }
    }
    std::set<std::string> described;
    for (const auto& [name, level] : entries) {
        const std::optional<rule> r = rule_by_name(name);
        ASSERT_TRUE(r.has_value()) << "the man page describes a rule the registry lacks: " << name;
        EXPECT_EQ(about(*r).level, level) << name << " is under the wrong heading";
        EXPECT_TRUE(described.insert(name).second) << name << " is described twice";
    }
    for (const rule_info& info : rule_table) {
        EXPECT_TRUE(described.contains(std::string(info.name))) << "the man page does not describe " << info.name;
    }
}

// The rules reference: a "## NAME" heading for each rule, in the
// registry's order, its first line saying error or warning.
TEST(RuleCases, TheRulesReferenceHasAnEntryForEveryRuleInOrder)
{
    std::istringstream reference(read_file(RULES_REFERENCE));
    std::vector<std::string> names;
    std::vector<std::string> first_lines;
    bool want_first = false;
    for (std::string line; std::getline(reference, line);) {
        if (line.starts_with("## ")) {
            names.push_back(line.substr(3));
            want_first = true;
        } else if (want_first && !line.empty()) {
            first_lines.push_back(line);
            want_first = false;
        }
    }
    ASSERT_EQ(names.size(), first_lines.size());
    std::vector<std::string> registered;
    for (const rule_info& info : rule_table) {
        registered.emplace_back(info.name);
    }
    EXPECT_EQ(names, registered);
    for (std::size_t i = 0; i < names.size() && i < rule_count; ++i) {
        const std::string said = rule_table[i].level == severity::error ? "An error" : "A warning";
        EXPECT_TRUE(first_lines[i].starts_with(said)) << names[i] << ": " << first_lines[i];
    }
}

// Each name --list-rules prints is one --ignore takes, and it silences
// that rule in its case; the list is the registry's, in its order.
TEST(RuleCases, ListRulesNamesWhatIgnoreTakes)
{
    const process_result r = run_captured({SCENECHECK_BINARY, "--list-rules"}, "/dev/null");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
        ASSERT_LT(i, rule_count);
        const std::string name = line.substr(0, line.find('\t'));
        EXPECT_EQ(name, rule_table[i].name);
        EXPECT_EQ(line.substr(name.size()), std::string("\t") +
                                                (rule_table[i].level == severity::error ? "error" : "warning") + '\t' +
                                                std::string(rule_table[i].summary));
        const process_result ignored = scenecheck(name, {"--ignore=" + name});
        EXPECT_NE(ignored.status, 2) << ignored.err;
        EXPECT_EQ(ignored.out.find("[" + name + "]"), std::string::npos) << ignored.out;
    }
    EXPECT_EQ(i, rule_count);
}

} // namespace

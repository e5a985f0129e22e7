// Configuration files: logical lines, the file parser, $(NAME) expansion,
// file lists and the failures that cfg_load turns into messages.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config_files.h"
#include "parameters.h"
#include "testutil.h"

namespace {

using testutil::TempDir;
using testutil::write_file;
using Values = std::vector<std::string>;

std::vector<std::string> g_report_lines;
void collect_report(const char* line) { g_report_lines.emplace_back(line); }

// Each test starts with a new store and an empty report list, so values and report lines from an
// earlier test never reach the next one.
class CfgFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_create_store();
        g_report_lines.clear();
        cfg_set_report_callback(collect_report);
    }
    // The callback is cleared so that loads in later tests outside this fixture no longer append
    // to g_report_lines.
    void TearDown() override { cfg_set_report_callback(nullptr); }

    // Writes the text under that name in the test's own directory and returns the full path, ready
    // for fopen or cfg_load_file.
    std::string file(const std::string& name, const std::string& text) {
        write_file(dir_.file(name), text);
        return dir_.file(name);
    }

    TempDir dir_;
};

// Walks a many-valued parameter of the current section from cfg_first_value through cfg_next_value
// until a null pointer, keeping the order of the values.
Values all_values(int index) {
    CfgIterator it;
    Values out;
    for (const std::string* v = cfg_first_value(index, it); v; v = cfg_next_value(it)) out.push_back(*v);
    return out;
}

TEST_F(CfgFileTest, LogicalLines) {
    struct Line { std::string text; uint32_t ends_on; };
    struct Case { std::string bytes; std::vector<Line> lines; } cases[] = {
        {"", {}},
        {"\n  \n\t\n", {}},
        {"A=1\nB=2", {{"A=1", 1}, {"B=2", 2}}},
        {"  \t A=1  \r\n", {{"A=1  ", 1}}},
        {"# c\n#c2 \\\nswallowed\nA=1\n", {{"A=1", 4}}},
        {"A=a\\\n  b\\\r\nc\n", {{"A=a  bc", 3}}},
        {"A=x \\ y\n", {{"A=x \\ y", 1}}},
        {"A=end\\", {{"A=end\\", 1}}},
        {"A=join\\\n", {{"A=join", 1}}},
        {"\n\nA=1 # note\n", {{"A=1 # note", 3}}},
        {std::string(300, 'x') + "\\\n" + std::string(200, 'y') + "\n",
         {{std::string(300, 'x') + std::string(200, 'y'), 2}}},
    };
    for (const Case& c : cases) {
        std::string path = file("l.ini", c.bytes);
        FILE* f = fopen(path.c_str(), "r");
        // The reader moves param_error_details().line forward, so each case starts it from zero.
        param_error_details().line = 0;
        std::string line;
        std::vector<Line> got;
        while (cfg_read_logical_line(f, line)) got.push_back({line, param_error_details().line});
        fclose(f);
        // The check stops here because the loop below indexes both vectors up to got.size().
        ASSERT_EQ(got.size(), c.lines.size()) << c.bytes;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.lines[i].text) << c.bytes;
            EXPECT_EQ(got[i].ends_on, c.lines[i].ends_on) << c.bytes;
        }
    }
}

TEST_F(CfgFileTest, VariablesExpandOnce) {
    // ZUBT_LOOP holds a reference of its own: expanding "$(ZUBT_LOOP)" gives "$(ZUBT_A)" and not
    // "alpha", because the result is not expanded again. An unset name expands to nothing, an
    // unclosed "$(" and a "$" without parentheses stay as they are.
    setenv("ZUBT_A", "alpha", 1);
    setenv("ZUBT_LOOP", "$(ZUBT_A)", 1);
    unsetenv("ZUBT_UNSET");
    struct Case { const char* in; const char* out; } cases[] = {
        {"X=$(ZUBT_A)/inc", "X=alpha/inc"},
        {"X=$(ZUBT_UNSET)end", "X=end"},
        {"X=$(ZUBT_LOOP)", "X=$(ZUBT_A)"},
        {"X=$(ZUBT_A)$(ZUBT_A", "X=alpha$(ZUBT_A"},
        {"X=$ZUBT_A (x)", "X=$ZUBT_A (x)"},
        {"X=$()", "X="},
    };
    for (const Case& c : cases) EXPECT_EQ(cfg_expand_variables(c.in), c.out) << c.in;
}

TEST_F(CfgFileTest, SectionsAssignmentsAndVariablesWithLineEnds) {
    // The value holds line ends and a continuation, so one "$(...)" line becomes several logical
    // lines: an assignment, a section head, and an EXCLUDE list joined from two lines.
    setenv("ZUBT_TWO_LINES", "TIMER=from_env\n[gcc]\nEXCLUDE=/x, \\\n/y", 1);
    std::string path = file("z.ini",
                            "\xEF\xBB\xBF"
                            "# comment\n"
                            "TIMER = default  \n"
                            "LIBRARY=a.a, \"b,c.a\"\n"
                            "[gcc]\n"
                            "COMMAND=gcc, cc\n"
                            "LIBRARY+d.a\n"
                            "[]\n"
                            "TICK=2 # the rest is the value\n"
                            "$(ZUBT_TWO_LINES)\n");
    // A byte-order mark is not a configuration format: the first line is bad.
    EXPECT_EQ(cfg_load_file(path), MSG_BAD_CONFIG_FORMAT);

    // The file is written again without its first three bytes, the byte-order mark.
    path = file("z.ini", std::string(testutil::read_file(path)).substr(3));
    // A new store makes sure nothing from the failed load is left.
    cfg_create_store();
    ASSERT_EQ(cfg_load_file(path), MSG_NO_ERROR);
    // The variable's last line selected gcc, which stays current.
    ASSERT_NE(param_current_section_name(), nullptr);
    EXPECT_EQ(*param_current_section_name(), "gcc");
    // gcc has no TIMER of its own, so the value comes from the default section, with its trailing
    // blanks gone. LIBRARY, which gcc does have, shows only gcc's value.
    EXPECT_EQ(cfg_get_value(PARAM_TIMER), "default");
    EXPECT_EQ(all_values(PARAM_COMMAND), (Values{"gcc", "cc"}));
    EXPECT_EQ(all_values(PARAM_LIBRARY), Values{"d.a"});
    EXPECT_EQ(all_values(PARAM_EXCLUDE), (Values{"/x", "/y"}));
    cfg_select_section("");
    EXPECT_EQ(cfg_get_value(PARAM_TIMER), "from_env");
    EXPECT_EQ(cfg_get_value(PARAM_TICK), "2 # the rest is the value");
    param_select_default_section();
    // The quoted item keeps its comma and loses its quotes.
    EXPECT_EQ(all_values(PARAM_LIBRARY), (Values{"a.a", "b,c.a"}));
}

TEST_F(CfgFileTest, EveryFileStartsInTheDefaultSection) {
    std::string a = file("a.ini", "[gcc]\nTIMER=gcc_a\n");
    std::string b = file("b.ini", "TIMER=default_b\n[gcc]\nTICK=5\n");
    int loaded = 0;
    // The empty entries of the list are skipped, so only two files count as loaded.
    ASSERT_EQ(cfg_load_file_list(";" + a + ";;" + b + ";", loaded), MSG_NO_ERROR);
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(g_report_lines, (Values{"   " + a + " ... Loaded", "   " + b + " ... Loaded"}));
    ASSERT_NE(param_current_section_name(), nullptr);  // the last file selected gcc last
    // b.ini starts in the default section, so its TIMER lands there and gcc keeps "gcc_a" from
    // a.ini.
    EXPECT_EQ(cfg_get_value(PARAM_TIMER), "gcc_a");
    EXPECT_EQ(cfg_get_value(PARAM_TICK), "5");
    param_select_default_section();
    EXPECT_EQ(cfg_get_value(PARAM_TIMER), "default_b");
}

TEST_F(CfgFileTest, FailuresLeaveTheirDetails) {
    struct Case {
        std::string text;
        MessageCode code;
        const char* detail;
        uint32_t line;
    } cases[] = {
        {"TIMER=1\n\nbad line\n", MSG_BAD_CONFIG_FORMAT, "bad line", 3},
        {"TIMER=1\nNOPE=2", MSG_BAD_CONFIG_FORMAT, "NOPE", 2},
        {"A\\\nB=1\n", MSG_BAD_CONFIG_FORMAT, "AB", 2},
        {"WARNING_LEVEL-x\n", MSG_BAD_CONFIG_FORMAT, "WARNING_LEVEL", 1},
        {"EXCLUDE=\"open\n", MSG_BAD_CONFIG_FORMAT, "EXCLUDE", 1},
        {"[gcc\n", MSG_BAD_CONFIG_FORMAT, "[gcc", 1},
        // A zero byte would cut the value short on its way to a command.
        {std::string("TICK=1\nOPT_ADD_COMPILE = -I/a\0, -Wall\n", 38), MSG_BAD_CONFIG_FORMAT,
         "OPT_ADD_COMPILE = -I/a", 2},
        {std::string("[gcc\0]\n", 7), MSG_BAD_CONFIG_FORMAT, "[gcc", 1},
        {std::string("# a zero \0 in a comment\nTICK=1\n", 31), MSG_NO_ERROR, "", 2},
        {"# only comments\n\n", MSG_NO_ERROR, "", 2},
    };
    for (const Case& c : cases) {
        std::string path = file("bad.ini", c.text);
        // The details are cleared so each case checks only what its own load left.
        param_error_details() = CfgErrorDetails{};
        EXPECT_EQ(cfg_load_file(path), c.code) << c.text;
        if (c.code == MSG_NO_ERROR) continue;
        EXPECT_EQ(param_error_details().text, c.detail) << c.text;
        // For a format error text2 holds the file's path; for an open failure it holds the
        // system's error text.
        EXPECT_EQ(param_error_details().text2, path) << c.text;
        EXPECT_EQ(param_error_details().line, c.line) << c.text;
    }

    EXPECT_EQ(cfg_load_file(dir_.file("missing.ini")), MSG_CANNOT_OPEN);
    EXPECT_EQ(param_error_details().text2, "No such file or directory");
    EXPECT_EQ(cfg_load_file(dir_.path()), MSG_CANNOT_OPEN);
    EXPECT_EQ(param_error_details().text2, "Is a directory");

    std::string long_name = dir_.file(std::string(200, 'n'));
    EXPECT_EQ(cfg_load_file(long_name), MSG_CANNOT_OPEN);
    // The name in the details is cut to its first 128 characters.
    EXPECT_EQ(param_error_details().text, long_name.substr(0, 128));
}

TEST_F(CfgFileTest, ListStopsAtTheFirstMissingFile) {
    std::string a = file("a.ini", "TIMER=a\n");
    std::string gone = dir_.file("gone.ini");
    int loaded = 0;
    // Loading stops at the missing file: the third entry is never tried, so there are only two
    // report lines.
    EXPECT_EQ(cfg_load_file_list(a + ";" + gone + ";" + a, loaded), MSG_CANNOT_OPEN);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(g_report_lines, (Values{"   " + a + " ... Loaded", "   " + gone + " ... Not found"}));
    EXPECT_EQ(param_error_details().text, gone);

    g_report_lines.clear();
    std::string bad = file("bad.ini", "x\n");
    EXPECT_EQ(cfg_load_file_list(bad, loaded), MSG_BAD_CONFIG_FORMAT);
    // A file that fails to parse gets a report line ending in " ..." with no verdict.
    EXPECT_EQ(g_report_lines, Values{"   " + bad + " ..."});
}

TEST(CfgHelpers, PathsQuotesAndLoadFailures) {
    // The parts are joined with exactly one "/", whether or not the first part already ends in
    // one.
    EXPECT_EQ(cfg_join_path({"/opt/zub", "zub.ini"}), "/opt/zub/zub.ini");
    EXPECT_EQ(cfg_join_path({"/opt/zub/", "zub.ini"}), "/opt/zub/zub.ini");
    // Every double quote is removed, even the ones inside the text.
    EXPECT_EQ(cfg_copy_without_quotes("\"/a b\"/c\""), "/a b/c");
    EXPECT_TRUE(cfg_ends_with("zub.ini", ".ini"));
    EXPECT_FALSE(cfg_ends_with("ini", "zub.ini"));

    TempDir dir;
    write_file(dir.file("bad.ini"), "TIMER=1\nTICK\n");
    std::string list = dir.file("bad.ini");
    // The body runs in a child process, so its environment changes stay there. With ZUBINIT naming
    // the bad file, cfg_load prints error 1 with the bad line and its number and exits with status
    // 1.
    EXPECT_EXIT(
        {
            setenv("ZUBINIT", list.c_str(), 1);
            unsetenv("ZUBHOME");
            cfg_load(nullptr, false);
        },
        testing::ExitedWithCode(1), "^ZUB\\+\\+ error 1: Bad configuration format \"TICK\" in file .*bad.ini at line 2\n$");
}

}  // namespace

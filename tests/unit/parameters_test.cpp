// Parameter store: the default-section rule, assignments, overrides and validation.
#include <gtest/gtest.h>

#include "parameters.h"

namespace {

// Each test starts from a fresh store; walk lists a parameter's values through the first/next
// iterator.
class ParamStoreTest : public ::testing::Test {
protected:
    void SetUp() override { cfg_create_store(); }

    // An ASSERT in a helper returns only from the helper, so the test body goes on after a failed
    // line.
    static void set(const char* line) { ASSERT_EQ(cfg_parse_assignment(line), MSG_NO_ERROR) << line; }

    static std::vector<std::string> walk(int index) {
        std::vector<std::string> out;
        CfgIterator it;
        for (const std::string* v = cfg_first_value(index, it); v; v = cfg_next_value(it)) out.push_back(*v);
        return out;
    }
};

using Values = std::vector<std::string>;

// Lines before any cfg_select_section go to the default section; a named section's own setting,
// even the empty TIMER=, hides the default, while a section without one, like g++, shows it.
TEST_F(ParamStoreTest, CommandSectionHidesTheDefaultSection) {
    set("TIMER=clock");
    set("LIBRARY=a.lib, b.lib");
    cfg_select_section("gcc");
    set("TIMER=");
    set("LIBRARY=c.lib");
    EXPECT_EQ(cfg_get_value(PARAM_TIMER), "");
    EXPECT_EQ(walk(PARAM_LIBRARY), Values{"c.lib"});
    cfg_select_section("g++");
    EXPECT_EQ(cfg_get_value(PARAM_TIMER), "clock");
    EXPECT_EQ(walk(PARAM_LIBRARY), (Values{"a.lib", "b.lib"}));
}

// An unset parameter gives null from cfg_first_value but "" from cfg_get_value; PARAM_COUNT, one
// past the last index, still gives one empty value, and -1 gives "".
TEST_F(ParamStoreTest, UnsetAndOutOfRangeQueries) {
    CfgIterator it;
    EXPECT_EQ(cfg_first_value(PARAM_EXCLUDE, it), nullptr);
    EXPECT_EQ(cfg_get_value(PARAM_EXCLUDE), "");
    const std::string* v = cfg_first_value(PARAM_COUNT, it);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, "");
    EXPECT_EQ(cfg_next_value(it), nullptr);
    EXPECT_EQ(cfg_get_value(-1), "");
    set("TIMER=t");
    EXPECT_EQ(*cfg_first_value(PARAM_TIMER, it), "t");
    EXPECT_EQ(cfg_next_value(it), nullptr);  // a scalar leaves the iterator empty
}

// The table gives these scalar rules: the first quoted span wins over text around it, in abc"def
// only the text after the quote is kept, a value opening with a quote must close it, spaces round
// the operator and value are trimmed, a second '=' is part of the value, '+' appends as written
// with quotes, and '-' is refused.
TEST_F(ParamStoreTest, ScalarQuoteRuleAndOperators) {
    struct Case { const char* line; bool ok; const char* value; } cases[] = {
        {"TIMER=plain text", true, "plain text"},
        {"TIMER=x \"a b\" y", true, "a b"},
        {"TIMER=abc\"def", true, "def"},
        {"TIMER=\"quoted\"", true, "quoted"},
        {"TIMER=\"open", false, "quoted"},  // refused, the old value stays
        {"TIMER==x", true, "=x"},
        {"TIMER =   spaced  ", true, "spaced"},
        {"TIMER=", true, ""},
        {"TIMER+more", true, "more"},
        {"TIMER+ \"q\"", true, "more\"q\""},
        {"TIMER-x", false, "more\"q\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cfg_parse_assignment(c.line) == MSG_NO_ERROR, c.ok) << c.line;
        EXPECT_EQ(cfg_get_value(PARAM_TIMER), c.value) << c.line;
    }
}

// Lines that are not name, operator, value report the whole line; well-formed lines with an
// unknown name, a '-' on a scalar, or an open list quote report only the name.
TEST_F(ParamStoreTest, FormatErrorsNameTheLineOrTheParameter) {
    struct Case { const char* line; const char* text; } cases[] = {
        {"lower=1", "lower=1"},
        {"TIMER", "TIMER"},
        {"TIMER:1", "TIMER:1"},
        {"NOT_A_PARAM=1", "NOT_A_PARAM"},
        {"WARNING_LEVEL-x", "WARNING_LEVEL"},
        {"EXCLUDE=\"open, b", "EXCLUDE"},
        {"=value", "=value"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cfg_parse_assignment(c.line), MSG_BAD_CONFIG_FORMAT) << c.line;
        EXPECT_EQ(param_error_details().text, c.text) << c.line;
    }
    std::string long_line(300, 'a');
    cfg_parse_assignment(long_line);
    // The 300-character line is reported cut to 128 characters.
    EXPECT_EQ(param_error_details().text.size(), 128u);
}

// Lists split on commas outside quotes with each item trimmed: empty middle items stay, a trailing
// comma adds nothing, an empty value is one empty item, text after a closing quote is dropped, and
// a quote inside a word is plain text.
TEST_F(ParamStoreTest, ListSplittingAndEdits) {
    struct Case { const char* value; Values items; } cases[] = {
        {".c, \"x,y\", .h", {".c", "x,y", ".h"}},
        {"a,,b", {"a", "", "b"}},
        {"", {""}},
        {"a,", {"a"}},
        {"  a  ,  b  ", {"a", "b"}},
        {"\"q\" ignored, z", {"q", "z"}},
        {"in\"side", {"in\"side"}},
    };
    for (const Case& c : cases) {
        Values items;
        ASSERT_TRUE(cfg_split_list_value(c.value, items)) << c.value;
        EXPECT_EQ(items, c.items) << c.value;
    }
    Values items;
    // An unclosed quote fails the whole split.
    EXPECT_FALSE(cfg_split_list_value("a, \"open", items));

    set("EXCLUDE=a, b, c, b");
    set("EXCLUDE-b");
    // '-' removes only the first matching item, so "a, b, c, b" becomes a, c, b; '+' appends at
    // the end.
    EXPECT_EQ(walk(PARAM_EXCLUDE), (Values{"a", "c", "b"}));
    set("EXCLUDE+d");
    EXPECT_EQ(walk(PARAM_EXCLUDE), (Values{"a", "c", "b", "d"}));
}

// In a named section '+' starts from the section's own empty list, not the default one, and when
// '-' empties that list the default value shows again.
TEST_F(ParamStoreTest, AddInANamedSectionStartsFromNothing) {
    set("LIBRARY=base.lib");
    cfg_select_section("cl");
    set("LIBRARY+extra.lib");
    EXPECT_EQ(walk(PARAM_LIBRARY), Values{"extra.lib"});
    set("LIBRARY-extra.lib");  // emptied: the default section shows again
    EXPECT_EQ(walk(PARAM_LIBRARY), Values{"base.lib"});
    set("EXCLUDE-x");          // removing from an unset list changes nothing
    EXPECT_TRUE(walk(PARAM_EXCLUDE).empty());
}

TEST_F(ParamStoreTest, OverridesApplyToTheCurrentSection) {
    set("TIMER=dflt");
    cfg_select_section("cc");
    cfg_apply_override("TIMER+x");
    EXPECT_EQ(cfg_get_value(PARAM_TIMER), "x");
    EXPECT_EXIT(cfg_apply_override("WARNING_LEVEL-x"), testing::ExitedWithCode(1),
                "ZUB\\+\\+ error 1: Bad configuration format \"WARNING_LEVEL\" in file  at line 0\n");
    EXPECT_EXIT(cfg_apply_override("[gcc]"), testing::ExitedWithCode(1), "format \"\\[gcc\\]\"");
}

// With no list of its own in gcc, the runtime addition follows the default patterns; once gcc sets
// its own list, additions follow that list instead.
TEST_F(ParamStoreTest, RuntimeAdditionsKeepTheDefaultPatterns) {
    set("SKIP_FUNCTION_NAME=skip_*");
    cfg_select_section("gcc");
    param_append_visible_value(PARAM_SKIP_FUNCTION_NAME, "added");
    EXPECT_EQ(walk(PARAM_SKIP_FUNCTION_NAME), (Values{"skip_*", "added"}));
    set("SKIP_FUNCTION_NAME=own");
    param_append_visible_value(PARAM_SKIP_FUNCTION_NAME, "more");
    EXPECT_EQ(walk(PARAM_SKIP_FUNCTION_NAME), (Values{"own", "more"}));
}

// Selecting a name adds it once, the empty name included; the walk gives sections in the order
// they were added, and param_current_section_name follows it, turning null past the end.
TEST_F(ParamStoreTest, SectionWalk) {
    EXPECT_EQ(cfg_first_command_section(), nullptr);
    cfg_select_section("gcc");
    cfg_select_section("");
    cfg_select_section("gcc");  // found again, not added
    const std::string* s = cfg_first_command_section();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*s, "gcc");
    ASSERT_NE(param_current_section_name(), nullptr);
    s = cfg_next_command_section();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*s, "");
    EXPECT_EQ(cfg_next_command_section(), nullptr);
    EXPECT_EQ(param_current_section_name(), nullptr);
    EXPECT_EQ(cfg_next_command_section(), nullptr);
}

// A configuration that passes, as a base for the validation table.
void set_valid_compiler() {
    // Results are not checked here; a bad line would surface only as a validation failure in the
    // tests that use this base.
    for (const char* line : {"TICK=1", "TYPE=compiler", "OPTCHARS=-", "DIALECT_C=ANSI", "DIALECT_CXX=ANSI",
                             "PARAMS=-o", "PARAMS_SEPARATE=-MF", "OPT_COMP_OUT=-o"})
        cfg_parse_assignment(line);
}

// The table shows these rules: TICK takes hex and octal forms but not 0, a suffix or nothing; TYPE
// is case-sensitive; preprocessor commands need %FILE%; and compiler_linker needs a non-empty
// OPT_COMPILE_ONLY.
TEST_F(ParamStoreTest, ValidationTable) {
    struct Case {
        std::vector<const char*> lines;  // applied after the valid base
        MessageCode code;
        const char* arg;  // the parameter named, or the value
    } cases[] = {
        {{}, MSG_NO_ERROR, ""},
        {{"TICK=0"}, MSG_ILLEGAL_PARAM_VALUE, "TICK"},
        {{"TICK=5s"}, MSG_ILLEGAL_PARAM_VALUE, "TICK"},
        {{"TICK="}, MSG_ILLEGAL_PARAM_VALUE, "TICK"},
        {{"TICK=0x10"}, MSG_NO_ERROR, ""},
        {{"TICK=010"}, MSG_NO_ERROR, ""},
        {{"WARNING_LEVEL=loud"}, MSG_ILLEGAL_PARAM_VALUE, "WARNING_LEVEL"},
        {{"TYPE=Compiler"}, MSG_ILLEGAL_PARAM_VALUE, "TYPE"},
        {{"PREPROC_C=cpp %FLAGS%"}, MSG_ILLEGAL_PARAM_VALUE, "PREPROC_C"},
        {{"PREPROC_CXX=cpp %FILE%"}, MSG_NO_ERROR, ""},
        {{"PREPROC_FINAL=cpp -E %FLAGS%"}, MSG_ILLEGAL_PARAM_VALUE, "PREPROC_FINAL"},
        {{"PREPROC_FINAL=cpp -E %FILE%"}, MSG_NO_ERROR, ""},
        {{"OPT_PREPROCESSED_C=-undef, x cpp-output"}, MSG_ILLEGAL_PARAM_VALUE, "OPT_PREPROCESSED_C"},
        {{"OPT_PREPROCESSED_OBJCXX=-undef, , -x objective-c++-cpp-output"}, MSG_NO_ERROR, ""},
        {{"OPT_LANGUAGE_CXX=-x c++, , --language c++"}, MSG_NO_ERROR, ""},
        {{"OPT_LANGUAGE_C=-x"}, MSG_ILLEGAL_PARAM_VALUE, "OPT_LANGUAGE_C"},
        {{"OPT_LANGUAGE_OBJC=x objective-c"}, MSG_ILLEGAL_PARAM_VALUE, "OPT_LANGUAGE_OBJC"},
        {{"OPT_LANGUAGE_NONE=-x "}, MSG_ILLEGAL_PARAM_VALUE, "OPT_LANGUAGE_NONE"},
        {{"OPTCHARS="}, MSG_ILLEGAL_PARAM_VALUE, "OPTCHARS"},
        {{"TYPE=compiler_linker"}, MSG_MISSING_DEFINITION, "OPT_COMPILE_ONLY"},
        {{"TYPE=compiler_linker", "OPT_COMPILE_ONLY="}, MSG_ILLEGAL_PARAM_VALUE, "OPT_COMPILE_ONLY"},
        {{"OPT_COMP_OUT=-o, -Fo"}, MSG_ILLEGAL_PARAM_VALUE, "OPT_COMP_OUT"},
        {{"OPT_COMP_OUT=-MF, , -o"}, MSG_NO_ERROR, ""},
        {{"DIFF_COMP_AND_LINK_OPTS=on"}, MSG_ILLEGAL_PARAM_VALUE, "DIFF_COMP_AND_LINK_OPTS"},
        {{"EMBED_FUNCTION_NAME=main, *"}, MSG_ILLEGAL_PARAM_VALUE, "EMBED_FUNCTION_NAME"},
        {{"DIALECT_C=GNU"}, MSG_ILLEGAL_PARAM_VALUE, "DIALECT_C"},
        {{"CONST_INSTR=yes"}, MSG_ILLEGAL_PARAM_VALUE, "CONST_INSTR"},
        {{"SOURCE_IDENTIFICATION=full"}, MSG_ILLEGAL_PARAM_VALUE, "SOURCE_IDENTIFICATION"},
        {{"SOURCE_IDENTIFICATION=absolute_without_drive"}, MSG_NO_ERROR, ""},
    };
    for (const Case& c : cases) {
        // Each case rebuilds the store, so lines from earlier cases do not carry over.
        cfg_create_store();
        set_valid_compiler();
        for (const char* line : c.lines) set(line);
        int failed_at = -1;
        MessageCode code = MSG_NO_ERROR;
        // The loop stops at the first failure, so failed_at names the lowest-index failing
        // parameter, which must be the one the case lists.
        for (int i = 0; i < PARAM_COUNT && code == MSG_NO_ERROR; ++i) {
            CfgIterator it;
            code = cfg_validate_param(i, cfg_first_value(i, it));
            if (code != MSG_NO_ERROR) failed_at = i;
        }
        EXPECT_EQ(code, c.code) << (c.lines.empty() ? "" : c.lines[0]);
        // Passing cases leave failed_at at -1 and check no name.
        if (failed_at >= 0) {
            EXPECT_STREQ(param_def(ParamIndex(failed_at)).name, c.arg);
        }
    }
}

TEST_F(ParamStoreTest, ValidationMessages) {
    // An empty store fails on TICK first, with error 20 and exit code 1.
    EXPECT_EXIT(cfg_validate_all(), testing::ExitedWithCode(1),
                "^ZUB\\+\\+ error 20: Missing definition \"TICK\" in configuration file\n$");
    set_valid_compiler();
    set("OPT_COMP_OUT=-o, -Fo");
    // For a list value the message quotes the bad item, "-Fo", not the whole value.
    EXPECT_EXIT(cfg_validate_all(), testing::ExitedWithCode(1),
                "error 0: Configuration parameter OPT_COMP_OUT has illegal value \"-Fo\"");
    cfg_create_store();
    for (const char* line : {"TICK=1", "TYPE=linker", "OPTCHARS=-"}) set(line);
    // The call must return normally; an exit here fails the test.
    cfg_validate_all();  // a linker needs no preprocessor, dialect or compile-only option
}

}  // namespace

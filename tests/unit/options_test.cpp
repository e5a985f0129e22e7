// The option parser: the option table, option files, the ZUBOPTS echo,
// splitting texts into arguments and the RUN_BEFORE_ALL answer.
#include <gtest/gtest.h>

#include <cstdlib>

#include "options.h"
#include "parameters.h"
#include "testutil.h"

namespace {

using testutil::TempDir;
using testutil::write_file;
using Words = std::vector<std::string>;

// Follows the next links from a and collects each text, so a null chain gives an empty list.
Words texts(const CommandArg* a) {
    Words out;
    for (; a; a = a->next) out.push_back(a->text);
    return out;
}

// Returns "(unset)" when ZUBOPTS is absent, so a missing variable can be told apart from an empty
// one.
const char* zubopts() {
    const char* v = std::getenv("ZUBOPTS");
    return v ? v : "(unset)";
}

class OptionTest : public ::testing::Test {
protected:
    void TearDown() override { free_argument_list(); }

    // Runs read_zub_options over "zub" and the words; the ZUBOPTS that an
    // earlier parse left is read only when asked for, as a child would.
    static void parse(Words words, bool inherit = false) {
        // Without clearing, the echo written by an earlier parse in this same process would be
        // read back as options.
        if (!inherit) unsetenv("ZUBOPTS");
        words.insert(words.begin(), "zub");
        std::vector<char*> argv;
        // The pointers aim into the local words copy, which lives until read_zub_options returns.
        for (std::string& w : words) argv.push_back(w.data());
        read_zub_options(static_cast<int>(argv.size()), argv.data());
    }

    testutil::ScopedEnv env_{{{"ZUBOPTS", std::nullopt}}};
};

// The table fixes these rules: any whitespace separates words, double quotes group and vanish,
// single quotes stay as text, a lone "" adds no word, an open quote runs to the end, and
// backslashes count only before a double quote, where 2n give n and a grouping quote and 2n+1 give
// n and a literal quote.
TEST(SplitIntoArgs, Table) {
    struct Case { const char* text; Words words; } cases[] = {
        {"", {}},
        {" \t\r\n\v\f ", {}},
        {"-v  -k\n@f", {"-v", "-k", "@f"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"\" '' a", {"''", "a"}},
        {"\"open quote runs to the end", {"open quote runs to the end"}},
        {"a\\\"b", {"a\"b"}},
        {"\"a \\\" b\"", {"a \" b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"C:\\dir\\x", {"C:\\dir\\x"}},
        {"end\\", {"end\\"}},
    };
    for (const Case& c : cases) {
        CommandArg* args = split_into_args(c.text);
        EXPECT_EQ(texts(args), c.words) << c.text;
        for (CommandArg* a = args; a; a = a->next) {
            EXPECT_TRUE(a->values.empty());
            EXPECT_EQ(a->attached, 0);
        }
        free_command_args(args);
    }
}

// quote_option_word must give text that split_into_args reads back word for word, and it adds
// quotes only where a word needs them.
TEST(SplitIntoArgs, QuotedWordsReadBackTheSame) {
    Words words = {"plain", "a b", "TYPE=\"a b\"", "dir name\\", "x\\\"y", "\\\\", "tab\there", "p|q", "\"", "a\\b c"};
    std::string line;
    for (const std::string& w : words) line += quote_option_word(w) + " ";
    EXPECT_EQ(quote_option_word("plain"), "plain");
    EXPECT_EQ(quote_option_word("a b"), "\"a b\"");
    CommandArg* args = split_into_args(line);
    EXPECT_EQ(texts(args), words) << line;
    free_command_args(args);
}

// gcc is the first non-option word, so the -h and -c after it belong to the command and are not
// parsed.
TEST_F(OptionTest, FlagsValuesAndTheCommand) {
    parse({"-v", "-V", "-k", "-no-templates", "-2comp", "-no-comp", "-no-warnings", "-dump-config", "-v", "-n",
           "out/-", "-c", "a.ini", "-c", "b.ini;c.ini", "-C", "TIMER=\"a b\"", "-C", "TICK=1", "gcc", "-h", "-c",
           "a.c"});
    // Eight distinct flags are set, each stored as 1 even though -v appears twice.
    EXPECT_EQ(g_opts.verbose + g_opts.version + g_opts.keep + g_opts.no_templates + g_opts.two_compile +
                  g_opts.no_comp + g_opts.no_warnings + g_opts.dump_config,
              8);
    // A value that only contains a dash is taken; a bare "-" counts as missing, as
    // CommandLineErrors shows.
    EXPECT_EQ(get_opt_symbol_file(), "out/-");
    ASSERT_NE(get_config_file_list(), nullptr);
    // Repeated -c values join with ';', so "a.ini" and "b.ini;c.ini" give "a.ini;b.ini;c.ini".
    EXPECT_EQ(*get_config_file_list(), "a.ini;b.ini;c.ini");
    // The tool's own values reach it unchanged.
    EXPECT_EQ(g_opts.overrides, (Words{"TIMER=\"a b\"", "TICK=1"}));
    ASSERT_NE(g_command_arg, nullptr);
    EXPECT_EQ(texts(g_command_arg), (Words{"gcc", "-h", "-c", "a.c"}));
    EXPECT_EQ(g_last_consumed->next, g_command_arg);
    EXPECT_EQ(g_opt_cursor, g_command_arg);
}

// In these cases f sets function only, d adds decision, m adds decision and multicondition, and ti
// and te add inclusive or exclusive timing; every accepted mode here sets function.
TEST_F(OptionTest, InstrumentationModes) {
    struct Case { const char* value; InstrumentationMode mode; } cases[] = {
        {"f", {1, 0, 0, 0, 0}},   {"d", {1, 1, 0, 0, 0}},  {"m", {1, 1, 1, 0, 0}},  {"dm", {1, 1, 1, 0, 0}},
        {"te", {1, 0, 0, 0, 1}},  {"dti", {1, 1, 0, 1, 0}}, {"dmti", {1, 1, 1, 1, 0}}, {"titi", {1, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        // Starting with "-i m" shows that a later -i replaces the mode: "f" then leaves decision
        // at 0.
        parse({"-i", "m", "-i", c.value, "cc"});  // the last -i wins
        const InstrumentationMode& m = g_opts.mode;
        EXPECT_EQ((std::vector<int>{m.function, m.decision, m.multicondition, m.timing_inclusive, m.timing_exclusive}),
                  (std::vector<int>{c.mode.function, c.mode.decision, c.mode.multicondition, c.mode.timing_inclusive,
                                    c.mode.timing_exclusive}))
            << c.value;
    }
    // Without -i the mode has decision but not multicondition; without -c the list pointer is
    // null, not an empty string.
    parse({"cc"});
    EXPECT_EQ(g_opts.mode.decision, 1);
    EXPECT_EQ(g_opts.mode.multicondition, 0);
    EXPECT_EQ(get_config_file_list(), nullptr);
}

// Each case must exit 1 with exactly this text; a valued option counts its value as missing when
// it starts with "-", is empty, or is absent.
TEST_F(OptionTest, CommandLineErrors) {
    struct Case { Words words; const char* message; } cases[] = {
        {{"-i", "tie", "gcc"}, "unknown instrumentation mode tie"},
        {{"-i", "it", "gcc"}, "unknown instrumentation mode it"},
        {{"-i", "t", "gcc"}, "unknown instrumentation mode t"},
        {{"-i", "tite", "gcc"}, "unknown instrumentation mode tite"},
        {{"-i", "dx", "gcc"}, "unknown instrumentation mode dx"},
        {{"-i", "td", "gcc"}, "unknown instrumentation mode td"},
        {{"-v", "-i"}, "argument missing for option -i"},
        {{"-n", "-", "gcc"}, "argument missing for option -n"},
        {{"-c", "-v", "gcc"}, "argument missing for option -c"},
        {{"-C", "", "gcc"}, "argument missing for option -C"},
        {{"@", "gcc"}, "argument missing for option @"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(parse(c.words), testing::ExitedWithCode(1),
                    std::string("^ZUB\\+\\+ error 13: Erroneous command line, ") + c.message +
                        "\nType 'zub -h' for usage information\n$")
            << c.words[0];
    }
    // -h and -? exit 0 even after other options; the empty pattern accepts any output.
    for (Words words : {Words{"-v", "-h", "gcc"}, Words{"-?"}}) EXPECT_EXIT(parse(words), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(parse({"@/no/such/options"}), testing::ExitedWithCode(1), "error 22: Cannot open file /no/such/options");
}

// ZUBOPTS collects each parsed option followed by a space, quoted as quote_option_word does;
// command words are left out.
TEST_F(OptionTest, EchoHoldsEveryOptionOnce) {
    parse({"-v", "-C", "TYPE=compiler", "gcc"});
    EXPECT_STREQ(zubopts(), "-v -C TYPE=compiler ");

    parse({"-C", "TIMER=a b", "-n", "my sym", "-i", "dti", "gcc"});
    EXPECT_STREQ(zubopts(), "-C \"TIMER=a b\" -n \"my sym\" -i dti ");

    // No option was parsed, so the variable is removed rather than set empty.
    parse({"gcc", "-v"});  // no option used: the variable goes
    EXPECT_STREQ(zubopts(), "(unset)");

    // A child reads the echo back as the same options.
    parse({"-C", "TIMER=\"q\" x", "-k", "cc"});
    std::string echo = zubopts();
    // Read back as a child would read it, the echo yields the same override, quotes and all, and
    // rebuilds the same text.
    parse({"cc"}, true);
    EXPECT_EQ(g_opts.overrides, Words{"TIMER=\"q\" x"});
    EXPECT_EQ(g_opts.keep, 1);
    EXPECT_EQ(zubopts(), echo);
}

// ZUBOPTS words come before argv; parsing stops at "notanoption", so it and every argv word, -v
// included, form the command.
TEST_F(OptionTest, ZuboptsComesFirst) {
    setenv("ZUBOPTS", "-k \"-C\" TICK=2 notanoption", 1);
    parse({"-v", "gcc", "a.c"}, true);
    EXPECT_EQ(g_opts.keep, 1);
    EXPECT_EQ(g_opts.verbose, 0);
    EXPECT_EQ(texts(g_command_arg), (Words{"notanoption", "-v", "gcc", "a.c"}));
    EXPECT_STREQ(zubopts(), "-k -C TICK=2 ");
}

// Each @file's words replace the @ word in place, nested ones too; '#' lines are comments, and a
// non-option word in a file ends the options, so the rest of that file plus later argv words
// become the command.
TEST_F(OptionTest, OptionFilesExpandInPlace) {
    TempDir dir;
    write_file(dir.file("inner"), "# comment line\n-C TICK=3\n");
    write_file(dir.file("outer"), "-v @" + dir.file("inner") + "\n-C \"TIMER=x y\"\n");
    write_file(dir.file("empty"), "# nothing\n");
    write_file(dir.file("cmd"), "-k gcc -c a.c");
    parse({"@" + dir.file("outer"), "@" + dir.file("empty"), "-n", "s", "@" + dir.file("cmd"), "-v"});
    EXPECT_EQ(g_opts.verbose, 1);
    EXPECT_EQ(g_opts.overrides, (Words{"TICK=3", "TIMER=x y"}));
    EXPECT_EQ(texts(g_command_arg), (Words{"gcc", "-c", "a.c", "-v"}));
    // The echo names the options the files gave, not the files.
    EXPECT_STREQ(zubopts(), "-v -C TICK=3 -C \"TIMER=x y\" -n s -k ");
    // The same file twice in a row is no cycle.
    parse({"@" + dir.file("inner"), "@" + dir.file("inner"), "cc"});
    EXPECT_EQ(g_opts.overrides, (Words{"TICK=3", "TICK=3"}));
}

// a names b through a path with "/./" and b names a again, so the loop closes at a, which the
// error names.
TEST_F(OptionTest, OptionFilesThatNameThemselvesStop) {
    TempDir dir;
    write_file(dir.file("self"), "-v @" + dir.file("self") + "\n");
    write_file(dir.file("a"), "@" + dir.path() + "/./b");
    write_file(dir.file("b"), "-k @" + dir.file("a"));
    EXPECT_EXIT(parse({"@" + dir.file("self"), "gcc"}), testing::ExitedWithCode(1),
                "error 13: Erroneous command line, recursive option file @.*/self\n");
    EXPECT_EXIT(parse({"@" + dir.file("a"), "gcc"}), testing::ExitedWithCode(1),
                "error 13: Erroneous command line, recursive option file @.*/a\n");
}

// Gives the answer tests a store that passes validation as a linker, so -C values can be checked,
// plus a directory for answer files.
class AnswerTest : public OptionTest {
protected:
    void SetUp() override {
        OptionTest::SetUp();
        cfg_create_store();
        for (const char* line : {"TICK=1", "TYPE=linker", "OPTCHARS=-"}) cfg_parse_assignment(line);
    }
    // Overwrites the single answer file on each call and returns its path.
    std::string answer(const std::string& text) {
        write_file(dir_.file("answer"), text);
        return dir_.file("answer");
    }
    TempDir dir_;
};

// Answer words parse like options placed after the used ones: -v applies, "stray" ends the parse
// so -no-comp stays unused, and the command found by the first parse is kept.
TEST_F(AnswerTest, AnswerOptionsGoBeforeTheCommand) {
    parse({"-k", "ld", "a.o"});
    CommandArg* command = g_command_arg;
    apply_run_before_all_answer(answer("-v stray -no-comp\n"));
    EXPECT_EQ(g_opts.verbose, 1);
    EXPECT_EQ(g_opts.no_comp, 0);  // the stray word ended the parse
    EXPECT_EQ(g_command_arg, command);
    EXPECT_STREQ(zubopts(), "-k -v ");

    // -C here sets the store value directly, leaving overrides empty, and "-i f" clears decision.
    apply_run_before_all_answer(answer("-C TIMER=t -i f"));
    EXPECT_EQ(cfg_get_value(PARAM_TIMER), "t");
    EXPECT_TRUE(g_opts.overrides.empty());
    EXPECT_EQ(g_opts.mode.decision, 0);
    // Each answer's used options are linked in after those already used, and its unused words stay
    // just ahead of the command.
    EXPECT_EQ(texts(g_arg_list), (Words{"-k", "-v", "-C", "TIMER=t", "-i", "f", "stray", "-no-comp", "ld", "a.o"}));

    apply_run_before_all_answer(answer(""));  // changes nothing
    EXPECT_STREQ(zubopts(), "-k -v -C TIMER=t -i f ");
}

// The command is not behind the answer's words, so a trailing -n finds no value; a -C value is
// validated at once, and -h still exits 0.
TEST_F(AnswerTest, AnswerEndingInAValuedOptionDoesNotTakeTheCommand) {
    parse({"gcc", "-c", "a.c"});
    EXPECT_EXIT(apply_run_before_all_answer(answer("-v -n")), testing::ExitedWithCode(1),
                "error 13: Erroneous command line, argument missing for option -n\n");
    EXPECT_EXIT(apply_run_before_all_answer(answer("-C TICK=0")), testing::ExitedWithCode(1),
                "error 0: Configuration parameter TICK has illegal value \"0\"");
    EXPECT_EXIT(apply_run_before_all_answer(answer("-h")), testing::ExitedWithCode(0), "");
}

}  // namespace

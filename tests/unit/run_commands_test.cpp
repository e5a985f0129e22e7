// Running child processes: status decoding, template expansion in one pass,
// response files in gcc's @file syntax, and the crash handler.
#include <gtest/gtest.h>

#include <signal.h>

#include "platform_proc.h"
#include "preerror.h"
#include "options.h"
#include "parameters.h"
#include "run_commands.h"
#include "testutil.h"

using namespace testutil;
using Words = std::vector<std::string>;

namespace {

// Each case runs argv through proc_run with no shell in between. On failure, proc_failure_texts
// splits the reason into two texts. An exit code goes into the first as ": 0x" plus hex, so exit
// 26 gives ": 0x1A" and exit 255 gives ": 0xFF". A signal death or a program that cannot start
// leaves only ": " in the first text and puts the details in the second.
TEST(ProcTest, StatusOfExitSignalAndMissingProgram) {
    struct Case {
        Words argv;
        bool ok;
        const char* text1;
        const char* text2_part;
    } const cases[] = {
        {{"true"}, true, "", ""},
        {{"sh", "-c", "exit 26"}, false, ": 0x1A", ""},
        {{"sh", "-c", "exit 255"}, false, ": 0xFF", ""},
        {{"sh", "-c", "kill -SEGV $$"}, false, ": ", "signal 11"},
        {{"sh", "-c", "kill -TERM $$"}, false, ": ", "signal 15"},
        {{"/nonexistent/zub-no-such-program"}, false, ": ", "No such file or directory"},
        {{"zub-no-such-program-on-path"}, false, ": ", "No such file or directory"},
    };
    for (const Case& c : cases) {
        // The "kill ... $$" cases make the shell kill itself, so the status is a death by signal
        // 11 or 15 rather than an exit code.
        ProcStatus s = proc_run(c.argv);
        EXPECT_EQ(proc_succeeded(s), c.ok) << c.argv.back();
        if (c.ok) continue;
        std::string t1, t2;
        proc_failure_texts(s, t1, t2);
        EXPECT_EQ(t1, c.text1) << c.argv.back();
        EXPECT_NE(t2.find(c.text2_part), std::string::npos) << t2;
        // A first text longer than the two characters ": " already carries the exit code, so the
        // second text must then be empty.
        if (std::string(c.text1).size() > 2) {
            EXPECT_EQ(t2, "");
        }
    }
}

// Words full of shell syntax pass as separate argv entries. The script writes each argument
// followed by "|" to the file named by $0. The output equals the words joined by "|" only if no
// word was split, globbed, substituted or dropped, and that includes the empty word.
TEST(ProcTest, WordsReachTheProgramByteForByte) {
    TempDir dir;
    const Words words = {"a b", "it's", "\"q\"", "$(touch " + dir.file("pwned") + ")", "x;y", "*", "caf\xC3\xA9",
                         "back\\slash", "", "%FLAGS%"};
    // "$0" is the first word after the script, here the output path, so "$@" holds exactly the
    // test words.
    Words argv = {"sh", "-c", "for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$0\"", dir.file("out")};
    argv.insert(argv.end(), words.begin(), words.end());
    ASSERT_TRUE(proc_succeeded(proc_run(argv)));
    std::string expected;
    for (const std::string& w : words) expected += w + "|";
    EXPECT_EQ(read_file(dir.file("out")), expected);
    // Any shell expansion of the "$(touch ...)" word would have created this file.
    EXPECT_FALSE(path_exists(dir.file("pwned")));
}

// An embedded quote is written as '\'' (close, escaped quote, reopen). The empty string still
// yields '' so that it stays one word.
TEST(ProcTest, SingleQuotingForTheShell) {
    EXPECT_EQ(sh_single_quote("a b"), "'a b'");
    EXPECT_EQ(sh_single_quote("it's"), "'it'\\''s'");
    EXPECT_EQ(sh_single_quote(""), "''");
}

// The death test runs in a child process. The handler must print the signal number as eight hex
// digits (SIGSEGV 11 is 0x0000000b) and the process must still end killed by that same signal, not
// by an exit.
TEST(ProcDeathTest, CrashHandlerNamesTheSignal) {
    EXPECT_EXIT(
        {
            install_crash_handler();
            raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "ZUB: application failure \\(0x0000000b\\)\n");
    EXPECT_EXIT(
        {
            install_crash_handler();
            raise(SIGFPE);
        },
        testing::KilledBySignal(SIGFPE), "ZUB: application failure \\(0x00000008\\)\n");
}

// The source and result names themselves contain placeholder names. They come out verbatim, which
// shows that values are never expanded again. %FLAGS% gives one word per option. When it is glued
// to other text, the prefix joins the first option and the suffix joins the last ("x-a", "-by").
// An unknown placeholder stays as written.
TEST(TemplateTest, PlaceholdersAreReplacedInOnePass) {
    struct Case {
        const char* templ;
        Words flags;
        Words expected;
    } const cases[] = {
        {"%COMMAND% -E %FLAGS% %FILE% -o %RESULT%", {"-Iinc", "-DX=1"},
         {"gcc", "-E", "-Iinc", "-DX=1", "a%FLAGS%.c", "-o", "/t/%FILE%.i"}},
        // No options: %FLAGS% leaves no empty word.
        {"%COMMAND% -E %FLAGS% %FILE% -o %RESULT%", {}, {"gcc", "-E", "a%FLAGS%.c", "-o", "/t/%FILE%.i"}},
        // Attached to other text, in quotes, more than once.
        {"%COMMAND% -o%RESULT% \"%FILE%\" x%FLAGS%y %FLAGS%", {"-a", "-b"},
         {"gcc", "-o/t/%FILE%.i", "a%FLAGS%.c", "x-a", "-by", "-a", "-b"}},
        {"%COMMAND% %UNKNOWN% %FILE%", {}, {"gcc", "%UNKNOWN%", "a%FLAGS%.c"}},
    };
    for (const Case& c : cases) {
        // The arguments are, in order: source, result, command, template and options.
        RunLine line = expand_preprocessor_command("a%FLAGS%.c", "/t/%FILE%.i", "gcc", c.templ, c.flags);
        EXPECT_FALSE(line.shell);
        EXPECT_EQ(line.argv, c.expected) << c.templ;
    }
}

// Redirection in the template makes the line run through a shell. Every substituted value, the
// command included, is single-quoted, so "$(x)" and the space in "-I b" stay literal. The text
// shown for the line equals the script.
TEST(TemplateTest, ShellTemplateQuotesEveryValue) {
    RunLine line = expand_preprocessor_command("it's a.c", "out.i", "gcc", "%COMMAND% -E %FLAGS% %FILE% > %RESULT%",
                                               {"-DA=$(x)", "-I b"});
    ASSERT_TRUE(line.shell);
    EXPECT_EQ(line.script, "'gcc' -E '-DA=$(x)' '-I b' 'it'\\''s a.c' > 'out.i'");
    EXPECT_EQ(line.text, line.script);
    // Each of >, <, | and && marks a template as needing a shell; the plain "-o" template needs
    // none.
    for (const char* t : {"a > b", "a < b", "a | b", "a && b"}) EXPECT_TRUE(template_needs_shell(t));
    EXPECT_FALSE(template_needs_shell("%COMMAND% -E %FLAGS% %FILE% -o %RESULT%"));
}

// The template puts its own double quotes around %FILE%. The single-quoted value inside them must
// still reach gcc intact, with its quote, "$(x)" and spaces, and the output name with spaces must
// receive the text.
TEST(TemplateTest, ShellTemplateRunsWithTheExactNames) {
    TempDir dir;
    std::string source = dir.file("it's $(x) a.c");
    write_file(source, "int v = V;\n");
    RunLine line = expand_preprocessor_command(source, dir.file("o u t.i"), "gcc",
                                               "%COMMAND% -E -P %FLAGS% \"%FILE%\" > %RESULT%", {"-DV=4'2"});
    ASSERT_TRUE(run_command(line)) << line.script;
    EXPECT_NE(read_file(dir.file("o u t.i")).find("int v = 4'2;"), std::string::npos);
}

// Each test starts from a fresh configuration store, default options and reset run limits. The
// limits are reset again afterwards because the command-line limit, once read, stays cached.
class ResponseFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_create_store();
        reset_run_limits();
        g_opts = ZubOptions{};
    }
    void TearDown() override { reset_run_limits(); }
    // Parses one KEY=value assignment into the store and fails the test on any error.
    static void set(const char* line) { ASSERT_EQ(cfg_parse_assignment(line), MSG_NO_ERROR) << line; }
};

// In gcc's @file syntax each space, quote and backslash gets a backslash in front, and words are
// joined by single spaces.
TEST_F(ResponseFileTest, GccSyntaxEscapesEveryWord) {
    EXPECT_EQ(response_file_text({"-DA=a b", "it's", "\"q\"", "c\\d", "plain"}),
              "-DA=a\\ b it\\'s \\\"q\\\" c\\\\d plain");
    EXPECT_EQ(response_file_text({}), "");
    // A line ends before it would reach 100000 characters.
    std::string big(60000, 'x');
    // Joining the two 60000-character words would make a line of 120001 characters, so the second
    // word starts a new line. "y" still fits after it, at 60002 characters.
    EXPECT_EQ(response_file_text({big, big, "y"}), big + "\n" + big + " y");
}

// A template may name %FLAGS% more than once: the estimate counts the
// options each time they stand in the line.
TEST_F(ResponseFileTest, PreprocessorEstimateCountsEveryFlags) {
    set("OPTFILE=@");
    const std::string templ = "%COMMAND% %FLAGS% %FILE% %FLAGS%";
    const Words options = {"-DA=1", "-DB=2"};
    // "true -DA=1 -DB=2 a.c -DA=1 -DB=2": 32 characters.
    EXPECT_EQ(expand_preprocessor_command("a.c", "a.i", "true", templ, options).text.size(), 32u);
    testutil::TempDir dir;
    const std::string result = dir.file("a.i");
    testutil::write_file(result, "# 1 \"a.c\"\n");  // "true" writes nothing: the file is there already
    // At a limit of 32 the 32-character text does not exceed it, so the options stay. At 31 they
    // are replaced by one word, "@" plus a path, and the file holds each option once even though
    // the template names %FLAGS% twice.
    for (int limit : {32, 31}) {
        reset_run_limits();
        set(("MAX_CMDLINE_LENGTH=" + std::to_string(limit)).c_str());
        Words flags = options;
        run_preprocessor("a.c", result, "true", templ, flags);
        if (limit == 32) {
            EXPECT_EQ(flags, options);
        } else {
            ASSERT_EQ(flags.size(), 1u);
            EXPECT_EQ(read_file(flags[0].substr(1)), "-DA=1 -DB=2");
        }
    }
}

// OPT_NO_OPTFILE names options that must stay on the command line, and the empty entry between the
// commas adds nothing. Each listed option moves out once: the second "-c" and the unlisted "-I"
// stay behind.
TEST_F(ResponseFileTest, NoOptfileOptionsMoveOnceEach) {
    set("OPT_NO_OPTFILE=-c, , -o");
    Words list = {"-c", "-I", "-c", "-o", "x"};
    EXPECT_EQ(split_no_optfile_options(list), (Words{"-c", "-o"}));
    EXPECT_EQ(list, (Words{"-I", "-c", "x"}));
}

// Options move only when the estimate is strictly greater than the limit. 20 against 20 keeps the
// line, while 21 writes "-a" into a file named by the word after the '@'.
TEST_F(ResponseFileTest, ThresholdIsStrictlyGreater) {
    set("MAX_CMDLINE_LENGTH=20");
    set("OPTFILE=@");
    Words options = {"-a"};
    EXPECT_FALSE(move_options_to_response_file(options, 20));
    EXPECT_EQ(options, Words{"-a"});
    EXPECT_TRUE(move_options_to_response_file(options, 21));
    ASSERT_EQ(options.size(), 1u);
    ASSERT_EQ(options[0][0], '@');
    EXPECT_EQ(read_file(options[0].substr(1)), "-a");
}

// With no MAX_CMDLINE_LENGTH set, even an estimate of 4000000000 moves nothing. The first call
// fixes the limit, so setting 5 has no effect until reset_run_limits. After a reset, a negative
// limit also leaves the line alone.
TEST_F(ResponseFileTest, LimitIsReadOnceAndZeroMeansNoResponseFile) {
    set("OPTFILE=@");
    Words options = {"-a"};
    EXPECT_FALSE(move_options_to_response_file(options, 4000000000u));
    set("MAX_CMDLINE_LENGTH=5");
    EXPECT_FALSE(move_options_to_response_file(options, 4000000000u));  // the limit read first stays
    reset_run_limits();
    set("MAX_CMDLINE_LENGTH=-5");
    EXPECT_FALSE(move_options_to_response_file(options, 4000000000u));
}

// Without an OPTFILE prefix no response-file word can be formed, so even a limit of 1 leaves the
// options as they were.
TEST_F(ResponseFileTest, WithoutOptfileTheLineStaysUnchanged) {
    set("MAX_CMDLINE_LENGTH=1");
    Words options = {"-a", "-b"};
    EXPECT_FALSE(move_options_to_response_file(options, 100));
    EXPECT_EQ(options, (Words{"-a", "-b"}));
}

// Because "-f" is listed in PARAMS_SEPARATE, the file path becomes its own word after "-f". "-c"
// is kept out of the file and stays first, giving "-c", "-f", path.
TEST_F(ResponseFileTest, SeparateOptfileOptionGivesTwoWords) {
    set("MAX_CMDLINE_LENGTH=1");
    set("OPTFILE=-f");
    set("PARAMS_SEPARATE=-f");
    set("OPT_NO_OPTFILE=-c");
    Words options = {"-x", "-c"};
    ASSERT_TRUE(move_options_to_response_file(options, 100));
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0], "-c");
    EXPECT_EQ(options[1], "-f");
    EXPECT_EQ(read_file(options[2]), "-x");
}

// gcc reads a response file back to the very words that went into it.
TEST_F(ResponseFileTest, GccReadsTheWordsBack) {
    set("MAX_CMDLINE_LENGTH=10");
    set("OPTFILE=@");
    TempDir dir;
    write_file(dir.file("v.c"), "const char* v = V;\n");
    // The -D value holds a space, a single quote and two backslashes. With a limit of 10, all six
    // words go into one response file, and gcc must read that file back to the same define for the
    // output to contain the string.
    Words args = {"-E", "-P", "-DV=\"a b'c\\\\d\"", dir.file("v.c"), "-o", dir.file("v.i")};
    run_final_command("gcc", args, false);
    EXPECT_EQ(args.size(), 1u);
    EXPECT_NE(read_file(dir.file("v.i")).find("const char* v = \"a b'c\\\\d\";"), std::string::npos)
        << read_file(dir.file("v.i"));
}

// Each failing step ends the process with status 1 and a message numbered by the step: 16 for
// linking, 8 for compiling and for the final preprocessor run, 7 for preprocessing and 30 for a
// user command. The failure text follows in the form the first test checks.
TEST_F(ResponseFileTest, FailingStepsStopWithTheirMessages) {
    Words none, exit26 = {"-c", "exit 26"}, exit2 = {"-c", "exit 2"};
    EXPECT_EXIT(run_final_command("sh", exit26, true), testing::ExitedWithCode(1),
                "ZUB\\+\\+ error 16: Cannot execute linker or linking failed: 0x1A\n");
    EXPECT_EXIT(run_final_command("sh", exit2, false), testing::ExitedWithCode(1),
                "error 8: Cannot execute C or C\\+\\+ compiler or compilation failed: 0x2\n");
    EXPECT_EXIT(compile_instrumented_file("x.c", "zub-no-such-compiler", none, {}), testing::ExitedWithCode(1),
                "error 8: .*failed: No such file or directory\n");
    // The second preprocessor run fails as the compile does.
    EXPECT_EXIT(run_final_preprocessor("a.c", "a.i", "false", "%COMMAND% %FILE%", none), testing::ExitedWithCode(1),
                "error 8: Cannot execute C or C\\+\\+ compiler or compilation failed: 0x1\n");
    EXPECT_EXIT(run_preprocessor("a.c", "a.i", "false", "%COMMAND% %FILE%", none), testing::ExitedWithCode(1),
                "error 7: Cannot execute C or C\\+\\+ preprocessor or preprocessing failed: 0x1\n");
    // The hook message lists the hook, the command, the source and the result, then the recorded
    // user command. "a b.c" is double-quoted because it holds a space.
    set_user_command({"gcc", "-c", "a b.c"});
    EXPECT_EXIT(run_user_hook("false", "gcc", "a b.c", "x.i"), testing::ExitedWithCode(1),
                "error 30: Cannot execute the user-specified command or the command failed: "
                "\"false gcc \"a b.c\" x.i gcc -c \"a b.c\"\"\n");
}
}  // namespace

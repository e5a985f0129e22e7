// Message table, visibility rules, argument order and the fatal stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "preerror.h"

namespace {

// Static switches read by the hook lambdas installed in SetUp. The lambdas capture nothing, so a
// change made between two reports takes effect on the next report_error call.
struct Flags {
    // The warning level text. In the visibility table, "" behaves like "warn", and the comparison
    // is by exact case: "Info" still hides info warnings.
    static inline const char* level = "";
    static inline bool no_warnings = false;
    static inline bool verbose = false;
};

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks are saved before they are replaced, so TearDown can put the originals back for
        // the tests that follow.
        saved_ = report_hooks();
        Flags::level = "";
        Flags::no_warnings = false;
        Flags::verbose = false;
        report_hooks().warning_level = [] { return Flags::level; };
        report_hooks().no_warnings = [] { return Flags::no_warnings; };
        report_hooks().verbose = [] { return Flags::verbose; };
        // Arguments and the line are cleared because a hidden warning leaves its arguments behind
        // (see HiddenWarningKeepsArgumentsUntilTheNextPrintedMessage). Without this, a test could
        // print the previous test's file name.
        set_error_args("", "");
        set_error_line(0);
    }
    void TearDown() override { report_hooks() = saved_; }

    // What report_error prints on standard error.
    static std::string reported(MessageCode code, unsigned action = REPORT_CONTINUE) {
        // Capture starts just before the report, so the result holds only this message. An empty
        // result means the message was hidden.
        testing::internal::CaptureStderr();
        report_error(code, action);
        return testing::internal::GetCapturedStderr();
    }

    ReportHooks saved_;
};

// Each template puts the two arguments and the line in its own places. Code 1 quotes a1 and takes
// a2 as the file, while code 25 quotes a1 and prints a2:line. Codes 26 and 38 leave a space before
// the newline when a2 is empty.
TEST_F(ReportTest, ArgumentsGoWhereTheTemplateTakesTheLine) {
    struct Case {
        MessageCode code;
        const char* a1;
        const char* a2;
        uint32_t line;
        const char* expected;
    } cases[] = {
        {26, "a.c", "", 12, "ZUB++ error 26: Syntax error in file a.c at line 12 \n"},
        {1, "X=1", "z.ini", 7, "ZUB++ error 1: Bad configuration format \"X=1\" in file z.ini at line 7\n"},
        {10, "f.c", "unused", 3, "ZUB++ warning 10: Identifier begins with 'zub_' in file f.c at line 3\n"},
        {22, "zub.ini", "No such file could be found", 0,
         "ZUB++ error 22: Cannot open file zub.ini: No such file could be found\n"},
        {25, "ZUB SKIP", "g.c", 9, "ZUB++ warning 25: Pragma \"ZUB SKIP\" encountered in function body (file g.c:9)\n"},
        {32, "h.c", "", 4, "ZUB++ warning 32: Abnormal use of case/default, not instrumented (file h.c:4)\n"},
        {38, "i.c", "", 5, "ZUB++ warning 38: Cannot instrument in file i.c at line 5 \n"},
        {20, "TICK", "", 0, "ZUB++ error 20: Missing definition \"TICK\" in configuration file\n"},
        {35, "", "", 0, "ZUB++ warning 35: Original compile/link command failed (-2comp)\n"},
    };
    // Verbose makes the info warnings 32 and 38 in the table print.
    Flags::verbose = true;
    for (const Case& c : cases) {
        set_error_args(c.a1, c.a2);
        set_error_line(c.line);
        EXPECT_EQ(reported(c.code), c.expected) << "code " << c.code;
    }
}

// What every message is called when it is printed: a warning, an info
// warning (shown only with "-warn info" or -v), or an error.
TEST_F(ReportTest, EveryMessageIsPrintedAsItsClass) {
    // The level "info" makes every warning and info warning print, so the class word of each one
    // can be checked.
    Flags::level = "info";
    const std::vector<MessageCode> warnings = {3, 10, 11, 19, 25, 28, 31, 35, 36};
    const std::vector<MessageCode> infos = {32, 37, 38};
    int printed = 0;
    for (MessageCode c = 0; c < MESSAGE_COUNT; ++c) {
        // The usage screen, and the codes without a text (internal errors, below).
        if (c == MSG_USAGE || reported(c).rfind("ZUB++ ", 0) != 0) continue;
        bool warning = std::find(warnings.begin(), warnings.end(), c) != warnings.end();
        bool info = std::find(infos.begin(), infos.end(), c) != infos.end();
        // Info warnings also print the word "warning"; only their visibility differs.
        std::string word = warning || info ? "warning" : "error";
        ++printed;
        // rfind(prefix, 0) == 0 means that the output starts with the prefix.
        EXPECT_EQ(reported(c).rfind("ZUB++ " + word + " " + std::to_string(c) + ":", 0), 0u) << c << ": " << reported(c);
        // With the level back to "", info warnings must print nothing while every other message
        // still prints. The level is then reset for the next code.
        Flags::level = "";
        EXPECT_EQ(reported(c).empty(), info) << c;
        Flags::level = "info";
    }
    // This floor keeps the skip above from silently passing a run where nearly every code was
    // dropped.
    EXPECT_GE(printed, 30);
}

// Plain warnings show unless the level is "none" or no_warnings is set. Info warnings show with
// "info" or verbose, but no_warnings hides them too. Error 27 shows under every setting.
TEST_F(ReportTest, VisibilityOfWarningsAndInfoWarnings) {
    struct Case {
        const char* level;
        bool no_warnings;
        bool verbose;
        bool warning_shown;
        bool info_shown;
    } cases[] = {
        {"", false, false, true, false},       {"warn", false, false, true, false},
        {"warn", false, true, true, true},     {"none", false, false, false, false},
        {"none", false, true, false, true},    {"info", false, false, true, true},
        {"info", true, true, false, false},    {"", true, false, false, false},
        {"Info", false, false, true, false},
    };
    for (const Case& c : cases) {
        Flags::level = c.level;
        Flags::no_warnings = c.no_warnings;
        Flags::verbose = c.verbose;
        // The arguments are set again before each report because a printed message clears them.
        set_error_args("f.c", "");
        EXPECT_EQ(!reported(MSG_ZUB_IDENTIFIER).empty(), c.warning_shown) << c.level << c.no_warnings << c.verbose;
        set_error_args("f.c", "");
        EXPECT_EQ(!reported(MSG_CONST_DECISION).empty(), c.info_shown) << c.level << c.no_warnings << c.verbose;
        EXPECT_FALSE(reported(MSG_CANNOT_CREATE_TEMP).empty());
    }
}

TEST_F(ReportTest, HiddenWarningKeepsArgumentsUntilTheNextPrintedMessage) {
    Flags::level = "none";
    set_error_args("kept.c", "x");
    set_error_line(8);
    EXPECT_EQ(reported(MSG_ZUB_IDENTIFIER), "");
    EXPECT_EQ(reported(MSG_CAPACITY), "ZUB++ error 33: Capacity restriction, something too big for ZUB++ (file kept.c:8)\n");
    EXPECT_EQ(reported(MSG_CAPACITY), "ZUB++ error 33: Capacity restriction, something too big for ZUB++ (file :0)\n");
}

// A 1200-character first argument is cut to 450 characters in code 22 but to 900 in code 2, so the
// limit depends on the template. A null argument prints as "(null)".
TEST_F(ReportTest, LongAndNullArgumentsAreCut) {
    std::string long_text(1200, 'x');
    set_error_args(long_text.c_str(), nullptr);
    std::string line = reported(MSG_CANNOT_OPEN);
    EXPECT_EQ(line, "ZUB++ error 22: Cannot open file " + std::string(450, 'x') + ": (null)\n");

    set_error_args(long_text, "");
    line = reported(MSG_BAD_SYMFILE_STAMP);
    EXPECT_EQ(line, "ZUB++ error 2: Bad identification stamp in symbol file " + std::string(900, 'x') + "\n");
}

// Both arguments are 1200 characters long and the line is the largest uint32_t, the worst case for
// every template. Each line must still end with a newline within 997 characters.
TEST_F(ReportTest, NoLineIsLongerThan997Characters) {
    std::string long_text(1200, 'y');
    for (MessageCode code = 0; code < MESSAGE_COUNT; ++code) {
        // The usage screen, the no-error code and code 15 (one of the codes without text, see
        // below) are not single report lines.
        if (code == MSG_USAGE || code == MSG_NO_ERROR || code == 15) continue;
        set_error_args(long_text, long_text);
        set_error_line(4294967295u);
        const std::string& line = format_error_message(code);
        EXPECT_LE(line.size(), 997u) << code;
        EXPECT_EQ(line.back(), '\n');
    }
}

// Codes without text, including one as large as 1000, print the notify lines and then fall back to
// error 14.
TEST_F(ReportTest, CodesWithoutTextAreInternalErrors) {
    for (MessageCode code : {21u, 15u, 39u, 1000u}) {
        std::string out = reported(code);
        EXPECT_NE(out.find("** Please notify vendor about error on\n** line "), std::string::npos) << code;
        EXPECT_NE(out.find(", module preerror\n\nZUB++ error 14: Unknown error\n"), std::string::npos) << code;
    }
}

// Code 13 adds a second line pointing to the usage screen.
TEST_F(ReportTest, CommandLineErrorAddsTheUsageHint) {
    set_error_args("unknown instrumentation mode", "tie");
    EXPECT_EQ(reported(MSG_BAD_COMMAND_LINE),
              "ZUB++ error 13: Erroneous command line, unknown instrumentation mode tie\n"
              "Type 'zub -h' for usage information\n");
}

// With the level "none", these two warnings are hidden, and under REPORT_FATAL_UNLESS_WARNING they
// return instead of stopping.
TEST_F(ReportTest, ActionsStopOrReturn) {
    Flags::level = "none";
    reported(MSG_TOO_COMPLEX, REPORT_FATAL_UNLESS_WARNING);  // returns
    reported(MSG_ABNORMAL_CASE, REPORT_FATAL_UNLESS_WARNING);
    // Action 7 is not a known action and continues like REPORT_CONTINUE.
    reported(MSG_CANNOT_CREATE_TEMP, 7);  // unknown actions continue
    // An error under the same action prints and exits with status 1.
    EXPECT_EXIT(report_error(MSG_CANNOT_CREATE_TEMP, REPORT_FATAL_UNLESS_WARNING), testing::ExitedWithCode(1),
                "ZUB\\+\\+ error 27: Cannot create temporary file");
    // A hidden warning still stops when the action says so.
    EXPECT_EXIT(report_error(MSG_TOO_COMPLEX, REPORT_FATAL), testing::ExitedWithCode(1), "^$");
}

// The fatal stop prints first, then runs take-back, lock release and file closing in that order.
// In the second case the take-back itself stops with error 34. The output then holds the two
// errors, one lock release and one close, and the trailing $ rules out a repeat.
TEST_F(ReportTest, FatalStopTakesTheRecordBackReleasesTheLockThenClosesFiles) {
    EXPECT_EXIT(
        {
            report_hooks().take_back_record = [] { fputs("record taken back\n", stderr); };
            report_hooks().release_lock = [] { fputs("lock released\n", stderr); };
            report_hooks().close_tracked_files = [] { fputs("files closed\n", stderr); };
            set_error_args("s.sym", "");
            report_error(MSG_BAD_SYMFILE_STAMP, REPORT_FATAL);
        },
        testing::ExitedWithCode(1), "error 2: .*\nrecord taken back\nlock released\nfiles closed\n");
    // A stop inside the take-back runs the other steps once.
    EXPECT_EXIT(
        {
            report_hooks().take_back_record = [] {
                // The lock hook is set only inside the take-back, so its line being printed shows
                // that the nested stop reads the hook at the time it runs that step.
                report_hooks().release_lock = [] { fputs("lock released\n", stderr); };
                report_fatal(MSG_CANNOT_WRITE, "s.sym", "No space left on device");
            };
            report_hooks().close_tracked_files = [] { fputs("files closed\n", stderr); };
            set_error_args("s.sym", "");
            report_error(MSG_BAD_SYMFILE_STAMP, REPORT_FATAL);
        },
        testing::ExitedWithCode(1), "error 2: .*\n.*error 34: .*\nlock released\nfiles closed\n$");
}

// The usage screen exits with status 0 even under REPORT_FATAL and with warnings off.
TEST_F(ReportTest, UsageScreenExitsWithZero) {
    Flags::no_warnings = true;
    EXPECT_EXIT(report_error(MSG_USAGE, REPORT_FATAL), testing::ExitedWithCode(0), "");
}

TEST(Banner, EveryFramedLineIs77Wide) {
    testing::internal::CaptureStderr();
    print_banner();
    std::string text = testing::internal::GetCapturedStderr();
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    // The banner is eight framed lines followed by two empty lines. Each framed line is exactly 77
    // characters and starts and ends with '*'.
    ASSERT_EQ(lines.size(), 10u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(lines[i].size(), 77u) << lines[i];
        EXPECT_EQ(lines[i].front(), '*');
        EXPECT_EQ(lines[i].back(), '*');
    }
    EXPECT_EQ(lines[0], std::string(77, '*'));
    EXPECT_EQ(lines[1].substr(0, 19), "*           ZUB++, ");
    EXPECT_NE(lines[1].find(", Version 9.1.4.1        *"), std::string::npos);
    EXPECT_EQ(lines[3], "*                             THE PREPROCESSOR                              *");
    EXPECT_NE(lines[6].find("2022"), std::string::npos);
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "");
}

TEST(Version, Text) { EXPECT_STREQ(get_version_string(), "9.1.4.1"); }

// A stream other than the standard ones receives nothing, so the temporary file's position stays
// at 0.
TEST(PrintToStream, OtherStreamsWriteNothing) {
    FILE* f = tmpfile();
    print_to_stream(f, "%s", "text");
    EXPECT_EQ(ftell(f), 0);
    fclose(f);
}

}  // namespace

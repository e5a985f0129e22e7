// The shipped etc/zub.ini: every command section passes validation, and the
// option lists know every option of this machine's drivers that takes a
// separate value.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "config_files.h"
#include "parameters.h"
#include "testutil.h"

namespace {

using Values = std::vector<std::string>;

// Every test loads the shipped etc/zub.ini from the source tree into a fresh store. On failure the
// parse error's text and line are reported.
class ShippedConfig : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_create_store();
        ASSERT_EQ(cfg_load_file(testutil::source_dir() + "/etc/zub.ini"), MSG_NO_ERROR)
            << param_error_details().text << " line " << param_error_details().line;
    }

    // Makes the section whose COMMAND lists the word current.
    static bool select(const std::string& word) {
        // Walks the command sections in order. Each step makes that section current, so
        // param_values reads its values, and the walk stops at the first section whose COMMAND
        // list holds the word, leaving that section current for the caller.
        for (const std::string* s = cfg_first_command_section(); s; s = cfg_next_command_section()) {
            const Values& commands = param_values(PARAM_COMMAND);
            if (std::find(commands.begin(), commands.end(), word) != commands.end()) return true;
        }
        return false;
    }

    // Checks for an exact match in the current section's values for one parameter.
    static bool lists(int index, const std::string& value) {
        const Values& v = param_values(index);
        return std::find(v.begin(), v.end(), value) != v.end();
    }
};

// For each driver name, every parameter's first value must pass validation. g++, c++ and clang++
// list "c" under the C++ extensions instead of the C ones, while every driver compiles "cpp" as
// C++.
TEST_F(ShippedConfig, EveryCommandWordSelectsAValidSection) {
    struct Case { const char* word; bool c_is_cxx; } cases[] = {
        {"gcc", false}, {"cc", false}, {"g++", true}, {"c++", true}, {"clang", false}, {"clang++", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(select(c.word)) << c.word;
        for (int i = 0; i < PARAM_COUNT; ++i) {
            CfgIterator it;
            EXPECT_EQ(cfg_validate_param(i, cfg_first_value(i, it)), MSG_NO_ERROR)
                << c.word << ": " << param_def(ParamIndex(i)).name;
        }
        EXPECT_EQ(cfg_get_value(PARAM_TYPE), "compiler_linker");
        EXPECT_EQ(cfg_get_value(PARAM_DIALECT_C), "ANSI");
        EXPECT_EQ(cfg_get_value(PARAM_PREPROC_CXX), "%COMMAND% -E %FLAGS% %FILE% -o %RESULT%");
        EXPECT_EQ(lists(PARAM_EXT_C, "c"), !c.c_is_cxx) << c.word;
        EXPECT_EQ(lists(PARAM_EXT_CXX, "c"), c.c_is_cxx) << c.word;
        EXPECT_TRUE(lists(PARAM_EXT_CXX, "cpp")) << c.word;
    }
    // No command section names the linker "ld".
    EXPECT_FALSE(select("ld"));
}

// Every driver compiles the final text of a second preprocessor run as
// preprocessed text of the source's language, without the options that
// only a preprocessor run uses.
TEST_F(ShippedConfig, EveryDriverCompilesTheFinalText) {
    // The four drivers share the final preprocessor template and the language-specific "-x
    // ...-cpp-output" options. Include-path options and "-stdlib=" are kept out of the final
    // compile, while -std, warning, optimisation, debug, -f and -m options still reach it.
    for (const char* word : {"gcc", "g++", "clang", "clang++"}) {
        ASSERT_TRUE(select(word));
        EXPECT_EQ(cfg_get_value(PARAM_PREPROC_FINAL),
                  "%COMMAND% -E -C -w -Ulinux -Uunix -Ui386 %FLAGS% %FILE% -o %RESULT%")
            << word;
        EXPECT_EQ(param_values(PARAM_OPT_PREPROCESSED_C), (Values{"-undef", "-x cpp-output"})) << word;
        EXPECT_EQ(param_values(PARAM_OPT_PREPROCESSED_CXX), (Values{"-undef", "-x c++-cpp-output"})) << word;
        EXPECT_EQ(param_values(PARAM_OPT_PREPROCESSED_OBJC), (Values{"-undef", "-x objective-c-cpp-output"})) << word;
        EXPECT_EQ(param_values(PARAM_OPT_PREPROCESSED_OBJCXX), (Values{"-undef", "-x objective-c++-cpp-output"})) << word;
        EXPECT_EQ(param_values(PARAM_EXT_OBJCXX), Values{"mm"}) << word;
        for (const char* opt : {"-I", "-isystem", "-iquote", "-idirafter", "-stdlib="})
            EXPECT_TRUE(lists(PARAM_OPT_NO_FINAL_COMPILE, opt)) << opt;
        for (const char* opt : {"-std", "-W", "-O", "-g", "-f", "-m"})
            EXPECT_FALSE(lists(PARAM_OPT_NO_FINAL_COMPILE, opt)) << opt;
    }
}

// Dependency-file and macro options are kept out of the compile but stay in the preprocessor run.
// The optional-value list must match exactly, and the system directories must be excluded.
TEST_F(ShippedConfig, DependencyAndMacroOptionsStayWithThePreprocessor) {
    ASSERT_TRUE(select("gcc"));
    for (const char* opt : {"-MD", "-MMD", "-MF", "-MT", "-MQ", "-MP", "-D", "-U", "-include"}) {
        EXPECT_TRUE(lists(PARAM_OPT_NO_COMPILE, opt)) << opt;
        EXPECT_FALSE(lists(PARAM_OPT_NO_PREPROC, opt)) << opt;
    }
    EXPECT_EQ(param_values(PARAM_PARAMS_OPTIONAL), (Values{"-Wl,", "-Wp,", "-Wa,", "-stdlib=", "-fmacro-prefix-map=",
                                                           "--include-directory=", "--include-directory-after="}));
    for (const char* dir : {"/usr/include", "/usr/lib/gcc", "/usr/lib/llvm-*"})
        EXPECT_TRUE(lists(PARAM_EXCLUDE, dir)) << dir;
}

// The option names of a help text: the first word of each option line
// without its <placeholder> or [=value] part.
std::set<std::string> help_options(const std::string& text, const std::regex& line) {
    // Capture group 1 of every matching line becomes a name, and the set collapses duplicates.
    std::set<std::string> names;
    std::istringstream in(text);
    std::string l;
    std::smatch m;
    while (std::getline(in, l))
        if (std::regex_search(l, m, line)) names.insert(m[1]);
    return names;
}

// The known value-taking options are gathered from PARAMS and PARAMS_SEPARATE. Every option that
// this machine's gcc and clang print as taking a separate value must be among them, apart from the
// exceptions in not_separate.
TEST_F(ShippedConfig, KnowsEverySeparateValueOfTheDrivers) {
    ASSERT_TRUE(select("gcc"));
    std::set<std::string> known;
    for (int index : {PARAM_PARAMS, PARAM_PARAMS_SEPARATE})
        for (const std::string& v : param_values(index)) known.insert(v);

    // Driver flags that cc1 lists with a value of its own, and cc1-only ones.
    const std::set<std::string> not_separate = {"-MD", "-MMD", "--write-dependencies", "--write-user-dependencies",
                                                "-imultiarch"};
    std::string gcc_help;
    for (const char* cls : {"--help=separate", "--help=separate,common", "--help=separate,c", "--help=separate,c++"})
        gcc_help += testutil::run({"gcc", cls}).out;
    std::set<std::string> gcc = help_options(gcc_help, std::regex(R"(^\s+(-[-A-Za-z0-9_+]*[A-Za-z0-9_+])(\s|<|\[|$))"));
    // More than 20 names shows that the help text was read and parsed; an empty set would
    // otherwise pass the loop below trivially.
    ASSERT_GT(gcc.size(), 20u);
    for (const std::string& opt : gcc) {
        if (!not_separate.count(opt)) {
            EXPECT_TRUE(known.count(opt)) << "gcc " << opt;
        }
    }
    // Options known to take a separate value must be found, which shows that the pattern reads
    // them.
    for (const char* opt : {"-o", "-x", "-I", "-MF", "-include"}) EXPECT_TRUE(gcc.count(opt)) << opt;

    std::string clang_help = testutil::run({"clang", "--help-hidden"}).out;
    // Only lines with an option followed by " <" count, that is, options whose value is a separate
    // word.
    std::set<std::string> clang = help_options(clang_help, std::regex(R"(^  (-[^ =,]+) <)"));
    ASSERT_GT(clang.size(), 20u);
    for (const std::string& opt : clang) EXPECT_TRUE(known.count(opt)) << "clang " << opt;
}

}  // namespace

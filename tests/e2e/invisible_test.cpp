// zub is invisible to the compiler: a program (tests/data/invisible) built
// through zub in -i f, the default mode and -i m builds exactly when the plain
// command builds it, draws the same warnings and errors (file, line and text;
// columns and notes aside), names no temporary file, and runs to the same
// output and status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "coverage.h"
#include "memory.h"
#include "result_cache.h"

using namespace testutil;

namespace {

struct InvisibleCase {
    const char* source;                  // in tests/data/invisible
    std::vector<const char*> compilers;  // each builds the source
    std::vector<const char*> standards;  // each standard with each compiler
    std::vector<const char*> flags;      // the rest of the command, before -o
    const char* tag = "";                // tells the row from another of the same source in the test's name
};

struct InvisibleRun {
    std::string source, compiler, standard, mode;
    std::vector<std::string> flags;
    std::string tag;
};
void PrintTo(const InvisibleRun& r, std::ostream* os) {
    *os << r.source << " with " << r.compiler << " " << r.standard << " -i " << (r.mode.empty() ? "d" : r.mode);
}

const std::vector<const char*> kStrict = {"-Wall", "-Wextra", "-pedantic", "-Werror"};

// The strict flags with more after them.
std::vector<const char*> with(std::vector<const char*> flags, std::vector<const char*> more) {
    flags.insert(flags.end(), more.begin(), more.end());
    return flags;
}

const std::vector<const char*> kStrictFallthrough = with(kStrict, {"-Wimplicit-fallthrough"});
// Warnings that the plain build draws too: the same ones, on the same lines.
const std::vector<const char*> kWarnFallthrough = {"-Wall", "-Wextra", "-Wimplicit-fallthrough"};

// Rows: one fixture per construct, with the compilers and standards that take it.
std::vector<InvisibleCase> invisible_cases() {
    const std::vector<const char*> gnu_strict = {"-Wall", "-Wextra", "-Werror"};
    std::vector<InvisibleCase> cases = {
        {"clean.c", {"clang", "gcc"}, {"-std=c11"}, kStrict},
        // The test run-time's header in C89: no long long, no inline.
        {"clean.c", {"clang", "gcc"}, {"-std=c89"}, kStrict},
        {"clean.cpp", {"clang++"}, {"-std=c++11", "-std=c++20"}, kStrict},
        {"clean.cpp", {"g++"}, {"-std=c++20"}, kStrict},
        // The run-time header's own code and ZUB_MODULE_HEAD draw nothing.
        {"clean.cpp", {"g++", "clang++"}, {"-std=c++17"}, with(kStrict, {"-Wold-style-cast", "-Wlong-long"})},
        // Lambdas with decisions of several conditions in a function with
        // such decisions: each declares its own row variable.
        {"lambda_row.cpp", {"clang++"}, {"-std=c++11", "-std=c++20"}, with(kStrict, {"-Wshadow-all"})},
        {"lambda_row.cpp", {"g++"}, {"-std=c++11", "-std=c++20"}, with(kStrict, {"-Wshadow"})},
        {"lambda_row.cpp", {"g++"}, {"-std=c++17"}, with(kStrict, {"-Wshadow=local"})},
        // Constant loop and if conditions stay constant: the end of a function after an endless
        // loop is not reached, a noreturn function does not return, nothing may be uninitialized.
        {"endless_loops.c", {"gcc", "clang"}, {"-std=c89", "-std=c11"}, kStrict},
        {"endless_loops.c", {"gcc", "clang"}, {"-std=c17"}, with(kStrict, {"-O2"}), "O2"},
        {"endless_loops.c", {"gcc"}, {"-std=c89", "-std=c11"}, gnu_strict, "nopedantic"},
        {"endless_loops.c", {"gcc"}, {"-std=c17"}, with(gnu_strict, {"-O2"}), "O2_nopedantic"},
        {"endless_loops.cpp", {"g++", "clang++"}, {"-std=c++11", "-std=c++20"}, kStrict},
        {"endless_loops.cpp", {"g++", "clang++"}, {"-std=c++17"}, with(kStrict, {"-O2"}), "O2"},
        {"endless_loops.cpp", {"g++"}, {"-std=c++11", "-std=c++17"}, gnu_strict, "nopedantic"},
        {"endless_loops.cpp", {"g++"}, {"-std=c++20"}, with(gnu_strict, {"-O2"}), "O2_nopedantic"},
        // C inline definitions with external linkage name nothing of the file's own.
        {"inline_functions.c", {"gcc", "clang"}, {"-std=c99", "-std=c11", "-std=c17"}, kStrict},
        {"inline_functions.c", {"gcc"}, {"-std=c99", "-std=c17"}, gnu_strict, "nopedantic"},
        {"inline_functions.c", {"clang"}, {"-std=c11"}, {"-Wall", "-Wextra", "-pedantic-errors"}, "errors"},
        // Constant expressions and unevaluated operands get no probe.
        {"constant_places.c", {"gcc", "clang"}, {"-std=c11", "-std=c17"}, kStrict},
        {"constant_places.c", {"gcc"}, {"-std=c11", "-std=c17"}, gnu_strict, "nopedantic"},
        {"constant_places.cpp", {"g++", "clang++"}, {"-std=c++17", "-std=c++20"}, kStrict},
        {"constant_places.cpp", {"g++"}, {"-std=c++17", "-std=c++20"}, gnu_strict, "nopedantic"},
        // Case labels that only labels part, and the user's annotations before
        // a label: no warning of a fall-through.
        {"grouped_labels.c", {"gcc", "clang"}, {"-std=c89", "-std=c11"}, kStrictFallthrough},
        {"grouped_labels.cpp", {"g++", "clang++"}, {"-std=c++11", "-std=c++17"}, kStrictFallthrough},
        {"fallthrough_attribute.c", {"gcc", "clang"}, {"-std=c89", "-std=c11"}, kStrictFallthrough},
        {"fallthrough_attribute.cpp", {"g++", "clang++"}, {"-std=c++17", "-std=c++20"}, kStrictFallthrough},
        // A fall-through of the source's own is still reported, on its line.
        {"real_fallthrough.c", {"gcc", "clang"}, {"-std=c89", "-std=c11"}, kWarnFallthrough},
        // Fall-through comments, which gcc judges by its level of
        // -Wimplicit-fallthrough and clang does not read (g++ builds the .c
        // files as C++). The compile of the instrumented file must keep its
        // comments.
        {"fallthrough_comments.c", {"gcc"}, {"-std=c89", "-std=c11"}, kStrictFallthrough},
        {"fallthrough_comments.c", {"g++"}, {"-std=c++17"}, kStrictFallthrough},
        {"fallthrough_comments.c", {"clang"}, {"-std=c11"}, kWarnFallthrough},
        {"fallthrough_levels.c", {"gcc"}, {"-std=c11"}, {"-Wimplicit-fallthrough=1"}, "level1"},
        {"fallthrough_levels.c", {"gcc"}, {"-std=c11"}, {"-Wimplicit-fallthrough=2"}, "level2"},
        {"fallthrough_levels.c", {"gcc"}, {"-std=c11"}, {"-Wimplicit-fallthrough=3"}, "level3"},
        {"fallthrough_levels.c", {"gcc"}, {"-std=c11"}, {"-Wimplicit-fallthrough=4"}, "level4"},
        {"fallthrough_levels.c", {"gcc"}, {"-std=c11"}, {"-Wimplicit-fallthrough=5"}, "level5"},
        {"fallthrough_levels.c", {"g++"}, {"-std=c++17"}, {"-Wimplicit-fallthrough=2"}, "level2"},
        {"fallthrough_levels.c", {"g++"}, {"-std=c++17"}, {"-Wimplicit-fallthrough=4"}, "level4"},
        // A class of the main file with a base from an anonymous namespace.
        {"subobject.cpp", {"g++", "clang++"}, {"-std=c++17"}, kStrict},
        // Code of a header that -isystem names.
        {"sysheader.c", {"gcc", "clang"}, {"-std=c11"}, with(kStrict, {"-isystem", "sys"})},
        // A file name that holds a trigraph's question marks.
        {"tri?\?-m.c", {"gcc", "clang"}, {"-std=c99", "-std=gnu11"}, kStrict},
        // A name that GNU modes predefine, undefined and taken by the program.
        {"unix.c", {"gcc", "clang"}, {"-std=gnu11"}, kStrict},
        // The instrumented file's own macros are never unused.
        {"macros.c", {"gcc", "clang"}, {"-std=c11"}, with(kStrict, {"-Wunused-macros"})},
        {"selfmacro.c", {"gcc", "clang"}, {"-std=c11"}, with(kStrict, {"-g3"})},
        // _Pragma lines of a macro inside an expression stay where the
        // preprocessor wrote them: "GCC diagnostic" brackets exactly the call
        // it quiets, a loop pragma stays before its loop.
        {"pragma_in_expression.c", {"gcc", "clang"}, {"-std=c11"}, kStrict},
        {"pragma_in_expression.c", {"gcc"}, {"-std=c11"}, gnu_strict, "nopedantic"},
        {"pragma_in_expression.cpp", {"g++", "clang++"}, {"-std=c++20"}, kStrict},
        {"pragma_in_expression.cpp", {"g++"}, {"-std=c++20"}, gnu_strict, "nopedantic"},
        {"pragma_loop_in_expression.c", {"gcc", "clang"}, {"-std=c11"}, with(kStrict, {"-fopenmp-simd"})},
        {"pragma_loop_in_expression.c", {"gcc"}, {"-std=c11"}, with(gnu_strict, {"-fopenmp-simd"}), "nopedantic"},
        // A language named with -x, whatever the extension: the final text is
        // preprocessed text of that language, and the link reads the object
        // and the run-time library as such, not as sources.
        {"cxx_in_c_file.c", {"gcc", "clang"}, {"-std=c++17"}, with(kStrict, {"-x", "c++"}), "x_cxx"},
        {"cxx_in_c_file.c", {"gcc", "clang"}, {"-std=c++17"}, with(kStrict, {"--language=c++"}), "language_cxx"},
        {"clean.c", {"g++", "clang++"}, {"-std=c11"}, with(kStrict, {"-x", "c"}), "x_c"},
        // C++ attributes before functions, on statements and labels, in
        // conditions that declare: "]]" stays one piece, a condition that
        // starts with an attribute declares.
        {"attributes.cpp", {"clang++"}, {"-std=c++20"}, with(kStrict, {"-Wcompound-token-split"})},
        {"attributes.cpp", {"g++"}, {"-std=c++20"}, kStrict},
        // GNU statement expressions: "({" and "})" stay whole.
        {"statement_expressions.c", {"clang"}, {"-std=gnu11"}, with(gnu_strict, {"-Wcompound-token-split"})},
        // The multicondition probe hands the run-time no int that its
        // prototype widens.
        {"clean.c", {"gcc"}, {"-std=c11"}, with(kStrict, {"-Wtraditional-conversion"}), "traditional"},
        // "]]" of an attribute echoed as one piece, as clang wants it.
        {"compound_tokens.cpp", {"clang++"}, {"-std=c++20"}, with(kStrict, {"-Wcompound-token-split-by-space"})},
        {"compound_tokens.cpp", {"g++"}, {"-std=c++20"}, kStrict},
        // Diagnostic pragmas of a lambda in a condition, left around what they silence.
        {"pragma_in_condition.cpp", {"g++", "clang++"}, {"-std=c++17"}, with(kStrict, {"-Wfloat-equal"})},
        // Tokens that a compiler reads on where the reader ends one: ":::"
        // of an assembler statement, a number's suffix with a UTF-8 letter
        // (g++ takes no such suffix).
        {"asm_colons.c", {"gcc", "clang"}, {"-std=c11", "-std=gnu17"}, kStrict},
        {"asm_colons.c", {"g++"}, {"-std=c++17"}, kStrict, "cxx"},
        {"utf8_suffix.cpp", {"clang++"}, {"-std=c++17", "-std=c++20"}, kStrict},
    };
    // A user-defined "&&" or "||" (a class that converts to bool, one that
    // does not, an operator declared after its uses): the program calls it
    // in every mode.
    for (const char* source : {"user_and.cpp", "user_and_class.cpp", "user_and_late.cpp"}) {
        cases.push_back({source, {"clang++"}, {"-std=c++11", "-std=c++20"}, kStrict});
        cases.push_back({source, {"g++"}, {"-std=c++11", "-std=c++20"}, kStrict});
    }
    return cases;
}

std::vector<InvisibleRun> invisible_runs() {
    std::vector<InvisibleRun> runs;
    for (const InvisibleCase& c : invisible_cases())
        for (const char* compiler : c.compilers)
            for (const char* standard : c.standards)
                for (const char* mode : {"f", "", "m"})
                    runs.push_back({c.source, compiler, standard, mode, {c.flags.begin(), c.flags.end()}, c.tag});
    return runs;
}

// The warnings and errors of a compiler's output as "file:line: kind: text",
// sorted; notes, context lines and the source lines quoted under them left out.
std::vector<std::string> diagnostics(const std::string& err) {
    static const std::regex kLine(R"(^([^ :][^:]*):([0-9]+):(?:[0-9]+:)? (warning|error): (.*)$)");
    std::vector<std::string> out;
    std::istringstream in(err);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_match(l, m, kLine)) out.push_back(m[1].str() + ":" + m[2].str() + ": " + m[3].str() + ": " + m[4].str());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The plain build of a run and what its program does.
struct PlainBuild {
    int status = -1;
    std::string err;
    RunResult ran;  // the program's run, when the build passed
};

// The plain build of a run, done once for the three modes that share it:
// the compiler, the command and the fixtures make the key. The work
// folder's name in the texts is kept as a mark.
PlainBuild plain_build(ZubWork& w, const InvisibleRun& r, const std::vector<std::string>& plain_command) {
    std::vector<std::string> parts = {"invisible plain", compiler_identity(r.compiler),
                                      folder_text(std::string(ZUB_TEST_DATA) + "/invisible")};
    parts.insert(parts.end(), plain_command.begin(), plain_command.end());
    std::string key = cache_key(parts);
    const std::string mark = "\x01work\x01";
    PlainBuild plain;
    std::vector<std::string> values;
    if (cache_load(key, values) && values.size() == 5) {
        plain.status = std::stoi(values[0]);
        plain.err = str_replace_all(values[1], mark, w.dir());
        plain.ran.status = std::stoi(values[2]);
        plain.ran.out = str_replace_all(values[3], mark, w.dir());
        plain.ran.err = str_replace_all(values[4], mark, w.dir());
        return plain;
    }
    RunResult built = run(plain_command, w.options());
    plain.status = built.status;
    plain.err = built.err;
    if (built.status == 0) plain.ran = run({w.file("plain")}, w.options());
    // A build or run that a signal ended is not kept.
    if (built.status < 128 && plain.ran.status < 128)
        cache_store(key, {std::to_string(plain.status), str_replace_all(plain.err, w.dir(), mark),
                          std::to_string(plain.ran.status), str_replace_all(plain.ran.out, w.dir(), mark),
                          str_replace_all(plain.ran.err, w.dir(), mark)});
    return plain;
}

class Invisible : public testing::TestWithParam<InvisibleRun> {};

TEST_P(Invisible, SameBuildSameWordsSameRun) {
    const InvisibleRun& r = GetParam();
    ZubWork w;
    // The fixtures with the headers they include (sys/ for -isystem sys).
    std::filesystem::copy(std::string(ZUB_TEST_DATA) + "/invisible", w.dir(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(write_runtime_config(w, r.compiler), "");
    std::vector<std::string> command = {r.compiler, r.standard};
    command.insert(command.end(), r.flags.begin(), r.flags.end());

    std::vector<std::string> plain_command = command;
    plain_command.insert(plain_command.end(), {"-o", "plain", r.source});
    PlainBuild plain = plain_build(w, r, plain_command);

    std::vector<std::string> zub_args;
    if (!r.mode.empty()) zub_args = {"-i", r.mode};
    zub_args.insert(zub_args.end(), {"-n", w.file("prog.sym")});
    zub_args.insert(zub_args.end(), command.begin(), command.end());
    zub_args.insert(zub_args.end(), {"-o", "prog", r.source});
    RunResult zubbed = w.zub(zub_args);

    EXPECT_EQ(zubbed.status == 0, plain.status == 0) << "plain:\n" << plain.err << "\nzub:\n" << zubbed.err;
    EXPECT_EQ(diagnostics(zubbed.err), diagnostics(plain.err)) << "plain:\n" << plain.err << "\nzub:\n" << zubbed.err;
    EXPECT_EQ(zubbed.err.find(w.tmp()), std::string::npos) << zubbed.err;
    if (plain.status != 0 || zubbed.status != 0) return;
    RunResult zub_run = run({w.file("prog")}, w.options());
    EXPECT_EQ(zub_run.status, plain.ran.status);
    EXPECT_EQ(zub_run.out, plain.ran.out);
}

INSTANTIATE_TEST_SUITE_P(Programs, Invisible, testing::ValuesIn(invisible_runs()),
                         [](const testing::TestParamInfo<InvisibleRun>& info) {
                             std::string standard = info.param.standard.substr(info.param.standard.find('=') + 1);
                             std::string tag = info.param.tag.empty() ? "" : "_" + info.param.tag;
                             return mode_case_name(info.param.source + "_" + standard + tag, info.param.compiler,
                                                   info.param.mode);
                         });

}  // namespace

// Constructs met in real projects, each as a small program (tests/data/real)
// built through zub with the test run-time in -i f, the default mode and
// -i m, for each compiler that takes it: the program compiles, runs, and its
// function and nested-body records (and, where a case lists them, its
// decision records) count as the program implies.
#include <gtest/gtest.h>

#include "coverage.h"

using namespace testutil;

namespace {

struct RealCase {
    const char* source;    // in tests/data/real
    const char* compiler;
    const char* standard;
    const char* mode;      // "f", "" (the default) or "m"
    const char* counts;    // "kind line count" per record of kind 0 or 4, one per line
    const char* decisions = nullptr;  // "kind line true false" per decision record (not in -i f), or not compared
};
void PrintTo(const RealCase& c, std::ostream* os) {
    *os << c.source << " with " << c.compiler << " -i " << (*c.mode ? c.mode : "default");
}

const char* const kConstevalLambda = "0 9 1\n4 10 0\n0 21 1\n4 22 0\n0 41 1\n";
const char* const kConstevalLambdaClang = "0 9 1\n4 10 0\n0 38 1\n0 41 1\n";
const char* const kTemplateWord = "0 7 1\n0 11 1\n0 17 1\n0 21 1\n";
const char* const kBraceInitializer = "0 6 4\n0 13 2\n0 19 2\n0 23 2\n0 29 2\n0 42 1\n";
const char* const kBraceInitializerDecisions =
    "25 14 1 1\n25 15 1 1\n25 20 1 1\n20 24 1 1\n25 24 1 1\n20 30 2 0\n25 33 1 1\n25 38 1 1\n25 45 1 0\n";
const char* const kVariableTemplate = "0 19 2\n0 29 1\n";
const char* const kVariableTemplateDecisions = "25 20 1 1\n25 21 1 1\n25 22 1 1\n25 23 1 1\n20 24 2 0\n25 25 1 1\n25 29 1 0\n";
const char* const kCompoundLiteral = "0 8 2\n0 16 1\n";
const char* const kCompoundLiteralDecisions = "25 9 1 1\n25 10 0 2\n20 11 1 1\n25 11 1 1\n25 13 1 1\n25 16 1 0\n";
const char* const kPragmaInStatementExpression = "0 6 2\n0 18 1\n0 28 1\n0 39 1\n";
const char* const kPragmaInStatementExpressionDecisions = "20 34 1 0\n25 40 1 0\n";

std::vector<RealCase> real_cases() {
    std::vector<RealCase> cases;
    for (const char* mode : {"f", "", "m"}) {
        cases.push_back({"consteval_lambda.cpp", "g++", "-std=c++20", mode, kConstevalLambda});
        cases.push_back({"consteval_lambda.cpp", "clang++", "-std=c++20", mode, kConstevalLambdaClang});
        for (const char* cxx : {"g++", "clang++"}) {
            cases.push_back({"template_word.cpp", cxx, "-std=c++20", mode, kTemplateWord});
            cases.push_back(
                {"brace_initializer.cpp", cxx, "-std=c++20", mode, kBraceInitializer, kBraceInitializerDecisions});
            cases.push_back(
                {"variable_template.cpp", cxx, "-std=c++20", mode, kVariableTemplate, kVariableTemplateDecisions});
        }
        for (const char* cc : {"gcc", "clang"})
        {
            cases.push_back({"compound_literal.c", cc, "-std=c11", mode, kCompoundLiteral, kCompoundLiteralDecisions});
            cases.push_back({"pragma_in_statement_expression.c", cc, "-std=gnu11", mode, kPragmaInStatementExpression,
                             kPragmaInStatementExpressionDecisions});
        }
    }
    return cases;
}

bool is_decision(int kind) { return (kind >= 20 && kind <= 25) || (kind >= 30 && kind <= 35); }

// The records of kinds 0 and 4 of the source, as "kind line count" lines, or
// (`decisions`) its decision records, as "kind line true false" lines.
std::string counted_records(const ZubProgram& z, const std::string& id, bool decisions, std::string* error) {
    const symcheck::Record* record = find_record(z.symbols, id, error);
    const RtFile* counts = find_counts(z.counts, id);
    if (!record || !counts) return "";
    std::string out;
    for (const SymLine& r : sym_lines(*record)) {
        if (r.counter < 0) continue;
        size_t at = static_cast<size_t>(r.counter);
        std::string head = std::to_string(r.kind) + " " + std::to_string(r.line) + " ";
        if (decisions) {
            if (is_decision(r.kind) && 2 * at + 1 < counts->tf.size())
                out += head + std::to_string(counts->tf[2 * at]) + " " + std::to_string(counts->tf[2 * at + 1]) + "\n";
            continue;
        }
        const std::vector<uint64_t>* table = r.kind == 0 ? &counts->f : r.kind == 4 ? &counts->j : nullptr;
        if (table && at < table->size()) out += head + std::to_string((*table)[at]) + "\n";
    }
    return out;
}

// Without nested-body records (-i f) only the function lines remain.
std::string functions_only(const std::string& lines) {
    std::string out;
    size_t pos = 0;
    for (size_t nl; (nl = lines.find('\n', pos)) != std::string::npos; pos = nl + 1)
        if (lines.compare(pos, 2, "0 ") == 0) out += lines.substr(pos, nl - pos + 1);
    return out;
}

class RealCode : public testing::TestWithParam<RealCase> {};

TEST_P(RealCode, CompilesRunsAndCounts) {
    const RealCase& c = GetParam();
    ZubWork w;
    w.write(c.source, read_file(std::string(ZUB_TEST_DATA) + "/real/" + c.source));
    ASSERT_EQ(write_runtime_config(w, c.compiler), "");
    std::vector<std::string> options;
    if (*c.mode) options = {"-i", c.mode};
    ZubProgram z = zub_build_and_run(w, options, {c.compiler, c.standard, "-o", w.file("prog"), w.file(c.source)});
    ASSERT_EQ(z.error, "");
    std::string why;
    std::string counted = counted_records(z, canonical(w.file(c.source)), false, &why);
    EXPECT_EQ(why, "");
    EXPECT_EQ(counted, std::string(c.mode) == "f" ? functions_only(c.counts) : c.counts);
    if (c.decisions) {
        std::string decided = counted_records(z, canonical(w.file(c.source)), true, &why);
        EXPECT_EQ(decided, std::string(c.mode) == "f" ? "" : c.decisions);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, RealCode, testing::ValuesIn(real_cases()),
                         [](const testing::TestParamInfo<RealCase>& info) {
                             return mode_case_name(info.param.source, info.param.compiler, info.param.mode);
                         });

// Functions whose heads the macros of a header found through -isystem write
// (tests/data/real/system): g++ -E writes line markers between the parts of
// their names, clang++ -E none; with both each is recorded by its whole name
// on the line of the macro's call, and counted.
struct NamesCase {
    const char* compiler;
    const char* mode;
};
void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.compiler << " -i " << (*c.mode ? c.mode : "default"); }

class SystemMacroNames : public testing::TestWithParam<NamesCase> {};

TEST_P(SystemMacroNames, AreWholeOnTheirLines) {
    const NamesCase& c = GetParam();
    const std::string source = "system_macro_names.cpp";
    const std::string data = std::string(ZUB_TEST_DATA) + "/real/";
    ZubWork w;
    w.write(source, read_file(data + source));
    ASSERT_EQ(write_runtime_config(w, c.compiler), "");
    std::vector<std::string> options;
    if (*c.mode) options = {"-i", c.mode};
    ZubProgram z = zub_build_and_run(w, options, {c.compiler, "-std=c++20", "-Wall", "-Wextra", "-Werror", "-isystem",
                                                  data + "system", "-o", w.file("prog"), w.file(source)});
    ASSERT_EQ(z.error, "");
    EXPECT_EQ(z.out, "7\nrun 2\n5 1\ngone\n");
    std::string why;
    const std::string id = canonical(w.file(source));
    const symcheck::Record* record = find_record(z.symbols, id, &why);
    const RtFile* counts = find_counts(z.counts, id);
    ASSERT_TRUE(record && counts) << why;
    std::string functions;
    for (const SymLine& r : sym_lines(*record))
        if (r.kind == 0 && r.file == id && static_cast<size_t>(r.counter) < counts->f.size())
            functions += std::to_string(r.line) + " " + r.text + " " + std::to_string(counts->f[r.counter]) + "\n";
    EXPECT_EQ(functions,
              "24 shapes::Widget::run 1\n"
              "25 shapes::Widget::grow 1\n"
              "26 shapes::Widget::~Widget 1\n"
              "27 shapes::Widget::operator_== 1\n"
              "28 Box::get 1\n"
              "30 Shapes_Grow_Test::TestBody 1\n"
              "36 Shapes_Box_Test::TestBody 1\n"
              "38 main 1\n");
}

std::vector<NamesCase> names_cases() {
    std::vector<NamesCase> cases;
    for (const char* compiler : {"g++", "clang++"})
        for (const char* mode : {"f", "", "m"}) cases.push_back({compiler, mode});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, SystemMacroNames, testing::ValuesIn(names_cases()),
                         [](const testing::TestParamInfo<NamesCase>& info) {
                             return mode_case_name("system_macro_names", info.param.compiler, info.param.mode);
                         });

}  // namespace

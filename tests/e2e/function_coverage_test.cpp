// Function coverage through the zub binary: programs built with `zub -i f`
// and the test run-time (which ZubWork's configuration adds) run, and every
// function's count is the number of its calls; each source of a command has
// its own counters and records; the instrumented file's definitions agree
// with the symbol file.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2eutil.h"
#include "rtdata.h"
#include "symcheck.h"
#include "testutil.h"

using namespace testutil;

namespace {

// Display name -> count, joined through the kind-0 records' counter indices.
std::map<std::string, uint64_t> counts_by_name(const symcheck::Record& record, const RtFile& counts) {
    // Each record line is read as kind, number, statements, counter and level, and the rest of the
    // line is the name. Lines that fail to parse or whose kind is not 0 are skipped, so only
    // function records count.
    std::map<std::string, uint64_t> out;
    for (const std::string& line : record.lines) {
        std::istringstream in(line);
        int kind = -1, counter = 0;
        unsigned number = 0, statements = 0, level = 0;
        std::string name;
        if (!(in >> kind >> number >> statements >> counter >> level) || kind != 0) continue;
        std::getline(in >> std::ws, name);
        // Counts are added per name, so definitions that share a display name sum. For example,
        // two `shapes::overload` definitions called once each give 2. A negative or out-of-range
        // counter index leaves the name out of the map entirely.
        if (counter >= 0 && static_cast<size_t>(counter) < counts.f.size()) out[name] += counts.f[counter];
    }
    return out;
}

// `error` stays empty only when zub, the program and the data read all succeeded. Any stage that
// fails leaves the later fields unset.
struct Built {
    std::string error;
    symcheck::File symbols;
    std::vector<RtRun> runs;
};

// Builds with `zub -i f <command>` in the work folder and runs ./prog.
Built build_and_run(const ZubWork& work, const std::vector<std::string>& command) {
    Built b;
    // zub's own options come first: `-i f` for function coverage and `-n` for the symbol file. The
    // compiler command is appended after them.
    std::vector<std::string> args = {"-i", "f", "-n", work.file("prog.sym")};
    args.insert(args.end(), command.begin(), command.end());
    RunResult r = work.zub(args);
    if (r.status != 0) {
        b.error = "zub: " + r.out + r.err;
        return b;
    }
    // Running the program writes prog.dat, which is read below along with prog.sym.
    r = run({work.file("prog")}, work.options());
    if (r.status != 0) {
        b.error = "prog: " + std::to_string(r.status) + r.err;
        return b;
    }
    b.symbols = symcheck::parse(read_file(work.file("prog.sym")));
    b.runs = read_runtime_data(work.file("prog.dat"), &b.error);
    // The program ran once, so exactly one run is expected. Any other count is appended to
    // `error`, so the caller's first assertion fails even if the read itself succeeded.
    if (b.runs.size() != 1) b.error += " (runs: " + std::to_string(b.runs.size()) + ")";
    return b;
}

const char k_c_program[] = R"(#include <stdio.h>
#include <string.h>
static int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
void noop(void) { }
int twice(int x) { return 2 * x; }
static int dispatch(int (*f)(int), int v) { return f(v); }
int main(int argc, char **argv) {
  int s = 0;
  (void)argv;
  for (int i = 0; i < 5; i++) { noop(); s += twice(i); }
  s += fib(10) + dispatch(twice, 3);
  if (argc > 5) return 2;
  printf("%d %zu\n", s, strlen("abc"));
  return s == 20 + 55 + 6 ? 0 : 1;
}
)";

// `fib(10)` makes C(n) = 1 + C(n-1) + C(n-2) calls, with C(0) = C(1) = 1, giving C(10) = 177.
// `twice` is called five times in the loop plus once through `dispatch`. The program exits 0 only
// if 20 + 55 + 6 comes out, so a run that breaks behaviour fails the build step.
const std::map<std::string, uint64_t> k_c_calls = {
    {"fib", 177}, {"noop", 5}, {"twice", 6}, {"dispatch", 1}, {"main", 1}};

// The expected sum traces as areas 1+4+9 = 14, then twice gives 4 and 3, overload gives 1+2,
// guarded gives 1 + (-5), and the constant term is 4-1-3 = 0. That totals 20, matching the check
// in `main`.
const char k_cxx_program[] = R"(#include <cstdio>
#include <string>
#include <vector>
namespace shapes {
struct Shape {
  virtual ~Shape() { }
  virtual int area() const = 0;
};
struct Square : Shape {
  int side;
  explicit Square(int s) : side(s) { }
  int area() const override { return side * side; }
};
template <class T> T twice(T v) { return v + v; }
constexpr int square(int v) { return v * v; }
consteval int cube(int v) { return v * v * v; }
static_assert(square(3) == 9 && cube(2) == 8);
int overload(int v) { return v; }
int overload(const std::string& s) { return static_cast<int>(s.size()); }
}
static int thrower(int v) {
  if (v > 1) throw v;
  return v;
}
int guarded(int v) try {
  return thrower(v);
} catch (int e) {
  return -e;
}
int main() {
  std::vector<shapes::Shape*> all;
  for (int i = 1; i <= 3; ++i) all.push_back(new shapes::Square(i));
  int sum = 0;
  for (const shapes::Shape* s : all) sum += s->area();
  for (shapes::Shape* s : all) delete s;
  auto add = [&sum](int v) { sum += v; };
  add(shapes::twice(2));
  add(static_cast<int>(shapes::twice(1.5)));
  add(shapes::overload(1) + shapes::overload(std::string("ab")));
  add(guarded(1) + guarded(5));
  add(shapes::square(2) - shapes::cube(1) - 3);
  std::printf("%d\n", sum);
  if (sum != 14 + 4 + 3 + 3 - 4) return 1;
  return 0;
}
)";

// Display names are the declaration side's; the counts are what matters here.
const std::map<std::string, uint64_t> k_cxx_calls = {
    {"shapes::Shape::~Shape", 3}, {"shapes::Square::Square", 3}, {"shapes::Square::area", 3},
    {"shapes::twice", 2},         {"shapes::overload", 2},      {"thrower", 2},
    {"guarded", 2},               {"main", 1}};

class FunctionCoverage : public testing::TestWithParam<const char*> {};

TEST_P(FunctionCoverage, EveryFunctionCountsItsCalls) {
    std::string compiler = GetParam();
    // A compiler name ending in "++" selects the C++ program, which needs `-std=c++20` for
    // `consteval`.
    bool cxx = compiler.ends_with("++");
    ZubWork work;
    std::string source = cxx ? "prog.cpp" : "prog.c";
    work.write(source, cxx ? k_cxx_program : k_c_program);
    std::vector<std::string> command = {compiler};
    if (cxx) command.push_back("-std=c++20");
    command.insert(command.end(), {"-o", "prog", source});
    Built b = build_and_run(work, command);
    ASSERT_EQ(b.error, "");
    ASSERT_EQ(b.symbols.error, "");
    // One source gives exactly one symbol record and one module in the data file.
    ASSERT_EQ(b.symbols.records.size(), 1u);
    ASSERT_EQ(b.runs[0].files.size(), 1u);
    const symcheck::Record& record = b.symbols.records[0];
    const RtFile& counts = b.runs[0].files[0];
    // The data file's module must match the symbol record by id, time stamp and checksum.
    EXPECT_EQ(counts.id, record.id);
    EXPECT_EQ(counts.time_stamp, record.timestamp);
    EXPECT_EQ(counts.checksum, record.checksum);
    std::map<std::string, uint64_t> got = counts_by_name(record, counts);
    // Functions that a constant expression may call get no probes.
    EXPECT_EQ(got.count("shapes::square") + got.count("shapes::cube"), 0u);
    // Only the listed names are checked. Other functions in `got`, such as the lambda, may have
    // any count.
    for (const auto& [name, calls] : cxx ? k_cxx_calls : k_c_calls) {
        auto it = got.find(name);
        ASSERT_NE(it, got.end()) << name;
        EXPECT_EQ(it->second, calls) << name;
    }
}

// Parameter names are made test-name friendly by replacing '+', so "clang++" becomes "clangxx".
INSTANTIATE_TEST_SUITE_P(Compilers, FunctionCoverage, testing::Values("gcc", "clang", "g++", "clang++"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             for (char& ch : n)
                                 if (ch == '+') ch = 'x';
                             return n;
                         });

// Two sources of one command each get their own counters from 0, their own
// record and their own module in the data file.
TEST(FunctionCoverageSources, EachSourceCountsOnItsOwn) {
    ZubWork work;
    work.write("a.c", "int a1(void) { return 1; }\nint a2(void) { return 2; }\n");
    work.write("b.c", "int a1(void);\nint a2(void);\nint b1(void) { return a1() + a2(); }\n"
                      "int main(void) { return b1() + a2() == 5 ? 0 : 1; }\n");
    // A single zub command compiles both sources with `-c`, producing a.o and b.o.
    RunResult r = work.zub({"-i", "f", "-n", work.file("prog.sym"), "gcc", "-c", "a.c", "b.c"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = work.zub({"gcc", "a.o", "b.o", "-o", "prog"});  // the link adds the run-time
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run({work.file("prog")}, work.options()).status, 0);
    symcheck::File symbols = symcheck::parse(read_file(work.file("prog.sym")));
    ASSERT_EQ(symbols.error, "");
    ASSERT_EQ(symbols.records.size(), 2u);
    std::string why;
    std::vector<RtRun> runs = read_runtime_data(work.file("prog.dat"), &why);
    ASSERT_EQ(runs.size(), 1u) << why;
    ASSERT_EQ(runs[0].files.size(), 2u);
    std::map<std::string, std::map<std::string, uint64_t>> by_source;
    for (const symcheck::Record& record : symbols.records) {
        for (const RtFile& f : runs[0].files)
            if (f.id == record.id) by_source[record.id] = counts_by_name(record, f);
        EXPECT_EQ(record.lines.front().substr(0, 2), "0 ");  // the first function record...
        EXPECT_NE(record.lines.front().find(" 0 0 "), std::string::npos);  // ...has counter 0
    }
    std::string a = symbols.records[0].id, b = symbols.records[1].id;
    // Records are not assumed to come in command order, so `a` is swapped to be a.c's id.
    if (a.ends_with("b.c")) std::swap(a, b);
    // `a2` counts 2 because both `b1` and `main` call it. That gives `b1() + a2()` = 3 + 2 = 5.
    EXPECT_EQ(by_source[a], (std::map<std::string, uint64_t>{{"a1", 1}, {"a2", 2}}));
    EXPECT_EQ(by_source[b], (std::map<std::string, uint64_t>{{"b1", 1}, {"main", 1}}));
}

// A source whose name holds a double quote and a backslash compiles through
// zub: every string literal of the instrumented file is escaped.
TEST(FunctionCoverageSources, AnAwkwardFileNameCompiles) {
    ZubWork work;
    // The actual file name is `we"ird\name.c`, with one quote and one backslash.
    const std::string name = "we\"ird\\name.c";
    work.write(name, "int f(void) { return 0; }\nint main(void) { return f(); }\n");
    Built b = build_and_run(work, {"gcc", "-o", "prog", name});
    ASSERT_EQ(b.error, "");
    ASSERT_EQ(b.runs[0].files.size(), 1u);
    // The module id is a path, so only its final component is compared with the name.
    EXPECT_TRUE(b.runs[0].files[0].id.ends_with("/" + name)) << b.runs[0].files[0].id;
    // There is one counter per function, and `f` and `main` are each called once.
    EXPECT_EQ(b.runs[0].files[0].f, (std::vector<uint64_t>{1, 1}));
}

}  // namespace

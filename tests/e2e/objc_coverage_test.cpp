// Objective-C through the zub binary: a program of classes, a category,
// class and instance methods, a C function among them, exceptions, a for-in
// loop and a block, built with gcc and clang (.m) and with g++ and clang++
// (.mm) against the GNU Objective-C run-time, runs with the test run-time,
// and every method's count is the number of its calls under its display
// name.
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

const char k_program[] = R"(#include <objc/runtime.h>
#include <stdio.h>
#ifdef __clang__
struct __objcFastEnumerationState { unsigned long state; id *itemsPtr; unsigned long *mutationsPtr; unsigned long extra[5]; };
#endif

__attribute__((objc_root_class))
@interface Root { Class isa; }
+ (id)new;
- (void)free;
- (void)fail;
@end

@implementation Root
+ (id)new { return class_createInstance(self, 0); }
- (void)free { object_dispose(self); }
- (void)fail { @throw self; }
@end

@interface Shape : Root { int w; int h; }
+ (id)withSide:(int)s;
- (int)area;
- (void)moveTo:(int)x y:(int)y;
@end

@implementation Shape
static int positive(int v) { return v < 0 ? -v : v; }
+ (id)withSide:(int)s {
  Shape *r = [self new];
  [r moveTo:s y:s];
  return r;
}
- (int)area { return positive(w * h); }
- (void)moveTo:(int)x y:(int)y { w = x; h = y; }
@end

@interface Shape (Drawing)
- (int)scaled:(int)k;
@end

@implementation Shape (Drawing)
- (int)scaled:(int)k {
  int total = 0;
  for (int i = 0; i < k; i++) total += [self area];
  return total;
}
@end

@interface Bag : Root { id items[3]; unsigned long mutations; }
- (void)put:(id)a :(id)b :(id)c;
- (unsigned long)countByEnumeratingWithState:(struct __objcFastEnumerationState *)state
                                     objects:(id *)buffer count:(unsigned long)length;
@end

@implementation Bag
- (void)put:(id)a :(id)b :(id)c { items[0] = a; items[1] = b; items[2] = c; }
- (unsigned long)countByEnumeratingWithState:(struct __objcFastEnumerationState *)state
                                     objects:(id *)buffer count:(unsigned long)length {
  (void)buffer; (void)length;
  if (state->state) return 0;
  state->state = 1;
  state->itemsPtr = items;
  state->mutationsPtr = &mutations;
  return 3;
}
@end

static int twice(int v) { return 2 * v; }

int main(void) {
  int sum = 0;
  Bag *bag = [Bag new];
  for (int i = 1; i <= 3; i++) {
    Shape *s = [Shape withSide:i];
    sum += [s area] + [s scaled:2];
    [s free];
  }
  [bag put:bag :bag :bag];
#if defined(__clang__) || !defined(__cplusplus)
  for (id item in bag) sum += item == bag;
#else
  sum += 3;  /* g++ compiles no for-in loops */
#endif
#ifdef __BLOCKS__
  int (^add)(int) = ^(int v) { return v + 1; };
  sum += add(0) + add(1) - 3;
#endif
  @try { [bag fail]; } @catch (id e) { (void)e; sum += 1; } @finally { sum += 1; }
  sum = twice(sum);
  [bag free];
  printf("%d\n", sum);
  return sum == 2 * (14 + 28 + 3 + 2) ? 0 : 1;
}
)";

struct Compiler {
    const char* name;    // the test's name
    const char* word;    // the command word
    const char* source;  // .m or .mm
    bool for_in;         // compiles for-in loops
    bool blocks;         // compiles blocks (with -fblocks and the blocks run-time)
};

// The folder of gcc's own headers, which holds the GNU run-time's objc/*.h;
// clang looks for them on the include path.
std::string gcc_include_dir() {
    RunResult r = run({"gcc", "-print-file-name=include"});
    std::string dir = r.out;
    while (!dir.empty() && dir.back() == '\n') dir.pop_back();
    return dir;
}

std::vector<std::string> command_for(const Compiler& c) {
    std::vector<std::string> command = {c.word, "-Wall", "-Werror", "-fobjc-exceptions"};
    std::string word = c.word;
    if (word == "gcc") command.push_back("-std=gnu11");
    // clang unwinds through gcc's run-time only with -fexceptions.
    if (word.starts_with("clang")) command.insert(command.end(), {"-fexceptions", "-I", gcc_include_dir()});
    if (c.blocks) command.push_back("-fblocks");
    command.insert(command.end(), {"-o", "prog", c.source, "-lobjc"});
    if (c.blocks) command.push_back("-lBlocksRuntime");
    return command;
}

// Display name (or nested-body text) -> count: the F counter of a kind-0
// record, the J counter of the other kinds named.
std::map<std::string, uint64_t> counts_of(const symcheck::Record& record, const RtFile& counts, int kind) {
    std::map<std::string, uint64_t> out;
    for (const std::string& line : record.lines) {
        std::istringstream in(line);
        int k = -1, counter = 0;
        unsigned number = 0, statements = 0, level = 0;
        std::string text;
        if (!(in >> k >> number >> statements >> counter >> level) || k != kind) continue;
        std::getline(in >> std::ws, text);
        const std::vector<uint64_t>& array = kind == 0 ? counts.f : counts.j;
        if (counter >= 0 && static_cast<size_t>(counter) < array.size()) out[text] += array[counter];
    }
    return out;
}

class ObjcCoverage : public testing::TestWithParam<Compiler> {};

TEST_P(ObjcCoverage, EveryMethodCountsItsCalls) {
    const Compiler& c = GetParam();
    ZubWork work;
    work.write(c.source, k_program);
    std::vector<std::string> args = {"-n", work.file("prog.sym")};
    for (const std::string& word : command_for(c)) args.push_back(word);
    RunResult r = work.zub(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = run({work.file("prog")}, work.options());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "94\n");

    symcheck::File symbols = symcheck::parse(read_file(work.file("prog.sym")));
    ASSERT_EQ(symbols.error, "");
    ASSERT_EQ(symbols.records.size(), 1u);
    std::string why;
    std::vector<RtRun> runs = read_runtime_data(work.file("prog.dat"), &why);
    ASSERT_EQ(runs.size(), 1u) << why;
    ASSERT_EQ(runs[0].files.size(), 1u);
    const symcheck::Record& record = symbols.records[0];
    const RtFile& counts = runs[0].files[0];
    EXPECT_EQ(counts.id, record.id);
    EXPECT_EQ(counts.checksum, record.checksum);

    std::map<std::string, uint64_t> methods = {
        {"+[Root new]", 4},
        {"-[Root free]", 4},
        {"-[Root fail]", 1},
        {"+[Shape withSide:]", 3},
        {"-[Shape area]", 9},
        {"-[Shape moveTo:]", 3},
        {"-[Shape(Drawing) scaled:]", 3},
        {"-[Bag put:]", 1},
        {"-[Bag countByEnumeratingWithState:]", c.for_in ? 2u : 0u},
        {"positive", 9},
        {"twice", 1},
        {"main", 1},
    };
    EXPECT_EQ(counts_of(record, counts, 0), methods);
    // The try block, its handler and its finally block run once each.
    using Counts = std::map<std::string, uint64_t>;
    EXPECT_EQ(counts_of(record, counts, 60), (Counts{{"", 1}}));
    EXPECT_EQ(counts_of(record, counts, 63), (Counts{{"id e", 1}}));
    EXPECT_EQ(counts_of(record, counts, 65), (Counts{{"", 1}}));
    // The for-in loop's probe counts its three items; the block its two calls.
    std::map<std::string, uint64_t> loops = counts_of(record, counts, 102);
    EXPECT_EQ(loops.size(), c.for_in ? 1u : 0u);
    if (c.for_in) {
        EXPECT_EQ(loops.begin()->second, 3u);
    }
    Counts blocks;
    if (c.blocks) blocks["block-^()"] = 2;
    EXPECT_EQ(counts_of(record, counts, 4), blocks);
}

INSTANTIATE_TEST_SUITE_P(Compilers, ObjcCoverage,
                         testing::Values(Compiler{"gcc", "gcc", "prog.m", true, false},
                                         Compiler{"clang", "clang", "prog.m", true, true},
                                         Compiler{"gxx", "g++", "prog.mm", false, false},
                                         Compiler{"clangxx", "clang++", "prog.mm", true, true}),
                         [](const testing::TestParamInfo<Compiler>& info) { return std::string(info.param.name); });

}  // namespace

// Objective-C class heads and methods through the parse driver: the class
// entries (category names, superclasses), the methods' entries and display
// names, which bodies get probes, and the instrumented text and records of
// whole files. Every token comes out once, in order, on its line.
#include <gtest/gtest.h>

#include "counters.h"
#include "forked.h"
#include "function_heads.h"
#include "objc_declarations.h"
#include "options.h"
#include "preparse.h"
#include "readertest.h"
#include "symbol_file.h"

namespace {

using Lines = std::vector<std::string>;

// One body handed to the function probes, as they see it.
struct ObjcBody {
    std::string name;    // display name
    uint32_t line = 0;   // function start line
    std::string scope;   // the current scope during the body
    uint32_t access = 0;
    bool suppressed = false;  // the suppression depth is active
};

std::vector<ObjcBody> g_objc_bodies;

void record_objc_body(SymbolEntry* entry, uint32_t) {
    g_objc_bodies.push_back({g_anal.function_display_name, g_anal.function_start_line,
                        g_anal.cur_scope ? sym_format_qualified_name(g_anal.cur_scope) : "", entry ? uint32_t{entry->access} : 0u,
                        skip_depth_is_active()});
}

// The text without blanks: what must come out of the analyser unchanged.
std::string without_blanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t'; });
    return text;
}

class ObjcTest : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        g_opts = ZubOptions{};
        g_objc_bodies.clear();
        decl_hooks().before_body = record_objc_body;
    }
    void TearDown() override {
        decl_hooks() = DeclHooks();
        g_opts = ZubOptions{};
        ReaderTest::TearDown();
    }

    // Reads an Objective-C text through the parse driver with a fresh symbol
    // fragment; the instrumented text after the head, without the module tail.
    std::string read(const std::string& input, Language language = LANG_OBJC) {
        g_objc_bodies.clear();
        symfile_open_fragment("src.m");
        open(input, language);
        EXPECT_EQ(parse_translation_unit(), 0);
        std::string out = output();
        size_t tail = out.find("\nZUB_MODULE_TAIL(");
        return tail == std::string::npos ? out : out.substr(0, tail);
    }

    // The same with every body passed through: the output is the input's echo.
    std::string echo(const std::string& input) {
        config("SKIP_FUNCTION_NAME=*");
        std::string out = read(input);
        config("SKIP_FUNCTION_NAME=");
        EXPECT_EQ(without_blanks(out), without_blanks(input)) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(input.begin(), input.end(), '\n')) << out;
        return out;
    }

    static std::vector<std::string> records() {
        std::vector<std::string> lines = forked::lines_of(symfile_state().fragment);
        return std::vector<std::string>(lines.begin() + 2, lines.end());
    }

    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const ObjcBody& b : g_objc_bodies) out.push_back(b.name);
        return out;
    }

    static const SymbolEntry* entry(const std::string& name, const SymbolEntry* scope = nullptr) {
        return sym_lookup(name, const_cast<SymbolEntry*>(scope), true);
    }
    // The function entries of a name in a scope.
    static std::vector<const SymbolEntry*> functions(const std::string& name, const SymbolEntry* scope) {
        std::vector<const SymbolEntry*> out;
        for (const SymbolEntry* e = sym_lookup_function(name, const_cast<SymbolEntry*>(scope), true); e; e = e->next)
            if (e->name == name && e->kind == st_function && e->parent == scope) out.push_back(e);
        return out;
    }
};

// --- Whole files: the instrumented text and the records -------------------------

TEST_F(ObjcTest, ImplementationMethodsAreInstrumentedUnderTheirSelectors) {
    EXPECT_EQ(read("@implementation Shape\n"
                   "- (void)draw { paint(); }\n"
                   "- (void)moveTo:(int)x y:(int)y { w = x; }\n"
                   "+ (id)shared { return 0; }\n"
                   "@end\n"),
              "@implementation Shape \n"
              "- ( void ) draw { ZUB_FSTART(\"-[Shape draw]\", 0) paint ( ) ; }  ZUB_FEND(\"-[Shape draw]\", 0, 0) \n"
              "- ( void ) moveTo : ( int ) x y : ( int ) y { ZUB_FSTART(\"-[Shape moveTo:]\", 1) w = x ; }  "
              "ZUB_FEND(\"-[Shape moveTo:]\", 1, 0) \n"
              "+ ( id ) shared { ZUB_FSTART(\"+[Shape shared]\", 2)  ZUB_STMT_RETURN(\"+[Shape shared]\", 2, 0) "
              "return 0 ;  ZUB_STMT_END }  ZUB_FEND_NR \n"
              "@end \n");
    EXPECT_EQ(records(), (Lines{"0 2 0 0 0 -[Shape draw]", "90 0 0 0 0", "1 2 1 0 0 -[Shape draw]",
                                "0 3 0 1 0 -[Shape moveTo:]", "90 0 0 0 0 ( int ) x y : ( int ) y",
                                "1 3 1 1 0 -[Shape moveTo:]", "0 4 0 2 0 +[Shape shared]", "90 0 0 0 0",
                                "13 4 1 2 1 0", "2 4 1 0 0 +[Shape shared]"}));
    // Made in the scope of Shape, with public access.
    ASSERT_EQ(g_objc_bodies.size(), 3u);
    for (const ObjcBody& b : g_objc_bodies) {
        EXPECT_EQ(b.scope, "Shape");
        EXPECT_EQ(b.access, 1u);
        EXPECT_FALSE(b.suppressed);
    }
    const SymbolEntry* shape = entry("Shape");
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->kind, st_class);
    EXPECT_EQ(functions("moveTo", shape).size(), 1u);
    EXPECT_EQ(g_anal.cur_scope, nullptr);
    EXPECT_EQ(g_anal.member_access, 0u);
    EXPECT_EQ(g_anal.objc_section, 0u);
}

TEST_F(ObjcTest, AnInterfaceRecordsDeclarationsOnly) {
    std::string input =
        "@interface NSObject { Class isa; } @end\n"
        "@interface Shape : NSObject { int w; }\n"
        "- (void)draw;\n"
        "@end\n";
    EXPECT_EQ(read(input), "@interface NSObject { Class isa ; } @end \n"
                           "@interface Shape : NSObject { int w ; } \n"
                           "- ( void ) draw ; \n"
                           "@end \n");
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(g_objc_bodies.empty());
    const SymbolEntry* shape = entry("Shape");
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->bases.size(), 1u);
    EXPECT_EQ(shape->bases[0], entry("NSObject"));
    ASSERT_EQ(functions("draw", shape).size(), 1u);
    EXPECT_FALSE(functions("draw", shape)[0]->is_definition);
    EXPECT_EQ(functions("draw", shape)[0]->access, 1u);
}

TEST_F(ObjcTest, AMethodBodyOutsideAnImplementationIsCopied) {
    EXPECT_EQ(read("@interface Shape\n- (void)draw { paint(); }\n@end\n"
                   "@implementation Shape\n- (void)fill { paint(); }\n@end\n"),
              "@interface Shape \n- ( void ) draw { paint ( ) ; } \n@end \n"
              "@implementation Shape \n- ( void ) fill { ZUB_FSTART(\"-[Shape fill]\", 0) paint ( ) ; }  "
              "ZUB_FEND(\"-[Shape fill]\", 0, 0) \n@end \n");
    ASSERT_EQ(g_objc_bodies.size(), 2u);
    EXPECT_EQ(g_objc_bodies[0].name, "-[Shape draw]");
    EXPECT_TRUE(g_objc_bodies[0].suppressed);
    EXPECT_FALSE(g_objc_bodies[1].suppressed);
    EXPECT_FALSE(skip_depth_is_active());
    EXPECT_EQ(records(), (Lines{"0 5 0 0 0 -[Shape fill]", "90 0 0 0 0", "1 5 1 0 0 -[Shape fill]"}));
}

TEST_F(ObjcTest, CategoriesNameTheirClassEntries) {
    EXPECT_EQ(read("@implementation Shape (Drawing)\n- (void)draw { }\n@end\n"),
              "@implementation Shape ( Drawing ) \n- ( void ) draw { ZUB_FSTART(\"-[Shape(Drawing) draw]\", 0) }  "
              "ZUB_FEND(\"-[Shape(Drawing) draw]\", 0, 0) \n@end \n");
    EXPECT_EQ(records(), (Lines{"0 2 0 0 0 -[Shape(Drawing) draw]", "90 0 0 0 0", "1 2 1 0 0 -[Shape(Drawing) draw]"}));
    ASSERT_TRUE(entry("Shape(Drawing)"));
    EXPECT_EQ(entry("Shape(Drawing)")->kind, st_class);
    // A class extension: Shape().
    echo("@interface Shape () - (void)hidden; @end\n");
    ASSERT_TRUE(entry("Shape()"));
    EXPECT_EQ(functions("hidden", entry("Shape()")).size(), 1u);
}

// --- The heads ---------------------------------------------------------------------

TEST_F(ObjcTest, ClassDeclarationsMakeTheFirstEntryOnly) {
    echo("@class A, B;\n@class C;\nint after(void) { return 0; }\n");
    EXPECT_TRUE(entry("A"));
    EXPECT_FALSE(entry("B"));
    EXPECT_TRUE(entry("C"));
    EXPECT_EQ(names(), (Lines{"after"}));
}

TEST_F(ObjcTest, HeadsWrittenApartAndProtocols) {
    echo("@ interface P0 <Proto, Other> - (void)a; @ end\n"
         "@interface Base <Proto> : Root <Q> { int i; } + (id)b; @end\n"
         "@ class Fwd;\n"
         "@ implementation P0 - (void)a { } @ end\n"
         "int after(void) { return 0; }\n");
    EXPECT_TRUE(entry("P0"));
    EXPECT_TRUE(entry("Fwd"));
    EXPECT_EQ(names(), (Lines{"-[P0 a]", "after"}));
    EXPECT_EQ(functions("b", entry("Base")).size(), 1u);
}

TEST_F(ObjcTest, VariadicMethodsEndTheirParametersBeforeTheEllipsis) {
    read("@implementation Log\n- (void)log:(const char *)fmt, ... { }\n@end\n");
    EXPECT_EQ(records(), (Lines{"0 2 0 0 0 -[Log log:]", "90 0 0 0 0 ( const char * ) fmt ,", "1 2 1 0 0 -[Log log:]"}));
    // A declaration's range, looked at while the output list still holds it.
    open("@interface Log\n- (void)log:(const char *)fmt, ...;\n@end\n", LANG_OBJC);
    ASSERT_EQ(parse_translation_unit(), 0);
    const std::vector<const SymbolEntry*> log = functions("log", entry("Log"));
    ASSERT_EQ(log.size(), 1u);
    ASSERT_TRUE(log[0]->param_first && log[0]->param_last);
    EXPECT_EQ(log[0]->param_first->token.text(), "( ");
    EXPECT_EQ(log[0]->param_last->token.text(), ", ");
}

// Selectors that are words of the language, class methods, several groups
// after one another, and the end of the file in the middle of a method list.
TEST_F(ObjcTest, SelectorsAndGroups) {
    echo("@implementation Root\n"
         "+ (id)new { return 0; }\n"
         "- (Class)class { return 0; }\n"
         "- (void)delete:(id)x { }\n"
         "+ (int)count { return 1; } - (int)size { return 2; }\n"
         "@end\n");
    EXPECT_EQ(names(), (Lines{"+[Root new]", "-[Root class]", "-[Root delete:]", "+[Root count]", "-[Root size]"}));
    echo("@implementation Open\n- (void)a { }\n- (void)b:(int)x\n");
    EXPECT_EQ(names(), (Lines{"-[Open a]"}));
}

// Items before the first method group (properties, synthesized accessors,
// C declarations) do not hide the methods after them.
TEST_F(ObjcTest, MethodsAfterOtherItemsAreStillMethods) {
    echo("@interface Shape : Root\n"
         "@property (nonatomic) int w;\n"
         "- (void)draw;\n"
         "@end\n"
         "@implementation Shape\n"
         "@synthesize w;\n"
         "static int drawn;\n"
         "- (void)draw { drawn++; }\n"
         "@dynamic h;\n"
         "- (void)fill { }\n"
         "@end\n"
         "@interface Bare : Root\n"
         "@end\n"
         "int after(void) { return 0; }\n");
    EXPECT_EQ(names(), (Lines{"-[Shape draw]", "-[Shape fill]", "after"}));
    EXPECT_TRUE(functions("w", entry("Shape")).empty());
    EXPECT_TRUE(entry("Bare"));
}

// Blocks and message expressions inside methods are the statement walk's;
// C functions around the classes and between their methods are ordinary
// functions of the scope around the class.
TEST_F(ObjcTest, FunctionsAroundTheClasses) {
    read("static int helper(int v) { return v; }\n"
         "@implementation Shape\n"
         "static int inner(int v) { return v - 1; }\n"
         "static int count = -1;\n"
         "- (int)area { return [self side] * helper(2) - inner(1); }\n"
         "@end\n"
         "int main(void) { void (^b)(void) = ^{ go(); }; b(); return 0; }\n");
    EXPECT_EQ(names(), (Lines{"helper", "inner", "-[Shape area]", "main"}));
    EXPECT_EQ(g_objc_bodies[1].scope, "");
    EXPECT_EQ(g_objc_bodies[1].access, 0u);
    EXPECT_EQ(g_objc_bodies[3].scope, "");
    EXPECT_TRUE(functions("count", entry("Shape")).empty());
    EXPECT_TRUE(functions("inner", entry("Shape")).empty());
}

// --- Limits ---------------------------------------------------------------------------

TEST_F(ObjcTest, LongNamesStopWithMessage33) {
    std::string long_name(14995, 'C');
    EXPECT_EXIT(read("@interface " + long_name + " (Drawing)\n@end\n"), testing::ExitedWithCode(1),
                "ZUB\\+\\+ error 33: Capacity restriction, something too big for ZUB\\+\\+ \\(file src.c:1\\)");
    EXPECT_EXIT(read("@implementation " + long_name + "\n\n- (void)draw { }\n@end\n"), testing::ExitedWithCode(1),
                "ZUB\\+\\+ error 33: Capacity restriction, something too big for ZUB\\+\\+ \\(file src.c:3\\)");
    // At the limit: "-[" name " draw]" of 15000 characters.
    std::string fits(15000 - 8, 'C');
    read("@implementation " + fits + "\n- (void)draw { }\n@end\n");
    ASSERT_EQ(g_objc_bodies.size(), 1u);
    EXPECT_EQ(g_objc_bodies[0].name.size(), 15000u);
}

// A category that is never closed ends where the head goes on: it is not
// read on to the end of the file.
TEST_F(ObjcTest, AnUnclosedCategoryEndsWithTheHead) {
    echo("@implementation Shape (Drawing\n- (void)draw { }\n@end\nint after(void) { return 0; }\n");
    EXPECT_TRUE(entry("Shape(Drawing"));
    EXPECT_EQ(names(), (Lines{"-[Shape(Drawing draw]", "after"}));
    echo("@interface Shape (Drawing ; int after(void) { return 0; }\n");
    EXPECT_EQ(names(), (Lines{"after"}));
}

}  // namespace

// The declaration side of the analyser: the dispatcher, class, namespace,
// using and typedef declarations, function heads and display names. Every
// test reads its text through the analyser, checks that the output holds
// every token once and in order, and looks at what was handed to the
// function probes (display name, start line, parameter text, template flag,
// scope) and at the name table.
#include <gtest/gtest.h>

#include <algorithm>

#include "counters.h"
#include "forked.h"
#include "function_heads.h"
#include "options.h"
#include "parameters.h"
#include "preparse.h"
#include "qualified_names.h"
#include "readertest.h"

namespace {

// One body handed to the function probes, as they see it.
struct Body {
    std::string name;    // display name
    uint32_t line = 0;   // function start line
    std::string params;  // the entry's parameter text
    bool is_template = false;
    std::string scope;  // the current scope during the body
    bool const_context = false;
    bool suppressed = false;  // the suppression depth is active
    uint32_t try_line = 0;
    bool definition = false;  // the entry is a definition (else a declaration's entry was used)
};

std::vector<Body> g_bodies;

// The echoed text of an entry's parameter list, as record 90 prints it.
std::string parameter_text(const SymbolEntry* entry) {
    std::string text;
    if (!entry || !entry->param_first) return text;
    for (const TokenNode* n = entry->param_first; n; n = n->next) {
        if (n == entry->param_first || n->token.code != 0) text += n->token.text();
        if (n == entry->param_last) break;
    }
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void record_body(SymbolEntry* entry, uint32_t try_line) {
    Body b;
    b.name = g_anal.function_display_name;
    b.line = g_anal.function_start_line;
    b.params = parameter_text(entry);
    b.is_template = entry && entry->is_template;
    b.scope = g_anal.cur_scope ? sym_format_qualified_name(g_anal.cur_scope) : "";
    b.const_context = g_anal.const_context != 0;
    b.suppressed = skip_depth_is_active();
    b.try_line = try_line;
    b.definition = entry && entry->is_definition;
    g_bodies.push_back(b);
}

// The text without blanks: what must come out of the analyser unchanged.
std::string squeeze(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

class DeclTest : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        // Bodies are passed through: the output is the echo of the input.
        config("SKIP_FUNCTION_NAME=*");
        g_bodies.clear();
        decl_hooks().before_body = record_body;
        g_opts.no_templates = 0;
    }
    void TearDown() override {
        decl_hooks() = DeclHooks();
        g_opts.no_templates = 0;
        ReaderTest::TearDown();
    }

    // Reads `input` through the analyser and returns the output; every
    // token comes out once, in order, every line in its place.
    std::string analyse(const std::string& input, Language language = LANG_CXX, bool echo = true) {
        g_bodies.clear();
        open(input, language);
        EXPECT_EQ(parse_translation_unit(), 0);
        std::string out = output();
        // Up to the module tail of a file that got probes, every line keeps its place.
        size_t tail = out.find("\n\nZUB_MODULE_TAIL(");
        std::string lines = tail == std::string::npos ? out : out.substr(0, tail + 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), std::count(input.begin(), input.end(), '\n')) << out;
        if (echo) {
            EXPECT_EQ(squeeze(out), squeeze(input)) << out;
        }
        return out;
    }

    // The display names of the bodies handed over, in order.
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const Body& b : g_bodies) out.push_back(b.name);
        return out;
    }
    std::vector<std::string> names_of(const std::string& input, Language language = LANG_CXX) {
        analyse(input, language);
        return names();
    }

    // The function entries of a name in a scope, in the order they were made.
    static std::vector<const SymbolEntry*> functions(const std::string& name, const SymbolEntry* scope = nullptr) {
        std::vector<const SymbolEntry*> out;
        for (const SymbolEntry* e = sym_lookup_function(name, const_cast<SymbolEntry*>(scope), true); e; e = e->next)
            if (e->name == name && e->kind == st_function && e->parent == scope) out.push_back(e);
        return out;
    }
    static std::vector<std::string> skip_list() { return param_values(PARAM_SKIP_FUNCTION_NAME); }
};

using Names = std::vector<std::string>;

// --- The dispatcher -------------------------------------------------------------

TEST_F(DeclTest, EmptyFileAndStrayClosingBrace) {
    EXPECT_EQ(analyse(""), "");
    EXPECT_TRUE(g_bodies.empty());
    // A "}" without its "{" at file level is echoed and the file goes on.
    EXPECT_EQ(names_of("} int f() { return 0; }\n"), Names{"f"});
}

TEST_F(DeclTest, NamespaceClassWalk) {
    analyse(
        "class B { };\n"
        "namespace N { class C : public B { public: C(int x) : m(x) {} int get() const { return m; } private: int m; "
        "}; }\n"
        "int after() { return 1; }\n");
    ASSERT_EQ(g_bodies.size(), 3u);
    EXPECT_EQ(g_bodies[0].name, "N::C::C");
    EXPECT_EQ(g_bodies[0].params, "( int x )");
    EXPECT_EQ(g_bodies[0].scope, "N::C");
    EXPECT_EQ(g_bodies[1].name, "N::C::get");
    EXPECT_EQ(g_bodies[1].params, "( ) const");
    EXPECT_EQ(g_bodies[2].name, "after");
    EXPECT_EQ(g_bodies[2].line, 3u);
    EXPECT_EQ(g_bodies[2].scope, "");

    SymbolEntry* n = sym_lookup("N", nullptr, true);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->kind, st_namespace);
    SymbolEntry* c = sym_lookup("C", n, true);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->bases.size(), 1u);
    EXPECT_EQ(c->bases[0], sym_lookup("B", nullptr, true));
    // Entries made in the class body carry the access in force: public.
    ASSERT_EQ(functions("get", c).size(), 1u);
    EXPECT_EQ(functions("get", c)[0]->access, 1u);
    EXPECT_TRUE(functions("m", c).empty());
    EXPECT_EQ(g_anal.member_access, 0u);
    EXPECT_EQ(g_anal.cur_scope, nullptr);
}

TEST_F(DeclTest, DeclarationsMakeEntriesOnly) {
    analyse("int x = 1, f(int);\n[[nodiscard]] int g(void);\nFoo bar(baz);\n");
    EXPECT_TRUE(g_bodies.empty());
    ASSERT_EQ(functions("f").size(), 1u);
    EXPECT_FALSE(functions("f")[0]->is_definition);
    EXPECT_EQ(functions("g").size(), 1u);
    EXPECT_EQ(functions("bar").size(), 1u);  // baz is an identifier: taken as a declaration
    // Objects: no entry.
    analyse("struct string { string(const char*); };\nint x(5); string s(\"a\"); int *p(&x);\n");
    EXPECT_TRUE(functions("x").empty());
    EXPECT_TRUE(functions("s").empty());
    EXPECT_TRUE(functions("p").empty());
}

TEST_F(DeclTest, ConstexprAndConstevalPassBodiesThrough) {
    analyse(
        "constexpr int sq(int x) { return x * x; }\n"
        "consteval int cube(int x) { return x * x * x; }\n"
        "int plain(int x) { return x; }\n"
        "constexpr auto l = [](int x) { return x; };\n");
    ASSERT_EQ(g_bodies.size(), 4u);
    EXPECT_TRUE(g_bodies[0].const_context);
    EXPECT_TRUE(g_bodies[1].const_context);
    EXPECT_FALSE(g_bodies[2].const_context);
    EXPECT_EQ(g_bodies[3].name, "lambda-[]");
    EXPECT_TRUE(g_bodies[3].const_context);
    // In C, consteval is an ordinary name.
    analyse("int consteval(int x) { return x; }\n", LANG_C);
    ASSERT_EQ(g_bodies.size(), 1u);
    EXPECT_EQ(g_bodies[0].name, "consteval");
    EXPECT_FALSE(g_bodies[0].const_context);
}

TEST_F(DeclTest, Templates) {
    analyse(
        "template <class T> T tmax(T a, T b) { return a < b ? b : a; }\n"
        "template <class T> using Vec = T*;\n"
        "template <class T> constexpr T pi = T(3.14);\n"
        "template <class T> concept Big = sizeof(T) > 1 && requires(T t) { t.f(); };\n"
        "template class Other<int>;\n"
        "int plain(int x) { return x; }\n");
    ASSERT_EQ(g_bodies.size(), 2u);
    EXPECT_EQ(g_bodies[0].name, "tmax");
    EXPECT_TRUE(g_bodies[0].is_template);
    EXPECT_EQ(g_bodies[1].name, "plain");
    EXPECT_FALSE(g_bodies[1].is_template);
    EXPECT_TRUE(sym_is_class_template(sym_lookup("Vec", nullptr, true), false));
    EXPECT_TRUE(sym_is_template_name(sym_lookup("pi", nullptr, true)));
    EXPECT_TRUE(sym_is_template_name(sym_lookup("Big", nullptr, true)));
}

TEST_F(DeclTest, ClassTemplatesWithAndWithoutNoTemplates) {
    const std::string text =
        "template <class T> class V { public: void f() { } };\n"
        "void g() { }\n";
    analyse(text);
    ASSERT_EQ(g_bodies.size(), 2u);
    EXPECT_EQ(g_bodies[0].name, "V::f");
    EXPECT_FALSE(g_bodies[0].suppressed);
    EXPECT_TRUE(sym_is_class_template(sym_lookup("V", nullptr, true), false));
    g_opts.no_templates = 1;
    analyse(text);
    ASSERT_EQ(g_bodies.size(), 2u);
    EXPECT_TRUE(g_bodies[0].suppressed);   // the class template's members get no probes
    EXPECT_FALSE(g_bodies[1].suppressed);  // the depth is lowered after the class
    EXPECT_FALSE(skip_depth_is_active());
}

TEST_F(DeclTest, RequiresClausesAreReadAsConstraints) {
    analyse(
        "template <class T> concept C = true;\n"
        "template <class T> void f(T) requires C<T> { }\n"
        "template <class T> requires C<T> && (sizeof(T) > 2) T g(T x) { return x; }\n"
        "template <class T> requires requires { typename T::type; } struct S { void h() { } };\n"
        "template <class T> struct P {\n"
        "  P() requires C<T> && requires(T t) { t.x; } : a() { }\n"
        "  P(const P&) requires C<T> = default;\n"
        "  T a;\n"
        "};\n");
    EXPECT_EQ(names(), (Names{"f", "g", "S::h", "P::P"}));
    EXPECT_TRUE(g_bodies[0].is_template);
    EXPECT_TRUE(g_bodies[1].is_template);
    EXPECT_TRUE(sym_is_class_template(sym_lookup("S", nullptr, true), false));
}

TEST_F(DeclTest, LinkageEnumsFriendsAndAssembler) {
    analyse(
        "extern \"C\" { int f(void) { return 0; } }\n"
        "enum class E : unsigned char { A, B };\n"
        "enum E2 { X, Y } e2f(void) { return X; }\n"
        "class K { friend class X; friend void g(int) { } void m() { } };\n"
        "asm(\"nop\");\n"
        "__asm void raw(void) { mov r0, r1 }\n"
        "int last(void) { return 1; }\n");
    EXPECT_EQ(names(), (Names{"f", "e2f", "g", "K::m", "last"}));
    EXPECT_EQ(sym_lookup("E", nullptr, true), nullptr);
}

TEST_F(DeclTest, NakedFunctionsJoinTheSkipList) {
    analyse(
        "__attribute__((naked)) void isr(void) { __asm__(\"nop\"); }\n"
        "void handler(void) __attribute__((naked));\n"
        "void handler(void) { }\n"
        "void other(void) __attribute__((noinline));\n");
    EXPECT_EQ(names(), Names{"handler"});  // isr is copied raw
    EXPECT_EQ(skip_list(), (std::vector<std::string>{"*", "isr", "handler"}));
    // A name with a comma is one value of the list.
    analyse("struct A { void operator,(int) __attribute__((naked)); };\n");
    EXPECT_EQ(skip_list().back(), "A::operator_,");
}

// An assembler function's body is copied raw from the input; where tokens
// of it were read ahead (as by a look-ahead that ran on past an unbalanced
// group before it), it is read through them, and everything keeps its order.
TEST_F(DeclTest, AssemblerBodyReadAheadKeepsItsOrder) {
    const std::string input = "asm x t(){ if a } b;\n";
    open(input, LANG_C);
    for (TokenCode code = tok_peek(); code != KW_IF;) code = tok_peek_further();
    EXPECT_EQ(parse_translation_unit(), 0);
    EXPECT_EQ(squeeze(output()), squeeze(input)) << output();
    EXPECT_TRUE(g_bodies.empty());
}

// A splice read after a literal left open over a line end stays after it
// where the directive line held in the glued run before the literal goes out
// first: moved before the literal, it would put the literal a line later.
TEST_F(DeclTest, SpliceAfterLiteralStaysAfterItPastAHeldDirective) {
    const std::string out = analyse("template<>struct V}V<\n#\n1\x83>`\"t\nu\"\\\n v;\n", LANG_CXX, false);
    EXPECT_NE(out.find("#\n\"t\nu\" \\\n"), std::string::npos) << out;
}

// The ">>" that closes "V<...>" is parted: its first ">" ends the name, its
// second is the next token, and a ">" spliced onto the ">>" follows. The
// directive line held in the name waits until the second half is out:
// written between the halves, it would leave the second ">" and the spliced
// ">" to read as ">>" (">", ">>" for ">>", ">").
TEST_F(DeclTest, HalvesOfAShiftStayTogetherPastAHeldDirective) {
    const std::string out = analyse("template<>struct V}V<\n#\n1\x83>>\\\n>;\n", LANG_CXX, false);
    EXPECT_NE(out.find("V<1\x83>>>;"), std::string::npos) << out;
}

TEST_F(DeclTest, CSharpAccessorsAndArrowBlocks) {
    analyse(
        "namespace Shapes { class Circle {\n"
        "  public int X { get { return x; } set { x = value; } }\n"
        "  public int Y { get; set; }\n"
        "  Func<int,int> f = x => { return x; };\n"
        "} }\n",
        LANG_CSHARP);
    EXPECT_EQ(names(), (Names{"Shapes::Circle::get", "Shapes::Circle::set", "lambda-[]"}));
    EXPECT_EQ(g_bodies[0].line, 2u);
}

TEST_F(DeclTest, PragmaLinesBetweenDeclarations) {
    // A pragma line between declarations goes to the pragma handler, which
    // replaces its line; one inside a template parameter list is echoed.
    std::string out = analyse(
        "int a;\n#pragma ZUB skip\nint f() { return 0; }\n#pragma ZUB endskip\n"
        "template <class T,\n#pragma ZUB count\n class U> U g(T) { return U(); }\n",
        LANG_CXX, false);
    EXPECT_EQ(names(), (Names{"f", "g"}));
    EXPECT_TRUE(g_bodies[0].suppressed);
    EXPECT_FALSE(g_bodies[1].suppressed);
    EXPECT_TRUE(g_bodies[1].is_template);
    EXPECT_EQ(out.find("#pragma ZUB skip"), std::string::npos) << out;
    EXPECT_NE(out.find("\n#pragma ZUB count\n"), std::string::npos) << out;
}

TEST_F(DeclTest, LexicalErrorsStopWithMessage26) {
    forked::Result r = forked::run([&] {
        open("int a;\nchar c = 'x;\n", LANG_C);
        parse_translation_unit();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Syntax error in file src.c at line 2 \n"), std::string::npos) << r.err;
    // operator ( not followed by ")".
    r = forked::run([&] {
        open("struct A {\n int operator(x) (int); };\n");
        parse_translation_unit();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Syntax error in file src.c at line 2 \n"), std::string::npos) << r.err;
}

TEST_F(DeclTest, DeepNestingIsEchoedWithoutExhaustingTheStack) {
    std::string deep = std::string(100000, '{') + "int f() { return 0; }" + std::string(100000, '}') + "\n";
    analyse(deep + "int g() { return 1; }\n");
    EXPECT_EQ(names(), Names{"g"});
    std::string parens = "int " + std::string(50000, '(') + "x" + std::string(50000, ')') + ";\nint h() { return 2; }\n";
    analyse(parens);
    EXPECT_EQ(names(), Names{"h"});
}

// --- Function heads -----------------------------------------------------------

TEST_F(DeclTest, ParameterRangesAndDeclarations) {
    analyse("int f(int a, int b) { return a + b; }\n");
    ASSERT_EQ(g_bodies.size(), 1u);
    EXPECT_EQ(g_bodies[0].params, "( int a , int b )");
    EXPECT_EQ(g_bodies[0].line, 1u);

    // The definition uses the entry of the earlier declaration.
    analyse("int f(int);\n\nint f(int x) { return x; }\n");
    ASSERT_EQ(g_bodies.size(), 1u);
    EXPECT_EQ(g_bodies[0].params, "( int )");
    EXPECT_FALSE(g_bodies[0].definition);
    EXPECT_EQ(g_bodies[0].line, 3u);
    EXPECT_EQ(functions("f").size(), 1u);

    // Overloads: each definition finds its own declaration.
    analyse("void o(int);\nvoid o(char *, int = 0);\nvoid o(char *p, int n) { }\nvoid o(int x) { }\nvoid o(double) { }\n");
    ASSERT_EQ(g_bodies.size(), 3u);
    EXPECT_EQ(g_bodies[0].params, "( char * , int = 0 )");
    EXPECT_EQ(g_bodies[1].params, "( int )");
    EXPECT_EQ(g_bodies[2].params, "( double )");
    EXPECT_EQ(functions("o").size(), 3u);
}

TEST_F(DeclTest, WhatMayFollowAParameterList) {
    analyse(
        "struct C { void g() const &; virtual void f() = 0; C() = default; C(const C&) = delete; int m; };\n"
        "void C::g() const & noexcept override { }\n"
        "auto t(int x) -> int { return x; }\n"
        "auto u(int x) noexcept(true) -> decltype(x) override final { return x; }\n"
        "int f(void) __pure;\nvoid h(int) __swi(0x10);\nvoid __irq handler(void) { }\n"
        "void at(void) @ \"ROM\";\n");
    ASSERT_EQ(names(), (Names{"C::g", "t", "u", "handler"}));
    EXPECT_EQ(g_bodies[0].params, "( ) const &");
    SymbolEntry* c = sym_lookup("C", nullptr, true);
    EXPECT_TRUE(functions("f", c).empty());
    EXPECT_EQ(functions("C", c).size(), 0u);
    EXPECT_EQ(functions("f").size(), 1u);
    EXPECT_EQ(functions("h").size(), 1u);
    EXPECT_EQ(functions("at").size(), 1u);
}

TEST_F(DeclTest, ParenthesizedDeclarators) {
    analyse(
        "int (*fp)(int);\nint (f)(int x) { return x; }\n"
        "void (*signal(int sig, void (*func)(int)))(int);\n"
        "wrap(on_tick)(int t) { }\n");
    EXPECT_EQ(names(), (Names{"f", "on_tick"}));
    EXPECT_EQ(g_bodies[1].params, "( int t )");
    EXPECT_EQ(functions("fp").size(), 1u);
    EXPECT_EQ(functions("signal").size(), 1u);
}

TEST_F(DeclTest, FunctionTryBlocksAndMemberInitializers) {
    analyse(
        "struct C { int m; int a, b; C(); C(int x) : a(x), b{x} { } };\n"
        "C::C()\ntry : m(0) { } catch (...) { }\n");
    ASSERT_EQ(names(), (Names{"C::C", "C::C"}));
    EXPECT_EQ(g_bodies[0].try_line, 0u);
    EXPECT_EQ(g_bodies[1].try_line, 3u);
    EXPECT_EQ(g_bodies[1].line, 2u);
}

TEST_F(DeclTest, MemberInitializersEndAtTheEndOfTheConstructor) {
    // A list that meets the end of input, a ";" or a "}" ends there.
    analyse("struct C { C() : a(1)\n");
    analyse("struct C { C() : a(1), b(2) }; int f() { return 0; }\n");
    EXPECT_EQ(names(), Names{"f"});
    analyse("C::C() : a(1) ; int g() { return 0; }\n");
    EXPECT_EQ(names(), Names{"g"});
}

TEST_F(DeclTest, OldStyleDefinitionsInC) {
    const std::string text = "int f(a, b) int a; char *b; { return a; }\nint g(void) { return 0; }\n";
    EXPECT_EQ(names_of(text, LANG_C), (Names{"f", "g"}));
    EXPECT_EQ(g_bodies[0].params, "( a , b )");
    EXPECT_EQ(names_of(text), Names{"g"});
    // In C "->" after a parameter list ends the head.
    EXPECT_EQ(names_of("auto t(int x) -> int { return x; }\n", LANG_C), Names{});
}

TEST_F(DeclTest, SealedAndNewDependOnTheDialect) {
    analyse("void f() sealed;\n");
    EXPECT_TRUE(functions("f").empty());
    config("DIALECT_CXX=MICROSOFT");
    analyse("void f() sealed;\nclass R sealed { void g() { } };\n");
    EXPECT_EQ(functions("f").size(), 1u);
    EXPECT_EQ(names(), Names{"R::g"});
    config("DIALECT_CXX=ANSI");
    EXPECT_EQ(names_of("class R sealed { void g() { } };\n"), Names{"g"});
}

TEST_F(DeclTest, Lambdas) {
    analyse("auto l = [=](int x) mutable -> int { return x; };\nauto m = [] { return 1; };\n");
    ASSERT_EQ(names(), (Names{"lambda-[]", "lambda-[]"}));
    EXPECT_EQ(g_bodies[0].params, "( int x )");
    EXPECT_EQ(g_bodies[1].params, "");
    // Not recorded in C, C# or Java.
    EXPECT_EQ(names_of("int a[] = { [0] = 1 };\n", LANG_C), Names{});
    // A "[" where no expression can start is no lambda.
    EXPECT_EQ(names_of("int m[2][2]{{1, 2}, {3, 4}};\nauto [x, y]{p};\nauto& [a, b] = q;\nint g() { return 0; }\n"),
              Names{"g"});
}

TEST_F(DeclTest, ArrayDeclaratorsStayInTheirClass) {
    analyse(
        "namespace N { struct T { char buf[16]{}; int grid[2][3] = {}; void f() { } }; int after() { return 0; } }\n");
    EXPECT_EQ(names(), (Names{"N::T::f", "N::after"}));
}

TEST_F(DeclTest, AttributesBeforeTheFirstParameter) {
    analyse(
        "void f([[maybe_unused]] int x) { }\n"
        "void g(__attribute__((unused)) int y) { }\n"
        "int v(...) { return 0; }\n");
    EXPECT_EQ(names(), (Names{"f", "g", "v"}));
    EXPECT_EQ(g_bodies[0].params, "( [[ maybe_unused ]] int x )");
}

TEST_F(DeclTest, DefaultTemplateArgumentsHoldingLess) {
    analyse(
        "template <int N, bool B = N < 16> class X { void f() { } };\n"
        "template <int N, bool B = (N > 16)> struct Y { void g() { } };\n"
        "template <template <class> class TT, class U = typename U::template rebind<int>::other> struct Z { void h() "
        "{ } };\n");
    EXPECT_EQ(names(), (Names{"X::f", "Y::g", "Z::h"}));
    EXPECT_TRUE(sym_is_class_template(sym_lookup("X", nullptr, true), false));
}

// --- Display names ------------------------------------------------------------------

struct DisplayCase {
    const char* text;
    std::vector<std::string> names;
};

TEST_F(DeclTest, DisplayNames) {
    const DisplayCase cases[] = {
        {"int f(void) { return 0; }", {"f"}},
        {"namespace N { namespace M { void f() { } } }", {"N::M::f"}},
        {"namespace N::M { void f() { } } namespace N { void g() { } }", {"N::M::f", "N::g"}},
        {"namespace { int f(void) { return 0; } }", {"anonymous-namespace::f"}},
        {"namespace N { inline namespace v1 { struct S { void f(); }; } } namespace N { inline namespace v1 { } "
         "namespace v1 { void S::f() { } } }",
         {"N::S::f"}},
        {"struct O { struct I { void f() { } }; }; void O::I::g() { }", {"O::I::f", "O::I::g"}},
        {"struct C { void g(); }; void C::g() { }", {"C::g"}},
        {"void X::g() { }", {"X::g"}},
        {"struct C { C(); ~C(); }; C::C() { } C::~C() { }", {"C::C", "C::~C"}},
        {"struct C { C() { } ~C() { } };", {"C::C", "C::~C"}},
        {"struct D { friend struct Z; ~D() { } };", {"D::~D"}},
        {"struct A { }; bool operator==(const A&, const A&) { return true; }", {"operator_=="}},
        {"struct C { int operator()(int) { return 0; } void* operator new[](unsigned long); };"
         "void* C::operator new[](unsigned long n) { return 0; }",
         {"C::operator_()", "C::operator_new[]"}},
        {"struct C { operator bool() const; operator const char *() { return 0; } }; C::operator bool() const { "
         "return true; }",
         {"C::operator_constchar*", "C::operator_bool"}},
        {"namespace ns { struct str { }; } struct A { operator ns::str(); }; A::operator ns::str() { return {}; }",
         {"A::operator_ns::str"}},
        {"struct A { friend int operator+(A, A) { return 0; } friend void h(A&) { } };", {"operator_+", "h"}},
        {"template <class T> struct V { void f(); }; template <> void V<int>::f() { } "
         "template <class T> void V<T>::f() { }",
         {"V::f", "V::f"}},
        {"template <class T> struct V { }; template <> struct V<int> { void f() { } };", {"V<int>::f"}},
        {"namespace ns { struct B { }; template <class T> void f(T) { } template <> void f<ns::B>(ns::B) { } }",
         {"ns::f", "ns::f<ns::B>"}},
        {"struct { int a; void f() { } } s;", {"<unnamed-type>::f"}},
        {"struct [[deprecated]] S { void f() { } }; class alignas(8) T { void g() { } };", {"S::f", "T::g"}},
        {"namespace [[deprecated]] N { void f() { } } namespace M __attribute__((visibility(\"hidden\"))) { void "
         "g() { } }",
         {"N::f", "M::g"}},
        {"void C::f (int x) { }", {"C::f"}},
        {"struct stat { int s; }; int stat(const char *p, struct stat *b) { return 0; }", {"stat::stat"}},
        {"namespace lib { int count(int); struct S { }; } using namespace lib; int count(int x) { return x; } "
         "struct T { int count() { return 0; } };",
         {"count", "T::count"}},
        {"auto l = [](int x) { return x; }; struct K { int (*p)(int) = [](int y) { return y; }; };",
         {"lambda-[]", "lambda-[]"}},
        {"template <class T> struct V { }; template <class T> struct V<T*> { void p() { } };", {"V<T*>::p"}},
    };
    for (const DisplayCase& c : cases) EXPECT_EQ(names_of(std::string(c.text) + "\n"), c.names) << c.text;
    EXPECT_EQ(names_of("struct stat { int s; }; int stat(const char *p, struct stat *b) { return 0; }\n", LANG_C),
              Names{"stat"});
}

// The name patterns of the function probes see the display names.
TEST_F(DeclTest, SkipAndEmbedPatternsMatchDisplayNames) {
    config("SKIP_FUNCTION_NAME=N::*, *::helper");
    config("EMBED_FUNCTION_NAME=*::run");
    std::string out = analyse(
        "namespace N { void a() { } }\n"
        "struct S { void helper() { } void run() { } };\n"
        "void helper() { }\n"
        "template <class T> struct V { T get() { return T(); } };\n",
        LANG_CXX, false);
    EXPECT_EQ(names(), (Names{"N::a", "S::helper", "S::run", "helper", "V::get"}));
    EXPECT_EQ(out.find("ZUB_FSTART(\"N::a\""), std::string::npos) << out;
    EXPECT_EQ(out.find("ZUB_FSTART(\"S::helper\""), std::string::npos) << out;
    EXPECT_NE(out.find("ZUB_FEND_MAIN(\"S::run\""), std::string::npos) << out;
    EXPECT_NE(out.find("ZUB_FSTART(\"helper\""), std::string::npos) << out;
    EXPECT_NE(out.find("ZUB_FSTART(\"V::get\""), std::string::npos) << out;
    // Under -no-templates the member of the class template is passed through.
    g_opts.no_templates = 1;
    out = analyse("template <class T> struct V { T get() { return T(); } };\nint f() { return 0; }\n", LANG_CXX, false);
    EXPECT_EQ(out.find("ZUB_FSTART(\"V::get\""), std::string::npos) << out;
    EXPECT_NE(out.find("ZUB_FSTART(\"f\""), std::string::npos) << out;
}

// --- Classes, namespaces, using and typedef -----------------------------------------------

TEST_F(DeclTest, ClassHeads) {
    analyse(
        "template <class T> class B { };\nclass C { };\nclass A : public B<int>, virtual C, public Unknown { };\n"
        "class X;\nstruct S *f(void) { return 0; }\nstruct S s;\n");
    SymbolEntry* a = sym_lookup("A", nullptr, true);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->bases.size(), 2u);
    EXPECT_EQ(a->bases[0], sym_lookup("B", nullptr, true));
    EXPECT_EQ(a->bases[1], sym_lookup("C", nullptr, true));
    EXPECT_TRUE(sym_lookup("X", nullptr, true));
    EXPECT_EQ(names(), Names{"f"});
    // class A::B is entered in A.
    analyse("struct A { struct B; }; struct A::B { void f() { } };\n");
    SymbolEntry* outer = sym_lookup("A", nullptr, true);
    EXPECT_TRUE(sym_lookup("B", outer, true));
    EXPECT_EQ(names(), Names{"A::B::f"});
}

TEST_F(DeclTest, NamespacesAndUsing) {
    analyse(
        "namespace std { namespace filesystem { } template <class T> class vector { }; class string { }; }\n"
        "namespace fs = std::filesystem;\n"
        "using namespace std;\n"
        "namespace N { using namespace std::filesystem; using namespace nowhere; }\n"
        "using Vec = std::vector<int>;\nusing X = int;\nusing P = std::string*;\n");
    SymbolEntry* fs = sym_lookup("fs", nullptr, true);
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->kind, st_namespace);
    EXPECT_TRUE(sym_using_list_has(sym_get_global_scope()->using_list, "std"));
    SymbolEntry* n = sym_lookup("N", nullptr, true);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->using_list, ";filesystem;");
    SymbolEntry* vec = sym_lookup("Vec", nullptr, true);
    ASSERT_TRUE(vec);
    EXPECT_EQ(vec->kind, st_typedef);
    EXPECT_EQ(vec->target, sym_lookup("vector", sym_lookup("std", nullptr, true), true));
    EXPECT_EQ(sym_lookup("X", nullptr, true), nullptr);
    EXPECT_EQ(sym_lookup("P", nullptr, true), nullptr);
    // A using-declaration makes its namespace visible.
    analyse("namespace lib { class Str { }; }\nnamespace M { using lib::Str; }\n");
    EXPECT_EQ(sym_lookup("M", nullptr, true)->using_list, ";lib;");
}

TEST_F(DeclTest, Typedefs) {
    analyse(
        "typedef struct S { int a; } S, *PS;\n"
        "typedef long long LL;\ntypedef int A[4], *P;\ntypedef unsigned long ULONG;\n"
        "typedef int (*CMP)(const void *, const void *);\ntypedef int F(int);\ntypedef char NAME[32];\n"
        "typedef enum { RED, GREEN } COLOR;\ntypedef void G(int) __attribute__((noreturn));\nint after;\n"
        "class Q { };\ntypedef Q (*QF)(Q, S, Q);\ntypedef Q QQ, *QP;\n");
    SymbolEntry* s = sym_lookup("S", nullptr, true);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, st_class);
    SymbolEntry* ps = sym_lookup("PS", nullptr, true);
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->kind, st_typedef);
    EXPECT_EQ(ps->target, nullptr);
    for (const char* name : {"LL", "A", "P", "ULONG", "CMP", "F", "NAME", "COLOR"})
        EXPECT_TRUE(sym_lookup(name, nullptr, true)) << name;
    EXPECT_EQ(sym_lookup("QQ", nullptr, true)->target, sym_lookup("Q", nullptr, true));
    EXPECT_EQ(sym_lookup("QP", nullptr, true)->target, nullptr);
    // A parameter of a function type is no typedef: S stays a class.
    EXPECT_EQ(s->kind, st_class);
    EXPECT_EQ(sym_lookup("QF", nullptr, true), nullptr);
    // The modifier after a function type does not run the typedef past its ";".
    EXPECT_TRUE(functions("after").empty());
    config("DIALECT_CXX=MICROSOFT");
    analyse("typedef void (__stdcall *PFN)(int);\n");
    EXPECT_EQ(sym_lookup("PFN", nullptr, true), nullptr);
    EXPECT_EQ(sym_lookup("__stdcall", nullptr, true), nullptr);
}

TEST_F(DeclTest, TypedefsInC) {
    analyse("typedef unsigned int uint;\ntypedef uint size_type;\ntypedef struct node { struct node *next; } node_t;\n",
            LANG_C);
    for (const char* name : {"uint", "size_type", "node_t"}) EXPECT_TRUE(sym_lookup(name, nullptr, true)) << name;
}

TEST_F(DeclTest, LastComponent) {
    EXPECT_EQ(decl_last_component("f"), "f");
    EXPECT_EQ(decl_last_component("A::B::f"), "f");
    EXPECT_EQ(decl_last_component("A<B::C>::f"), "f");
    EXPECT_EQ(decl_last_component("f<std::pair<int, int>>"), "f<std::pair<int, int>>");
    EXPECT_EQ(decl_last_component("A::operator_std::string"), "operator_std::string");
    EXPECT_EQ(decl_last_component("A::operator_<"), "operator_<");
    EXPECT_EQ(decl_last_component("A::operator_>"), "operator_>");
}

}  // namespace

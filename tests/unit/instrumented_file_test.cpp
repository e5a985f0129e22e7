// The instrumented file as a whole: the banner, the mode definitions, the
// definition block before the zub.h inclusion, the #line, the module tail,
// the escaping of every string zub writes, and a file that compiles and
// counts with the test run-time.
#include <gtest/gtest.h>

#include <regex>

#include "bodytest.h"
#include "memory.h"

namespace {

class InstrumentedFile : public BodyTest {
protected:
    // The whole written file, the date of the banner masked.
    std::string written(const std::string& id = "/src/f.c") {
        out_finish_file(id);
        std::string text = testutil::read_file(dir.file("out.c"));
        return std::regex_replace(text, std::regex("Instrumented at : .{24}"), "Instrumented at : DATE....................");
    }
};

const char k_banner[] =
    "/****************************************************************************\n"
    "*           ZUB++, Test Coverage Analyzer for C/C++, Version 9.1.4.1        *\n"
    "*                                                                           *\n"
    "*                             Instrumented code                             *\n"
    "*                                                                           *\n"
    "*    Monitor name    : MON                                                  *\n"
    "*    Instrumented at : DATE....................                             *\n"
    "*    Source file     : f.c                                                  *\n"
    "*                                                                           *\n"
    "*   Instruments C and C++ sources for function, decision and condition      *\n"
    "*   coverage and for timing.               Copyright (c) 1996-2022 Brennick *\n"
    "****************************************************************************/\n"
    "\n";

TEST_F(InstrumentedFile, OneFunctionInTheDefaultMode) {
    walk("int x;\nvoid g(void) { x(); }\n");
    symfile_state().checksum = 0x1234ABCD;  // as the merge leaves it
    EXPECT_EQ(written(), std::string(k_banner) +
                             "#define ZUB_FUNCTION\n"
                             "#define ZUB_DECISION\n"
                             "#define ZUB_FN         \"/src/f.c\"\n"
                             "#define ZUB_FNBASE     \"f.c\"\n"
                             "#define ZUB_FNCRC      0XD7AA2\n"
                             "#define ZUB_TS         1700000001\n"
                             "#define ZUB_FP         0X1234ABCD\n"
                             "#define ZUB_FID        0XD7AA2101\n"
                             "#define ZUB_F_SIZE     1\n"
                             "#define ZUB_J_SIZE     1\n"
                             "#define ZUB_TF_SIZE    0\n"
                             "#define ZUB_C_SIZE     0\n"
                             "#define ZUB_TIME_SIZE  0\n"
                             "#include \"zub.h\"\n"
                             "ZUB_MODULE_HEAD((void *) 0)\n"
                             "#line 1 \"f.c\"\n"
                             "int x ; \n"
                             "void g ( void ) { ZUB_FSTART(\"g\", 0) x ( ) ; }  ZUB_FEND(\"g\", 0, 0) \n"
                             "\n"
                             "ZUB_MODULE_TAIL(\"/src/f.c\",\"" +
                             symfile_get_data_file_name() + "\",1700000001,0X1234ABCD,1,1,0,0,0)\n");
}

TEST_F(InstrumentedFile, WithoutProbesNoInclusionNoDefinitionsNoTail) {
    g_opts.mode.multicondition = 1;
    walk("int x;\nint f(void);\n");
    EXPECT_EQ(written(), std::string(k_banner) +
                             "#define ZUB_FUNCTION\n"
                             "#define ZUB_DECISION\n"
                             "#define ZUB_MULTICONDITION\n"
                             "#line 1 \"f.c\"\n"
                             "int x ; \n"
                             "int f ( void ) ; \n");
}

TEST_F(InstrumentedFile, TimerTimingAndAZeroChecksum) {
    config("TIMER=&my_clock");
    mode(false, false, false, true);
    walk("void g(void) { }\nvoid h(void) { }\n");
    std::string text = written();
    EXPECT_NE(text.find("#define ZUB_FUNCTION\n#define ZUB_TIMING\n#define ZUB_EXCLUSIVE_TIMING\n#define ZUB_FN "),
              std::string::npos);
    EXPECT_NE(text.find("#define ZUB_FP         0\n"), std::string::npos);
    EXPECT_NE(text.find("#define ZUB_F_SIZE     2\n#define ZUB_J_SIZE     0\n#define ZUB_TF_SIZE    0\n"
                        "#define ZUB_C_SIZE     0\n#define ZUB_TIME_SIZE  2\n#include \"zub.h\"\n"
                        "ZUB_MODULE_HEAD(&my_clock)\n#line 1"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(",1700000001,0,2,0,0,0,2)\n"), std::string::npos);
    // Inclusive timing wins when both are on.
    mode(false, false, true, true);
    walk("void g(void) { }\n");
    text = written();
    EXPECT_NE(text.find("#define ZUB_TIMING\n#define ZUB_INCLUSIVE_TIMING\n#define ZUB_FN "), std::string::npos);
}

// A probe put while the next token is read ahead (the reader has passed its
// line end, peeking or joining a name) follows the token echoed last; the
// token read ahead keeps its own line.
TEST_F(InstrumentedFile, ProbesKeepTokensOnTheirLines) {
    open("}\n\nx\ny z\n", LANG_CXX);
    tok_next_echo();        // }
    tok_peek();             // x, with y read ahead
    out_emit_probe(" P ", 0);
    tok_next_echo();        // x
    tok_next_echo();        // y
    out_emit_probe(" Q ", 0);
    tok_next_echo();        // z
    EXPECT_EQ(output(), "}  P \n\nx \ny  Q z \n");
}

TEST(NameChecksum, Examples) {
    EXPECT_EQ(out_name_checksum(""), 0x55D43u);
    EXPECT_EQ(out_name_checksum("abc"), 0xAEB39u);
    EXPECT_EQ(out_name_checksum("ABC"), 0xAEB39u);
    EXPECT_EQ(out_name_checksum("a/b"), 0xAEB44u);
    EXPECT_EQ(out_name_checksum("a\\b"), 0xAEB44u);
    EXPECT_EQ(out_name_checksum("\xE9"), 0xFFF5456Fu);
    EXPECT_EQ(out_name_checksum("C:\\work\\f.c"), out_name_checksum("c:/WORK/F.C"));
    EXPECT_EQ(out_name_checksum("\xE9x"), out_name_checksum("\xE9x") & 0xFFFFF);  // reduced again by the next byte
}

TEST_F(InstrumentedFile, DataFileNames) {
    struct Case {
        const char* value;
        const char* name;
    } const cases[] = {
        {"/data/run", "/data/run.dat"},
        {"/data/run.dat", "/data/run.dat"},
        {"run.dat.old", "run.dat.old.dat"},
        {".dat", ".dat.dat"},  // four characters do not count as an extension
        {"/data/run.DAT", "/data/run.DAT.dat"},  // paths compare byte for byte here
        {"a\\b", "a\\b.dat"},
    };
    for (const Case& c : cases) {
        config(std::string("DATAFILE=") + c.value);
        EXPECT_EQ(out_data_file_name(), c.name) << c.value;
    }
    config("DATAFILE=%DEFAULT%");
    EXPECT_EQ(out_data_file_name(), symfile_get_data_file_name());
    config("DATAFILE=");
    EXPECT_EQ(out_data_file_name(), symfile_get_data_file_name());

    // Escaped in the tail like every string.
    config("DATAFILE=C:\\data\\run");
    walk("void g(void) { }\n");
    EXPECT_NE(written().find("ZUB_MODULE_TAIL(\"/src/f.c\",\"C:\\\\data\\\\run.dat\","), std::string::npos);
}

TEST_F(InstrumentedFile, EveryStringIsEscaped) {
    const std::string id = "/src/a \"b\"\\c\td\n?\?=?\??.c";
    g_typed_source_name = "a \"b\"\\c\td\n?\?=?\??.c";
    walk("void g(void) { }\n");
    std::string text = written(id);
    const std::string literal = "a \\\"b\\\"\\\\c\\011d\\012?\\?=?\\?\\?.c";
    EXPECT_NE(text.find("#define ZUB_FN         \"/src/" + literal + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#define ZUB_FNBASE     \"" + literal + "\"\n"), std::string::npos);
    EXPECT_NE(text.find(str_printf("#define ZUB_FNCRC      %#X\n", out_name_checksum(id))), std::string::npos);
    EXPECT_NE(text.find("#line 1 \"" + literal + "\"\n"), std::string::npos);
    EXPECT_NE(text.find("ZUB_MODULE_TAIL(\"/src/" + literal + "\","), std::string::npos);
}

// A directive line that arrives while the output line holds text starts a
// line of its own; a directive other than a line marker then puts the
// numbering back with a "#line" for the line before the current one.
TEST_F(InstrumentedFile, DirectiveLinesStartALineOfTheirOwn) {
    struct Case {
        std::vector<Tok> before;  // echoed first
        bool no_resync;
        const char* out;
    } const cases[] = {
        {{{TOK_IDENT, "x"}}, false, "x \n#line 4\n#pragma weak w\n"},
        {{{TOK_IDENT, "x"}}, true, "x \n#pragma weak w\n"},
        {{}, false, "#pragma weak w\n"},
        // A raw-string piece that ends its line leaves the line empty.
        {{{TOK_IDENT, "s"}, {TOK_RAW_STRING_PART, "R\"(a\n"}}, false, "s R\"(a\n#pragma weak w\n"},
    };
    for (const Case& c : cases) {
        open("", LANG_C);
        g_cur_line = 5;
        for (const Tok& t : c.before) out_emit_token(t.text, t.code);
        out_emit_directive_line("#pragma weak w\n", c.no_resync);
        EXPECT_EQ(output(), c.out) << c.out;
    }
}

// The echo of a token glued to the next (lex_token_glued) loses its blank
// when the next token's echo follows it with nothing but splices between:
// a probe, a line end or a directive line between them keeps it, and so
// does a text inserted after it later, which never runs into the user's
// text. A text of eight characters and its blank lose the blank as well.
TEST_F(InstrumentedFile, GluedTokensGoOutWithoutTheirBlank) {
    struct Case {
        void (*between)();  // after the glued ":" and before "::g"
        const char* out;
    } const cases[] = {
        {[] {}, ":::g \n"},
        {[] { out_emit_text("\\\n"); }, ":\\\n::g \n"},
        {[] { out_emit_probe("P(1) ", 0); }, ": P(1) ::g \n"},
        {[] { out_emit_newline(); }, ": \n::g \n"},
        {[] { out_emit_directive_line("#pragma w\n", true); }, ": \n#pragma w\n::g \n"},
    };
    for (const Case& c : cases) {
        open("", LANG_C);
        out_emit_token(std::string(":"), TOK_COLON | OUT_GLUED);
        c.between();
        out_emit_token(std::string("::g"), TOK_SCOPE);
        EXPECT_EQ(output(), c.out) << c.out;
    }
    open("", LANG_C);
    out_emit_token(std::string(":"), TOK_COLON | OUT_GLUED);
    TokenNode* colon = out_get_tail();
    out_emit_token(std::string("::g"), TOK_SCOPE);
    out_emit_token(std::string("@2345678"), TOK_IDENT | OUT_GLUED);
    out_emit_token(std::string_view("."), TOK_DOT | OUT_GLUED);
    out_emit_token(std::string("x"), TOK_IDENT);
    out_insert_after(colon, "P(2) ", 0);
    EXPECT_EQ(output(), ": P(2) ::g @2345678.x \n");
    // A chain of ":" glued before "::" ("a:::::"), parted by a probe: every
    // ":" of it stands alone again, read as it came.
    open("", LANG_C);
    for (int i = 0; i < 3; ++i) out_emit_token(std::string(":"), TOK_COLON | OUT_GLUED);
    out_emit_probe("P(3) ", 0);
    out_emit_token(std::string("::"), TOK_SCOPE);
    EXPECT_EQ(output(), ": : : P(3) :: \n");
    // ... and a "<:" glued before the chain ("<:::::"): "<::" and a blank
    // would be "<" and "::" to a C++ compiler.
    open("", LANG_CXX);
    out_emit_token(std::string("<:"), TOK_LBRACKET | OUT_GLUED);
    for (int i = 0; i < 2; ++i) out_emit_token(std::string(":"), TOK_COLON | OUT_GLUED);
    out_emit_probe("P(4) ", 0);
    out_emit_token(std::string("::"), TOK_SCOPE);
    EXPECT_EQ(output(), "<: : : P(4) :: \n");
}

// A directive line that ends the input without its newline: whatever goes
// out after it (text held back until the end) starts a line of its own instead of joining
// the directive line; a newline ends it, and the module tail, which begins
// with its own, adds no empty line. A directive line that a splice ends
// where the input ends takes the next directive line as its continuation,
// and any other text after an empty line that ends it.
TEST_F(InstrumentedFile, TextAfterADirectiveLineWithoutItsNewline) {
    struct Case {
        void (*write)();
        const char* out;
        const char* after_splice;  // after "#x\\\n"
    } const cases[] = {
        {[] {}, "#x", "#x\\\n"},
        {[] { out_emit_token(std::string("y"), TOK_IDENT); }, "#x\ny \n", "#x\\\n\ny \n"},
        {[] { out_emit_token(std::string_view("y"), TOK_IDENT); }, "#x\ny \n", "#x\\\n\ny \n"},
        {[] { out_emit_text("y"); }, "#x\ny\n", "#x\\\n\ny\n"},
        {[] { out_echo_now("\n"); }, "#x\n\n", "#x\\\n\n\n"},
        {[] { out_emit_newline(); }, "#x\n", "#x\\\n\n"},
        {[] { out_emit_directive_line("#pragma weak w\n", true); }, "#x\n#pragma weak w\n",
         "#x\\\n#pragma weak w\n"},
    };
    for (const Case& c : cases) {
        open("", LANG_C);
        out_emit_directive_line("#x", true);
        c.write();
        EXPECT_EQ(output(), c.out) << c.out;
        open("", LANG_C);
        out_emit_directive_line("#x\\\n", true);
        c.write();
        EXPECT_EQ(output(), c.after_splice) << c.after_splice;
    }
    // A backslash that ends the directive line (blanks may follow it) stays
    // a character of it: an empty comment keeps the newline after it from
    // splicing the next line onto the directive line.
    for (const char* line : {"#\\", "#define X 2 \\ \t\r", "#x \\\\"}) {
        for (const Case& c : cases) {
            open("", LANG_C);
            out_emit_directive_line(line, true);
            c.write();
            std::string want = c.out;
            if (want != "#x") want.replace(2, 0, "/**/");
            want.replace(0, 2, line);
            EXPECT_EQ(output(), want) << line << " then " << c.out;
        }
    }
    // The module tail, and a decision held back to the end of the input.
    struct Last {
        const char* line;
        const char* before_next;
    } const lasts[] = {{"#x", "#x\n"}, {"#\\", "#\\/**/\n"}, {"#define X 2 \\ \t\r", "#define X 2 \\ \t\r/**/\n"},
                       {"#x \\\\", "#x \\\\/**/\n"}, {"#x\\\n", "#x\\\n\n"}};
    for (const Last& last : lasts) {
        open("", LANG_C);
        out_emit_directive_line(last.line, true);
        out_set_has_probes();
        const std::string before_next = std::string("\n") + last.before_next;
        EXPECT_NE(written().find(before_next + "ZUB_MODULE_TAIL("), std::string::npos) << last.line;
        // A decision whose groups the input leaves open, read ahead over the
        // last line: the line stays after its tokens, the tail after it.
        walk(std::string("void f(void) { if ({) (} ") + last.line);
        const std::string text = written();
        EXPECT_LT(text.find("if ( "), text.find(before_next + "ZUB_MODULE_TAIL(")) << last.line;
        EXPECT_NE(text.find(before_next + "ZUB_MODULE_TAIL("), std::string::npos) << last.line;
    }
    open("", LANG_C);
    out_emit_directive_line("#x \\ y", true);  // a backslash within the line
    out_emit_newline();
    EXPECT_EQ(output(), "#x \\ y\n");
}

// The capture holds what is echoed (tokens and texts), never newlines,
// directive lines or probes, and no more than a record text can hold.
TEST_F(InstrumentedFile, CaptureHoldsEchoesUpToARecordText) {
    open("", LANG_C);
    out_begin_capture();
    out_emit_token(std::string("a"), TOK_IDENT);
    out_emit_newline();
    out_emit_directive_line("#pragma weak w\n", false);
    out_emit_probe(" ZUB_P ", 0);
    out_emit_text("\\");
    out_emit_token(std::string_view("b"), TOK_IDENT);
    out_end_capture();
    EXPECT_EQ(out_capture_text(), "a \\b");  // one trailing blank removed
    out_emit_token(std::string("c"), TOK_IDENT);
    EXPECT_EQ(out_capture_text(), "a \\b");  // the capture has ended

    // Short echoes up to the limit and past it: the last one is cut, none is added after it.
    out_begin_capture();
    for (int i = 0; i < 6000; ++i) out_emit_token(std::string(i % 2 ? "cd" : "ab"), TOK_IDENT);
    out_end_capture();
    EXPECT_EQ(out_capture_text().size(), TOKEN_TEXT_MAX);
    EXPECT_EQ(out_capture_text().substr(TOKEN_TEXT_MAX - 7), "d ab cd");  // the 5000th echo cut after 2 of 3

    out_begin_capture();
    for (int i = 0; i < 2000; ++i) out_emit_token(std::string("abcdefgh"), TOK_IDENT);
    out_end_capture();
    EXPECT_EQ(out_capture_text().size(), TOKEN_TEXT_MAX);
    EXPECT_EQ(out_capture_text().substr(TOKEN_TEXT_MAX - 7), "h abcde");
    EXPECT_NE(output().find("abcdefgh abcdefgh \n"), std::string::npos);  // the output itself is whole
}

TEST_F(InstrumentedFile, AFileThatCannotBeWrittenStops) {
    forked::Result r = forked::run([this] { out_begin_file(dir.file("no/such/out.c")); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error 9: Cannot create file " + dir.file("no/such/out.c") + ": No such file or directory"),
              std::string::npos)
        << r.err;
    if (!testutil::path_exists("/dev/full")) return;
    r = forked::run([] {
        out_begin_file("/dev/full");
        out_emit_token(std::string("x"), TOK_IDENT);
        out_finish_file("/src/f.c");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error 34: Cannot write file /dev/full: No space left on device"), std::string::npos)
        << r.err;
}

// Names of any length go out whole: a banner field widens its line, and a
// probe carries the longest display name there is.
TEST_F(InstrumentedFile, LongNamesAreNeverCut) {
    g_typed_source_name = std::string(60, 's') + ".c";
    display_name = std::string(15000, 'n');
    walk("void g(void) { }\n");
    std::string text = written();
    EXPECT_NE(text.find("*    Source file     : " + g_typed_source_name + "    *\n"), std::string::npos);
    EXPECT_NE(text.find("ZUB_FSTART(\"" + display_name + "\", 0) "), std::string::npos);
    EXPECT_NE(text.find(" ZUB_FEND(\"" + display_name + "\", 0, 0) "), std::string::npos);
}

// A source whose path holds a double quote, a backslash, a tab and what
// would be a trigraph compiles (trigraphs on), runs and reports itself under
// its own name.
TEST_F(InstrumentedFile, AnAwkwardPathCompilesAndCounts) {
    const std::string id = "/src/a \"b\"\\c\t?\?/.c";  // the data file has one line per id
    g_typed_source_name = "a \"b\"\\c\t?\?/.c";
    walk("void g(void) { }\nint main(void) { g(); g(); return 0; }\n");
    testutil::RtFile counts;
    ASSERT_TRUE(build_and_run("gcc", "awkward.c", id, &counts, {"-std=c99", "-Wno-trigraphs"}));
    EXPECT_EQ(counts.id, id);
    EXPECT_EQ(counts.f, (std::vector<uint64_t>{2, 1}));
    EXPECT_EQ(counts.time_stamp, 1700000001);
}

}  // namespace

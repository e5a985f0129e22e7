// The final text: the second preprocessor run's output mended so that the
// compiler's main file is the source, the head has no comments and no
// marker's name forms a trigraph.
#include <gtest/gtest.h>

#include "final_text.h"
#include "testutil.h"

namespace {

const std::string kInst = "/tmp/zub-x/ZUB.7.1.a.c";

// The head of gcc -E -C over an instrumented file: the run-time header's
// include between markers of the instrumented file, the banner and the
// header's comments, then the user's text from the #line of its source on.
const std::string kGccHead = "# 0 \"" + kInst +
                             "\"\n"
                             "# 1 \"/work//\"\n"
                             "# 0 \"<built-in>\"\n"
                             "# 0 \"<command-line>\"\n"
                             "# 1 \"/usr/include/stdc-predef.h\" 1 3 4\n"
                             "/* Copyright */\n"
                             "#define __STDC_IEC_559__ 1\n"
                             "# 0 \"<command-line>\" 2\n"
                             "# 1 \"" +
                             kInst +
                             "\"\n"
                             "/****\n"
                             "*  Instrumented at : Sun Dec 13 09:06:29 2026  *\n"
                             "****/\n"
                             "# 27 \"" +
                             kInst +
                             "\"\n"
                             "# 1 \"/rt/zub.h\" 1\n"
                             " # define ZUB_LIVE 1\n"
                             "#undef ZUB_LIVE\n"
                             "typedef int zub_t; /* a note */ const char* zub_s = \"/* kept */\"; // line note\n"
                             "char zub_c = '\"'; /* over\n"
                             "two lines */ int zub_i;\n"
                             "# 28 \"" +
                             kInst + "\" 2\n";

TEST(FinalText, TheHeadNamesTheSourceAndLosesItsCommentsAndMacros) {
    std::string user = "# 1 \"a.c\"\n# 0 \"a.c\"\n#define X 1\n# 1 \"a.c\"\nint f(int a) { switch (a) { case 1: a++; /* FALLTHRU */\n"
                       "case 2: return a; } return 0; }\n";
    std::string out = mended_final_text(kGccHead + user, kInst, "a.c");
    // After the first marker the head's lines are a system header's; the
    // marker of the working folder (-g) stays.
    const std::string head = "# 0 \"a.c\"\n"
                             "# 1 \"/work//\"\n"
                             "# 0 \"<built-in>\" 3\n"
                             "# 0 \"<command-line>\" 3\n"
                             "# 1 \"/usr/include/stdc-predef.h\" 1 3 4\n"
                             " \n"
                             "\n"
                             "# 0 \"<command-line>\" 2 3\n"
                             "# 1 \"a.c\" 3\n"
                             "\n\n \n"
                             "# 27 \"a.c\" 3\n"
                             "# 1 \"/rt/zub.h\" 1 3\n"
                             "\n\n"
                             "typedef int zub_t;   const char* zub_s = \"/* kept */\"; \n"
                             "char zub_c = '\"'; \n"
                             "  int zub_i;\n"
                             "# 28 \"a.c\" 2 3\n";
    // The user's text keeps its comments (gcc reads a fall-through comment)
    // and the macros of -g3.
    EXPECT_EQ(out, head + user);
    // Without a change of the source's text the final text stays the same.
    std::string later = kGccHead;
    later.replace(later.find("09:06:29"), 8, "23:59:59");
    EXPECT_EQ(mended_final_text(later + user, kInst, "a.c"), out);
}

// clang's head, naming `main` for the instrumented file, with `banner`,
// and `system` after the flags of every marker but the first that lacks 3.
std::string clang_head(const std::string& main, const std::string& banner, const std::string& system) {
    return "# 1 \"" + main + "\"\n# 1 \"<built-in>\" 1" + system + "\n# 1 \"<built-in>\" 3\n# 1 \"<command line>\" 1" +
           system + "\n# 1 \"<built-in>\" 2" + system + "\n# 1 \"" + main + "\" 2" + system + "\n" + banner + "\n";
}

TEST(FinalText, ClangsHeadAndNamesWithEscapes) {
    // A source named with a quote and a backslash: the markers hold them
    // escaped, and the source's marker still ends the head.
    const std::string source = "q\"b\\s.c";
    const std::string quoted = "q\\\"b\\\\s.c";
    const std::string user = "# 1 \"" + quoted + "\"\nint x; /* kept */\n";
    EXPECT_EQ(mended_final_text(clang_head(kInst, "/* banner */", "") + user, kInst, source),
              clang_head(quoted, " ", " 3") + user);
}

// The second run writes a marker's name as the file is named: a "?" after
// a "?" there is escaped, in the head and in the user's text, so that no
// trigraph forms when the compiler reads it under -std=c99. The rest of the
// user's text stays as it is.
TEST(FinalText, NoTrigraphFormsInAMarkersName) {
    const std::string inst = "/tmp/zub-x/ZUB.7.1.tri__-m.c";
    std::string text = "# 0 \"" + inst + "\"\n# 1 \"/i?\?/zub.h\" 1\nint zub;\n# 2 \"" + inst +
                       "\" 2\n# 1 \"tri?\?-m.c\"\n# 1 \"tri?\?-m.c\"\nconst char* f = \"tri?\\?-m.c\";\n"
                       "# 1 \"h?\?-.h\" 1 3\nint h; /* ?\?- */\n";
    EXPECT_EQ(mended_final_text(text, inst, "tri?\?-m.c"),
              "# 0 \"tri?\\?-m.c\"\n# 1 \"/i?\\?/zub.h\" 1 3\nint zub;\n# 2 \"tri?\\?-m.c\" 2 3\n# 1 \"tri?\\?-m.c\"\n"
              "# 1 \"tri?\\?-m.c\"\nconst char* f = \"tri?\\?-m.c\";\n# 1 \"h?\\?-.h\" 1 3\nint h; /* ?\?- */\n");
}

// A text without the source's marker (a template that writes none) keeps
// its lines; the markers of the instrumented file name the source.
TEST(FinalText, ATextWithoutTheSourcesMarker) {
    EXPECT_EQ(mended_final_text("# 1 \"" + kInst + "\"\nint x;\n", kInst, "a.c"), "# 1 \"a.c\"\nint x;\n");
    EXPECT_EQ(mended_final_text("", kInst, "a.c"), "");
    EXPECT_EQ(mended_final_text("int x;", kInst, "a.c"), "int x;");
}

TEST(FinalText, TheFileIsMendedInPlace) {
    testutil::TempDir dir;
    std::string path = dir.file("final.i");
    testutil::write_file(path, "# 0 \"" + kInst + "\"\n# 1 \"a.c\"\nint x;\n");
    mend_final_text(path, kInst, "a.c");
    EXPECT_EQ(testutil::read_file(path), "# 0 \"a.c\"\n# 1 \"a.c\"\nint x;\n");
    EXPECT_EXIT(mend_final_text(dir.file("missing.i"), kInst, "a.c"), testing::ExitedWithCode(1),
                "ZUB\\+\\+ error 22: .*missing.i");
}

}  // namespace

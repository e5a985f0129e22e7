// Fall-through comments: the source taken apart, the run of labels found
// from a keyword's line, the comment copied so that gcc judges it at every
// level as the source's, and the comments written before their labels in
// the instrumented file of every mode.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "bodytest.h"
#include "fallthrough_comments.h"

namespace {

using Texts = std::vector<std::string>;

// The items of a text as "kind:line:text".
Texts items_of(const std::string& text) {
    static const char* const kinds[] = {"w", ":", "o", "c", "#"};
    Texts out;
    for (const FtcItem& item : ftc_scan_source(text))
        out.push_back(std::string(kinds[item.kind]) + std::to_string(item.line) + " " +
                      text.substr(item.begin, item.end - item.begin));
    return out;
}

TEST(FallthroughScan, CommentsAndWordsOutsideLiteralsAndDirectives) {
    EXPECT_EQ(items_of("a: /* x\n y */ case\n// c \\\n d\nb"),
              (Texts{"w1 a", ":1 :", "c1 /* x\n y */", "w2 case", "c3 // c \\\n d", "w5 b"}));
    // Words and comments inside literals are none; "::" is no colon.
    EXPECT_EQ(items_of("\"case /*\" 'x' R\"d(\ncase // )d\" ns::a"),
              (Texts{"o1 \"case /*\"", "o1 'x'", "o1 R\"d(\ncase // )d\"", "w2 ns", "o2 ::", "w2 a"}));
    // A directive line, with a comment that spans lines, is one item.
    EXPECT_EQ(items_of("  # if A /*\n*/ && B\ncase 1e+5:"),
              (Texts{"#1 # if A /*\n*/ && B", "w3 case", "o3 1e+5", ":3 :"}));
    // A "#" after a comment still starts a directive; one after a token does not.
    EXPECT_EQ(items_of("/**/ #x\na #b"), (Texts{"c1 /**/", "#1 #x", "w2 a", "o2 #", "w2 b"}));
    // Splices between tokens count their lines.
    EXPECT_EQ(items_of("a \\\n b \\  \n c"), (Texts{"w1 a", "w2 b", "w3 c"}));
}

// The run of labels of the n-th label keyword on a line.
struct RunRow {
    const char* source;
    uint32_t line, n;
    const char* keyword;
    Texts labels;    // the user labels before the keyword
    Texts comments;  // right before the first label
};

TEST(FallthroughScan, LabelRuns) {
    const RunRow rows[] = {
        {"x++;\n/* fall through */\ncase 2:", 3, 1, "case", {}, {"/* fall through */"}},
        {"x++; // a\n/* b */ default:", 2, 1, "default", {}, {"// a", "/* b */"}},
        // The comment before the first user label counts; one between labels does not.
        {"x++; /* ft */ one: /* no */ two:\ncase 2:", 2, 1, "case", {"one", "two"}, {"/* ft */"}},
        {"case 1: x++; /* a */ case 2: /* b */ case 3:", 1, 2, "case", {}, {"/* a */"}},
        {"case 1: x++; /* a */ case 2: /* b */ case 3:", 1, 3, "case", {}, {"/* b */"}},
        // The end of a case label is no user label.
        {"case A: /* a */ case ns::B: /* b */ default:", 1, 3, "default", {}, {"/* b */"}},
        {"x++; /* a */ default: /* b */ case 2:", 1, 2, "case", {}, {"/* b */"}},
        // The keyword must be where the count says.
        {"x = y; /* a */ case 2:", 1, 2, "case", {}, {}},
        {"x = y; /* a */ case 2:", 1, 1, "default", {}, {}},
        {"x = y; /* a */ case 2:", 2, 1, "case", {}, {}},
        // A directive line ends the search.
        {"x++; /* a */\n#endif\ncase 2:", 3, 1, "case", {}, {}},
        {"x++; /* a */\n#endif\nl: case 2:", 3, 1, "case", {"l"}, {}},
    };
    for (const RunRow& row : rows) {
        std::string text = row.source;
        FtcLabelRun run = ftc_label_run(text, ftc_scan_source(text), row.line, row.n, row.keyword);
        Texts labels(run.user_labels.begin(), run.user_labels.end());
        Texts comments(run.comments.begin(), run.comments.end());
        EXPECT_EQ(labels, row.labels) << row.source;
        EXPECT_EQ(comments, row.comments) << row.source;
    }
}

// Comments and their copies: each on one line, "/*" and "*/" only at its ends.
const std::pair<const char*, const char*> kCopies[] = {
    {"/* fall through */", "/* fall through */"},
    {"// falls thru", "/* falls thru*/"},
    {"//FALLTHRU", "/*FALLTHRU*/"},
    {"/* FALLTHROUGH */", "/* FALLTHROUGH */"},
    {"/* Intentional fall-through - see a/b */", "/* Intentional fall-through - see a/b */"},
    {"// fall through - x */ y", "/* fall through - x * / y*/"},
    {"/* fall through /* twice */", "/* fall through / * twice */"},
    {"// ends in a slash /", "/* ends in a slash / */"},
    {"/**/", "/**/"},
    {"/* hello */", "/* hello */"},
    {"/*\n * fall through\n */", "/*| |  * fall through |  */"},
    {"/* fall\n through */", "/*| fall |  through */"},
    {"/* fall through -\r\n x */", "/*| fall through - |  x */"},
    {"// fall through \\\n more", "/*| fall through  |  more*/"},
};

TEST(FallthroughScan, CommentCopies) {
    for (const auto& [comment, copy] : kCopies) EXPECT_EQ(ftc_comment_copy(comment), copy) << comment;
}

// The lines that gcc -Wimplicit-fallthrough=level names in a file.
std::set<int> fallthrough_lines(const testutil::TempDir& dir, const std::string& text, int level) {
    std::string path = dir.file("ft.c");
    testutil::write_file(path, text);
    testutil::RunResult r = testutil::run(
        {"gcc", "-c", "-o", dir.file("ft.o"), "-Wimplicit-fallthrough=" + std::to_string(level), "-x", "c", path});
    std::set<int> lines;
    static const std::regex kWarning(R"(ft\.c:([0-9]+):[0-9]+: warning: this statement may fall through)");
    for (std::sregex_iterator it(r.err.begin(), r.err.end(), kWarning), end; it != end; ++it)
        lines.insert(std::stoi((*it)[1]));
    return lines;
}

// gcc takes every copy at every level exactly as the comment it copies.
TEST(FallthroughScan, GccJudgesACopyAsTheComment) {
    testutil::TempDir dir;
    std::string source, copied;
    for (const auto& [comment, copy] : kCopies) {
        // One function per comment, each falling through on a line of its own.
        std::string head = "int f" + std::to_string(&comment - &kCopies[0].first) + "(int x) { switch (x) {\ncase 1: x++; ";
        std::string lines(std::count(comment, comment + strlen(comment), '\n'), '\n');
        source += head + comment + "\ncase 2: x++; } return x; }\n";
        copied += head + copy + lines + "\ncase 2: x++; } return x; }\n";
    }
    for (int level = 1; level <= 5; ++level) {
        std::set<int> plain = fallthrough_lines(dir, source, level);
        EXPECT_EQ(fallthrough_lines(dir, copied, level), plain) << "level " << level;
        if (level > 1) {
            EXPECT_FALSE(plain.empty()) << "level " << level;
        }
    }
}

// The comments reach the instrumented file right before their run of labels,
// after every probe, in every mode; the source file is read through the
// line marker that names it.
class FallthroughComments : public BodyTest {
protected:
    std::string run(const std::string& source_text, bool decision, bool multicondition = false) {
        std::string path = dir.file("user.c");
        testutil::write_file(path, source_text);
        mode(decision, multicondition);
        std::string text = instrument("# 1 \"" + path + "\"\n" + strip_comments(source_text));
        return text.substr(text.find("switch"));
    }
    // What the preprocessor leaves of a text: its comments become blanks (the
    // newlines in them stay).
    static std::string strip_comments(const std::string& text) {
        std::string out = text;
        for (const FtcItem& item : ftc_scan_source(text))
            if (item.kind == FTC_COMMENT)
                for (size_t k = item.begin; k < item.end; ++k)
                    if (out[k] != '\n') out[k] = ' ';
        return out;
    }
};

TEST_F(FallthroughComments, BeforeTheirLabelsAfterEveryProbe) {
    const char* source =
        "int f(int x, int y) {\n"
        "  if (y) goto again;\n"
        "  switch (x) {\n"
        "  case 1: y++; /* fall through */ case 2:\n"
        "    y++;\n"
        "    // falls thru\n"
        "  again:\n"
        "  default:\n"
        "    y++;\n"
        "  }\n"
        "  return y;\n"
        "}\n";
    EXPECT_EQ(run(source, false),
              "switch ( x ) { \n"
              "case 1 : y ++ ; /* fall through */ case 2 : \n"
              "y ++ ; \n"
              "\n"
              "/* falls thru*/ again : \n"
              "default : \n"
              "y ++ ; \n"
              "} \n"
              "return y ; \n"
              "}  ZUB_FEND_NR \n");
    std::string probed = run(source, true);
    EXPECT_NE(probed.find("y ++ ;  ZUB_CASE_PREV(2) /* fall through */ case 2 :"), std::string::npos) << probed;
    EXPECT_NE(probed.find("\n/* falls thru*/ again : \n ZUB_CASE_PREV(3) default :"), std::string::npos) << probed;
}

}  // namespace

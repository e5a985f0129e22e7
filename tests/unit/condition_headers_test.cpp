// Every if and while condition of the real library headers, preprocessed by
// the real compilers, classified and analysed under multicondition
// coverage: the decision analysis reads each one to its end, and the
// instrumented text is the preprocessed text with probes added, not a token
// dropped, doubled or moved.
#include <gtest/gtest.h>


#include "analysertest.h"
#include "condition_classifier.h"
#include "multicondition.h"

namespace {

struct Headers {
    const char* name;
    const char* compiler;
    std::vector<std::string> flags;
    const char* source;
    Language language;
    size_t decisions;  // at least this many
};

class ConditionHeaders : public AnalyserTest, public testing::WithParamInterface<Headers> {
protected:
    // The text with every probe and "#line" resync removed, every run of
    // white space one blank, and none inside "]]", "({" and "})".
    static std::string without_probes(const std::string& text) {
        static const char* const k_probes[] = {"ZUB_M_START ",     "ZUB_M_IND((",        " ZUB_M_END(#)",
                                               "ZUB_COND_START(#) ", "ZUB_COND_END(#) ",   " ZUB_COND_OPER_START(#) ",
                                               " ZUB_COND_OPER_END(#) ", "),#) ", "\n#line #\n"};
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            size_t end = 0;
            for (const char* probe : k_probes)
                if ((end = probe_end(text, i, probe)) != 0) break;
            if (end) {
                i = end;
                continue;
            }
            bool blank = text[i] == ' ' || text[i] == '\n' || text[i] == '\t';
            if (!blank && joins(out, text[i])) out.back() = text[i];
            else if (!blank)
                out += text[i];
            else if (!out.empty() && out.back() != ' ')
                out += ' ';
            ++i;
        }
        return out;
    }

    // Whether `c` after the blank that ends `out` makes one of the pairs
    // that the output writes without a blank ("]]", "({", "})"), which a
    // probe between them keeps apart.
    static bool joins(const std::string& out, char c) {
        if (out.size() < 2 || out.back() != ' ') return false;
        char before = out[out.size() - 2];
        return (before == ']' && c == ']') || (before == '(' && c == '{') || (before == '}' && c == ')');
    }

    // Where the probe that starts at `at` ends ("#" stands for a number), 0
    // when none starts there.
    static size_t probe_end(const std::string& text, size_t at, const char* probe) {
        for (; *probe; ++probe) {
            if (*probe == '#') {
                size_t digits = at;
                while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
                if (digits == at) return 0;
                at = digits;
            } else if (at >= text.size() || text[at++] != *probe) {
                return 0;
            }
        }
        return at;
    }
};

TEST_P(ConditionHeaders, EveryConditionIsReadWhole) {
    const Headers& h = GetParam();
    testutil::write_file(dir.file(h.language == LANG_C ? "all.c" : "all.cpp"), h.source);
    std::vector<std::string> command{h.compiler, "-E", "-P"};
    command.insert(command.end(), h.flags.begin(), h.flags.end());
    command.push_back(dir.file(h.language == LANG_C ? "all.c" : "all.cpp"));
    testutil::RunResult pre = testutil::run(command);
    ASSERT_EQ(pre.status, 0) << pre.err;

    start(pre.out, h.language);
    echo_rest();
    std::string plain = text();

    mode("m");
    start(pre.out, h.language);
    size_t decisions = 0;
    for (TokenCode code; (code = tok_next()) != TOK_EOF;) {
        out_emit_token(g_tok_text, code);
        if ((code != KW_IF && code != KW_WHILE) || tok_peek() != TOK_LPAREN) continue;
        ConditionClass c = classify_condition();
        tok_next();
        out_emit_token(g_tok_text, TOK_LPAREN);
        if (c == COND_DECLARATION) continue;  // read on as plain tokens
        cond_analyse_decision(code == KW_IF ? 20 : 22);
        ++decisions;
    }
    std::string instrumented = text();
    EXPECT_GE(decisions, h.decisions);
    EXPECT_NE(instrumented.find("ZUB_M_START"), std::string::npos);
    EXPECT_GT(plain.size(), 100000u);
    EXPECT_TRUE(without_probes(instrumented) == without_probes(plain)) << "the instrumented text differs";
}

const char* const k_cxx_headers = "#include <bits/stdc++.h>\n";
const char* const k_c_headers =
    "#include <assert.h>\n#include <ctype.h>\n#include <errno.h>\n#include <fenv.h>\n#include <inttypes.h>\n"
    "#include <locale.h>\n#include <math.h>\n#include <pthread.h>\n#include <setjmp.h>\n#include <signal.h>\n"
    "#include <stdatomic.h>\n#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n#include <sys/stat.h>\n"
    "#include <sys/socket.h>\n#include <time.h>\n#include <unistd.h>\n#include <wchar.h>\n#include <arpa/inet.h>\n"
    "#include <fcntl.h>\n#include <poll.h>\n#include <sys/select.h>\n";

INSTANTIATE_TEST_SUITE_P(
    Libraries, ConditionHeaders,
    // The inline functions of glibc's headers come with optimisation and fortification.
    testing::Values(Headers{"libstdcxx_cxx17", "g++", {"-std=c++17"}, k_cxx_headers, LANG_CXX, 1000},
                    Headers{"libstdcxx_cxx20", "g++", {"-std=c++20"}, k_cxx_headers, LANG_CXX, 1000},
                    Headers{"libstdcxx_cxx20_clang", "clang++", {"-std=c++20"}, k_cxx_headers, LANG_CXX, 1000},
                    Headers{"glibc", "gcc", {"-std=gnu17", "-O2", "-D_FORTIFY_SOURCE=2"}, k_c_headers, LANG_C, 30}),
    [](const testing::TestParamInfo<Headers>& info) { return std::string(info.param.name); });

}  // namespace

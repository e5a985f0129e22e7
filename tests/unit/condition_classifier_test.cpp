// The condition classifier: constant, declaration or ordinary, from a
// look-ahead that leaves the token stream as it was.
#include <gtest/gtest.h>

#include "analysertest.h"
#include "condition_classifier.h"
#include "name_table.h"

namespace {

class ClassifierTest : public AnalyserTest {
protected:
    // The class of the condition after the first token whose text is
    // `before`; the rest of the input is then read and echoed, so that a
    // look-ahead that changed the stream shows in the output.
    ConditionClass classify(const std::string& input, const std::string& before = "if",
                            Language language = LANG_CXX) {
        start(input, language);
        echo_through(before);
        ConditionClass c = classify_condition();
        echo_rest();
        EXPECT_EQ(text(), echo_of(input)) << input;
        return c;
    }

    // The plain echo of a text.
    std::string echo_of(const std::string& input) {
        start(input);
        echo_rest();
        return text();
    }
};

TEST_F(ClassifierTest, ConstantConditions) {
    for (std::string c : {"if (1) x;", "if (0 == 0) x;", "while (!0) x;", "if ((int)1) x;", "if (x = 1) x;",
                          "if (-1) x;", "if (~0) x;", "if (1 not_eq 2) x;", "if (true) x;", "if ((1) + 2 * 3) x;",
                          "if (1 ? 2 : 3) x;", "if (1 ?: 2) x;", "if (x = y = 1) x;", "if (a, 1) x;"}) {
        std::string before = c.substr(0, c.find(' '));
        EXPECT_EQ(classify(c, before), COND_CONSTANT) << c;
    }
    EXPECT_EQ(classify("for (;;) x;", "("), COND_CONSTANT);
    EXPECT_EQ(classify("for (i = 0; 1; i++) x;", "0"), COND_CONSTANT);
}

TEST_F(ClassifierTest, OrdinaryConditions) {
    for (std::string c : {"if (x == 1) x;", "if (f()) x;", "if (sizeof(int)) x;", "if (x += 1) x;",
                          "if (1 || f(x)) x;", "if (x++) x;", "if (++x) x;", "if (a * b) x;", "if (*p) x;",
                          "if (1 ? x : 3) x;", "if (x = y += 1) x;", "if ((x)) x;", "if ((T)1) x;",
                          "if (a && b) x;", "if (a * b == c) x;", "if (a & b) x;", "if (ok && T{s}.empty()) x;",
                          "if (a * T{2} > y) x;"}) {
        EXPECT_EQ(classify(c), COND_ORDINARY) << c;
    }
    // A name and an operator before a unary "*" and no initialiser: no declarator.
    on_open([] { sym_define("T", st_class, nullptr, nullptr); });
    for (std::string c : {"if (p && *p) x;", "while (p && *p) x;", "if (a & *p) x;", "if (a * *p) x;",
                          "if (a ^ *p) x;", "if (T::value && *p) x;", "if (a && &b == p) x;", "if (T&& *p) x;",
                          "if (s.template get<1>() && v) x;", "if (p->template get<1>() && v) x;"}) {
        EXPECT_EQ(classify(c, c.substr(0, c.find(' '))), COND_ORDINARY) << c;
    }
    EXPECT_EQ(classify("for (i = 0; i < n; i++) x;", "0"), COND_ORDINARY);
    EXPECT_EQ(classify("while (a) x;", "while"), COND_ORDINARY);
}

TEST_F(ClassifierTest, Declarations) {
    on_open([] { sym_define("T", st_class, nullptr, nullptr); });
    for (std::string c : {"if (int x = f()) x;", "if (T x = y) x;", "if (T* p = q) x;", "if (auto& r = s) x;",
                          "if (a * b = c) x;", "if (T const x = 0) x;", "if (U * const p = q) x;",
                          "if (const char* s = n()) x;", "if (T&& r = f()) x;", "if (T* p{q}) x;",
                          "if (T** pp = f()) x;", "if (T* volatile* p = q) x;", "if (T const* p = q) x;",
                          "if (a & b = c) x;"}) {
        EXPECT_EQ(classify(c), COND_DECLARATION) << c;
        EXPECT_NE(classify(c, "if", LANG_C), COND_DECLARATION) << c;
    }
    EXPECT_EQ(classify("while (T const x = 0) x;", "while"), COND_DECLARATION);
    EXPECT_EQ(classify("for (i = 0; int j = f(i); i++) x;", "0"), COND_DECLARATION);
}

TEST_F(ClassifierTest, CastsAndTheRetryWithAnAssumedType) {
    // T is unknown: the parse stops inside sizeof(T*); a second parse takes T as a type.
    EXPECT_EQ(classify("if (sizeof(T*) > 4) x;"), COND_ORDINARY);
    EXPECT_EQ(classify("if (sizeof(T*) + 4) x;"), COND_ORDINARY);
    on_open([] { sym_define("size_t", st_typedef, nullptr, nullptr); });
    EXPECT_EQ(classify("if ((size_t)1) x;", "if", LANG_C), COND_CONSTANT);
    EXPECT_EQ(classify("if ((unsigned long)(char)1 << 2) x;"), COND_CONSTANT);
    // A function's name in parentheses is no type.
    on_open([] { sym_add_function("g", 0, "src.c", 1, nullptr, nullptr, nullptr, true, false); });
    EXPECT_EQ(classify("if ((g)(1)) x;"), COND_ORDINARY);
}

TEST_F(ClassifierTest, LookAheadEndsWithTheCondition) {
    // The for condition's look-ahead stops at the header's ")" when no ";" follows.
    EXPECT_EQ(classify("for (x; y) a; b; c;", "x"), COND_ORDINARY);
    EXPECT_EQ(classify("for (x; 1) a; b; c;", "x"), COND_CONSTANT);
    // The end of input ends it too.
    start("if (a && (b");
    echo_through("if");
    EXPECT_EQ(classify_condition(), COND_ORDINARY);
    // Tokens peeked before the call are looked at first.
    start("if (1) x;");
    echo_through("if");
    tok_peek();
    EXPECT_EQ(classify_condition(), COND_CONSTANT);
    echo_rest();
    EXPECT_EQ(text(), "if ( 1 ) x ; ");
}

// A condition of any length or nesting is classified without recursion.
TEST_F(ClassifierTest, LongAndDeepConditions) {
    std::string terms;
    for (int i = 0; i < 100000; ++i) terms += (i ? " || c" : "c") + std::to_string(i);
    start("if (" + terms + ") x;");
    echo_through("if");
    EXPECT_EQ(classify_condition(), COND_ORDINARY);
    std::string ones;
    for (int i = 0; i < 100000; ++i) ones += i ? " || 1" : "1";
    start("if (" + ones + ") x;");
    echo_through("if");
    EXPECT_EQ(classify_condition(), COND_CONSTANT);
    start("if (" + std::string(100000, '(') + "1" + std::string(100000, ')') + " && " + std::string(100000, '!') +
          "0 && x = y = z = 1) x;");
    echo_through("if");
    EXPECT_EQ(classify_condition(), COND_CONSTANT);
}

}  // namespace

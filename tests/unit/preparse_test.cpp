// The parse driver's per-file start: a file read after another one in the
// same process starts from nothing that the first one left, whatever state
// the reader, the analyser and the counters were left in.
#include <gtest/gtest.h>

#include "counters.h"
#include "output.h"
#include "preanal.h"
#include "preparse.h"
#include "qualified_names.h"
#include "readertest.h"

namespace {

class PerFileStart : public ReaderTest {
protected:
    // A first file that stops in the middle of everything: a class template
    // V in the table and a namespace scope, a name read whose next token
    // waits in a slot, peeked tokens in the queue, a capture running, probes
    // switched off, counters handed out, an omp pragma pending.
    void leave_a_file_half_read() {
        open("# 5 \"first.h\"\n#pragma omp for\nnamespace N { V x; y z;\n");
        SymbolEntry* ns = sym_define("N", st_namespace, nullptr, nullptr);
        sym_set_class_template(sym_define("V", st_class, nullptr, nullptr), true);
        g_anal.cur_scope = ns;
        for (int i = 0; i < 4; ++i) tok_next_echo();  // namespace N { V
        ASSERT_EQ(g_slot_count, 1);
        ASSERT_NE(g_last_symbol, nullptr);
        ASSERT_EQ(g_qualifier_text, "");
        tok_peek();
        tok_peek_further();
        out_begin_capture();
        tok_next_echo();
        skip_depth_enter();
        ctr_new_function();
        ctr_new_jump();
        ctr_new_decision();
        ctr_add_conditions(3);
        g_anal.block_level = 3;
        g_qualifier_text = "x";
        g_qualifier_symbol = ns;
        g_lookahead_scope = ns;
        ASSERT_TRUE(g_omp_for_pending);
        ASSERT_EQ(g_cur_file, "first.h");
        ASSERT_GT(g_stmt_count, 0u);
    }
};

// Every piece of the reader's, the analyser's and the counters' state.
TEST_F(PerFileStart, ResetsTheStateOfEveryModule) {
    leave_a_file_half_read();
    parse_reset_for_file("second.c");
    EXPECT_EQ(g_cur_file, "second.c");
    EXPECT_EQ(g_cur_line, 1u);
    EXPECT_EQ(g_tok_text, "");
    EXPECT_EQ(g_stmt_count, 0u);
    EXPECT_EQ(g_directive_line, 0u);
    EXPECT_FALSE(g_omp_for_pending);
    EXPECT_EQ(g_slot_count, 0);
    EXPECT_EQ(toklist_get_count(g_tok_queue), 0u);
    EXPECT_EQ(g_last_symbol, nullptr);
    EXPECT_EQ(g_qualifier_symbol, nullptr);
    EXPECT_EQ(g_qualifier_text, "");
    EXPECT_EQ(g_lookahead_scope, nullptr);
    EXPECT_EQ(sym_lookup("V", nullptr, true), nullptr);
    EXPECT_EQ(g_anal.cur_scope, nullptr);
    EXPECT_EQ(g_anal.block_level, 0u);
    EXPECT_FALSE(skip_depth_is_active());
    EXPECT_EQ(ctr_get_count_f() + ctr_get_count_j() + ctr_get_count_tf() + ctr_get_count_c(), 0u);
    EXPECT_EQ(ctr_new_function(), 0);  // the first function of a file gets index 0
}

// The second file's echo and counts are those it gives on its own.
TEST_F(PerFileStart, TheSecondFileReadsAsIfAlone) {
    const std::string second = "V<int> v; {}\n#pragma omp parallel sections\nw\n";
    open(second);
    std::vector<ReadToken> alone = stream_all();
    uint32_t alone_statements = g_stmt_count;
    std::string alone_output = output();
    ASSERT_EQ(alone_output, "V < int > v ; { } \n#pragma omp parallel sections\nw \n");
    ASSERT_EQ(alone_statements, 2u);

    leave_a_file_half_read();
    testutil::write_file(dir.file("second.i"), second);
    out_begin_file(dir.file("out.c"));
    ASSERT_EQ(parse_preprocessed_file(dir.file("second.i"), "src.c"), MSG_NO_ERROR);
    EXPECT_EQ(output(), alone_output);
    EXPECT_EQ(g_stmt_count, alone_statements);
    EXPECT_EQ(g_cur_line, alone.back().line + 1);
    EXPECT_EQ(g_cur_file, "src.c");
    EXPECT_FALSE(g_omp_for_pending);
    EXPECT_EQ(out_capture_text(), "");
}

}  // namespace

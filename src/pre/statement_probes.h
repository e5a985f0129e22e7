// Statement probes: the emitters that the statement handlers call inside an
// instrumented body. Each appends its probe text (or inserts it at a
// remembered position), takes a counter when it needs one and writes the
// record of the construct. Nothing is emitted without decision coverage or
// while the suppression depth is active, but where stated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tokens.h"

// Decisions of if/while/for/do-while: the TF index, or -1 when nothing was emitted.
int32_t emit_cond_start();
void emit_cond_end(uint32_t kind, int32_t counter, std::string_view text);
int32_t emit_decl_cond_start(uint32_t kind);
void emit_decl_cond_end(uint32_t kind, int32_t counter, std::string_view text);
// Both start probes of the declaration form ("ZUB_BLOCK_START " and
// " ZUB_DECL_COND_START(%d) ") placed after `before_if`: the TF index, or -1.
int32_t emit_decl_cond_start_at(TokenNode* before_if, uint32_t kind);
void emit_block_start();
void emit_block_end();
// A constant condition of a loop, counted outside the condition so that the
// compiler still folds it: the TF index (or -1 when nothing is emitted),
// the probes that count one evaluation of a condition of the given truth
// (" ZUB_DECL_COND_START(%d) " counts false, " ZUB_DECL_COND_END(%d) " after
// it moves the count to true), appended or inserted, and the record.
int32_t emit_const_cond_start();
void emit_const_cond_count(int32_t counter, bool truth, TokenNode* after = nullptr);
void emit_const_cond_record(uint32_t kind, int32_t counter, std::string_view text);
// "ZUB_BLOCK_START " or " ZUB_BLOCK_END " after `after` (appended when it
// is the last fragment), for a construct that got a TF index.
void insert_block_start(TokenNode* after, int32_t counter);
void insert_block_end(TokenNode* after, int32_t counter);
// Case labels. `grouped`: only labels stand between the label and the one
// before it, so that the probes of those labels are all that falls through.
void emit_case_prev(bool grouped);
void emit_case_curr(uint32_t kind, bool reuse, std::string_view text);
// The missing default of a switch; when a label is open, its statements are
// closed into a block first (from the fragment noted for its entry).
void emit_missing_default(bool reachable);
// The fragment that ends the label (its ":" or probe) of the KW_CASE entry
// at `entry_index` from the bottom of the control stack.
void note_label_end(uint32_t entry_index, TokenNode* node);
// The do statement of the KW_DO entry at `entry_index` from the bottom of
// the control stack: its "do" fragment, and the jump probe of each continue
// statement that leaves its body for the condition (none: the continue got
// no probe). The places where its condition is evaluated: false when one of
// them cannot take a probe.
void note_do_start(uint32_t entry_index, TokenNode* keyword);
void note_do_continue(uint32_t entry_index, TokenNode* probe);
bool do_count_places(uint32_t entry_index, TokenNode*& keyword, std::vector<TokenNode*>& continues);
// Jump statements: kind REC_GOTO, REC_CONTINUE, REC_BREAK, REC_RETURN, REC_THROW, REC_LEAVE.
void emit_jump_prefix(uint32_t kind);
void emit_jump_suffix(uint32_t kind, std::string_view text);
// Loops without a decision probe (kinds REC_LOOP_WHILE_DECL to REC_LOOP_FOREACH), try blocks, handlers.
void emit_loop_start(uint32_t kind, std::string_view text);
void emit_loop_end();
void emit_try_start(uint32_t kind, std::string_view text);
void emit_try_end();
void emit_catch_start(uint32_t kind, std::string_view text);
void emit_catch_end();
// Nested functions (lambdas, blocks), one level deep.
void emit_lambda_start(std::string_view name);
void emit_lambda_end(bool reachable);
void emit_lambda_expr_end();
// At the end of a function body or handler: when it declares its own row
// variable, the row variables of its nested bodies are declared with the
// shadowing warnings off; the list starts anew.
void stmt_guard_nested_row_variables(bool enclosing_declares);
// Records without a probe.
void record_statement_end();
void record_construct(uint32_t kind, uint32_t line, std::string_view text);
void record_label(std::string_view name);
void note_abnormal_case();

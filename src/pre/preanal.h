// The statement instrumenter of function bodies: one loop reads the body's
// tokens, echoes them and lets the statement handlers place probes; the
// nesting of blocks and control statements lives on the control stack, whose
// reduction decides when a construct ends and gives the block level that
// every record carries.
#pragma once

#include <cstdint>
#include <vector>

#include "analyser_state.h"
#include "counters.h"
#include "tokens.h"

// One open block, control statement, case label, nested body or ended statement.
struct ControlEntry {
    TokenCode kind = TOK_EOF;  // TOK_LBRACE, KW_CASE, KW_DO, KW_ELSE, KW_FOR, KW_IF, KW_SWITCH,
                               // KW_TRY, KW_CATCH, KW_WHILE, TOK_SEMICOLON or TOK_NESTED_START
    uint32_t level = 0;  // the block level the entry stands for
    uint8_t suppressed = 0;   // probes were off when it was pushed: no end probe, no end record
    uint8_t extended = 0;     // pushed by control_stack_push_ext (a loop owes ZUB_LOOP_END)
    uint32_t chain = 0;       // KW_IF: ZUB_BLOCK_END probes the whole chain owes at its end;
                              // KW_WHILE, KW_FOR: that of a constant condition counted outside it
    uint8_t decl_if = 0;      // KW_IF: declaration form, owes one ZUB_BLOCK_END of its own
    uint8_t has_default = 0;  // KW_SWITCH: a default label was met
};

// Entries addressed from the top: position 0 is the top entry.
struct ControlStack {
    std::vector<ControlEntry> entries;
    uint32_t capacity = 0;
    uint32_t count = 0;
};

ControlStack* control_stack_create();
void control_stack_destroy(ControlStack** stack);
void control_stack_push(ControlStack* stack, TokenCode kind, uint32_t& level, bool suppressed);
void control_stack_push_ext(ControlStack* stack, TokenCode kind, bool suppressed, uint32_t chain, bool decl_if,
                            uint32_t& level);
void control_stack_pop(ControlStack* stack, uint32_t n, uint32_t& level);
uint32_t control_stack_count(const ControlStack* stack);
ControlEntry& control_stack_entry(ControlStack* stack, uint32_t n);
// The kind of the n-th entry from the top (TOK_EOF past the bottom): in
// line, for the statement handlers ask it at almost every token.
inline TokenCode control_stack_kind(const ControlStack* stack, uint32_t n) {
    if (!stack || n >= stack->count) return TOK_EOF;
    return stack->entries[stack->count - 1 - n].kind;
}
void control_stack_copy_entry(ControlEntry& out, ControlStack* stack, uint32_t n);

// Walks a body from after its "{" (echoed) through its matching "}".
void instrument_function_body();
// A statement ended: TOK_SEMICOLON, TOK_RBRACE or KW_CASE.
void stmt_finish(TokenCode code);
// Clears the statement flags (const seen, static seen, in expression, no
// lambda after bracket, const context) at a statement start.
void stmt_clear_statement_flags();
// False when the statement before the body's "}" was a goto, return or throw at level 1.
bool is_body_end_reachable();
// The missing-default probe of a switch block about to close.
void stmt_emit_switch_end();
// Calls an end emitter that a construct owes because its start probe was
// placed (ZUB_BLOCK_END of a declaration if, ZUB_LOOP_END, ZUB_TRY_END,
// ZUB_CATCH_END, the end of a nested body): the suppression depth reads 0
// during the call, so a skip region that opened inside the construct does
// not leave its start probe without its end. Whether the construct owes the
// end is its entry's business (suppressed flag, decl_if, chain).
template <class Emit>
void stmt_emit_owed(Emit emit) {
    SkipDepth saved = skip_depth_clear();
    emit();
    skip_depth_restore(saved);
}

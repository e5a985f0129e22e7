// The statement instrumenter of function bodies: the body loop, the control
// stack and its reduction.
#include "preanal.h"

#include "conditions.h"
#include "counters.h"
#include "expressions.h"
#include "function_probes.h"
#include "lexer.h"
#include "options.h"
#include "output.h"
#include "pragma_lines.h"
#include "preerror.h"
#include "preparse.h"
#include "reading.h"
#include "statement_keywords.h"
#include "statement_probes.h"
#include "symbol_file.h"
#include "token_skip.h"
#include "token_stream.h"

AnalyserState g_anal;

namespace {

constexpr uint32_t k_stack_step = 128;

// Probes are switched off now.
bool suppressed() { return skip_depth_is_active(); }

// break, continue, goto, return, throw, __leave.
bool is_jump_code(TokenCode code) {
    return code == KW_BREAK || code == KW_CONTINUE || code == KW_GOTO || code == KW_RETURN || code == KW_THROW ||
           code == KW_LEAVE;
}

// goto, return, throw: no way on after it.
bool is_return_like(TokenCode code) { return code == KW_GOTO || code == KW_RETURN || code == KW_THROW; }

}  // namespace

// --- The control stack ------------------------------------------------------

namespace {
// The last stack destroyed, kept for the next body: most bodies are small,
// and making a stack costs more than reading one.
ControlStack* g_spare_stack = nullptr;
}  // namespace

// A new, empty control stack.
ControlStack* control_stack_create() {
    ControlStack* stack = g_spare_stack;
    g_spare_stack = nullptr;
    if (stack) {
        stack->count = 0;
        stack->entries[0] = ControlEntry();
        return stack;
    }
    stack = new ControlStack;
    stack->capacity = k_stack_step;
    stack->entries.resize(stack->capacity);
    return stack;
}

// The stack given back.
void control_stack_destroy(ControlStack** stack) {
    if (!stack || !*stack) return;
    if (g_spare_stack) delete g_spare_stack;
    g_spare_stack = *stack;
    *stack = nullptr;
}

// The number of entries.
uint32_t control_stack_count(const ControlStack* stack) { return stack ? stack->count : 0; }

// The n-th entry from the top.
ControlEntry& control_stack_entry(ControlStack* stack, uint32_t n) {
    if (n >= stack->count) return stack->entries[0];
    return stack->entries[stack->count - 1 - n];
}

// A copy of the n-th entry from the top.
void control_stack_copy_entry(ControlEntry& out, ControlStack* stack, uint32_t n) {
    out = control_stack_entry(stack, n);
}

namespace {

// Room for more entries (apart, so that a push keeps few registers).
[[gnu::noinline]] void grow(ControlStack* stack) {
    stack->capacity += k_stack_step;
    stack->entries.resize(stack->capacity);
}

}  // namespace

// An entry pushed at `level`.
void control_stack_push(ControlStack* stack, TokenCode kind, uint32_t& level, bool suppressed) {
    TokenCode top = control_stack_kind(stack, 0);
    // A statement end directly in a block, a nested body or a case label
    // reduces nothing.
    if (kind == TOK_SEMICOLON && (top == TOK_LBRACE || top == TOK_NESTED_START || top == KW_CASE)) return;
    if (stack->count == stack->capacity - 1) [[unlikely]]
        grow(stack);
    switch (kind) {
    case KW_CASE:
    case KW_DO:
    case KW_ELSE:
    case KW_FOR:
    case KW_IF:
    case KW_TRY:
    case KW_CATCH:
    case TOK_NESTED_START:
        ++level;
        break;
    case KW_WHILE:
        // The while of a do-while keeps the level of its do.
        if (!(stack->count >= 2 && top == TOK_SEMICOLON && control_stack_kind(stack, 1) == KW_DO)) ++level;
        break;
    case TOK_SEMICOLON:
        if (top == KW_IF || top == KW_TRY || top == KW_DO) level = control_stack_entry(stack, 1).level;
        break;
    default:
        break;
    }
    ControlEntry& entry = stack->entries[stack->count++];
    entry = ControlEntry();
    entry.kind = kind;
    entry.level = level;
    entry.suppressed = suppressed;
}

void control_stack_push_ext(ControlStack* stack, TokenCode kind, bool suppressed, uint32_t chain, bool decl_if,
                            uint32_t& level) {
    uint32_t count = stack->count;
    control_stack_push(stack, kind, level, suppressed);
    if (stack->count == count) return;
    ControlEntry& top = control_stack_entry(stack, 0);
    top.extended = 1;
    top.chain = chain;
    top.decl_if = decl_if;
}

// n entries popped; `level` becomes the new top's.
void control_stack_pop(ControlStack* stack, uint32_t n, uint32_t& level) {
    if (n >= stack->count) {
        stack->count = 0;
        level = stack->entries[0].level - 1;
        return;
    }
    stack->count -= n;
    level = control_stack_entry(stack, 0).level;
}

// --- Statement ends and the reduction ---------------------------------------

namespace {

// The stack of the body being instrumented.
ControlStack*& stack() { return g_anal.body.stack; }
// The kind of the n-th entry from the top.
[[gnu::always_inline]] inline TokenCode top_kind(uint32_t n = 0) { return control_stack_kind(g_anal.body.stack, n); }
// n entries popped.
void pop(uint32_t n) { control_stack_pop(g_anal.body.stack, n, g_anal.block_level); }
// A statement's end pushed.
void push_end() { control_stack_push(g_anal.body.stack, TOK_SEMICOLON, g_anal.block_level, suppressed()); }

// The next token, passing over the tool's pragma lines (which stay queued).
TokenCode peek_past_pragma_lines() {
    TokenCode next = rd_peek();
    while (next == TOK_PRAGMA_LINE) next = rd_peek_further();
    return next;
}

// The statement end record of an entry with probes.
void end_record(const ControlEntry& entry) {
    if (!entry.suppressed) record_statement_end();
}

// The ZUB_BLOCK_END probes that an if of a declaration chain owes.
void emit_block_ends(uint32_t n) {
    if (n == 0) return;
    stmt_emit_owed([n] {
        for (uint32_t i = 0; i < n; ++i) emit_block_end();
    });
}

// catch, __except, __finally.
bool is_handler_keyword(TokenCode code) { return code == KW_CATCH || code == KW_SEH_EXCEPT || code == KW_FINALLY; }

// After a try block or a handler: true when the whole try statement is
// complete (no further handler follows).
bool try_statement_complete() {
    if (is_handler_keyword(peek_past_pragma_lines())) return false;
    --g_anal.body.try_count;
    return true;
}

// if (...) statement, when the statement is complete. False: stop reducing.
bool reduce_if() {
    ControlEntry entry = control_stack_entry(stack(), 1);
    pop(2);
    end_record(entry);
    if (peek_past_pragma_lines() == KW_ELSE) {
        control_stack_push_ext(stack(), KW_IF, entry.suppressed, entry.chain, entry.decl_if, g_anal.block_level);
        push_end();
        return false;
    }
    emit_block_ends(entry.decl_if + entry.chain);
    push_end();
    return true;
}

// A loop (while or for) whose statement is complete.
void reduce_loop() {
    ControlEntry entry = control_stack_entry(stack(), 1);
    if (entry.extended && !entry.suppressed) stmt_emit_owed(emit_loop_end);
    emit_block_ends(entry.chain);
    pop(2);
    end_record(entry);
    push_end();
}

// A try block or a handler whose block is complete.
void reduce_try_part(void (*emit_end)()) {
    ControlEntry entry = control_stack_entry(stack(), 1);
    pop(2);
    if (!entry.suppressed) {
        record_statement_end();
        stmt_emit_owed(emit_end);
    }
    if (try_statement_complete()) push_end();
}

// While the top is a statement end: the construct beneath it is complete.
[[gnu::noinline]] void reduce_ends() {
    while (top_kind() == TOK_SEMICOLON) {
        TokenCode s1 = top_kind(1);
        if (s1 == TOK_SEMICOLON) {
            pop(1);
        } else if (s1 == KW_WHILE && top_kind(2) == TOK_SEMICOLON && top_kind(3) == KW_DO) {
            ControlEntry entry = control_stack_entry(stack(), 3);
            pop(4);
            end_record(entry);
            push_end();
        } else if (s1 == KW_WHILE || s1 == KW_FOR) {
            reduce_loop();
        } else if (s1 == KW_IF) {
            if (!reduce_if()) return;
        } else if (s1 == KW_ELSE && top_kind(2) == TOK_SEMICOLON && top_kind(3) == KW_IF) {
            ControlEntry else_entry = control_stack_entry(stack(), 1);
            uint32_t chain = control_stack_entry(stack(), 3).chain;
            emit_block_ends(chain);
            pop(4);
            end_record(else_entry);
            push_end();
        } else if (s1 == KW_SWITCH) {
            ControlEntry entry = control_stack_entry(stack(), 1);
            pop(2);
            end_record(entry);
            push_end();
        } else if (s1 == KW_TRY) {
            reduce_try_part(emit_try_end);
        } else if (s1 == KW_CATCH) {
            reduce_try_part(emit_catch_end);
        } else {
            return;
        }
    }
}

// The constructs that the statement end on top completes, reduced (most
// often none: the end of a statement in a block pushes nothing).
void reduce() {
    if (top_kind() == TOK_SEMICOLON) reduce_ends();
}

// The "}" of a nested function body (a lambda, a block, a costate block).
void nested_body_end() {
    ControlEntry entry = control_stack_entry(stack(), 0);
    pop(1);
    bool reachable = true;
    if (!g_anal.body.nested_no_value_return)
        reachable = false;
    else if (is_return_like(g_anal.body.previous_code))
        reachable = g_anal.body.last_jump_level > g_anal.block_level + 1;
    if (!entry.suppressed) stmt_emit_owed([reachable] { emit_lambda_end(reachable); });
    g_anal.body.nested_body = false;
    // A costate block of C is a statement of its own; lambdas and blocks
    // stand inside a statement that ends with its own ";" or ")", so their
    // end ends nothing of the construct around them.
    if (lang_is_c() && !control_stack_entry(stack(), 0).extended) {
        push_end();
        reduce();
    }
}

// A fatal message at the current line.
[[noreturn]] void report_at_current_line(MessageCode code) {
    set_error_args(g_cur_file, "");
    set_error_line(g_cur_line);
    report_error(code, REPORT_FATAL);
    fatal_stop();
}

}  // namespace

// statement end: ; | } | a case label (the constructs it completes reduced)
void stmt_finish(TokenCode code) {
    switch (code) {
    case TOK_SEMICOLON:
        push_end();
        reduce();
        return;
    case TOK_RBRACE:
        stmt_finish(TOK_SEMICOLON);
        while (control_stack_count(stack()) != 0 && top_kind() != TOK_LBRACE && top_kind() != TOK_NESTED_START)
            pop(1);
        if (top_kind() == TOK_NESTED_START) {
            nested_body_end();
            return;
        }
        // A block counts as one statement of its enclosing construct.
        pop(1);
        push_end();
        reduce();
        return;
    case KW_CASE:
        stmt_finish(TOK_SEMICOLON);
        while (control_stack_count(stack()) != 0 && top_kind() != TOK_LBRACE) pop(1);
        return;
    default:
        print_internal_error("preanal", 1261);
        report_at_current_line(MSG_UNKNOWN_ERROR);
    }
}

// The body's "}" can be reached: no jump right before it at the body's level.
bool is_body_end_reachable() {
    if (g_anal.body.current_code != TOK_RBRACE) return true;
    return !(is_return_like(g_anal.body.previous_code) && g_anal.body.last_jump_level == 1);
}

// The probe of a switch without default, at its "}".
void stmt_emit_switch_end() {
    uint32_t saved = g_anal.block_level;
    if (top_kind() != KW_CASE) ++g_anal.block_level;
    bool after_jump = is_jump_code(g_anal.body.previous_code);
    emit_missing_default(!after_jump || g_anal.block_level != g_anal.body.last_jump_level);
    g_anal.block_level = saved;
}

// The statement flags cleared.
void stmt_clear_statement_flags() {
    g_anal.body.const_seen = false;
    g_anal.body.static_seen = false;
    g_anal.body.in_expression = false;
    g_anal.body.no_lambda_after_bracket = false;
    g_anal.const_context = 0;
}

// --- The body loop ----------------------------------------------------------

namespace {

// A "{" that opens a block (at statement start) or a group inside a
// statement (an initializer), which is copied whole. True: statement start.
bool open_brace() {
    // { (a block) | { ... } (a group inside a statement)
    rd_echo(TOK_LBRACE);
    if (g_anal.body.statement_start) {
        control_stack_push(stack(), TOK_LBRACE, g_anal.block_level, suppressed());
        return true;
    }
    tok_skip_balanced(TOK_LBRACE, TOK_RBRACE);
    if (rd_read() == TOK_RBRACE) rd_echo(TOK_RBRACE);
    return false;
}

// A switch block whose "}" comes next and that met no default label.
bool switch_lacks_default() {
    uint32_t at = top_kind() == KW_CASE ? 1 : 0;
    if (top_kind(at) != TOK_LBRACE || top_kind(at + 1) != KW_SWITCH) return false;
    return !control_stack_entry(stack(), at + 1).has_default;
}

// The "}" of a block, a nested body or the body itself.
void close_brace() {
    if (switch_lacks_default()) stmt_emit_switch_end();
    rd_echo(top_kind() == TOK_NESTED_START ? TOK_NESTED_END : TOK_RBRACE);
    stmt_finish(TOK_RBRACE);
}

// if (condition) statement
void if_statement() {
    bool decl_form = stmt_instrument_if(REC_DECISION_IF);
    if (decl_form && !suppressed())
        control_stack_push_ext(stack(), KW_IF, false, 1, true, g_anal.block_level);
    else
        control_stack_push(stack(), KW_IF, g_anal.block_level, suppressed());
}

// [[likely]], [[nodiscard]] ... at statement start: an attribute group
// before the statement, which still starts after it. `two_tokens`: written
// as "[ [", the first "[" being current.
void attribute_group(bool two_tokens) {
    // attribute-specifier-seq: [[ ... ]] | [ [ ... ] ]
    rd_echo(two_tokens ? TOK_LBRACKET : TOK_ATTR_OPEN);
    tok_skip_balanced(TOK_LBRACKET, TOK_RBRACKET);
    for (int closers = two_tokens ? 1 : 2; closers > 0; --closers) {
        if (rd_peek() != TOK_RBRACKET) return;
        rd_read();
        rd_echo(TOK_RBRACKET);
        if (closers > 1) tok_skip_balanced(TOK_LBRACKET, TOK_RBRACKET);
    }
}

// An attribute group starts here: "[[" (one token) or "[ [" at statement start.
bool starts_attribute_group(TokenCode code) {
    if (!g_anal.body.statement_start || lang_is_objc()) return false;
    if (code == TOK_ATTR_OPEN) return true;
    return code == TOK_LBRACKET && !lang_is_c() && rd_peek() == TOK_LBRACKET;
}

// The word "costate" in a C file, right before "{" on its line: a costate
// block, read as a nested body. The "{" is peeked as a token, so that a line
// end after the word stays after it in the output.
bool is_costate(TokenCode code) {
    if (code != TOK_IDENT || !lang_is_c() || g_tok_text != "costate") return false;
    uint32_t line = g_cur_line;
    RdLookahead ahead;
    return ahead.next() == TOK_LBRACE && toklist_line(g_tok_queue, ahead.node) == line;
}

// A code that stmt_handle_statement_word handles.
bool is_statement_word(TokenCode code) {
    switch (code) {
    case KW_ELSE: case KW_DO: case KW_SWITCH: case KW_CASE: case KW_DEFAULT: case KW_TRY: case KW_SEH_TRY:
    case KW_CATCH: case KW_SEH_EXCEPT: case KW_FINALLY: case KW_BREAK: case KW_CONTINUE: case KW_GOTO:
    case KW_RETURN: case KW_THROW: case KW_LEAVE: case TOK_IDENT: case TOK_STRING: case KW_CONST: case KW_STATIC:
    case KW_USING: case KW_CONSTEXPR: case KW_STRUCT: case KW_UNION: case KW_CLASS: case KW_ENUM: case KW_TYPEDEF:
    case KW_ASM: case TOK_AT: case KW_AT_AUTORELEASEPOOL: case KW_AT_SYNCHRONIZED: case KW_SYNCHRONIZED:
        return true;
    default:
        return false;
    }
}

// A code that stmt_handle_expression_token handles.
bool is_expression_token(TokenCode code) {
    switch (code) {
    case TOK_TYPE_NAME: case KW_CONST_CAST: case KW_DYNAMIC_CAST: case KW_REINTERPRET_CAST: case KW_STATIC_CAST:
    case TOK_LPAREN: case TOK_LBRACKET: case TOK_RBRACKET: case TOK_STAR: case TOK_ASSIGN: case TOK_ASSIGN_OP:
    case TOK_QUESTION: case TOK_FAT_ARROW: case TOK_LAMBDA_ARROW: case KW_NEW: case KW_SIZEOF: case KW_BASED:
    case KW_DECLSPEC: case KW_ALIGNAS: case KW_ALIGNOF: case KW_DECLTYPE: case KW_STATIC_ASSERT: case KW_PRAGMA:
    case KW_IF_EXISTS: case KW_ATTRIBUTE: case KW_EXTENSION: case KW_NOEXCEPT:
        return true;
    default:
        return false;
    }
}

// One step of the loop for the token just read. True: it ends at a
// statement start.
bool body_step(TokenCode code) {
    switch (code) {
    case TOK_LBRACE:
        return open_brace();
    case TOK_RBRACE:
        close_brace();
        return true;
    case TOK_SEMICOLON:
        rd_echo(TOK_SEMICOLON);
        stmt_finish(TOK_SEMICOLON);
        return true;
    case KW_IF:
        if_statement();
        return true;
    case KW_WHILE:
        stmt_instrument_while();
        return true;
    case KW_FOR:
    case KW_FOREACH:
        stmt_instrument_for();
        return true;
    default:
        break;
    }
    if (starts_attribute_group(code)) {
        attribute_group(code == TOK_LBRACKET);
        return true;
    }
    if (is_statement_word(code)) return stmt_handle_statement_word(code);
    if (is_expression_token(code)) return stmt_handle_expression_token(code);
    rd_echo(code);
    return false;
}

}  // namespace

// compound-statement: { statement* } (the body loop, from after its "{")
void instrument_function_body() {
    uint32_t entry_level = g_anal.block_level;
    g_anal.block_level = entry_level + 1;
    stack() = control_stack_create();
    control_stack_push(stack(), TOK_LBRACE, g_anal.block_level, suppressed());
    g_anal.const_context = 0;
    g_anal.body.in_expression = g_anal.body.static_seen = g_anal.body.const_seen = g_anal.body.nested_body = false;
    g_anal.body.no_lambda_after_bracket = false;
    g_anal.body.bracket_depth = 0;
    g_anal.body.try_count = 0;
    g_omp_for_pending = false;
    g_anal.body.nested_no_value_return = true;
    g_anal.body.statement_start = true;
    while (g_anal.block_level > entry_level) {
        TokenCode code = rd_read();
        // A pragma line of the tool stands between tokens: the statement
        // around it, its flags and the codes before it stay as they were.
        if (code == TOK_PRAGMA_LINE) {
            pragma_handle_line(g_tok_text);
            continue;
        }
        g_anal.body.previous_code = g_anal.body.current_code;
        if (is_costate(code)) code = TOK_LAMBDA_ARROW;
        g_anal.body.current_code = code;
        if (code == TOK_EOF || code == TOK_LEX_ERROR || code == TOK_NONE) report_syntax_error("");
        if (body_step(code)) {
            g_anal.body.statement_start = true;
            stmt_clear_statement_flags();
        } else {
            g_anal.body.statement_start = false;
        }
    }
    control_stack_destroy(&stack());
}

// The per-file reset of the analyser's state.
void anal_reset_for_file() {
    control_stack_destroy(&stack());
    g_anal = AnalyserState();
    // Held outside the string object, as the token stream's texts are: the
    // exchange with the current text at each read ahead moves no characters.
    g_anal.reading.aside_text.reserve(64);
}

// Expressions inside an instrumented body: the tokens that decide whether a
// statement holds a conditional operator, a nested function body, an
// assignment to analyse, or a group that is copied whole.
#include "expressions.h"

#include "conditions.h"
#include "counters.h"
#include "function_heads.h"
#include "multicondition.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "preanal.h"
#include "preerror.h"
#include "pragma_lines.h"
#include "preparse.h"
#include "qualified_names.h"
#include "reading.h"
#include "statement_probes.h"
#include "symbol_file.h"
#include "ternary_probes.h"
#include "token_skip.h"
#include "token_stream.h"

// --- the control stack -------------------------------------------------------

// Probes are switched off now.
bool stmt_suppressed() { return skip_depth_is_active(); }

// A control stack entry of `kind` pushed.
void stmt_push(TokenCode kind) { control_stack_push(g_anal.body.stack, kind, g_anal.block_level, stmt_suppressed()); }

// A control stack entry with its flags pushed.
void stmt_push_ext(TokenCode kind, bool suppressed, uint32_t chain, bool decl_if) {
    control_stack_push_ext(g_anal.body.stack, kind, suppressed, chain, decl_if, g_anal.block_level);
}

namespace {

// C, C# or Java: no lambdas.
bool in_c_like_file() { return lang_is_c() || lang_is_csharp() || lang_is_java(); }

// CONST_INSTR says ON.
bool const_instr_on() { return cfg_get_value(PARAM_CONST_INSTR) == "ON"; }

// Message 26, fatal.
[[noreturn]] void syntax_error() { report_fatal_at_line(MSG_SYNTAX_ERROR); }

// A read that may not meet the end of input.
TokenCode read_in_expression() {
    TokenCode code = rd_read();
    if (code == TOK_EOF || code == TOK_LEX_ERROR || code == TOK_NONE) syntax_error();
    return code;
}

// "<" ... ">" after a template name or a cast: the list is echoed between
// the codes that let a backward walk pass over it as one group.
void template_argument_markers() {
    // < template-argument-list >
    rd_read_echo_as(TOK_ARGS_OPEN);
    tok_skip_balanced(TOK_LESS, TOK_GREATER);
    TokenCode code = rd_read();
    if (code != TOK_EOF) rd_echo(code == TOK_GREATER ? TOK_ARGS_CLOSE : code);
}

// A type name, outside C, that names a class template followed by "<".
void type_name_with_arguments() {
    // type-name (< template-argument-list >)?
    SymbolEntry* entry = g_last_symbol;
    rd_echo(TOK_TYPE_NAME);
    if (!lang_is_c() && sym_is_class_template(entry, false) && rd_peek() == TOK_LESS) template_argument_markers();
}

// static_cast<T>, const_cast<T>, dynamic_cast<T>, reinterpret_cast<T>.
void cast_with_arguments(TokenCode code) {
    // *_cast < type-id >
    rd_echo(code);
    if (rd_peek() == TOK_LESS) template_argument_markers();
}

// "*" echoed: a "[" group after it (or after a ")" that follows it) is a
// message expression or an array declarator, copied whole. Its "]" stays
// next for the lambda rules (the bracket depth counts the "["), or, with
// `through`, is copied too. True when a ")" was consumed.
bool star_rule(bool through = false) {
    // * )? [ ... ]
    bool paren = false;
    if (rd_peek() == TOK_RPAREN && rd_peek_at(1) == TOK_LBRACKET) {
        rd_read_echo();
        paren = true;
    }
    if (rd_peek() != TOK_LBRACKET) return paren;
    rd_read_echo();
    tok_skip_balanced(TOK_LBRACKET, TOK_RBRACKET);
    if (through)
        rd_read_echo();
    else
        ++g_anal.body.bracket_depth;
    return paren;
}

// [[ ... ]] read as its opener: copied through the two "]" that close it.
void attribute_group() {
    rd_echo(TOK_ATTR_OPEN);
    int depth = 2;
    while (depth > 0) {
        TokenCode code = read_in_expression();
        if (code == TOK_ATTR_OPEN) depth += 2;
        if (code == TOK_LBRACKET) ++depth;
        if (code == TOK_RBRACKET) --depth;
        rd_echo(code);
    }
}

// The "[" of a structured binding: after auto, auto& or auto&&.
bool is_structured_binding() {
    const TokenNode* node = out_get_tail();  // the "[" just echoed
    node = node ? node->prev : nullptr;
    auto significant = [](const TokenNode* n) {
        while (n && (n->token.code == 0 || n->token.code == TOK_LINE_DIRECTIVE || n->token.code == TOK_DIRECTIVE))
            n = n->prev;
        return n;
    };
    node = significant(node);
    if (node && (node->token.code == TOK_AMP || node->token.code == TOK_ANDAND)) node = significant(node->prev);
    return node && node->token.code == KW_AUTO;
}

// "[" of the body loop.
bool bracket_rules() {
    // [ ... (a subscript, an attribute, a binding or lambda captures)
    rd_echo(TOK_LBRACKET);
    if (rd_peek() == TOK_LBRACKET) {  // an attribute written as two tokens
        tok_skip_balanced(TOK_LBRACKET, TOK_RBRACKET);
        rd_read_echo();
        return g_anal.body.statement_start;
    }
    bool subscript = is_name(g_anal.body.previous_code);
    bool binding = !subscript && is_structured_binding();
    if (!g_anal.body.in_expression || (subscript && opens_array_declarator(out_get_tail()))) tok_skip_balanced(TOK_LBRACKET, TOK_RBRACKET);
    if (subscript || binding) g_anal.body.no_lambda_after_bracket = true;
    ++g_anal.body.bracket_depth;
    return false;
}

// The "[" that the "]" just echoed closes opens an attribute ("[[").
bool closes_attribute() {
    int depth = 0;
    for (const TokenNode* node = out_get_tail(); node; node = node->prev) {
        uint32_t code = node->token.code;
        if (code == TOK_RBRACKET) ++depth;
        if (code == TOK_ATTR_OPEN) {
            depth -= 2;
            if (depth <= 0) return true;
        }
        if (code == TOK_LBRACKET && --depth == 0) {
            const TokenNode* prev = node->prev;
            while (prev && prev->token.code == 0) prev = prev->prev;
            return prev && prev->token.code == TOK_LBRACKET;
        }
    }
    return false;
}

// The body of a nested function: "{" was read. Instrumented one level
// deep, and never where a constant expression may use it.
bool nested_body_start(std::string_view name) {
    // lambda or block body: {
    if (g_anal.body.nested_body || g_anal.const_context) {
        rd_echo(TOK_LBRACE);
        rd_read_through(TOK_LBRACE, TOK_RBRACE);
        return false;
    }
    rd_echo(TOK_NESTED_START);
    emit_lambda_start(name);
    stmt_push(TOK_NESTED_START);
    g_anal.body.nested_body = true;
    g_anal.body.nested_no_value_return = true;
    return true;
}

// "]" of the body loop: the end of a subscript, or of a lambda's captures.
// (The "[[" of an attribute inside a statement is echoed by the loop
// without counting, so its "]]" leaves the depth at 0.)
bool lambda_rules() {
    // ] (lambda-declarator)? {
    rd_echo(TOK_RBRACKET);
    if (g_anal.body.bracket_depth > 0) --g_anal.body.bracket_depth;
    if (in_c_like_file()) return false;
    TokenCode next = rd_peek();
    if (next != TOK_LPAREN && (next != TOK_LBRACE || g_anal.body.no_lambda_after_bracket)) return false;
    if (closes_attribute()) return false;
    if (!stmt_is_lambda_body_next()) return false;  // the loop reads what follows
    rd_read();
    return nested_body_start("lambda-[]()");
}

// The right-hand side of "=" under multicondition coverage.
bool analyse_assignment() {
    if (!g_opts.mode.multicondition || g_anal.const_context || g_anal.body.bracket_depth != 0 || g_anal.body.static_seen)
        return false;
    if (!g_anal.body.const_seen || const_instr_on()) {
        cond_analyse_decision(REC_MC_EXPR);
    } else {
        uint32_t old = cond_set_const_context(1);
        cond_analyse_decision(REC_MC_EXPR);
        cond_set_const_context(old);
    }
    return true;
}

// A brace initializer after "=": its conditional operators are instrumented,
// but not those of a designator's index ([N ? 1 : 2] = x, .a[I] = y), which
// must stay a constant expression.
void brace_initializer() {
    // braced-init-list: { initializer-clause (, initializer-clause)* ,? }
    int depth = 0;
    bool element_start = false;
    bool designator = false;
    do {
        TokenCode code = rd_read();
        if (code == TOK_EOF) return;
        if (code == TOK_QUESTION) {
            stmt_instrument_ternary();
            element_start = designator = false;
            continue;
        }
        rd_echo(code);
        designator = (element_start && (code == TOK_LBRACKET || code == TOK_DOT)) ||
                     (designator && (code == TOK_LBRACKET || code == TOK_DOT || code == TOK_IDENT));
        if (designator && code == TOK_LBRACKET) rd_read_through(TOK_LBRACKET, TOK_RBRACKET);
        element_start = code == TOK_LBRACE || code == TOK_COMMA;
        if (code == TOK_LBRACE) ++depth;
        if (code == TOK_RBRACE) --depth;
        if (code == TOK_STAR) star_rule(true);
    } while (depth > 0);
}

// "=" of the body loop.
bool assignment_rules() {
    // = initializer-clause | = { ... } | = ^ block
    rd_echo(TOK_ASSIGN);
    g_anal.body.in_expression = true;
    TokenCode next = rd_peek();
    if (next == TOK_LBRACE) {
        brace_initializer();
        return true;
    }
    if (next == TOK_LBRACKET) return false;
    if (next == TOK_CARET && lang_is_objc()) {
        rd_read_echo();
        tok_skip_balanced_if_next(TOK_LPAREN, TOK_RPAREN);
        rd_read();
        return nested_body_start("block-^()");
    }
    return analyse_assignment();
}

// "(" of the body loop: a statement expression or a compound literal's
// type is copied unexamined.
bool open_paren() {
    // ( expression | ( { ... } ) | ( type-id ) { ... }
    rd_echo(TOK_LPAREN);
    TokenCode next = rd_peek();
    if (next == TOK_LBRACE || next == KW_CLASS || next == KW_STRUCT || next == KW_UNION)
        rd_read_through(TOK_LPAREN, TOK_RPAREN);
    else
        g_anal.body.in_expression = true;
    return false;
}

// "=>" (C#) and "->" (Java, and a C costate word): a nested body when "{" follows.
bool arrow_to_body(TokenCode code, std::string_view name) {
    // => { ... } | -> { ... } | => expression
    rd_echo(code);
    if (rd_peek() == TOK_LBRACE && (code == TOK_LAMBDA_ARROW || lang_is_csharp())) {
        rd_read();
        return nested_body_start(name);
    }
    if (code == TOK_FAT_ARROW) return true;
    rd_read_echo();
    return false;
}

}  // namespace

// expression token: casts, groups, [ ], =, ?:, lambdas
bool stmt_handle_expression_token(TokenCode code) {
    switch (code) {
    case TOK_TYPE_NAME:
        type_name_with_arguments();
        return false;
    case KW_CONST_CAST:
    case KW_DYNAMIC_CAST:
    case KW_REINTERPRET_CAST:
    case KW_STATIC_CAST:
        cast_with_arguments(code);
        return false;
    case KW_SIZEOF:
        rd_echo(code);
        rd_accept(TOK_ELLIPSIS);
        tok_skip_balanced_if_next(TOK_LPAREN, TOK_RPAREN);
        return false;
    case KW_BASED:
    case KW_DECLSPEC:
    case KW_ALIGNAS:
    case KW_ALIGNOF:
    case KW_DECLTYPE:
    case KW_STATIC_ASSERT:
    case KW_NOEXCEPT:
    case KW_PRAGMA:
    case KW_IF_EXISTS:
    case KW_ATTRIBUTE:
    case KW_EXTENSION:
        rd_echo(code);
        tok_skip_balanced_if_next(TOK_LPAREN, TOK_RPAREN);
        return code == KW_ATTRIBUTE && g_anal.body.statement_start;
    case KW_NEW:
        rd_echo(code);
        g_anal.body.no_lambda_after_bracket = true;
        return false;
    case TOK_LPAREN:
        return open_paren();
    case TOK_LBRACKET:
        return bracket_rules();
    case TOK_RBRACKET:
        return lambda_rules();
    case TOK_ATTR_OPEN:
        attribute_group();
        return g_anal.body.statement_start;
    case TOK_STAR:
        rd_echo(code);
        star_rule();
        return false;
    case TOK_ASSIGN:
        return assignment_rules();
    case TOK_ASSIGN_OP:
        rd_echo(code);
        g_anal.body.in_expression = true;
        if (!g_opts.mode.multicondition) return false;
        cond_analyse_decision(REC_MC_EXPR);
        return true;
    case TOK_QUESTION:
        stmt_instrument_ternary();
        return false;
    case TOK_FAT_ARROW:
        return arrow_to_body(code, "()=>");
    case TOK_LAMBDA_ARROW:
        return arrow_to_body(code, "lambda-()->");
    default:
        rd_echo(code);
        return false;
    }
}

// [captures] (params) mutable noexcept [[attrs]] -> type {
bool stmt_is_lambda_body_next() {
    if (rd_peek() == TOK_LPAREN) {
        rd_read_echo();
        rd_read_through(TOK_LPAREN, TOK_RPAREN);
    }
    rd_accept(KW_MUTABLE);
    TokenCode next = rd_peek();
    if (next == KW_NOEXCEPT || next == KW_THROW) {
        rd_read_echo_as(KW_NOEXCEPT);
        tok_skip_balanced_if_next(TOK_LPAREN, TOK_RPAREN);
    }
    for (;;) {
        next = rd_peek();
        if (next == TOK_ATTR_OPEN) {
            rd_read();
            attribute_group();
        } else if (next == KW_ATTRIBUTE) {
            rd_read_echo();
            tok_skip_balanced_if_next(TOK_LPAREN, TOK_RPAREN);
        } else if (next == TOK_LBRACKET && rd_peek_at(1) == TOK_LBRACKET) {
            tok_skip_balanced_if_next(TOK_LBRACKET, TOK_RBRACKET);
        } else {
            break;
        }
    }
    if (rd_peek() == TOK_LBRACKET) return false;
    if (rd_accept(TOK_ARROW)) {
        for (;;) {
            next = rd_peek();
            if (decl_is_trailing_return_word(next)) {
                rd_read_echo();
                continue;
            }
            switch (next) {
            case KW_DECLTYPE:
                rd_read_echo();
                tok_skip_balanced_if_next(TOK_LPAREN, TOK_RPAREN);
                continue;
            case TOK_LPAREN:
                rd_read_echo();
                rd_read_through(TOK_LPAREN, TOK_RPAREN);
                continue;
            case TOK_LBRACKET:
                rd_read_echo();
                rd_read_through(TOK_LBRACKET, TOK_RBRACKET);
                continue;
            default:
                break;
            }
            break;
        }
    }
    return rd_peek() == TOK_LBRACE;
}

// c ? a : b, from its "?" (read, not echoed) through its last ":".
void stmt_instrument_ternary() {
    TokenCode next = rd_peek();
    if (!g_anal.body.static_seen && next != TOK_COLON) {
        if (g_anal.body.const_seen && !const_instr_on()) {
            set_error_args(g_cur_file, "");
            set_error_line(g_cur_line);
            report_error(MSG_CONST_DECISION, REPORT_CONTINUE);
        } else {
            emit_ternary();
        }
    }
    rd_echo(TOK_QUESTION);
    int depth = 1;
    while (depth > 0) {
        tok_skip_until_ex(TOK_COLON, TOK_QUESTION, SKIP_GROUP_BRACES);
        TokenCode code = rd_read();
        if (code == TOK_COLON) {
            --depth;
            rd_echo(code);
        } else if (code == TOK_QUESTION) {
            ++depth;
            if (!g_anal.body.const_seen && !g_anal.body.static_seen && rd_peek() != TOK_COLON) emit_ternary();
            rd_echo(TOK_QUESTION);
        } else {
            syntax_error();
        }
    }
}

namespace {

// The current token, a pragma line of the tool between the tokens of a
// statement: handled where no statement may stand.
void pragma_line_within_statement() {
    bool start = g_anal.body.statement_start;
    g_anal.body.statement_start = false;
    pragma_handle_line(g_tok_text);
    g_anal.body.statement_start = start;
}

// The tool's pragma lines that come next, between the tokens of a
// statement: each is handled where no statement may stand.
void pragma_lines_within_statement() {
    // #pragma ZUB ... (lines between the tokens of a statement)
    while (rd_peek() == TOK_PRAGMA_LINE) {
        rd_read();
        pragma_line_within_statement();
    }
}

// The next token as rd_peek_read gives it, after the tool's pragma lines
// that come first (each handled).
TokenCode peek_read_past_pragma_lines() {
    // #pragma ZUB ... lines (handled), then the next token
    TokenCode next = rd_peek_read();
    if (next != TOK_PRAGMA_LINE) return next;
    rd_keep_peeked();
    pragma_lines_within_statement();
    return rd_peek_read();
}

// The next token, read at once, after the tool's pragma lines that come
// first (each handled). A line splice that the read echoes before the token
// stays out of the captured text, as it does when the token is peeked (the
// peek holds it back until the token is taken).
TokenCode read_past_pragma_lines() {
    // #pragma ZUB ... lines (handled), then the next token
    for (;;) {
        size_t captured = out_capture_text().size();
        TokenCode next = rd_read();
        out_cut_capture(captured);
        if (next != TOK_PRAGMA_LINE) return next;
        pragma_line_within_statement();
    }
}

// The next token of stmt_scan_expression: read, or read but not yet taken.
TokenCode next_of_expression(bool term_read) {
    return term_read ? read_past_pragma_lines() : peek_read_past_pragma_lines();
}

}  // namespace

// The operand of a jump, a switch expression, the parts of a for header.
TokenCode stmt_scan_expression(TokenCode term, TokenCode alt, bool term_read) {
    // expression (up to `term` or `alt`)
    TokenCode next = next_of_expression(term_read);
    if (g_anal.body.current_code == KW_RETURN && next != TOK_SEMICOLON) {
        if (g_anal.body.nested_body)
            g_anal.body.nested_no_value_return = false;
        else
            g_anal.no_value_return = 0;
    }
    int depth = 0;
    bool ternaries = true;
    for (;; next = next_of_expression(term_read)) {
        if (depth == 0 && (next == term || (alt != TOK_NONE && next == alt))) {
            if (!term_read) rd_keep_peeked();
            return next;
        }
        TokenCode code = term_read ? next : rd_take_peeked();
        if (code == TOK_EOF || code == TOK_LEX_ERROR || code == TOK_NONE) syntax_error();
        switch (code) {
        case TOK_TYPE_NAME:
            type_name_with_arguments();
            break;
        case KW_CONST_CAST:
        case KW_DYNAMIC_CAST:
        case KW_REINTERPRET_CAST:
        case KW_STATIC_CAST:
            cast_with_arguments(code);
            break;
        case TOK_LBRACE:
            rd_echo(code);
            rd_read_through(TOK_LBRACE, TOK_RBRACE);
            if (!before_initializer(out_get_tail())) ternaries = false;
            break;
        case TOK_LPAREN:
            rd_echo(code);
            ++depth;
            break;
        case TOK_RPAREN:
            rd_echo(code);
            // A for header of neither form (an Objective-C for-in): its ")" ends it.
            if (depth == 0 && g_anal.body.current_code == KW_FOR) return TOK_RPAREN;
            --depth;
            break;
        case TOK_LBRACKET:
            rd_echo(code);
            ++g_anal.body.bracket_depth;
            break;
        case TOK_ATTR_OPEN:
            rd_echo(code);
            g_anal.body.bracket_depth += 2;
            break;
        case TOK_RBRACKET:
            rd_echo(code);
            --g_anal.body.bracket_depth;
            if (!in_c_like_file() && (rd_peek() == TOK_LPAREN || rd_peek() == TOK_LBRACE) &&
                stmt_is_lambda_body_next()) {
                rd_read_echo_as(TOK_NESTED_START);
                tok_skip_balanced(TOK_LBRACE, TOK_RBRACE);
                rd_read_echo_as(TOK_NESTED_END);
            }
            break;
        case TOK_STAR:
            rd_echo(code);
            if (star_rule()) --depth;
            break;
        case TOK_QUESTION:
            if (ternaries)
                stmt_instrument_ternary();
            else
                rd_echo(code);
            break;
        default:
            rd_echo(code);
            if (operand_kept_constant(code, g_tok_text)) {
                if (code == KW_SIZEOF) rd_accept(TOK_ELLIPSIS);
                tok_skip_balanced_if_next(TOK_LPAREN, TOK_RPAREN);
            }
            break;
        }
    }
}

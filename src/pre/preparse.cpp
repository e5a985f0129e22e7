// The parse driver and the declaration dispatcher. The dispatcher decides
// on token codes, and for a few words on their texts; it passes over what
// needs no analysis and hands declarators to the function heads, class,
// namespace, using and typedef declarations to their parsers, and bodies to
// the function probes. Every token it consumes is echoed when it is read.
#include "preparse.h"

#include "class_declarations.h"
#include "counters.h"
#include "fallthrough_comments.h"
#include "function_heads.h"
#include "lexer.h"
#include "logical_operators.h"
#include "multicondition.h"
#include "objc_declarations.h"
#include "output.h"
#include "pragma_lines.h"
#include "preanal.h"
#include "qualified_names.h"
#include "reading.h"
#include "statement_probes.h"
#include "ternary_probes.h"
#include "token_skip.h"
#include "token_stream.h"

namespace {

// Declaration lists and parenthesized declarators nest by recursion; past
// this depth a list is echoed whole without analysis, so that no input can
// exhaust the stack.
constexpr int k_max_list_depth = 1000;

// At start-up: the reader reads the current scope (for its name lookups)
// and the block level (for its line-marker records) through its hooks.
[[maybe_unused]] const bool g_reader_hooks_set = [] {
    stream_hooks().lookup_scope = &g_anal.cur_scope;
    stream_hooks().block_level = &g_anal.block_level;
    return true;
}();

}  // namespace

// The declaration flags cleared.
void decl_clear_flags() {
    g_anal.decl_template = g_anal.decl_friend = g_anal.decl_skip_body = 0;
    g_anal.decl_skip_list = g_anal.const_context = 0;
}

// --- The code before -------------------------------------------------------

// The code read before the current one.
TokenCode decl_code_before() { return g_anal.decl_previous_code; }

// A body's "{" and "}" become the codes read last.
void decl_note_body_read() {
    g_anal.decl_previous_code = TOK_LBRACE;
    g_anal.decl_current_code = TOK_RBRACE;
}

// --- The parse driver -------------------------------------------------------

void parse_reset_for_file(const std::string& source_name) {
    // The name table first: the qualified names keep entries of it.
    sym_clear_table();
    qual_reset_for_file();
    tok_reset_for_file(source_name);
    lex_reset_for_file();
    skip_reset_for_file();
    ctr_reset();
    skip_depth_reset();
    classes_reset_for_file();
    ternary_reset();
    pragma_reset_for_file();
    // The analyser's state: file scope, no declaration in progress.
    anal_reset_for_file();
    ftc_reset_for_file();
}

// preprocessing-file: the per-file start, then the translation unit
MessageCode parse_preprocessed_file(const std::string& preprocessed_path, const std::string& source_name) {
    parse_reset_for_file(source_name);
    logical_operators_note_file(preprocessed_path);
    MessageCode opened = lex_open_file(preprocessed_path);
    if (opened != MSG_NO_ERROR) return opened;
    if (parse_translation_unit() == 0) return MSG_NO_ERROR;
    print_internal_error("preparse", 51);
    return MSG_UNKNOWN_ERROR;
}

// translation-unit: declaration-seq? end-of-input
int parse_translation_unit() {
    g_anal.cur_scope = nullptr;
    g_anal.member_access = 0;
    TokenCode result;
    do {
        result = decl_parse_declarations(rd_read_echo());
    } while (result != TOK_EOF && result != TOK_LEX_ERROR);
    out_end_line();
    return result == TOK_LEX_ERROR ? 1 : 0;
}

// --- Skipping helpers ---------------------------------------------------------

namespace {

// "[" followed by another "[" token: an attribute written with two brackets.
bool at_split_attribute(TokenCode code) { return code == TOK_LBRACKET && rd_peek() == TOK_LBRACKET; }

// [ [ ... ] ]: echoes up to the "]" that matches the first "[" and reads it.
TokenCode skip_split_attribute() { return rd_read_through(TOK_LBRACKET, TOK_RBRACKET); }

}  // namespace

// const, __declspec(...), alignas(...), [ [...] ] before a class name or typedef type
TokenCode decl_skip_prefix_specifiers() {
    TokenCode t = rd_read_echo();
    for (;;) {
        switch (t) {
        case KW_CONST:
        case KW_VOLATILE:
        case KW_MODIFIER:
        case KW_INHERITANCE:
            break;
        case KW_ALIGNAS:
        case KW_BASED:
        case KW_DECLSPEC:
        case KW_PRAGMA:
        case KW_ATTRIBUTE:
            rd_skip_group_if_next(TOK_LPAREN, TOK_RPAREN);
            break;
        case TOK_LBRACKET:
            if (!at_split_attribute(t)) return t;
            skip_split_attribute();
            break;
        case TOK_ATTR_OPEN:
            rd_skip_attribute_group();
            break;
        default:
            return t;
        }
        t = rd_read_echo();
    }
}

namespace {

// The words of the ARM compilers that may follow a declarator.
bool is_plain_modifier_word(std::string_view w) {
    return w == "__irq" || w == "__pure" || w == "__softfp" || w == "__value_in_regs";
}
// __swi(n) and its like: a modifier with an argument group.
bool is_modifier_word_with_args(std::string_view w) {
    return w == "__swi" || w == "__swi_indirect" || w == "__swi_indirect_r7";
}

}  // namespace

// const, &, __attribute__((...)), __swi(n) and the like after a declarator
TokenCode decl_skip_modifiers(TokenCode code) {
    TokenCode t = code;
    for (;;) {
        switch (t) {
        case KW_CONST:
        case KW_VOLATILE:
        case KW_MODIFIER:
        case KW_INHERITANCE:
        case TOK_AMP:
        case TOK_ANDAND:
        case KW_RESTRICT:
            break;
        case KW_BASED:
        case KW_DECLSPEC:
        case KW_PRAGMA:
        case KW_ATTRIBUTE:
            rd_skip_group_if_next(TOK_LPAREN, TOK_RPAREN);
            break;
        case TOK_LBRACKET:
            if (!at_split_attribute(t)) return t;
            skip_split_attribute();
            break;
        case TOK_ATTR_OPEN:
            rd_skip_attribute_group();
            break;
        case TOK_IDENT:
            if (is_modifier_word_with_args(g_tok_text))
                rd_skip_group_if_next(TOK_LPAREN, TOK_RPAREN);
            else if (!is_plain_modifier_word(g_tok_text))
                return t;
            break;
        default:
            return t;
        }
        t = rd_read_echo();
    }
}

namespace {

// A "<" just read in a template parameter or argument list opens a nested
// list only after a name or the word template, and not before a literal:
// in `bool B = N < 16` it compares.
bool opens_nested_list(TokenCode before) {
    if (before != TOK_IDENT && before != TOK_TYPE_NAME && before != KW_TEMPLATE) return false;
    switch (rd_peek()) {
    case TOK_INT:
    case TOK_FLOAT:
    case TOK_CHAR:
    case TOK_STRING:
        return before == KW_TEMPLATE;
    default:
        return true;
    }
}

// A ">" just read that brings the depth to `depth` ends the list: at 0, or
// before a class head whatever the count.
bool closes_list(int depth) {
    if (depth <= 0) return true;
    TokenCode after = rd_peek();
    return after == KW_STRUCT || after == KW_UNION;
}

// A token of a template list: echoed, a pragma line of the tool as a line
// of its own (not handed to the pragma handler), a lexical error like any
// other token.
TokenCode read_in_template_list() {
    // template-argument-list token
    TokenCode t = rd_read();
    switch (t) {
    case TOK_EOF:
        break;
    case TOK_PRAGMA_LINE:
        out_emit_directive_line(g_tok_text, false);
        break;
    default:
        rd_echo(t);
        break;
    }
    return t;
}

}  // namespace

// template <...> and template arguments, through the closing ">"
TokenCode decl_skip_template_arguments() {
    int depth = 1;
    TokenCode before = TOK_LESS;  // the token read last inside the list
    for (;;) {
        TokenCode t = read_in_template_list();
        switch (t) {
        case TOK_LESS:
            if (opens_nested_list(before)) ++depth;
            break;
        case TOK_GREATER:
            if (closes_list(depth - 1)) return t;
            --depth;
            break;
        case TOK_SHR:
            if (depth == 1) break;
            if (closes_list(depth - 2)) return t;
            depth -= 2;
            break;
        case TOK_USHR:
            if (depth <= 2) break;
            if (closes_list(depth - 3)) return t;
            depth -= 3;
            break;
        case TOK_LPAREN:
            t = rd_read_through(TOK_LPAREN, TOK_RPAREN);
            break;
        case TOK_LBRACKET:
            t = rd_read_through(TOK_LBRACKET, TOK_RBRACKET);
            break;
        case TOK_LBRACE:
            t = rd_read_through(TOK_LBRACE, TOK_RBRACE);
            break;
        case KW_ASM:
            tok_skip_asm_operands();
            break;
        case KW_STATIC_CAST:
            if (rd_peek() == TOK_LESS) {
                rd_read_echo();
                t = rd_read_through(TOK_LESS, TOK_GREATER);
            }
            break;
        case TOK_EOF:
            return t;
        default:
            break;
        }
        before = t;
    }
}

// --- Constraints ----------------------------------------------------------------

// requires (a word outside C)
bool decl_at_requires(TokenCode code) { return code == TOK_IDENT && lang_is_not_c() && g_tok_text == "requires"; }

namespace {

// requires { ... } or requires (T a) { ... }: a requires-expression
TokenCode requires_expression() {
    TokenCode t = rd_read_echo();
    if (t == TOK_LPAREN) {
        rd_read_through(TOK_LPAREN, TOK_RPAREN);
        t = rd_read_echo();
    }
    if (t != TOK_LBRACE) return t;
    rd_read_through(TOK_LBRACE, TOK_RBRACE);
    return rd_read_echo();
}

// One operand of a constraint: (expr), C<T>, trait(T), requires { ... }, true
TokenCode constraint_operand(TokenCode t) {
    while (t == TOK_NOT) t = rd_read_echo();
    if (t == TOK_LPAREN) {
        rd_read_through(TOK_LPAREN, TOK_RPAREN);
        return rd_read_echo();
    }
    if (decl_at_requires(t)) return requires_expression();
    if (t == TOK_EOF || t == TOK_LBRACE || t == TOK_RBRACE || t == TOK_SEMICOLON) return t;
    t = rd_read_echo();
    if (t == TOK_LESS) {
        decl_skip_template_arguments();
        t = rd_read_echo();
    }
    if (t == TOK_LPAREN) {
        rd_read_through(TOK_LPAREN, TOK_RPAREN);
        t = rd_read_echo();
    }
    return t;
}

}  // namespace

// requires-clause: constraint-operand ((&& | ||) constraint-operand)*
TokenCode decl_skip_requires_clause() {
    TokenCode t;
    do {
        t = constraint_operand(rd_read_echo());
    } while (t == TOK_ANDAND || t == TOK_OROR);
    return t;
}

// --- The dispatcher -----------------------------------------------------------

namespace {

TokenCode dispatch(TokenCode c);

// Past the nesting limit: the rest of the list, through its "}", echoed whole.
TokenCode echo_rest_of_list(TokenCode code) {
    // declaration-seq }: echoed whole
    if (code == TOK_LBRACE) rd_read_through(TOK_LBRACE, TOK_RBRACE);
    if (code == TOK_EOF) return code;
    tok_skip_balanced(TOK_LBRACE, TOK_RBRACE);
    return rd_read_echo();
}

// "[" where an expression can start: after "=", "(", ",", "{", "?", return
// or an operator. After a name, "]", "&" and the like it is no lambda
// (`int m[2][2]`, `auto [x, y]`, `auto& [a, b]`).
bool lambda_can_start() {
    switch (decl_code_before()) {
    case TOK_ASSIGN:
    case TOK_LPAREN:
    case TOK_COMMA:
    case TOK_LBRACE:
    case TOK_QUESTION:
    case KW_RETURN:
    case TOK_OPERATOR:
    case TOK_ASSIGN_OP:
    case TOK_OROR:
    case TOK_NOT:
    case TOK_FAT_ARROW:
        return true;
    default:
        return false;
    }
}

// [ [attr] ], a lambda, or a bracketed group that is neither (a structured binding)
TokenCode bracket(TokenCode c) {
    if (at_split_attribute(c)) {
        skip_split_attribute();
        return rd_read_echo();
    }
    if (lambda_can_start()) return decl_parse_lambda();
    rd_read_through(TOK_LBRACKET, TOK_RBRACKET);
    return rd_read_echo();
}

// extern "C" (a following "{" is an ordinary brace group)
TokenCode extern_specifier() {
    TokenCode t = rd_read_echo();
    return t == TOK_STRING ? rd_read_echo() : t;
}

// sizeof(...) and sizeof...(...)
TokenCode sizeof_expression() {
    if (rd_peek() == TOK_ELLIPSIS) rd_read_echo();
    rd_skip_group_if_next(TOK_LPAREN, TOK_RPAREN);
    return rd_read_echo();
}

// asm("...") at file scope, or asm before a function whose body is assembler
TokenCode asm_declaration() {
    TokenCode t = rd_read_echo();
    if (t != TOK_LPAREN) {
        g_anal.decl_skip_body = 1;
        return t;
    }
    rd_read_through(TOK_LPAREN, TOK_RPAREN);
    return rd_read_echo();
}

// friend class X; or friend before a function declarator
TokenCode friend_declaration() {
    TokenCode t = rd_read_echo();
    if (t != KW_STRUCT && t != KW_UNION && t != KW_CLASS) {
        g_anal.decl_friend = 1;
        return t;
    }
    tok_skip_until(TOK_SEMICOLON);
    t = rd_read_echo();
    decl_clear_flags();
    return t;
}

// { ... } at declaration level: a declaration list of its own
TokenCode brace_group() {
    decl_parse_declarations(rd_read_echo());
    return rd_read_echo();
}

// __attribute__((...)) before a declaration; naked makes the body raw
TokenCode attribute_specifier() {
    if (rd_peek() == TOK_LPAREN && tok_skip_attribute_args(TOK_LPAREN, TOK_RPAREN)) {
        g_anal.decl_skip_body = 1;
        g_anal.decl_skip_list = 1;
    }
    return rd_read_echo();
}

// enum [class] [E] [: type] [{ ... }]
TokenCode enum_head() {
    TokenCode t = rd_read_echo();
    if (t == KW_CLASS || t == KW_STRUCT) t = rd_read_echo();
    if (is_name(t)) t = rd_read_echo();
    if (t == TOK_COLON) {
        tok_skip_until_either(TOK_SEMICOLON, TOK_LBRACE);
        t = rd_read_echo();
    }
    if (t == TOK_LBRACE) {
        rd_read_through(TOK_LBRACE, TOK_RBRACE);
        t = rd_read_echo();
        decl_clear_flags();
    }
    return t;
}

// template <...> followed by a class, an alias, or a declaration
TokenCode template_head() {
    TokenCode t = rd_read_echo();
    if (t != TOK_LESS) return t;  // an explicit instantiation
    decl_skip_template_arguments();
    t = rd_read_echo();
    if (decl_at_requires(t)) t = decl_skip_requires_clause();
    if (t == KW_STRUCT || t == KW_UNION || t == KW_CLASS) {
        SymbolEntry* entry = nullptr;
        t = decl_parse_class_specifier(&entry, t, true);
        decl_clear_flags();
        return t;
    }
    if (t == KW_USING) {
        TokenCode n = rd_read_echo();
        if (n != TOK_TYPE_NAME && n != TOK_IDENT) return n;
        sym_set_class_template(sym_define(g_tok_text, st_class, nullptr, g_anal.cur_scope), true);
        tok_skip_until(TOK_SEMICOLON);
        return rd_read_echo();
    }
    g_anal.decl_template = 1;
    return t;
}

// = initializer, up to the ";" or "," that ends the declarator
TokenCode initializer() {
    if (rd_peek() == TOK_LBRACKET) return rd_read_echo();
    if (lang_is_csharp()) {
        tok_skip_until_ex(TOK_SEMICOLON, TOK_FAT_ARROW, SKIP_GROUP_BRACES | SKIP_GROUP_PARENS | SKIP_GROUP_BRACKETS);
        return rd_read_echo();
    }
    tok_skip_until_ex(TOK_SEMICOLON, TOK_COMMA, SKIP_GROUP_BRACES | SKIP_GROUP_PARENS | SKIP_GROUP_BRACKETS);
    TokenCode t = rd_read_echo();
    g_anal.decl_template = g_anal.decl_skip_body = g_anal.decl_skip_list = g_anal.decl_friend = 0;
    if (t == TOK_SEMICOLON) g_anal.const_context = 0;
    return t;
}

// => { ... }: a block body at declaration level
TokenCode fat_arrow_block() {
    uint32_t line = g_cur_line;
    TokenCode t = rd_read_echo();
    if (t != TOK_LBRACE) return t;
    decl_define_body("lambda-[]", "lambda-[]", line);
    return rd_read_echo();
}

// get { ... } / set { ... } (C# accessors)
TokenCode csharp_accessor() {
    std::string word = g_tok_text;
    uint32_t line = g_cur_line;
    std::string display = g_anal.cur_scope ? sym_format_qualified_name(g_anal.cur_scope) + "::" + word : word;
    TokenCode t = rd_read_echo();
    if (t != TOK_LBRACE) return t;
    decl_define_body(display, word, line);
    return rd_read_echo();
}

// get, set, add, remove in C#: accessor words.
bool is_csharp_accessor(const std::string& w) {
    return lang_is_csharp() && (w == "get" || w == "set" || w == "add" || w == "remove");
}

// template <...> concept C = constraint; (C becomes a template name)
TokenCode concept_definition() {
    g_anal.decl_template = 0;
    if (is_name(rd_read_echo())) sym_define(g_tok_text, st_template, nullptr, g_anal.cur_scope);
    tok_skip_until_ex(TOK_SEMICOLON, TOK_EOF, SKIP_GROUP_BRACES | SKIP_GROUP_PARENS | SKIP_GROUP_BRACKETS);
    return rd_read_echo();
}

// A name: a declarator, a concept, or consteval.
TokenCode word_path(TokenCode c) {
    // declarator | concept-definition | consteval | accessor
    if (is_csharp_accessor(g_tok_text)) return csharp_accessor();
    if (c == TOK_IDENT && lang_is_not_c() && g_tok_text == "consteval") {
        g_anal.const_context = 1;
        return rd_read_echo();
    }
    if (g_anal.decl_template && g_tok_text == "concept") return concept_definition();
    return decl_analyse_function_head(c);
}

// One step of a declaration list: handles the current code, returns the next.
TokenCode dispatch(TokenCode c) {
    // declaration: one step, by its first token
    switch (c) {
    case TOK_TYPE_NAME:
    case TOK_IDENT:
        return word_path(c);
    case KW_ENUM:
        if (lang_is_java()) {
            SymbolEntry* entry = nullptr;
            TokenCode t = decl_parse_class_specifier(&entry, c, false);
            decl_clear_flags();
            return t;
        }
        return enum_head();
    case KW_EXTERN:
        return extern_specifier();
    case KW_SIZEOF:
        return sizeof_expression();
    case KW_STRUCT:
    case KW_UNION:
    case KW_CLASS: {
        SymbolEntry* entry = nullptr;
        TokenCode t = decl_parse_class_specifier(&entry, c, false);
        decl_clear_flags();
        return t;
    }
    case KW_TYPEDEF: {
        TokenCode t = decl_parse_typedef();
        decl_clear_flags();
        return t;
    }
    case KW_BASED:
    case KW_DECLSPEC:
    case KW_ALIGNAS:
    case KW_ALIGNOF:
    case KW_DECLTYPE:
    case KW_STATIC_ASSERT:
    case KW_PRAGMA:
    case KW_IF_EXISTS:
    case KW_EXTENSION:
        rd_skip_group_if_next(TOK_LPAREN, TOK_RPAREN);
        return rd_read_echo();
    case KW_ASM:
        return asm_declaration();
    case KW_FRIEND:
        return friend_declaration();
    case KW_OPERATOR:
    case TOK_LPAREN:
    case TOK_TILDE:
        return decl_analyse_function_head(c);
    case KW_PUBLIC:
        g_anal.member_access = 1;
        return rd_read_echo();
    case KW_PRIVATE:
        g_anal.member_access = 2;
        return rd_read_echo();
    case KW_PROTECTED:
        g_anal.member_access = 3;
        return rd_read_echo();
    case KW_TEMPLATE:
        return template_head();
    case KW_NAMESPACE:
        return decl_parse_namespace();
    case KW_USING:
        return decl_parse_using();
    case KW_CONSTEXPR:
        g_anal.const_context = 1;
        return rd_read_echo();
    case TOK_LBRACE:
        return brace_group();
    case TOK_LBRACKET:
        return bracket(c);
    case TOK_ATTR_OPEN:
        rd_skip_attribute_group();
        return rd_read_echo();
    case TOK_ASSIGN:
        return initializer();
    case TOK_SEMICOLON: {
        TokenCode t = rd_read_echo();
        decl_clear_flags();
        return t;
    }
    case KW_ATTRIBUTE:
        return attribute_specifier();
    case TOK_FAT_ARROW:
        return fat_arrow_block();
    case KW_AT_INTERFACE:
    case KW_AT_CLASS:
    case KW_AT_IMPLEMENTATION:
    case KW_AT_END:
    case TOK_AT:
        return decl_objc_at_keyword(c);
    default:
        return rd_read_echo();
    }
}

}  // namespace

// declaration-seq: declaration* (through "}" or the end of input)
TokenCode decl_parse_declarations(TokenCode code) {
    decl_clear_flags();
    if (code == TOK_RBRACE) return code;
    if (g_anal.list_depth >= k_max_list_depth) return echo_rest_of_list(code);
    ++g_anal.list_depth;
    TokenCode c = code;
    while (c != TOK_EOF) {
        c = dispatch(c);
        if (c == TOK_RBRACE) break;
    }
    --g_anal.list_depth;
    return c;
}

// Objective-C class heads and methods. A head names its class (with the
// category glued on: `Shape(Drawing)`), enters it in the name table and
// reads what may follow the name; the method groups up to @end are read in
// the class's scope with public access. Each method is recorded as a
// function named by its selector's first keyword; a method body in an
// @implementation goes to the function probes, any other is copied.
#include "objc_declarations.h"

#include <cctype>

#include "counters.h"
#include "function_heads.h"
#include "output.h"
#include "preerror.h"
#include "preparse.h"
#include "qualified_names.h"
#include "reading.h"
#include "token_skip.h"
#include "token_stream.h"

namespace {

// The "+" or "-" that begins a method group.
bool is_sign(TokenCode t) { return t == TOK_OPERATOR && (g_tok_text == "+" || g_tok_text == "-"); }

// A word of Objective-C's own that the lexer leaves a name: @property,
// @synthesize, @optional and the like.
bool is_at_word(TokenCode t) { return t == TOK_IDENT && g_tok_text.size() > 1 && g_tok_text[0] == '@'; }

// @property, @synthesize and @dynamic declare up to their ";".
bool declares_to_semicolon(TokenCode t) {
    return t == TOK_IDENT && (g_tok_text == "@property" || g_tok_text == "@synthesize" || g_tok_text == "@dynamic");
}

// A keyword that may name a selector (new, class, delete): a word.
bool is_reserved_word(TokenCode t) {
    if (is_name(t) || g_tok_text.empty()) return false;
    unsigned char first = static_cast<unsigned char>(g_tok_text[0]);
    if (!isalpha(first) && first != '_') return false;
    for (char c : g_tok_text)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// What ends a class head where the head itself has no end: @end, the next
// class head, or another word of Objective-C's own.
bool ends_class_head(TokenCode t) {
    switch (t) {
    case TOK_EOF:
    case KW_AT_END:
    case KW_AT_INTERFACE:
    case KW_AT_CLASS:
    case KW_AT_IMPLEMENTATION:
    case TOK_AT:
        return true;
    default:
        return is_at_word(t);
    }
}

// A name of `size` characters would pass the limit: message 33, fatal.
void check_name_size(size_t size) {
    if (size <= JOINED_TEXT_MAX) return;
    set_error_args(g_cur_file, "");
    set_error_line(g_cur_line);
    report_error(MSG_CAPACITY, REPORT_FATAL);
    fatal_stop();
}

// Shape, Shape(Drawing), Shape(): the class name with its category glued
// on. The name is the current token; the code after the name.
TokenCode class_name(std::string& name) {
    // class-name (category)?
    name = decl_tidy_name(g_tok_text);
    if (rd_peek() != TOK_LPAREN) return rd_read_echo();
    for (;;) {
        TokenCode t = rd_read_echo();
        // A category that is never closed ends where the head goes on.
        if (t == TOK_EOF || t == TOK_SEMICOLON || t == TOK_LBRACE || t == TOK_RBRACE || t == KW_AT_END || is_sign(t))
            return t;
        std::string part = decl_tidy_name(g_tok_text);
        check_name_size(name.size() + part.size());
        name += part;
        if (t == TOK_RPAREN) return rd_read_echo();
    }
}

// { ... } after the class name: the instance variables; the code after them.
TokenCode instance_variables() {
    // { instance-variables }
    rd_read_through(TOK_LBRACE, TOK_RBRACE);
    return rd_read_echo();
}

// : Base <Protocols> up to the instance variables or the first method
// group; the superclass becomes a base of the class.
TokenCode superclass_clause(SymbolEntry* entry) {
    // : superclass <protocols>?
    TokenCode t = TOK_COLON;
    for (;;) {
        if (is_sign(t) || ends_class_head(t)) return t;
        if (t == TOK_TYPE_NAME) {
            sym_add_base_class(g_last_symbol, entry);
            rd_skip_group_if_next(TOK_LESS, TOK_GREATER);
        }
        t = rd_read_echo();
        if (t == TOK_LBRACE) return instance_variables();
    }
}

// + ... - ... @end: the method groups, read in the class's scope with
// public access; further groups after @end are read in the scope outside.
TokenCode method_groups(SymbolEntry* entry, TokenCode t) {
    // method-group* @end
    SymbolEntry* outer = g_anal.cur_scope;
    uint32_t access = g_anal.member_access;
    g_anal.objc_scope_outside = outer;
    g_anal.objc_access_outside = access;
    g_anal.cur_scope = entry;
    g_anal.member_access = 1;
    decl_parse_objc_method_list(t);
    g_anal.cur_scope = outer;
    g_anal.member_access = access;
    t = rd_read_echo();
    while (is_sign(t)) {
        decl_parse_objc_method_list(t);
        t = rd_read_echo();
    }
    return t;
}

// static int helper(int v) { ... } between the methods: a C declaration,
// read in the scope around the class.
TokenCode c_declaration(TokenCode code) {
    SymbolEntry* scope = g_anal.cur_scope;
    uint32_t access = g_anal.member_access;
    g_anal.cur_scope = g_anal.objc_scope_outside;
    g_anal.member_access = g_anal.objc_access_outside;
    TokenCode t = decl_analyse_function_head(code);
    g_anal.cur_scope = scope;
    g_anal.member_access = access;
    return t;
}

// @ interface, @ implementation, @ end, @ class written apart: the code
// they stand for, or TOK_NONE for another word.
TokenCode at_word_code(TokenCode t) {
    if (t == KW_CLASS) return KW_AT_CLASS;
    if (t != TOK_IDENT) return TOK_NONE;
    if (g_tok_text == "interface") return KW_AT_INTERFACE;
    if (g_tok_text == "implementation") return KW_AT_IMPLEMENTATION;
    if (g_tok_text == "end") return KW_AT_END;
    return TOK_NONE;
}

}  // namespace

// @interface | @implementation | @class | @end | @ word
TokenCode decl_objc_at_keyword(TokenCode code) {
    if (code == TOK_AT) {
        TokenCode t = rd_read_echo();
        code = at_word_code(t);
        if (code == TOK_NONE) return t;
    }
    if (code == KW_AT_END) {
        decl_clear_flags();
        g_anal.objc_section = 0;
        return rd_read_echo();
    }
    g_anal.objc_section = code == KW_AT_IMPLEMENTATION ? 2 : 1;
    SymbolEntry* entry = nullptr;
    TokenCode t = decl_parse_objc_class_head(&entry, code);
    decl_clear_flags();
    g_anal.objc_section = 0;
    return t;
}

// @interface Shape (Drawing) <P> : Base <Q> { ivars } methods @end
TokenCode decl_parse_objc_class_head(SymbolEntry** entry_out, TokenCode code) {
    TokenCode t = rd_read_echo();
    SymbolEntry* entry;
    if (is_name(t)) {
        SymbolEntry* qualifier = g_qualifier_symbol;
        std::string qualifier_text = g_qualifier_text;
        std::string name;
        t = class_name(name);
        entry = qualifier_text.empty() ? sym_define(name, st_class, nullptr, g_anal.cur_scope)
                                       : sym_define(qualifier_text, st_class, nullptr, qualifier);
        *entry_out = entry;
        if (t == TOK_SEMICOLON) return rd_read_echo();
        if (t == TOK_LESS) {
            decl_skip_template_arguments();
            rd_read_echo();
            t = rd_read_echo();
        }
    } else {
        entry = sym_define("<unnamed-type>", st_class, nullptr, g_anal.cur_scope);
        *entry_out = entry;
    }
    if (t == TOK_COLON)
        t = superclass_clause(entry);
    else if (t == TOK_LBRACE)
        t = instance_variables();
    // The methods of an @interface or @implementation are read up to its
    // @end, also when other items (@property, @synthesize, a C declaration)
    // come before them; @class declares names only.
    if (is_sign(t) || (code != KW_AT_CLASS && t != KW_AT_END && t != TOK_EOF)) return method_groups(entry, t);
    return t;
}

// method-list: (+ | -) (type)? selector ... (; | { body }) ... @end
TokenCode decl_parse_objc_method_list(TokenCode code) {
    TokenCode c = code;
    if (c == KW_AT_END) return c;
    bool after_sign = false;  // c follows a method's sign and return type
    while (c != TOK_EOF) {
        if (c == TOK_AT) {
            c = rd_read_echo();
            if (c == TOK_IDENT && g_tok_text == "end") return KW_AT_END;
            if (c == KW_AT_END) return c;
        }
        bool selector = after_sign;
        after_sign = false;
        if (is_sign(c)) {
            g_anal.objc_method_sign = g_tok_text[0];
            rd_skip_group_if_next(TOK_LPAREN, TOK_RPAREN);
            c = rd_read_echo();
            if (is_reserved_word(c))
                c = decl_analyse_objc_method(c);
            else
                after_sign = true;
        } else if (declares_to_semicolon(c)) {
            tok_skip_until(TOK_SEMICOLON);
            rd_read_echo();
            c = rd_read_echo();
        } else if (is_name(c) && !is_at_word(c)) {
            c = selector ? decl_analyse_objc_method(c) : c_declaration(c);
        } else {
            c = rd_read_echo();
        }
        if (c == KW_AT_END) return c;
    }
    return c;
}

namespace {

// The selector's first keyword: a name, or a word the language reserves
// (`+ (id)new`, `- (Class)class`).
TokenCode selector_keyword(TokenCode code, Declarator& d) {
    // selector-keyword: name | reserved word
    if (is_name(code)) return decl_parse_declarator_name(code, d);
    d.name = g_tok_text;
    d.scope = g_anal.cur_scope;
    d.state = 1;
    return rd_read_echo();
}

// The next token ends a method's parameters: its ";", the body's "{" (in
// an @implementation), @end or the end of input.
bool ends_parameters(TokenCode next) {
    return next == TOK_SEMICOLON || next == TOK_EOF || next == KW_AT_END ||
           (next == TOK_LBRACE && g_anal.objc_section == 2);
}

// :(int)x y:(int)y, ... after the first keyword, ":" read: the parameter
// range from the token after the ":" to the last parameter ("..." left
// out); the code of the ";" or "{" after them.
TokenCode method_parameters() {
    // (: (type)? name keyword?)* ,? ...?
    TokenNode* before = out_get_tail();
    TokenCode t = rd_read_echo();
    if (!g_anal.param_start) g_anal.param_start = out_get_tail();
    while (!ends_parameters(rd_peek())) {
        before = out_get_tail();
        t = rd_read_echo();
    }
    g_anal.param_end = t == TOK_ELLIPSIS ? before : out_get_tail();
    return rd_read_echo();
}

// -[Shape moveTo:], +[Shape(Drawing) shared]; the keyword alone outside a class.
std::string method_display_name(const SymbolEntry* scope, const std::string& keyword, bool has_parameters) {
    if (!scope) {
        check_name_size(keyword.size());
        return keyword;
    }
    std::string scope_name = sym_format_qualified_name(scope);
    const char* end = has_parameters ? ":]" : "]";
    check_name_size(2 + scope_name.size() + 1 + keyword.size() + std::char_traits<char>::length(end));
    std::string name;
    name += g_anal.objc_method_sign;
    name += '[';
    name += scope_name;
    name += ' ';
    name += keyword;
    name += end;
    return name;
}

// { ... }: the method's body, instrumented in an @implementation and
// copied without probes anywhere else; the code after its "}".
TokenCode method_body(SymbolEntry* scope, const std::string& keyword) {
    // compound-statement: { ... }
    if (g_anal.objc_section == 2) {
        decl_hand_over_definition(keyword, scope, 0);
    } else {
        int32_t raised = skip_depth_set(1);
        decl_hand_over_definition(keyword, scope, 0);
        skip_depth_set(raised);
    }
    return rd_read_echo();
}

}  // namespace

// - (void)moveTo:(int)x y:(int)y { ... } or ...;
TokenCode decl_analyse_objc_method(TokenCode code) {
    Declarator d;
    decl_begin_head();
    TokenCode t = selector_keyword(code, d);
    if (d.state != 1) return t;
    std::string keyword = decl_tidy_name(d.name);
    bool has_parameters = t == TOK_COLON;
    t = has_parameters ? method_parameters() : decl_skip_modifiers(t);
    g_anal.function_display_name = method_display_name(d.scope, keyword, has_parameters);
    if (t == TOK_SEMICOLON)
        sym_add_function(keyword, g_anal.member_access, g_cur_file, g_anal.function_start_line, g_anal.param_start,
                         g_anal.param_end, g_anal.cur_scope, false, g_anal.decl_template != 0);
    else if (t == TOK_LBRACE)
        t = method_body(d.scope, keyword);
    decl_clear_flags();
    return t;
}

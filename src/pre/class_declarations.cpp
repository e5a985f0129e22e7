// Class, namespace, using and typedef declarations. None is instrumented;
// they keep the name table informed, so that the token stream tells type
// names from other names and functions get their qualified display names,
// and they read class and namespace bodies with the right scope.
#include "class_declarations.h"

#include <unordered_set>
#include <vector>

#include "counters.h"
#include "function_heads.h"
#include "keywords.h"
#include "options.h"
#include "preparse.h"
#include "qualified_names.h"
#include "reading.h"
#include "token_skip.h"
#include "token_stream.h"

namespace {

constexpr size_t NAME_MAX = 15000;

// The parts of a joined name between its "::", without blanks.
std::vector<std::string> components(std::string_view name) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == ':') {
            if (!parts.back().empty()) parts.emplace_back();
        } else if (c != ' ') {
            parts.back() += c;
        }
    }
    if (parts.back().empty()) parts.pop_back();
    return parts;
}

// A body read with `scope` as the current scope and `access` as the member
// access, both put back afterwards; "{" read. The code after the "}".
TokenCode scoped_body(SymbolEntry* scope, uint32_t access) {
    // { declaration-seq } (in a scope)
    SymbolEntry* outer = g_anal.cur_scope;
    uint32_t outer_access = g_anal.member_access;
    g_anal.cur_scope = scope;
    g_anal.member_access = access;
    decl_parse_declarations(rd_read_echo());
    g_anal.cur_scope = outer;
    g_anal.member_access = outer_access;
    return rd_read_echo();
}

// final; in the MICROSOFT dialect also abstract or sealed; explicit
TokenCode class_virt_specifier(TokenCode t) {
    if (lang_is_c()) return t;
    if (t == TOK_IDENT) {
        if (g_tok_text == "final" || (dialect_is_microsoft() && (g_tok_text == "abstract" || g_tok_text == "sealed")))
            return rd_read_echo();
        return t;
    }
    return t == KW_EXPLICIT ? rd_read_echo() : t;
}

// : public B<int>, virtual C
TokenCode base_clause(SymbolEntry* entry) {
    TokenCode t = rd_read_echo();
    while (t != TOK_LBRACE && t != TOK_EOF && t != TOK_SEMICOLON && t != TOK_RBRACE) {
        if (t == TOK_TYPE_NAME) {
            sym_add_base_class(g_last_symbol, entry);
            rd_skip_group_if_next(TOK_LESS, TOK_GREATER);
        }
        t = rd_read_echo();
    }
    return t;
}

// The class head's name: `S`, `A::B` (entered in A), or none.
SymbolEntry* class_entry(TokenCode t) {
    if (!is_name(t)) return sym_define("<unnamed-type>", st_class, nullptr, g_anal.cur_scope);
    if (!g_qualifier_text.empty()) return sym_define(g_qualifier_text, st_class, nullptr, g_qualifier_symbol);
    return sym_define(decl_tidy_name(g_tok_text), st_class, nullptr, g_anal.cur_scope);
}

// The class head after its name: ";" (a declaration), "<...>", final.
// Returns the current code; `declared_only` is set for "class X;".
TokenCode after_class_name(TokenCode t, bool& declared_only) {
    // class-head rest: ; | <args>? class-virt-specifier?
    declared_only = t == TOK_SEMICOLON;
    if (declared_only) return t;
    if (t == TOK_LESS) {
        decl_skip_template_arguments();
        t = rd_read_echo();
    }
    return class_virt_specifier(t);
}

}  // namespace

// class-specifier: class-key prefix-specifiers name? <args>? final? base-clause? { members }
TokenCode decl_parse_class_specifier(SymbolEntry** entry_out, TokenCode key, bool is_template) {
    TokenCode t = decl_skip_prefix_specifiers();
    bool raised = is_template && get_opt_no_templates();
    if (raised) skip_depth_enter();
    SymbolEntry* entry = class_entry(t);
    *entry_out = entry;
    if (is_name(t)) {
        sym_set_class_template(entry, is_template);
        bool declared_only = false;
        t = after_class_name(rd_read_echo(), declared_only);
        if (declared_only) {
            if (raised) skip_depth_leave();
            return rd_read_echo();
        }
    }
    if (t == TOK_COLON) t = base_clause(entry);
    if (t == TOK_LBRACE) t = scoped_body(entry, key == KW_CLASS ? 2 : 1);
    if (raised) skip_depth_leave();
    return t;
}

namespace {

// The namespaces declared inline in this file.
std::unordered_set<const SymbolEntry*> g_inline_namespaces;

// namespace A::B::C: each part entered in the one before it; the last.
SymbolEntry* define_namespace(std::string_view name) {
    SymbolEntry* scope = g_anal.cur_scope;
    for (const std::string& part : components(name)) scope = sym_define(part, st_namespace, nullptr, scope);
    return scope;
}

}  // namespace

// The per-file reset: no inline namespaces.
void classes_reset_for_file() { g_inline_namespaces.clear(); }

// namespace-definition: inline? namespace attributes? name? attribute? ({ declaration-seq } | = name ;)
TokenCode decl_parse_namespace() {
    bool is_inline = decl_code_before() == KW_INLINE;
    TokenCode t = rd_read_echo();
    if (t == TOK_PRAGMA_LINE) return t;
    while (t == TOK_ATTR_OPEN) {
        rd_skip_attribute_group();
        t = rd_read_echo();
    }
    if (t == TOK_LBRACE)
        return scoped_body(sym_define("anonymous-namespace", st_namespace, nullptr, g_anal.cur_scope),
                           g_anal.member_access);
    if (!is_name(t)) return t;
    SymbolEntry* entry = define_namespace(g_tok_text);
    // The members of an inline namespace are members of the enclosing one:
    // its body, whenever it is opened, is read in the enclosing scope.
    if (is_inline) g_inline_namespaces.insert(entry);
    SymbolEntry* body_scope = g_inline_namespaces.count(entry) ? g_anal.cur_scope : entry;
    if (rd_peek() == KW_ATTRIBUTE) {
        t = rd_read_echo();
        if (rd_peek() == TOK_LPAREN) {
            bool doubled = rd_peek_further() == TOK_LPAREN;
            tok_skip_attribute_args(TOK_LPAREN, TOK_RPAREN);
            t = doubled ? rd_read_echo() : TOK_RPAREN;
        }
    }
    switch (rd_peek()) {
    case TOK_LBRACE:
        rd_read_echo();
        return scoped_body(body_scope, g_anal.member_access);
    case TOK_ASSIGN:
        // namespace fs = std::filesystem;
        rd_read_echo();
        tok_skip_until(TOK_SEMICOLON);
        return rd_read_echo();
    default:
        return t;
    }
}

namespace {

// using X = T;
TokenCode alias_declaration() {
    std::string name = g_tok_text;
    TokenCode t = rd_read_echo();
    if (t != TOK_ASSIGN) return t;
    t = rd_read_echo();
    if (t != TOK_TYPE_NAME) return t;
    SymbolEntry* target = g_last_symbol;
    if (rd_peek() != TOK_SEMICOLON) return t;
    sym_define(name, st_typedef, target, g_anal.cur_scope);
    return rd_read_echo();
}

// The scope whose using list a using-declaration or -directive extends.
SymbolEntry* using_scope() { return g_anal.cur_scope ? g_anal.cur_scope : sym_get_global_scope(); }

// using std::string; (the namespace that holds the name becomes visible)
TokenCode using_declaration() {
    std::vector<std::string> parts = components(g_tok_text);
    TokenCode t = rd_read_echo();
    if (t != TOK_SEMICOLON) return t;
    if (parts.size() >= 2) sym_add_using(parts[parts.size() - 2], using_scope());
    return t;
}

// using namespace N;
TokenCode using_directive() {
    TokenCode t = rd_read_echo();
    if (t != TOK_TYPE_NAME) return t;
    std::vector<std::string> parts = components(g_tok_text);
    t = rd_read_echo();
    if (t != TOK_SEMICOLON) return t;
    // A qualified name (std::chrono) stands for its last part, which is
    // the name its members' parent carries.
    if (!parts.empty()) sym_add_using(parts.back(), using_scope());
    return t;
}

}  // namespace

// using-declaration | using-directive | alias-declaration
TokenCode decl_parse_using() {
    TokenCode t = rd_read_echo();
    switch (t) {
    case TOK_IDENT:
        return alias_declaration();
    case TOK_TYPE_NAME:
        return using_declaration();
    case KW_NAMESPACE:
        return using_directive();
    default:
        return t;
    }
}

// --- typedef ------------------------------------------------------------------

namespace {

// The pending name of a typedef declarator, bounded.
void set_pending(std::string& pending) {
    pending = g_tok_text;
    if (pending.size() > NAME_MAX) pending.resize(NAME_MAX);
}

// typedef T A, *P, B[4];: the declarators of a type that has an entry.
TokenCode typedef_declarators(TokenCode t, SymbolEntry* target) {
    // declarator (, declarator)* ;
    for (;;) {
        if (t == TOK_EOF) return t;
        if (t == TOK_COMMA) t = rd_read_echo();
        t = decl_skip_modifiers(t);
        int stars = 0;
        for (; t == TOK_STAR; t = rd_read_echo()) ++stars;
        if (is_name(t)) {
            std::string pending;
            set_pending(pending);
            t = rd_read_echo();
            if (t == TOK_LESS) {
                decl_skip_template_arguments();
                t = rd_read_echo();
            }
            for (; t == TOK_STAR; t = rd_read_echo()) ++stars;
            if (t == TOK_COMMA || t == TOK_SEMICOLON)
                sym_define(pending, st_typedef, stars == 0 ? target : nullptr, g_anal.cur_scope);
        }
        if (t == TOK_COMMA) continue;
        if (t == TOK_SEMICOLON) return t;
        // A declarator that does not end at its name: (*F)(A, B), A[10].
        tok_skip_until_ex(TOK_SEMICOLON, TOK_COMMA, SKIP_GROUP_BRACES | SKIP_GROUP_PARENS | SKIP_GROUP_BRACKETS);
        t = rd_read_echo();
        if (t != TOK_COMMA) return t;
    }
}

// enum [class] [E] [: type] { ... } inside a typedef; the code after it
TokenCode typedef_enum(TokenCode u) {
    if (u == KW_CLASS || u == KW_STRUCT) u = rd_read_echo();
    if (u == TOK_IDENT) u = rd_read_echo();
    if (u == TOK_COLON) {
        tok_skip_until_either(TOK_SEMICOLON, TOK_LBRACE);
        u = rd_read_echo();
    }
    if (u == TOK_LBRACE) {
        rd_read_through(TOK_LBRACE, TOK_RBRACE);
        u = rd_read_echo();
    }
    return u;
}

// (*F)(int), (**F)(int), (*(*F)(int))(char): the name inside the parentheses
TokenCode typedef_paren_declarator(std::string& pending) {
    int depth = 1;
    for (TokenCode next = rd_peek();
         next == TOK_LPAREN || next == TOK_STAR || (lang_is_not_c() && next == TOK_AMP); next = rd_peek())
        if (rd_read_echo() == TOK_LPAREN) ++depth;
    TokenCode u = rd_read_echo();
    if (is_name(u)) set_pending(pending);
    for (int level = 0; level < depth && u != TOK_EOF; ++level) {
        if (u != TOK_RPAREN) {
            tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
            rd_read_echo();
        }
        if (rd_peek() == TOK_LPAREN) {
            rd_read_echo();
            tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
        }
        u = rd_read_echo();
    }
    return u;
}

// typedef unsigned long ULONG; typedef int (*CMP)(...); typedef char NAME[32];
TokenCode typedef_words(TokenCode t) {
    std::string pending;
    for (;;) {
        if (t == TOK_EOF) return t;
        t = decl_skip_modifiers(t);
        // A modifier after a function type ends there: typedef void F(int) __attribute__((noreturn));
        if (t == TOK_SEMICOLON || t == TOK_EOF) return t;
        if (is_name(t)) set_pending(pending);
        TokenCode u = decl_skip_modifiers(rd_read_echo());
        if (t == KW_ENUM) u = typedef_enum(u);
        u = decl_skip_modifiers(u);
        switch (u) {
        case TOK_IDENT:
            set_pending(pending);
            if (rd_peek() == TOK_LPAREN) {
                rd_read_echo();
                rd_read_through(TOK_LPAREN, TOK_RPAREN);
                u = rd_read_echo();
                if (u != TOK_SEMICOLON) pending.clear();
            }
            break;
        case TOK_LESS:
            u = decl_skip_template_arguments();
            break;
        case TOK_LBRACKET:
            u = rd_read_through(TOK_LBRACKET, TOK_RBRACKET);
            break;
        case TOK_LPAREN:
            u = typedef_paren_declarator(pending);
            break;
        default:
            break;
        }
        if (u == TOK_SEMICOLON || u == TOK_COMMA) {
            if (!pending.empty()) sym_define(pending, st_typedef, nullptr, g_anal.cur_scope);
            pending.clear();
        }
        t = u;
        if (t == TOK_SEMICOLON) return t;
    }
}

// A typedef of words: a name, enum, typename or a built-in type first.
bool starts_word_typedef(TokenCode t) {
    return t == TOK_IDENT || t == KW_ENUM || t == KW_TYPENAME || keyword_is(t, KC_BUILTIN_TYPE);
}

}  // namespace

// typedef-declaration: typedef prefix-specifiers type declarator (, declarator)* ;
TokenCode decl_parse_typedef() {
    TokenCode t = decl_skip_prefix_specifiers();
    SymbolEntry* target = nullptr;
    if (t == KW_DECLTYPE) {
        rd_skip_group_if_next(TOK_LPAREN, TOK_RPAREN);
        t = rd_read_echo();
    } else if (t == KW_STRUCT || t == KW_UNION || t == KW_CLASS) {
        t = decl_parse_class_specifier(&target, t, false);
    } else if (t == TOK_TYPE_NAME) {
        target = g_last_symbol;
        t = rd_read_echo();
        if (t == TOK_LESS && sym_is_class_template(target, false)) {
            decl_skip_template_arguments();
            t = rd_read_echo();
        }
    } else if (starts_word_typedef(t)) {
        return typedef_words(t);
    } else {
        tok_skip_until(TOK_SEMICOLON);
        return rd_read_echo();
    }
    if (t == TOK_SEMICOLON) return t;
    return typedef_declarators(t, target);
}

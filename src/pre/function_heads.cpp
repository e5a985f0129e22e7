// Function heads and display names. A declarator is read from its name (or
// its "("), a parameter list is recognised by its first token, what may
// follow a function's parameter list is passed over, and then the head
// either turns out to be no function, records a declaration, or records a
// definition and hands the body to the function probes.
#include "function_heads.h"

#include "function_probes.h"
#include "keywords.h"
#include "output.h"
#include "parameters.h"
#include "preparse.h"
#include "qualified_names.h"
#include "reading.h"
#include "token_skip.h"
#include "token_stream.h"

namespace {

constexpr size_t NAME_MAX = 15000;
constexpr int k_max_paren_depth = 1000;  // nested "(" of one declarator
DeclHooks g_decl_hooks;

// A name cut to NAME_MAX characters.
void bound(std::string& text) {
    if (text.size() > NAME_MAX) text.resize(NAME_MAX);
}

}  // namespace

std::string decl_tidy_name(std::string_view name) {
    // Most names hold no blank.
    if (name.find(' ') == std::string_view::npos) return std::string(name);
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == ' ' && (out.empty() || out.back() == ':' || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

namespace {

// The class or namespace that qualifies a declarator name: the entry the
// token stream found for it, or the current scope. An unqualified name
// found only through a using-directive, and a function or template name,
// are no scope.
SymbolEntry* declarator_scope() {
    SymbolEntry* e = g_last_symbol;
    if (!e || e->kind == st_function || e->kind == st_template) return g_anal.cur_scope;
    if (g_tok_text.find("::") == std::string::npos && sym_lookup(decl_tidy_name(g_tok_text), g_anal.cur_scope, false) != e)
        return g_anal.cur_scope;
    return e;
}

// The echoed token before `node`, passing over newlines and inserted text.
const TokenNode* token_before(const TokenNode* node) {
    do node = node ? node->prev : nullptr;
    while (node && node->token.code == 0);
    return node;
}

// A group that holds one name, "(identifier)", sets the single parameter
// identifier; a group that begins with a name and holds more empties it.
void single_parameter_identifier(const TokenNode* close) {
    const TokenNode* name = token_before(close);
    const TokenNode* open = token_before(name);
    g_anal.single_param_ident.clear();
    if (!close || close->token.code != TOK_RPAREN || !open || open->token.code != TOK_LPAREN) return;
    std::string_view text = name->token.text();
    if (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    g_anal.single_param_ident = text;
}

}  // namespace

// The hooks of the declaration parsers.
DeclHooks& decl_hooks() { return g_decl_hooks; }

// The body to the function probes; its "}" becomes the code read last.
void decl_hand_over_body(SymbolEntry* entry, uint32_t try_line) {
    if (g_decl_hooks.before_body) g_decl_hooks.before_body(entry, try_line);
    instrument_function(entry, try_line);
    decl_note_body_read();
}

void decl_define_body(const std::string& display, const std::string& name, uint32_t start_line,
                      TokenNode* param_first, TokenNode* param_last, uint32_t access) {
    g_anal.function_display_name = display;
    bound(g_anal.function_display_name);
    g_anal.function_start_line = start_line;
    g_anal.no_value_return = 1;
    SymbolEntry* entry = sym_add_function(name, access, g_cur_file, start_line, param_first, param_last, g_anal.cur_scope,
                                          true, false);
    decl_hand_over_body(entry, 0);
}

// The last component of a qualified name, template arguments passed over.
std::string_view decl_last_component(std::string_view name) {
    // A name with no colon (most) is its own last component.
    if (name.find(':') == std::string_view::npos) return name;
    size_t start = 0;
    int angle = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<') {
            ++angle;
        } else if (c == '>') {
            if (angle > 0) --angle;
        } else if (angle == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            start = i + 2;
            ++i;
        } else if (angle == 0 && c == 'o' && name.compare(i, 9, "operator_") == 0 && (i == 0 || name[i - 1] == ':')) {
            break;
        }
    }
    return name.substr(start);
}

// --- Declarators --------------------------------------------------------------

namespace {

// operator +, operator(), operator new[], operator const char *
TokenCode operator_name(Declarator& d) {
    d.name = decl_tidy_name(g_tok_text) + "_";
    TokenCode t = rd_read_echo();
    if (t == TOK_LPAREN) {
        if (rd_read_echo() != TOK_RPAREN) report_syntax_error("");
        d.name += "()";
        t = rd_read_echo();
        if (t == TOK_LPAREN) d.state = 1;
        return t;
    }
    while (t != TOK_RPAREN && t != TOK_SEMICOLON && t != TOK_LBRACE && t != TOK_RBRACE && t != TOK_EOF) {
        if (t != KW_MODIFIER && d.name.size() < NAME_MAX) d.name += decl_tidy_name(g_tok_text);
        t = rd_read_echo();
        if (t == TOK_LPAREN) break;
    }
    bound(d.name);
    d.state = 1;
    return t;
}

// ~C (the class name looked up from the enclosing scope)
TokenCode destructor_name(Declarator& d) {
    d.name = "~";
    d.scope = g_anal.cur_scope;
    SymbolEntry* scope = g_anal.cur_scope;
    g_anal.cur_scope = sym_get_parent(scope);
    TokenCode t = rd_read_echo();
    g_anal.cur_scope = scope;
    if (t != TOK_TYPE_NAME) {
        d.state = 0;
        return t;
    }
    d.name += g_tok_text;
    d.state = 1;
    return rd_read_echo();
}

}  // namespace

// declarator-id: name | operator-function-id | ~ class-name
TokenCode decl_parse_declarator_name(TokenCode code, Declarator& d) {
    switch (code) {
    case TOK_TYPE_NAME:
    case TOK_IDENT:
        d.scope = declarator_scope();
        d.name = g_tok_text;
        d.state = 1;
        return rd_read_echo();
    case KW_OPERATOR:
        d.scope = declarator_scope();
        return operator_name(d);
    case TOK_TILDE:
        return destructor_name(d);
    default:
        d.scope = g_anal.cur_scope;
        d.state = 0;
        return rd_read_echo();
    }
}

// ( ptr-operator* (declarator-id | ( ... )) parameters? ) parameters?
TokenCode decl_parse_paren_declarator(TokenCode code, Declarator& d) {
    if (code != TOK_LPAREN || d.state == 0) return code;
    TokenCode t = rd_read_echo();
    while (t == KW_MODIFIER || t == TOK_STAR || t == KW_BASED || t == KW_DECLSPEC) {
        if (t == KW_BASED || t == KW_DECLSPEC) rd_skip_group_if_next(TOK_LPAREN, TOK_RPAREN);
        t = rd_read_echo();
    }
    if (is_name(t) || t == TOK_TILDE) {
        t = decl_parse_declarator_name(t, d);
    } else if (t == TOK_LPAREN && g_anal.paren_depth < k_max_paren_depth) {
        ++g_anal.paren_depth;
        t = decl_parse_paren_declarator(t, d);
        --g_anal.paren_depth;
    } else {
        d.state = 0;
        return t;
    }
    if (d.state == 0) return t;
    if (t == TOK_LPAREN) {
        g_anal.param_start = out_get_tail();
        bool list = false;
        TokenCode r = decl_parse_parameter_list(list);
        if (list) {
            d.state = 2;
            t = rd_read_echo();
        } else {
            d.state = 0;
            t = r;
        }
    }
    if (t != TOK_RPAREN || d.state == 0) return t;
    t = rd_read_echo();
    if (t == TOK_LPAREN) d.state = 1;
    return t;
}

namespace {

// The first token of a parenthesized group that makes it a parameter list.
bool starts_parameter_list(TokenCode first) {
    if (keyword_is(first, KC_BUILTIN_TYPE | KC_TYPE_TAG | KC_CV_QUALIFIER)) return true;
    switch (first) {
    case TOK_TYPE_NAME:
    case TOK_IDENT:
    case KW_TYPENAME:
    case KW_DECLTYPE:
    case TOK_LPAREN:
    case TOK_RPAREN:
    case TOK_LBRACKET:
    case KW_AUTO:
    case KW_REGISTER:
    case KW_SEGMENT:
    case KW_DECLSPEC:
    // An attribute before the first parameter: [[maybe_unused]] int x, __attribute__((unused)) int x.
    case TOK_ATTR_OPEN:
    case KW_ATTRIBUTE:
    // A variadic list of no named parameter: f(...).
    case TOK_ELLIPSIS:
        return true;
    default:
        return false;
    }
}

}  // namespace

// parameters-and-qualifiers: ( parameter-declaration-clause ) cv-qualifier* ref-qualifier?
TokenCode decl_parse_parameter_list(bool& is_list) {
    TokenCode first = rd_peek_read();
    is_list = starts_parameter_list(first);
    // The skip below takes a first token that it reads as it comes (most
    // often a word) at once; any other stays queued.
    if (!is_list || first == TOK_LPAREN || first == TOK_RPAREN) {
        rd_keep_peeked();
        if (!is_list) return TOK_LPAREN;
    } else {
        rd_pass_peeked();
    }
    TokenCode t = rd_read_through(TOK_LPAREN, TOK_RPAREN);
    g_anal.param_end = out_get_tail();
    if (is_name(first)) single_parameter_identifier(g_anal.param_end);
    if (lang_is_c()) return t;
    for (;;) {
        TokenCode next = rd_peek();
        if (next != KW_CONST && next != KW_VOLATILE && next != TOK_AMP && next != TOK_ANDAND) return t;
        t = rd_read_echo();
        g_anal.param_end = out_get_tail();
    }
}

// A token that may stand in a trailing return type.
bool decl_is_trailing_return_word(TokenCode t) {
    if (t == KW_INTN) return false;
    if (keyword_is(t, KC_BUILTIN_TYPE | KC_TYPE_TAG | KC_CV_QUALIFIER)) return true;
    return is_name(t) || t == KW_AUTO || t == KW_TYPENAME || t == TOK_STAR || t == TOK_AMP || t == TOK_ANDAND ||
           t == TOK_CARET;
}

// trailing-return-type: -> type-id
TokenCode decl_skip_trailing_return_type() {
    TokenCode t = rd_read_echo();
    for (;;) {
        if (decl_is_trailing_return_word(t)) {
            t = rd_read_echo();
            continue;
        }
        switch (t) {
        case KW_DECLTYPE:
            rd_skip_group_if_next(TOK_LPAREN, TOK_RPAREN);
            break;
        case TOK_LPAREN:
            rd_read_through(TOK_LPAREN, TOK_RPAREN);
            break;
        case TOK_LBRACKET:
            rd_read_through(TOK_LBRACKET, TOK_RBRACKET);
            break;
        case TOK_LESS:
            // Arguments of a template the token stream does not know, such
            // as a member alias of the class: nothing else can follow here.
            decl_skip_template_arguments();
            break;
        default:
            return t;
        }
        t = rd_read_echo();
    }
}

// --- The head -------------------------------------------------------------------

namespace {

// The display name: the name as written (`tidy`), or its last component
// qualified by the declarator's scope unless there is none or the function
// is a friend.
void set_display_name(const Declarator& d, std::string_view tidy, std::string_view last) {
    std::string& shown = g_anal.function_display_name;
    if (!d.scope || g_anal.decl_friend) {
        shown.assign(tidy);
    } else {
        shown = sym_format_qualified_name(d.scope);
        shown.append("::").append(last);
    }
    bound(shown);
}

// __attribute__((...)) right after a parameter list; true for naked
bool attribute_after_parameters() {
    bool doubled = rd_peek_further() == TOK_LPAREN;
    bool naked = tok_skip_attribute_args(TOK_LPAREN, TOK_RPAREN) != 0;
    if (doubled) rd_read_echo();
    return naked;
}

// = 0, = default, = delete: true when the function is not recorded.
bool pure_defaulted_or_deleted(TokenCode u) {
    return (u == TOK_INT && g_tok_text == "0") || u == KW_DEFAULT || u == KW_DELETE;
}

// The current token is the identifier `text`.
bool is_word(TokenCode t, const char* text) { return t == TOK_IDENT && g_tok_text == text; }

// : a(x), b{y}, Base<T>(z) up to the body's "{"
TokenCode member_initializers() {
    TokenCode t = rd_read_echo();
    while (t != TOK_SEMICOLON && t != TOK_LBRACE && t != TOK_RBRACE && t != TOK_EOF) {
        if (is_name(t)) {
            TokenCode u = rd_read_echo();
            if (u == TOK_LPAREN) rd_read_through(TOK_LPAREN, TOK_RPAREN);
            if (u == TOK_LBRACE) rd_read_through(TOK_LBRACE, TOK_RBRACE);
        }
        t = rd_read_echo();
    }
    return t;
}

// K&R parameter declarations of C: int f(a, b) int a; char *b; { ... }
bool starts_old_style_declaration(TokenCode t) {
    if (keyword_is(t, KC_BUILTIN_TYPE | KC_TYPE_TAG | KC_CV_QUALIFIER)) return true;
    return t == TOK_IDENT || t == KW_REGISTER || t == KW_SEGMENT || t == KW_DECLSPEC;
}

// override, final
TokenCode virt_specifiers(TokenCode t) {
    while (is_word(t, "override") || is_word(t, "final")) t = rd_read_echo();
    return t;
}

// @ "section" (a placement of some embedded compilers), and in C the
// parameter declarations of an old-style definition.
TokenCode placement_and_old_style(TokenCode t) {
    // (@ "section")? (old-style-declaration ;)*
    if (t == TOK_AT_SIGN) {
        rd_read_echo();
        t = rd_read_echo();
    }
    if (!lang_is_c()) return t;
    while (starts_old_style_declaration(t)) {
        tok_skip_until(TOK_SEMICOLON);
        rd_read_echo();
        t = rd_read_echo();
    }
    return t;
}

// What may stand between a parameter list and the body or the ";".
// `settled` is set when the head ends here: = 0, = default, = delete (the
// flags cleared), or "=" and an initializer.
TokenCode after_parameters(TokenCode t, uint32_t& try_line, bool& settled) {
    // (= 0 | = default | = delete)? cv* noexcept? virt? -> type? requires? try? mem-init?
    settled = false;
    if (lang_is_not_c() && t == TOK_ASSIGN) {
        settled = true;
        TokenCode u = rd_read_echo();
        if (!pure_defaulted_or_deleted(u)) return u;
        t = rd_read_echo();
        decl_clear_flags();
        return t;
    }
    if (lang_is_not_c() && (dialect_is_microsoft() ? is_word(t, "sealed") : t == KW_NEW)) t = rd_read_echo();
    while (keyword_is(t, KC_CV_QUALIFIER)) t = rd_read_echo();
    if (t == KW_THROW) {
        rd_skip_group_if_next(TOK_LPAREN, TOK_RPAREN);
        t = rd_read_echo();
    }
    if (t == KW_NOEXCEPT) {
        rd_skip_group_if_next(TOK_LPAREN, TOK_RPAREN);
        t = rd_read_echo();
    }
    t = decl_skip_modifiers(virt_specifiers(t));
    if (t == TOK_ARROW) {
        if (lang_is_c()) return placement_and_old_style(t);
        // override and final may follow a trailing return type.
        t = virt_specifiers(decl_skip_trailing_return_type());
    }
    if (decl_at_requires(t)) {
        t = decl_skip_requires_clause();
        if (t == TOK_ASSIGN) return after_parameters(t, try_line, settled);
    }
    if (t == KW_TRY) {
        try_line = g_cur_line;
        t = rd_read_echo();
    }
    if (lang_is_not_c() && t == TOK_COLON) t = member_initializers();
    return placement_and_old_style(t);
}

// A declarator that names no function: a variable template's name before
// its "=", an array declarator (`buf[16]`, `m[2][3]`) and its brace
// initializer, or anything else, which the dispatcher reads on.
TokenCode object_declarator(const Declarator& d, TokenCode t) {
    // declarator of an object: name = | name [n]* { init }?
    if (t == TOK_ASSIGN && g_anal.decl_template) {
        sym_define(d.name, st_template, nullptr, g_anal.cur_scope);
        g_anal.decl_template = 0;
        return t;
    }
    if (t != TOK_LBRACKET) return t;
    for (; t == TOK_LBRACKET; t = rd_read_echo()) rd_read_through(TOK_LBRACKET, TOK_RBRACKET);
    if (t != TOK_LBRACE) return t;
    rd_read_through(TOK_LBRACE, TOK_RBRACE);
    return rd_read_echo();
}

// A definition's "{" read: the body raw, or its entry and the hand-over.
TokenCode definition(const Declarator& d, const SymbolNameKey& last, uint32_t try_line) {
    // function-body: { ... } (raw or handed over)
    if (g_anal.decl_skip_body) {
        g_anal.decl_skip_body = g_anal.decl_skip_list = 0;
        // Tokens read ahead (a look-ahead that ran on past an unbalanced
        // group) stand between the "{" and the text that a raw copy would
        // take next: the body is read through them in their order instead.
        if (tok_read_ahead()) {
            rd_read_through(TOK_LBRACE, TOK_RBRACE);
        } else {
            tok_copy_asm_block();
            rd_read_echo();
        }
        return rd_read_echo();
    }
    decl_hand_over_definition(last, d.scope, try_line);
    return rd_read_echo();
}

}  // namespace

// The definition's entry (found or made) and the body handed over in its scope.
void decl_hand_over_definition(std::string_view name, SymbolEntry* scope, uint32_t try_line) {
    decl_hand_over_definition(sym_name_key(name), scope, try_line);
}

void decl_hand_over_definition(const SymbolNameKey& name, SymbolEntry* scope, uint32_t try_line) {
    SymbolEntry* entry = nullptr;
    if (!g_anal.cur_scope) entry = sym_find_declaration(name, g_anal.param_start, g_anal.param_end, scope);
    if (!entry)
        entry = sym_add_function(name, g_anal.member_access, g_cur_file, g_anal.function_start_line, g_anal.param_start, g_anal.param_end,
                                 scope, true, g_anal.decl_template != 0);
    SymbolEntry* outer = g_anal.cur_scope;
    g_anal.cur_scope = scope;
    decl_hand_over_body(entry, try_line);
    g_anal.cur_scope = outer;
}

// The head's state set back for a new declarator.
void decl_begin_head() {
    g_anal.function_start_line = g_cur_line;
    g_anal.param_start = g_anal.param_end = nullptr;
    g_anal.single_param_ident.clear();
    g_anal.no_value_return = 1;
}

// function-definition | declaration: declarator parameters? after-parameters? (; | , | body)
TokenCode decl_analyse_function_head(TokenCode code) {
    Declarator d;
    SymbolNameKey key;  // d.name and its hash, once worked out
    decl_begin_head();
    uint32_t try_line = 0;

    TokenCode t = code == TOK_LPAREN ? decl_parse_paren_declarator(code, d) : decl_parse_declarator_name(code, d);
    t = decl_skip_modifiers(t);

    if (d.state == 1) {
        if (t != TOK_LPAREN) return object_declarator(d, t);
        // A definition's name is looked up after its parameter list: its
        // slot in the name table is asked for now.
        key = sym_name_key(d.name);
        sym_prefetch_name(key);
        if (!g_anal.param_start) g_anal.param_start = out_get_tail();
        bool list = false;
        TokenCode r = decl_parse_parameter_list(list);
        d.state = list ? 2 : 0;
        t = list ? rd_read_echo() : r;
    }
    if (t == TOK_LPAREN && !g_anal.single_param_ident.empty()) {
        // wrap(on_tick)(int t): the function is named by the identifier.
        d.name = g_anal.single_param_ident;
        key = {};
        g_anal.function_start_line = g_cur_line;
        g_anal.param_start = out_get_tail();
        bool list = false;
        TokenCode r = decl_parse_parameter_list(list);
        if (!list) return r;
        d.state = 2;
        t = rd_read_echo();
    }
    if (d.state != 2) return t;

    // Most names hold no blank and are their own tidy form (d.name stays as it is from here on).
    std::string tidied;
    std::string_view tidy = d.name;
    if (d.name.find(' ') != std::string::npos) tidy = tidied = decl_tidy_name(d.name);
    std::string_view last = decl_last_component(tidy);
    set_display_name(d, tidy, last);

    if (t == KW_ATTRIBUTE && rd_peek() == TOK_LPAREN) {
        if (attribute_after_parameters()) g_anal.decl_skip_list = 1;
        t = rd_read_echo();
    }
    if (g_anal.decl_skip_list) {
        param_append_visible_value(PARAM_SKIP_FUNCTION_NAME, g_anal.function_display_name);
        g_anal.decl_skip_list = 0;
    }
    t = decl_skip_modifiers(t);
    bool settled = false;
    t = after_parameters(t, try_line, settled);
    if (settled) return t;

    if (t != TOK_SEMICOLON && t != TOK_COMMA && t != TOK_LBRACE) {
        decl_clear_flags();
        return t;
    }
    // The key worked out for the name's slot serves when the name is its
    // own last component.
    if (last.data() != key.text.data() || last.size() != key.text.size()) key = sym_name_key(last);
    if (t == TOK_SEMICOLON || t == TOK_COMMA) {
        sym_add_function(key, g_anal.member_access, g_cur_file, g_anal.function_start_line, g_anal.param_start, g_anal.param_end,
                         g_anal.cur_scope, false, g_anal.decl_template != 0);
    } else {
        t = definition(d, key, try_line);
    }
    decl_clear_flags();
    return t;
}

// --- Lambdas ----------------------------------------------------------------------

// lambda-expression: [ captures ] (params)? mutable? noexcept? attributes? (-> type)? { body }
TokenCode decl_parse_lambda() {
    uint32_t line = g_cur_line;
    rd_read_through(TOK_LBRACKET, TOK_RBRACKET);
    TokenCode t = rd_read_echo();
    if ((t != TOK_LPAREN && t != TOK_LBRACE) || lang_is_c() || lang_is_csharp() || lang_is_java()) return t;
    TokenNode* first = nullptr;
    TokenNode* last = nullptr;
    if (t == TOK_LPAREN) {
        first = out_get_tail();
        rd_read_through(TOK_LPAREN, TOK_RPAREN);
        last = out_get_tail();
        t = rd_read_echo();
    }
    if (t == KW_MUTABLE) t = rd_read_echo();
    if (t == KW_NOEXCEPT || t == KW_THROW) {
        rd_skip_group_if_next(TOK_LPAREN, TOK_RPAREN);
        t = rd_read_echo();
    }
    for (;;) {
        if (t == TOK_ATTR_OPEN) {
            rd_skip_attribute_group();
            t = rd_read_echo();
        } else if (t == TOK_LBRACKET) {
            if (rd_peek() != TOK_LBRACKET) return t;
            rd_read_through(TOK_LBRACKET, TOK_RBRACKET);
            t = rd_read_echo();
        } else {
            break;
        }
    }
    if (t == TOK_ARROW) t = decl_skip_trailing_return_type();
    if (t != TOK_LBRACE) return t;
    decl_define_body("lambda-[]", "lambda-[]", line, first, last, g_anal.member_access);
    return rd_read_echo();
}

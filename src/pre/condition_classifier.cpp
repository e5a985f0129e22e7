// The condition classifier: a look-ahead over the whole condition and a
// small expression grammar over it that tells whether it is constant.
//
// The grammar is run by one loop over a stack of pending levels, so that
// neither a long condition nor a deeply nested one uses stack space. Every
// level returns a constness, 1 (constant) or 0; joining operands multiplies
// them. The binary operators from "&&" down to "*" all join two operands
// the same way, so they are read as one level.
#include "condition_classifier.h"

#include <algorithm>
#include <string>
#include <vector>

#include "name_table.h"
#include "preparse.h"
#include "token_stream.h"
#include "tokens.h"

namespace {

struct LookaheadRecord {
    uint32_t code = 0;
    std::string text;
};

std::vector<LookaheadRecord> g_records;  // the condition's tokens, then two sentinels
long g_position = -1;                    // the current record; -1 while no classification runs
std::string g_noted_name;                // an identifier the parenthesis test left unresolved
std::vector<std::string> g_assumed_types;  // names taken as type names on a retry
size_t g_assumed_room = 0;

const LookaheadRecord& current() { return g_records[static_cast<size_t>(g_position)]; }
const LookaheadRecord& next_record() {
    return g_records[std::min(static_cast<size_t>(g_position) + 1, g_records.size() - 1)];
}
bool current_is(std::string_view text) { return current().text == text; }
// Moves on, never past the last sentinel.
void move_on() {
    if (static_cast<size_t>(g_position) + 1 < g_records.size()) ++g_position;
}

void record(const TokenNode* node) { g_records.push_back({node->token.code, std::string(node->token.text())}); }

// The condition from its "(" through the matching ")", or for a for loop
// from the ";" before it through the ";" after it (or the header's ")").
void collect_lookahead() {
    g_records.clear();
    std::string saved_text = g_tok_text;
    TokenCode first = tok_peek();
    const TokenNode* node = g_tok_queue->first;
    record(node);
    bool for_condition = first == TOK_SEMICOLON;
    long depth = first == TOK_LPAREN ? 1 : 0;
    while (first != TOK_EOF && (depth > 0 || for_condition)) {
        node = node->next;
        if (!node) {
            tok_peek_further();
            node = g_tok_queue->last;
        }
        record(node);
        uint32_t code = node->token.code;
        if (code == TOK_EOF) break;
        if (code == TOK_LPAREN) ++depth;
        if (code == TOK_RPAREN && --depth < 0) break;
        if (for_condition && depth == 0 && code == TOK_SEMICOLON) break;
    }
    g_tok_text = std::move(saved_text);
    g_records.push_back({});
    g_records.push_back({});
    g_assumed_room = g_records.size() / 3;
}

// --- Token classes ---------------------------------------------------------

bool is_name(uint32_t code) { return code == TOK_TYPE_NAME || code == TOK_IDENT; }

bool is_declaration_keyword(uint32_t code) {
    switch (code) {
    case KW_AUTO:
    case KW_CHAR:
    case KW_CONST:
    case KW_DOUBLE:
    case KW_ENUM:
    case KW_FLOAT:
    case KW_INT:
    case KW_LONG:
    case KW_REGISTER:
    case KW_SHORT:
    case KW_SIGNED:
    case KW_STATIC:
    case KW_STRUCT:
    case KW_UNION:
    case KW_UNSIGNED:
    case KW_VOID:
    case KW_VOLATILE:
    case KW_CLASS:
    case KW_BOOL:
    case KW_TYPENAME:
    case KW_WCHAR_T:
    case KW_CHAR16_T:
    case KW_CHAR32_T:
    case KW_CONSTEXPR:
    case KW_DECLTYPE:
    case KW_INTN:
        return true;
    default:
        return false;
    }
}

bool is_assignment_operator(const LookaheadRecord& r) {
    static const char* const k_ops[] = {"=", "*=", "/=", "%=", "+=", "-=", "<<=", ">>=", "&=", "|=", "^="};
    for (const char* op : k_ops)
        if (r.text == op) return true;
    return lang_is_not_c() && (r.text == "and_eq" || r.text == "or_eq" || r.text == "xor_eq");
}

// The binary operators from "&&" down to "*" (not "||": the conditional level's).
bool is_binary_operator(const LookaheadRecord& r) {
    if (r.code == TOK_ANDAND || r.code == TOK_AMP || r.code == TOK_USHR) return true;
    static const char* const k_ops[] = {"|", "^",  "==", "!=", "<", "<=", ">", ">=",
                                        "<<", ">>", "+", "-",  "*", "/",  "%"};
    for (const char* op : k_ops)
        if (r.text == op) return true;
    return lang_is_not_c() && (r.text == "bitor" || r.text == "xor" || r.text == "not_eq");
}

// --- The declaration test ---------------------------------------------------

// A "{" at record `open` whose group ends the condition (`T* p{q}`).
bool brace_ends_condition(size_t open) {
    size_t last = g_records.size() - 3;  // the condition's ")" or ";"
    long depth = 0;
    for (size_t i = open; i < last; ++i) {
        if (g_records[i].code == TOK_LBRACE) ++depth;
        if (g_records[i].code == TOK_RBRACE && --depth == 0) return i + 1 == last;
    }
    return false;
}

bool is_declarator_operator(uint32_t code) {
    return code == TOK_STAR || code == TOK_AMP || code == TOK_ANDAND || code == TOK_CARET || code == KW_CONST ||
           code == KW_VOLATILE;
}

// A name read with the member-template word before it (`s.template get<1>()`,
// which the reader leaves as `s.template` and `get`): a member, no type.
bool ends_in_member_template(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text.ends_with(".template") || text.ends_with("->template");
}

// From record `at`: declarator operators and qualifiers ("*", "&", "&&",
// "^", const, volatile), then the declared name and its initialiser ("=",
// or braces that end the condition). `p && *p` and `a * *p` hold no name
// with an initialiser after the operators and declare nothing.
bool declarator_with_initialiser(size_t at) {
    auto code = [](size_t i) { return i < g_records.size() ? g_records[i].code : 0u; };
    size_t i = at;
    while (is_declarator_operator(code(i))) ++i;
    if (i == at || !is_name(code(i))) return false;
    return code(i + 1) == TOK_ASSIGN || (code(i + 1) == TOK_LBRACE && brace_ends_condition(i + 1));
}

// The first tokens inside the condition declare a variable: an attribute
// group (C++ starts no expression with "[["); a declaration keyword; a type
// and a name (or a qualifier); or a type and a declarator with its
// initialiser.
bool declares_variable() {
    auto code = [](size_t i) { return i < g_records.size() ? g_records[i].code : 0u; };
    uint32_t t1 = code(1), t2 = code(2);
    bool attribute = t1 == TOK_ATTR_OPEN || (t1 == TOK_LBRACKET && t2 == TOK_LBRACKET);
    if (attribute && lang_is_not_c() && !lang_is_objc()) return true;
    if (is_declaration_keyword(t1)) return true;
    if (!is_name(t1) || ends_in_member_template(g_records[1].text)) return false;
    if (is_name(t2) || t2 == KW_CONST || t2 == KW_VOLATILE) return true;
    return declarator_with_initialiser(2);
}

// --- The parenthesis type test ----------------------------------------------

// From the "(" at `open`: 1 when the group holds a type, 0 when it holds
// something else, -1 when it cannot tell (an unknown name is then noted).
int classify_paren_type(size_t open) {
    int answer = 1;
    size_t last = g_records.size() - 2;  // the first sentinel
    for (size_t i = open + 1; i < last; ++i) {
        const LookaheadRecord& r = g_records[i];
        bool type_word = is_builtin_type_word(r.code) || r.code == KW_CONST || r.code == KW_VOLATILE ||
                         r.code == TOK_TYPE_NAME || r.code == TOK_STAR;
        if (type_word) {
            // the answer stays
        } else if (r.code == KW_ENUM || r.code == KW_STRUCT || r.code == KW_UNION || r.code == KW_CLASS) {
            if (i + 1 < last) ++i;
        } else if (r.code == TOK_IDENT) {
            if (std::find(g_assumed_types.begin(), g_assumed_types.end(), r.text) != g_assumed_types.end()) return 1;
            if (!sym_lookup(r.text, g_anal.cur_scope, false)) {
                if (!sym_lookup_function(r.text, g_anal.cur_scope, false)) {
                    g_noted_name = r.text;
                    return -1;
                }
                answer = 0;
            }
        } else if (is_literal_code(r.code) || r.code == TOK_OPERATOR || r.text == "<" || r.text == ">" || r.text == "=") {
            return 0;
        } else {
            answer = -1;
        }
        if (g_records[i + 1].code == TOK_LPAREN) return 0;
        if (g_records[i + 1].code == TOK_RPAREN) return answer;
    }
    return answer;
}

// Past the first ")" after the "(" at the current record.
void move_past_group() {
    while (current().code != TOK_RPAREN && static_cast<size_t>(g_position) + 2 < g_records.size()) move_on();
    move_on();
}

// --- The grammar ------------------------------------------------------------

enum Level : uint8_t { L_COMMA, L_ASSIGN, L_CONDITIONAL, L_BINARY, L_CAST, L_UNARY };

// One pending level: where it resumes and what it has found so far.
struct Frame {
    Level level;
    uint8_t step = 0;
    int value = 1;
    bool flag = false;
};

std::vector<Frame> g_frames;
int g_result = 1;  // the constness the level left last returned

void call(Level level) { g_frames.push_back(Frame{level, 0, 1, false}); }
void give(int value) {
    g_result = value;
    g_frames.pop_back();
}

// a, b: the last part's constness.
void classify_comma(Frame& f) {
    if (f.step == 1 && current_is(",")) {
        move_on();
        call(L_ASSIGN);
        return;
    }
    if (f.step == 1) return give(g_result);
    f.step = 1;
    call(L_ASSIGN);
}

// a = b, a += b (right-associative): for "=" the right side's, otherwise 0.
void classify_assignment(Frame& f) {
    if (f.step == 2) return give(f.flag ? g_result : 0);
    if (f.step == 0) {
        f.step = 1;
        call(L_CONDITIONAL);
        return;
    }
    if (!is_assignment_operator(current())) return give(g_result);
    f.flag = current_is("=");
    move_on();
    f.step = 2;
    call(L_ASSIGN);
}

// a || b, then c ? d : e (d may be left out): the product.
void classify_conditional(Frame& f) {
    switch (f.step) {
    case 0:
        f.step = 1;
        call(L_BINARY);
        return;
    case 1:  // an operand of the || chain was parsed
        f.value *= g_result;
        if (current().code == TOK_OROR) {
            move_on();
            call(L_BINARY);
            return;
        }
        if (!current_is("?")) return give(f.value);
        move_on();
        f.step = 2;
        if (!current_is(":")) {
            call(L_COMMA);
            return;
        }
        g_result = 1;
        [[fallthrough]];
    case 2:  // the middle operand
        f.value *= g_result;
        if (!current_is(":")) return give(f.value);
        move_on();
        f.step = 3;
        call(L_ASSIGN);
        return;
    default:  // the last operand
        return give(f.value * g_result);
    }
}

// The operators from "&&" down to "*": the product of the operands.
void classify_binary(Frame& f) {
    if (f.step == 1) {
        f.value *= g_result;
        if (!is_binary_operator(current())) return give(f.value);
        move_on();
    }
    f.step = 1;
    call(L_CAST);
}

// (type) operand, possibly several casts: the operand's constness. A group
// that is no type is the operand itself.
void classify_cast(Frame& f) {
    if (f.step == 1) return give(f.flag ? 0 : g_result);
    while (current().code == TOK_LPAREN && next_record().code != TOK_RPAREN) {
        std::string noted = g_noted_name;
        int answer = classify_paren_type(static_cast<size_t>(g_position));
        if (answer == 1) {
            move_past_group();
            continue;
        }
        g_noted_name = noted;
        f.flag = answer == -1;
        break;
    }
    f.step = 1;
    call(L_UNARY);
}

// Prefix operators, sizeof, literals, a parenthesized expression, or any
// other single token.
void classify_unary(Frame& f) {
    if (f.step == 1) return give(g_result);
    if (f.step == 2) return give(0);
    if (f.step == 3) {
        int value = current().code == TOK_RPAREN ? g_result : 0;
        move_on();
        return give(value);
    }
    const LookaheadRecord& r = current();
    if (r.code == TOK_NOT || r.code == TOK_TILDE || r.text == "+" || r.text == "-") {
        move_on();
        f.step = 1;
        call(L_CAST);
    } else if (r.code == KW_SIZEOF) {
        move_on();
        if (current().code == TOK_LPAREN && classify_paren_type(static_cast<size_t>(g_position)) == 1) {
            move_past_group();
            return give(0);
        }
        f.step = 2;
        call(L_UNARY);
    } else if (r.text == "++" || r.text == "--") {
        move_on();
        f.step = 2;
        call(L_UNARY);
    } else if (is_literal_code(r.code)) {
        move_on();
        give(1);
    } else if (r.code == TOK_LPAREN) {
        move_on();
        f.step = 3;
        call(L_COMMA);
    } else {
        move_on();
        give(0);
    }
}

// The condition from record 1 as a comma expression: its constness.
int classify_expression() {
    g_position = 1;
    g_frames.clear();
    call(L_COMMA);
    while (!g_frames.empty()) {
        Frame& f = g_frames.back();
        switch (f.level) {
        case L_COMMA:
            classify_comma(f);
            break;
        case L_ASSIGN:
            classify_assignment(f);
            break;
        case L_CONDITIONAL:
            classify_conditional(f);
            break;
        case L_BINARY:
            classify_binary(f);
            break;
        case L_CAST:
            classify_cast(f);
            break;
        case L_UNARY:
            classify_unary(f);
            break;
        }
    }
    return g_result;
}

// The parse ended on the condition's closing ")" or ";".
bool condition_consumed() {
    return static_cast<size_t>(g_position) + 3 == g_records.size() && (current_is(")") || current_is(";"));
}

void classify_free_lookahead() {
    g_records.clear();
    g_assumed_types.clear();
    g_noted_name.clear();
    g_frames.clear();
    g_position = -1;
}

// Parses until the condition is consumed or no further name can be assumed
// to be a type.
ConditionClass classify_collected() {
    if (g_records.size() > 3 && g_records[1].text == ";") return COND_CONSTANT;
    if (lang_is_not_c() && declares_variable()) return COND_DECLARATION;
    for (;;) {
        int constness = classify_expression();
        if (!condition_consumed() && !g_noted_name.empty() &&
            (g_assumed_types.empty() || g_assumed_types.back() != g_noted_name) &&
            g_assumed_types.size() < g_assumed_room) {
            g_assumed_types.push_back(g_noted_name);
            continue;
        }
        return constness == 1 ? COND_CONSTANT : COND_ORDINARY;
    }
}

}  // namespace

bool is_builtin_type_word(uint32_t code) {
    switch (code) {
    case KW_CHAR:
    case KW_DOUBLE:
    case KW_FLOAT:
    case KW_INT:
    case KW_LONG:
    case KW_SHORT:
    case KW_SIGNED:
    case KW_UNSIGNED:
    case KW_VOID:
    case KW_BOOL:
    case KW_TYPENAME:
    case KW_WCHAR_T:
    case KW_CHAR16_T:
    case KW_CHAR32_T:
    case KW_INTN:
        return true;
    default:
        return false;
    }
}

bool is_literal_code(uint32_t code) {
    return code == TOK_STRING || code == TOK_INT || code == TOK_CHAR || code == TOK_FLOAT || code == KW_FALSE ||
           code == KW_TRUE;
}

ConditionClass classify_condition() {
    collect_lookahead();
    ConditionClass result = classify_collected();
    classify_free_lookahead();
    return result;
}

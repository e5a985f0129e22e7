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

#include "analyser_state.h"
#include "keywords.h"
#include "name_table.h"
#include "preparse.h"
#include "reading.h"
#include "token_stream.h"
#include "tokens.h"

namespace {

// A token of the look-ahead. Its text is the queued token's own: the
// classification reads nothing, so the queue keeps every token it saw.
struct LookaheadRecord {
    uint32_t code = 0;
    std::string_view text;
};

enum Level : uint8_t { L_COMMA, L_ASSIGN, L_CONDITIONAL, L_BINARY, L_CAST, L_UNARY };

// One pending level: where it resumes and what it has found so far.
struct Frame {
    Level level;
    uint8_t step = 0;
    int value = 1;
    bool flag = false;
};

// One classification, leased by classify_condition.
struct Classification {
    std::vector<LookaheadRecord> records;    // the condition's tokens, then two sentinels
    long position = -1;                      // the current record
    std::string noted_name;                  // an identifier the parenthesis test left unresolved
    std::vector<std::string> assumed_types;  // names taken as type names on a retry
    size_t assumed_room = 0;
    std::vector<Frame> frames;  // the pending levels of the grammar
    int result = 1;             // the constness the level left last returned

    void clear() {
        records.clear();
        position = -1;
        noted_name.clear();
        assumed_types.clear();
        assumed_room = 0;
        frames.clear();
        result = 1;
    }
};

// The record at the position.
const LookaheadRecord& current(Classification& c) { return c.records[static_cast<size_t>(c.position)]; }
// The record after it (the last sentinel at the end).
const LookaheadRecord& next_record(Classification& c) {
    return c.records[std::min(static_cast<size_t>(c.position) + 1, c.records.size() - 1)];
}
bool current_is(Classification& c, std::string_view text) { return current(c).text == text; }
// Moves on, never past the last sentinel.
void move_on(Classification& c) {
    if (static_cast<size_t>(c.position) + 1 < c.records.size()) ++c.position;
}

// A token looked at, recorded.
void record(Classification& c, const TokenNode* node) {
    c.records.push_back({node->token.code, node->token.text()});
}

// The condition from its "(" through the matching ")", or for a for loop
// from the ";" before it through the ";" after it (or the header's ")").
void collect_lookahead(Classification& c) {
    // ( condition ) | ; condition ; (looked at)
    RdLookahead ahead;
    TokenCode first = ahead.next();
    record(c, ahead.node);
    bool for_condition = first == TOK_SEMICOLON;
    long depth = first == TOK_LPAREN ? 1 : 0;
    while (first != TOK_EOF && (depth > 0 || for_condition)) {
        uint32_t code = ahead.next();
        record(c, ahead.node);
        if (code == TOK_EOF) break;
        if (code == TOK_LPAREN) ++depth;
        if (code == TOK_RPAREN && --depth < 0) break;
        if (for_condition && depth == 0 && code == TOK_SEMICOLON) break;
    }
    c.records.push_back({});
    c.records.push_back({});
    c.assumed_room = c.records.size() / 3;
}

// --- Token classes ---------------------------------------------------------

// A keyword that begins a declaration.
bool is_declaration_keyword(uint32_t code) {
    if (keyword_is(code, KC_BUILTIN_TYPE | KC_TYPE_TAG | KC_CV_QUALIFIER)) return true;
    return code == KW_AUTO || code == KW_REGISTER || code == KW_STATIC || code == KW_TYPENAME ||
           code == KW_CONSTEXPR || code == KW_DECLTYPE;
}

// =, *=, ... and_eq, or_eq, xor_eq.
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
bool brace_ends_condition(Classification& c, size_t open) {
    size_t last = c.records.size() - 3;  // the condition's ")" or ";"
    long depth = 0;
    for (size_t i = open; i < last; ++i) {
        if (c.records[i].code == TOK_LBRACE) ++depth;
        if (c.records[i].code == TOK_RBRACE && --depth == 0) return i + 1 == last;
    }
    return false;
}

// A token that may stand in a declarator: *, &, &&, ::, ( ... ).
bool is_declarator_operator(uint32_t code) {
    return code == TOK_STAR || code == TOK_AMP || code == TOK_ANDAND || code == TOK_CARET ||
           keyword_is(code, KC_CV_QUALIFIER);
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
bool declarator_with_initialiser(Classification& c, size_t at) {
    auto code = [&c](size_t i) { return i < c.records.size() ? c.records[i].code : 0u; };
    size_t i = at;
    while (is_declarator_operator(code(i))) ++i;
    if (i == at || !is_name(code(i))) return false;
    return code(i + 1) == TOK_ASSIGN || (code(i + 1) == TOK_LBRACE && brace_ends_condition(c, i + 1));
}

// The first tokens inside the condition declare a variable: an attribute
// group (C++ starts no expression with "[["); a declaration keyword; a type
// and a name (or a qualifier); or a type and a declarator with its
// initialiser.
bool declares_variable(Classification& c) {
    auto code = [&c](size_t i) { return i < c.records.size() ? c.records[i].code : 0u; };
    uint32_t t1 = code(1), t2 = code(2);
    bool attribute = t1 == TOK_ATTR_OPEN || (t1 == TOK_LBRACKET && t2 == TOK_LBRACKET);
    if (attribute && lang_is_not_c() && !lang_is_objc()) return true;
    if (is_declaration_keyword(t1)) return true;
    if (!is_name(t1) || ends_in_member_template(c.records[1].text)) return false;
    if (is_name(t2) || keyword_is(t2, KC_CV_QUALIFIER)) return true;
    return declarator_with_initialiser(c, 2);
}

// --- The parenthesis type test ----------------------------------------------

// From the "(" at `open`: 1 when the group holds a type, 0 when it holds
// something else, -1 when it cannot tell (an unknown name is then noted).
int classify_paren_type(Classification& c, size_t open) {
    int answer = 1;
    size_t last = c.records.size() - 2;  // the first sentinel
    for (size_t i = open + 1; i < last; ++i) {
        const LookaheadRecord& r = c.records[i];
        bool type_word = is_builtin_type_word(r.code) || keyword_is(r.code, KC_CV_QUALIFIER) ||
                         r.code == TOK_TYPE_NAME || r.code == TOK_STAR;
        if (type_word) {
            // the answer stays
        } else if (keyword_is(r.code, KC_TYPE_TAG)) {
            if (i + 1 < last) ++i;
        } else if (r.code == TOK_IDENT) {
            if (std::find(c.assumed_types.begin(), c.assumed_types.end(), r.text) != c.assumed_types.end()) return 1;
            if (!sym_lookup(r.text, g_anal.cur_scope, false)) {
                if (!sym_lookup_function(r.text, g_anal.cur_scope, false)) {
                    c.noted_name = r.text;
                    return -1;
                }
                answer = 0;
            }
        } else if (is_literal_code(r.code) || r.code == TOK_OPERATOR || r.text == "<" || r.text == ">" || r.text == "=") {
            return 0;
        } else {
            answer = -1;
        }
        if (c.records[i + 1].code == TOK_LPAREN) return 0;
        if (c.records[i + 1].code == TOK_RPAREN) return answer;
    }
    return answer;
}

// Past the first ")" after the "(" at the current record.
void move_past_group(Classification& c) {
    while (current(c).code != TOK_RPAREN && static_cast<size_t>(c.position) + 2 < c.records.size()) move_on(c);
    move_on(c);
}

// --- The grammar ------------------------------------------------------------

// A level of the grammar entered.
void call(Classification& c, Level level) { c.frames.push_back(Frame{level, 0, 1, false}); }
// The level left with its constness.
void give(Classification& c, int value) {
    c.result = value;
    c.frames.pop_back();
}

// a, b: the last part's constness.
void classify_comma(Classification& c, Frame& f) {
    if (f.step == 1 && current_is(c, ",")) {
        move_on(c);
        call(c, L_ASSIGN);
        return;
    }
    if (f.step == 1) return give(c, c.result);
    f.step = 1;
    call(c, L_ASSIGN);
}

// a = b, a += b (right-associative): for "=" the right side's, otherwise 0.
void classify_assignment(Classification& c, Frame& f) {
    if (f.step == 2) return give(c, f.flag ? c.result : 0);
    if (f.step == 0) {
        f.step = 1;
        call(c, L_CONDITIONAL);
        return;
    }
    if (!is_assignment_operator(current(c))) return give(c, c.result);
    f.flag = current_is(c, "=");
    move_on(c);
    f.step = 2;
    call(c, L_ASSIGN);
}

// a || b, then c ? d : e (d may be left out): the product.
void classify_conditional(Classification& c, Frame& f) {
    switch (f.step) {
    case 0:
        f.step = 1;
        call(c, L_BINARY);
        return;
    case 1:  // an operand of the || chain was parsed
        f.value *= c.result;
        if (current(c).code == TOK_OROR) {
            move_on(c);
            call(c, L_BINARY);
            return;
        }
        if (!current_is(c, "?")) return give(c, f.value);
        move_on(c);
        f.step = 2;
        if (!current_is(c, ":")) {
            call(c, L_COMMA);
            return;
        }
        c.result = 1;
        [[fallthrough]];
    case 2:  // the middle operand
        f.value *= c.result;
        if (!current_is(c, ":")) return give(c, f.value);
        move_on(c);
        f.step = 3;
        call(c, L_ASSIGN);
        return;
    default:  // the last operand
        return give(c, f.value * c.result);
    }
}

// The operators from "&&" down to "*": the product of the operands.
void classify_binary(Classification& c, Frame& f) {
    if (f.step == 1) {
        f.value *= c.result;
        if (!is_binary_operator(current(c))) return give(c, f.value);
        move_on(c);
    }
    f.step = 1;
    call(c, L_CAST);
}

// (type) operand, possibly several casts: the operand's constness. A group
// that is no type is the operand itself.
void classify_cast(Classification& c, Frame& f) {
    if (f.step == 1) return give(c, f.flag ? 0 : c.result);
    while (current(c).code == TOK_LPAREN && next_record(c).code != TOK_RPAREN) {
        std::string noted = c.noted_name;
        int answer = classify_paren_type(c, static_cast<size_t>(c.position));
        if (answer == 1) {
            move_past_group(c);
            continue;
        }
        c.noted_name = noted;
        f.flag = answer == -1;
        break;
    }
    f.step = 1;
    call(c, L_UNARY);
}

// Prefix operators, sizeof, literals, a parenthesized expression, or any
// other single token.
void classify_unary(Classification& c, Frame& f) {
    if (f.step == 1) return give(c, c.result);
    if (f.step == 2) return give(c, 0);
    if (f.step == 3) {
        int value = current(c).code == TOK_RPAREN ? c.result : 0;
        move_on(c);
        return give(c, value);
    }
    const LookaheadRecord& r = current(c);
    if (r.code == TOK_NOT || r.code == TOK_TILDE || r.text == "+" || r.text == "-") {
        move_on(c);
        f.step = 1;
        call(c, L_CAST);
    } else if (r.code == KW_SIZEOF) {
        move_on(c);
        if (current(c).code == TOK_LPAREN && classify_paren_type(c, static_cast<size_t>(c.position)) == 1) {
            move_past_group(c);
            return give(c, 0);
        }
        f.step = 2;
        call(c, L_UNARY);
    } else if (r.text == "++" || r.text == "--") {
        move_on(c);
        f.step = 2;
        call(c, L_UNARY);
    } else if (is_literal_code(r.code)) {
        move_on(c);
        give(c, 1);
    } else if (r.code == TOK_LPAREN) {
        move_on(c);
        f.step = 3;
        call(c, L_COMMA);
    } else {
        move_on(c);
        give(c, 0);
    }
}

// The condition from record 1 as a comma expression: its constness.
int classify_expression(Classification& c) {
    c.position = 1;
    c.frames.clear();
    call(c, L_COMMA);
    while (!c.frames.empty()) {
        Frame& f = c.frames.back();
        switch (f.level) {
        case L_COMMA:
            classify_comma(c, f);
            break;
        case L_ASSIGN:
            classify_assignment(c, f);
            break;
        case L_CONDITIONAL:
            classify_conditional(c, f);
            break;
        case L_BINARY:
            classify_binary(c, f);
            break;
        case L_CAST:
            classify_cast(c, f);
            break;
        case L_UNARY:
            classify_unary(c, f);
            break;
        }
    }
    return c.result;
}

// The parse ended on the condition's closing ")" or ";".
bool condition_consumed(Classification& c) {
    return static_cast<size_t>(c.position) + 3 == c.records.size() && (current_is(c, ")") || current_is(c, ";"));
}

// Parses until the condition is consumed or no further name can be assumed
// to be a type.
ConditionClass classify_collected(Classification& c) {
    if (c.records.size() > 3 && c.records[1].text == ";") return COND_CONSTANT;
    if (lang_is_not_c() && declares_variable(c)) return COND_DECLARATION;
    for (;;) {
        int constness = classify_expression(c);
        if (!condition_consumed(c) && !c.noted_name.empty() &&
            (c.assumed_types.empty() || c.assumed_types.back() != c.noted_name) &&
            c.assumed_types.size() < c.assumed_room) {
            c.assumed_types.push_back(c.noted_name);
            continue;
        }
        return constness == 1 ? COND_CONSTANT : COND_ORDINARY;
    }
}

}  // namespace

// typename or a built-in type word.
bool is_builtin_type_word(uint32_t code) {
    return code == KW_TYPENAME || keyword_is(code, KC_BUILTIN_TYPE);
}

// A literal: string, number, character, true, false.
bool is_literal_code(uint32_t code) {
    return code == TOK_STRING || code == TOK_INT || code == TOK_CHAR || code == TOK_FLOAT || code == KW_FALSE ||
           code == KW_TRUE;
}

// condition: ( expression | declaration ) looked at, classified
ConditionClass classify_condition() {
    ScratchLease<Classification> c;
    collect_lookahead(*c);
    return classify_collected(*c);
}

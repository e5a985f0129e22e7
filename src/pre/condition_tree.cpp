// The condition tree of a decision: its tokens and their parse.
#include "condition_tree.h"

#include "condition_classifier.h"
#include "name_table.h"
#include "output.h"
#include "pragma_lines.h"
#include "preparse.h"
#include "reading.h"
#include "symbol_file.h"
#include "token_stream.h"
#include "tokens.h"

namespace {

// Empties a list; one that a very long decision grew gives its memory back.
template <class List>
void empty_list(List& list) {
    if (list.capacity() > 4096)
        List().swap(list);
    else
        list.clear();
}

}  // namespace

void Decision::clear() {
    empty_list(tokens);
    empty_list(nodes);
    function_name = false;
    kept_texts.clear();
    cursor = 0;
    empty_list(frames);
    result = COND_NONE;
    passed.clear();
    passed_placed = passed_at = 0;
}

namespace {

// --- Collecting the tokens ------------------------------------------------

// The open groups of the decision while it is read.
struct Collect {
    std::vector<size_t> group_start = std::vector<size_t>(128);  // [depth]: index of the "(" that opened it
    size_t depth = 0;
    long marked = -1;  // the group whose tokens all become operands; 0: the whole decision
    // A cast's or template's argument list, whose tokens are all one operand:
    // its "<" not yet closed, and the parenthesis depth of its "<".
    uint32_t angle_level = 0;
    size_t angle_depth = 0;
    bool angle_next = false;     // the token read last takes template arguments
    bool after_template = false;  // the token read last is the word template
};

// The token after a decision of `kind` at parenthesis depth 0: ")" of an
// if, while or do-while; ";" (or the header's ")") of a for; ";", "->",
// "=>", ")" or "]" after an assignment. A "}" or "]" closes nothing of it.
bool is_end_of_decision(uint32_t kind, TokenCode next) {
    if (next == TOK_RBRACE || next == TOK_RBRACKET) return true;  // closes nothing of the decision
    if (kind == REC_DECISION_FOR) return next == TOK_SEMICOLON || next == TOK_RPAREN;
    if (kind == REC_MC_EXPR)
        return next == TOK_SEMICOLON || next == TOK_LAMBDA_ARROW || next == TOK_FAT_ARROW || next == TOK_RPAREN;
    return next == TOK_RPAREN;
}

void append_token(Decision& d, ConditionTokenKind kind, TokenCode code) {
    d.tokens.push_back({kind, code, g_tok_text, d.passed.size(), out_hold_releases(), g_tok_glued});
}

// Reads the next token of the decision; the end of input is a syntax error.
// What was placed after the token before it (the line ends and line markers
// inside a name joined across them) is held before it instead, as nothing
// is echoed while the decision is read.
// A pragma line of the tool in the middle of a decision is misplaced (its
// empty line is held among the decision's newlines).
TokenCode read_token() {
    out_hold_after_token();
    for (;;) {
        TokenCode code = rd_read();
        if (code == TOK_EOF || code == TOK_LEX_ERROR || code == TOK_NONE) report_syntax_error("");
        if (code != TOK_PRAGMA_LINE) return code;
        pragma_misplaced_line(g_tok_text);
    }
}

// `{ ... }` or `[ ... ]` inside a decision: the whole group, as operands.
void collect_group(Decision& d, TokenCode open) {
    append_token(d, CT_OPERAND, open);
    long level = open == TOK_ATTR_OPEN ? 2 : 1;
    bool brackets = open != TOK_LBRACE;
    while (level > 0) {
        TokenCode code = read_token();
        append_token(d, CT_OPERAND, code);
        if (brackets) {
            level += code == TOK_LBRACKET ? 1 : code == TOK_ATTR_OPEN ? 2 : code == TOK_RBRACKET ? -1 : 0;
        } else {
            level += code == TOK_LBRACE ? 1 : code == TOK_RBRACE ? -1 : 0;
        }
    }
}

// A comma, an assignment or a "?": the innermost open group (at depth 0 the
// whole decision) becomes one operand, unless a group is marked already.
void mark_innermost_group(Collect& c) {
    if (c.marked < 0) c.marked = static_cast<long>(c.depth);
}

// The code of the token read before the last one appended, TOK_NONE at the start.
uint32_t previous_code(Decision& d) { return d.tokens.empty() ? TOK_NONE : d.tokens.back().code; }

// "&&" is the address of a label, or an rvalue reference, where no operand
// stands before it.
bool is_label_address(uint32_t before, std::string_view before_text) {
    switch (before) {
    case TOK_NONE:
    case TOK_TYPE_NAME:
    case TOK_LPAREN:
    case TOK_NOT:
    case TOK_ANDAND:
    case TOK_OROR:
    case TOK_COMMA:
    case TOK_ASSIGN:
    case TOK_ASSIGN_OP:
    case TOK_QUESTION:
    case TOK_COLON:
        return true;
    case TOK_OPERATOR:
        return before_text != "++" && before_text != "--";
    default:
        return false;
    }
}

// The word template, alone or joined to the name before it (`x.template`).
bool ends_in_template_word(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text.ends_with("template") &&
           (text.size() == 8 || text[text.size() - 9] == '.' || text[text.size() - 9] == '>' ||
            text[text.size() - 9] == ':' || text[text.size() - 9] == ' ');
}

// A name whose "<" opens template arguments rather than a comparison: a
// cast keyword, a name after the word template, a template the name table
// knows but the reader did not join with its arguments.
bool takes_template_arguments(TokenCode code, const std::string& text, bool after_template) {
    switch (code) {
    case KW_STATIC_CAST:
    case KW_DYNAMIC_CAST:
    case KW_CONST_CAST:
    case KW_REINTERPRET_CAST:
        return true;
    case TOK_TYPE_NAME:
    case TOK_IDENT: {
        if (lang_is_c()) return false;
        if (after_template) return true;
        SymbolEntry* entry = sym_lookup(text, g_anal.cur_scope, false);
        if (entry && (sym_is_template_name(entry) || sym_is_class_template(entry, true))) return true;
        return sym_is_function_template(sym_lookup_function(text, g_anal.cur_scope, false));
    }
    default:
        return false;
    }
}

// A "(" at index `at` opens a group one level deeper.
void open_group(Collect& c, size_t at) {
    ++c.depth;
    if (c.depth + 1 >= c.group_start.size()) c.group_start.resize(c.group_start.size() * 2);
    c.group_start[c.depth] = at;
}

// One token inside a cast's or template's argument list: an operand. False
// for a ")" that closes a group the list stands in (then it was no list).
bool collect_angle_token(Decision& d, Collect& c, TokenCode code) {
    if (code == TOK_RPAREN && c.depth == c.angle_depth) {
        c.angle_level = 0;
        return false;
    }
    if (c.depth == c.angle_depth) {
        if (code == TOK_LESS) ++c.angle_level;
        if (code == TOK_GREATER) --c.angle_level;
        if (code == TOK_SHR) c.angle_level = c.angle_level > 2 ? c.angle_level - 2 : 0;
    }
    if (code == TOK_LBRACE || code == TOK_LBRACKET || code == TOK_ATTR_OPEN) {
        collect_group(d, code);
        return true;
    }
    if (code == TOK_LPAREN) open_group(c, d.tokens.size());
    if (code == TOK_RPAREN) --c.depth;
    append_token(d, CT_OPERAND, code);
    return true;
}

// "(": a new group.
void collect_lparen(Decision& d, Collect& c) {
    append_token(d, CT_LPAREN, TOK_LPAREN);
    open_group(c, d.tokens.size() - 1);
}

// "({": a GNU statement expression, one operand with its parentheses (a
// probe between "(" and "{" would part the two).
void collect_statement_expression(Decision& d) {
    d.tokens.back().kind = CT_OPERAND;
    collect_group(d, TOK_LBRACE);
}

// Whether the group opened at `at` is a statement expression's.
bool opens_statement_expression(const Decision& d, size_t at) {
    return at + 1 < d.tokens.size() && d.tokens[at].kind == CT_OPERAND && d.tokens[at].code == TOK_LPAREN &&
           d.tokens[at + 1].code == TOK_LBRACE;
}

// ")": the group closes; a marked group's tokens become operands.
void collect_rparen(Decision& d, Collect& c) {
    if (opens_statement_expression(d, c.group_start[c.depth])) {
        append_token(d, CT_OPERAND, TOK_RPAREN);
        --c.depth;
        return;
    }
    append_token(d, CT_RPAREN, TOK_RPAREN);
    if (c.marked == static_cast<long>(c.depth)) {
        for (size_t i = c.group_start[c.depth] + 1; i + 1 < d.tokens.size(); ++i) d.tokens[i].kind = CT_OPERAND;
        c.marked = -1;
    }
    --c.depth;
}

// "&&" and "||": split the decision unless they belong to an operand. Next
// to "..." they are a fold expression, whose group is one operand.
void collect_logical(Decision& d, Collect& c, TokenCode code) {
    uint32_t before = previous_code(d);
    std::string_view before_text = d.tokens.empty() ? std::string_view() : d.tokens.back().text;
    if (before == TOK_ELLIPSIS) mark_innermost_group(c);
    if (code == TOK_ANDAND && is_label_address(before, before_text))
        append_token(d, CT_OPERAND, code);
    else
        append_token(d, code == TOK_ANDAND ? CT_AND : CT_OR, code);
}

// One token of the decision, read and classified.
void collect_token(Decision& d, Collect& c, TokenCode code) {
    if (c.angle_level > 0 && collect_angle_token(d, c, code)) return;
    bool angle_next = c.angle_next;
    bool after_template = c.after_template;
    c.angle_next = c.after_template = false;
    switch (code) {
    case TOK_LBRACE:
        if (!d.tokens.empty() && d.tokens.back().kind == CT_LPAREN) return collect_statement_expression(d);
        collect_group(d, code);
        return;
    case TOK_LBRACKET:
    case TOK_ATTR_OPEN:
        collect_group(d, code);
        return;
    case TOK_LPAREN:
        collect_lparen(d, c);
        return;
    case TOK_RPAREN:
        collect_rparen(d, c);
        return;
    case TOK_ANDAND:
    case TOK_OROR:
        collect_logical(d, c, code);
        return;
    case TOK_NOT:
        append_token(d, CT_NOT, code);
        return;
    case TOK_COMMA:
    case TOK_ASSIGN:
    case TOK_QUESTION:
    case TOK_ASSIGN_OP:
        append_token(d, CT_OPERAND, code);
        mark_innermost_group(c);
        return;
    case TOK_ELLIPSIS: {
        uint32_t before = previous_code(d);
        if (before == TOK_ANDAND || before == TOK_OROR) mark_innermost_group(c);
        append_token(d, CT_OPERAND, code);
        return;
    }
    case KW_OPERATOR: {
        append_token(d, CT_OPERAND, code);
        TokenCode next = rd_peek();
        if (next == TOK_OROR || next == TOK_ANDAND || next == TOK_NOT) append_token(d, CT_OPERAND, read_token());
        return;
    }
    case TOK_LESS:
        append_token(d, CT_OPERAND, code);
        if (angle_next) {
            c.angle_level = 1;
            c.angle_depth = c.depth;
        }
        return;
    default:
        append_token(d, CT_OPERAND, code);
        c.angle_next = takes_template_arguments(code, g_tok_text, after_template);
        c.after_template = code == KW_TEMPLATE || ends_in_template_word(g_tok_text);
        return;
    }
}

// --- Parsing ----------------------------------------------------------------

const ConditionToken k_end_token{CT_END, 0, std::string(), 0, 0};

const ConditionToken& token_at(Decision& d, size_t index) {
    return index < d.tokens.size() ? d.tokens[index] : k_end_token;
}

ConditionTokenKind current_kind(Decision& d) { return token_at(d, d.cursor).kind; }

// The current token, taken.
const ConditionToken& take_token(Decision& d) {
    const ConditionToken& token = token_at(d, d.cursor);
    cond_next_token(d);
    return token;
}

int32_t new_node(Decision& d, ConditionNodeKind kind) {
    d.nodes.emplace_back();
    d.nodes.back().kind = kind;
    return static_cast<int32_t>(d.nodes.size() - 1);
}

int32_t new_binary(Decision& d, ConditionNodeKind kind, std::string_view op, int32_t left, int32_t right) {
    int32_t node = new_node(d, kind);
    d.nodes[node].text = d.nodes[node].plain = op;
    d.nodes[node].left = left;
    d.nodes[node].right = right;
    d.nodes[left].parent = d.nodes[right].parent = node;
    return node;
}

// An operand run: tokens up to an "&&", "||" or ")" outside its own
// parentheses, or the end.
std::vector<CondPiece> take_operand_run(Decision& d) {
    std::vector<CondPiece> run;
    size_t depth = 0;
    for (;;) {
        ConditionTokenKind kind = current_kind(d);
        if (kind == CT_END) break;
        if (depth == 0 && (kind == CT_AND || kind == CT_OR || kind == CT_RPAREN)) break;
        if (kind == CT_LPAREN) ++depth;
        if (kind == CT_RPAREN) --depth;
        const ConditionToken& token = take_token(d);
        run.push_back({token.text, token.code, token.glued});
    }
    return run;
}

// A condition node of the run; a run without tokens is no operand.
int32_t new_condition(Decision& d, std::vector<CondPiece> run) {
    if (run.empty()) report_syntax_error("");
    int32_t node = new_node(d, CN_CONDITION);
    d.nodes[node].tokens = std::move(run);
    return node;
}

void call_level(Decision& d, CondParseLevel level) { d.frames.push_back(CondParseFrame{level, 0, COND_NONE, {}}); }

void return_node(Decision& d, int32_t node) {
    d.result = node;
    d.frames.pop_back();
}

// a || b || c over and-levels, a && b && c over cast levels; both
// left-associative.
void parse_chain_step(Decision& d, CondParseFrame& f, ConditionTokenKind op, ConditionNodeKind kind, CondParseLevel operand) {
    if (f.step == 1) f.node = d.result;
    if (f.step == 2) f.node = new_binary(d, kind, f.text, f.node, d.result);
    if (f.step != 0) {
        if (current_kind(d) != op) return return_node(d, f.node);
        f.text = take_token(d).text;
    }
    f.step = f.step == 0 ? 1 : 2;
    call_level(d, operand);
}

// The cast text goes before what it casts: into a condition's tokens, or
// before the operator of a not or the opening of a parenthesis.
void apply_cast(Decision& d, int32_t node, std::string_view cast) {
    ConditionNode& n = d.nodes[node];
    if (n.kind == CN_CONDITION) {
        n.prefix.push_back({cast, 0});
        return;
    }
    n.text = cond_remember_cast_text(d, std::string(cast) + " " + std::string(n.text));
}

// (type) operand, possibly another cast; otherwise a not level.
void parse_cast_step(Decision& d, CondParseFrame& f) {
    if (f.step == 1) {
        apply_cast(d, d.result, f.text);
        return return_node(d, d.result);
    }
    if (current_kind(d) == CT_LPAREN) {
        std::string_view cast = cond_match_cast_prefix(d);
        if (!cast.empty()) {
            f.text = cast;
            f.step = 1;
            call_level(d, P_CAST);
            return;
        }
    }
    f = CondParseFrame{P_NOT, 0, COND_NONE, {}};
}

// A parenthesized group: its inner node, its ")" and what follows it of the
// same operand. A group followed by more (as in `(a || b) == c`) is one
// condition.
int32_t finish_paren(Decision& d, std::string_view open, int32_t inner) {
    if (current_kind(d) != CT_RPAREN) report_syntax_error("");
    int32_t node = new_node(d, CN_PAREN);
    ConditionNode& paren = d.nodes[node];
    paren.text = paren.plain = open;
    paren.closing = take_token(d).text;
    paren.left = inner;
    d.nodes[inner].parent = node;
    std::vector<CondPiece> run = take_operand_run(d);
    if (run.empty()) return node;
    cond_collapse_to_condition(d, node);
    std::vector<CondPiece>& tokens = d.nodes[node].tokens;
    tokens.insert(tokens.end(), run.begin(), run.end());
    return node;
}

// !operand, folded into the operand when it is a condition; otherwise a
// primary: a parenthesized group or an operand run.
void parse_not_step(Decision& d, CondParseFrame& f) {
    if (f.step == 1) {
        if (d.nodes[d.result].kind == CN_CONDITION) {
            d.nodes[d.result].prefix.push_back({f.text, TOK_NOT});
            return return_node(d, d.result);
        }
        int32_t node = new_node(d, CN_NOT);
        d.nodes[node].text = d.nodes[node].plain = f.text;
        d.nodes[node].left = d.result;
        d.nodes[d.result].parent = node;
        return return_node(d, node);
    }
    if (f.step == 2) return return_node(d, finish_paren(d, f.text, d.result));
    ConditionTokenKind kind = current_kind(d);
    if (kind == CT_NOT) {
        f.text = take_token(d).text;
        f.step = 1;
        call_level(d, P_NOT);
    } else if (kind == CT_LPAREN && token_at(d, d.cursor + 1).kind != CT_RPAREN) {
        f.text = take_token(d).text;
        f.step = 2;
        call_level(d, P_OR);
    } else if (kind == CT_LPAREN || kind == CT_OPERAND || kind == CT_AND) {
        return_node(d, new_condition(d, take_operand_run(d)));
    } else {
        report_syntax_error("");
    }
}

// --- The cast test ----------------------------------------------------------

// One operand token of a group tested for a cast: false when it makes the
// group no cast. `words` counts the type words; a tag after a class key
// moves `i` on.
bool accept_cast_operand(Decision& d, size_t& i, uint32_t& words, std::string& text) {
    const ConditionToken& token = d.tokens[i];
    if (token.code == TOK_TYPE_NAME || is_builtin_type_word(token.code)) {
        ++words;
        return true;
    }
    switch (token.code) {
    case TOK_IDENT:
        if (sym_lookup(token.text, nullptr, true)) {
            ++words;
            return true;
        }
        if (sym_lookup_function(token.text, nullptr, true)) d.function_name = true;
        return false;
    case KW_CONST:
    case KW_VOLATILE:
        return true;
    case KW_ENUM:
    case KW_STRUCT:
    case KW_UNION:
    case KW_CLASS:
        ++words;
        if (i + 1 < d.tokens.size()) {
            text += token.text;
            text += ' ';
            ++i;
        }
        return true;
    case TOK_STAR:
        return words > 0;
    default:
        return false;
    }
}

}  // namespace

// --- Operations -------------------------------------------------------------

// decision: the tokens of ( condition ) up to its end, collected
bool cond_collect_tokens(Decision& d, uint32_t kind) {
    d.tokens.clear();
    d.passed.clear();
    d.passed_placed = d.passed_at = 0;
    // The newlines passed go out with the tokens they stand before, and so
    // do the directive lines passed (inside a statement expression).
    std::string* outer = out_hold_echoes(&d.passed);
    Collect c;
    for (;;) {
        TokenCode next = rd_peek_read();
        if (next == TOK_PRAGMA_LINE) {
            rd_take_peeked();
            pragma_misplaced_line(g_tok_text);
            continue;
        }
        if (next == TOK_EOF || next == TOK_LEX_ERROR) report_syntax_error("");
        if (c.depth == 0 && is_end_of_decision(kind, next)) {
            rd_keep_peeked();
            break;
        }
        out_hold_after_token();
        if (rd_take_peeked() == TOK_NONE) report_syntax_error("");
        collect_token(d, c, next);
    }
    out_hold_after_token();
    out_hold_echoes(outer);
    if (c.marked == 0)
        for (ConditionToken& token : d.tokens) token.kind = CT_OPERAND;
    if (!d.tokens.empty() && d.tokens.front().kind == CT_AND) d.tokens.front().kind = CT_OPERAND;
    return !d.tokens.empty();
}

void cond_start_parse(Decision& d) {
    d.cursor = 0;
    d.function_name = false;
    d.nodes.clear();
}

// logical-or-expression: and-expression (|| and-expression)*
int32_t cond_parse_or(Decision& d) {
    d.frames.clear();
    d.result = COND_NONE;
    call_level(d, P_OR);
    while (!d.frames.empty()) {
        CondParseFrame& f = d.frames.back();
        switch (f.level) {
        case P_OR:
            parse_chain_step(d, f, CT_OR, CN_OR, P_AND);
            break;
        case P_AND:
            parse_chain_step(d, f, CT_AND, CN_AND, P_CAST);
            break;
        case P_CAST:
            parse_cast_step(d, f);
            break;
        case P_NOT:
            parse_not_step(d, f);
            break;
        }
    }
    return d.result;
}

ConditionTokenKind cond_next_token(Decision& d) {
    if (d.cursor < d.tokens.size()) ++d.cursor;
    return current_kind(d);
}

std::string_view cond_match_cast_prefix(Decision& d) {
    std::string text = "( ";
    size_t i = d.cursor + 1;
    uint32_t words = 0;
    for (size_t depth = 1; depth > 0 && i < d.tokens.size(); ++i) {
        const ConditionToken& token = d.tokens[i];
        switch (token.kind) {
        case CT_LPAREN:
            if (i == d.cursor + 1) return {};
            ++depth;
            break;
        case CT_RPAREN:
            --depth;
            break;
        case CT_OPERAND:
            if (!accept_cast_operand(d, i, words, text)) return {};
            break;
        default:
            return {};
        }
        text += d.tokens[i].text;
        text += ' ';
    }
    if (words == 0 || i >= d.tokens.size()) return {};
    ConditionTokenKind after = d.tokens[i].kind;
    if (after == CT_AND || after == CT_OR || after == CT_RPAREN) return {};
    d.cursor = i;
    text.pop_back();  // a single blank stands between the cast and what follows
    return cond_remember_cast_text(d, std::move(text));
}

void cond_collapse_to_condition(Decision& d, int32_t node) {
    std::vector<CondPiece> pieces;
    cond_walk(d.nodes, node, [&](int32_t index, CondWalkStep step) {
        const ConditionNode& n = d.nodes[index];
        switch (step) {
        case COND_WALK_LEAF:
            cond_for_each_piece(n, [&](const CondPiece& piece) { pieces.push_back(piece); });
            break;
        case COND_WALK_ENTER:
            if (n.kind == CN_NOT) pieces.push_back({n.text, TOK_NOT});
            if (n.kind == CN_PAREN) pieces.push_back({n.text, TOK_LPAREN});
            break;
        case COND_WALK_MIDDLE:
            pieces.push_back({n.text, n.kind == CN_AND ? uint32_t(TOK_ANDAND) : uint32_t(TOK_OROR)});
            break;
        case COND_WALK_LEAVE:
            if (n.kind == CN_PAREN) pieces.push_back({n.closing, TOK_RPAREN});
            break;
        }
    });
    ConditionNode& n = d.nodes[node];
    int32_t parent = n.parent;
    n = ConditionNode();
    n.parent = parent;
    n.tokens = std::move(pieces);
}

namespace {

// The newlines held up to `end`, unless a directive line sent them out.
void echo_passed_until(Decision& d, size_t end, uint32_t releases) {
    if (releases != out_hold_releases() || end <= d.passed_at) return;
    out_echo_now(std::string_view(d.passed).substr(d.passed_at, end - d.passed_at));
    d.passed_at = end;
}

}  // namespace

void cond_echo_passed_through(Decision& d, std::string_view text, std::string* pragmas) {
    for (size_t i = d.passed_placed; i < d.tokens.size(); ++i) {
        if (d.tokens[i].text.data() != text.data()) continue;
        std::string* outer = pragmas ? out_pragma_operators(pragmas) : nullptr;
        for (; d.passed_placed <= i; ++d.passed_placed)
            echo_passed_until(d, d.tokens[d.passed_placed].passed_end, d.tokens[d.passed_placed].passed_releases);
        if (pragmas) out_pragma_operators(outer);
        return;
    }
}

void cond_echo_passed_rest(Decision& d) {
    d.passed_placed = d.tokens.size();
    echo_passed_until(d, d.passed.size(), out_hold_releases());
    d.passed.clear();
    d.passed_at = 0;
}

std::string_view cond_remember_cast_text(Decision& d, std::string text) {
    d.kept_texts.push_back(std::move(text));
    return d.kept_texts.back();
}

std::vector<int32_t> cond_conditions_in_order(const Decision& d, int32_t root) {
    std::vector<int32_t> out;
    cond_walk(d.nodes, root, [&](int32_t index, CondWalkStep step) {
        if (step == COND_WALK_LEAF) out.push_back(index);
    });
    return out;
}

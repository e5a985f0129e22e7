// The condition tree of a decision: its tokens and their parse.
#include "condition_tree.h"

#include "condition_classifier.h"
#include "name_table.h"
#include "output.h"
#include "pragma_lines.h"
#include "preparse.h"
#include "symbol_file.h"
#include "token_stream.h"
#include "tokens.h"

std::vector<ConditionToken> g_cond_tokens;
std::vector<ConditionNode> g_cond_nodes;
bool g_cond_function_name = false;

namespace {

std::deque<std::string> g_kept_texts;  // merged cast texts and operator texts with a cast
size_t g_cursor = 0;                   // the next token of the parse
std::string g_passed;                  // the newlines passed while the decision is read, held
size_t g_passed_placed = 0;            // the tokens whose passed newlines went out
size_t g_passed_at = 0;                // how much of g_passed went out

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

void append_token(ConditionTokenKind kind, TokenCode code) {
    g_cond_tokens.push_back({kind, code, g_tok_text, g_passed.size(), out_hold_releases()});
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
        TokenCode code = tok_next();
        if (code == TOK_EOF || code == TOK_LEX_ERROR || code == TOK_NONE) report_syntax_error("");
        if (code != TOK_PRAGMA_LINE) return code;
        pragma_misplaced_line(g_tok_text);
    }
}

// `{ ... }` or `[ ... ]` inside a decision: the whole group, as operands.
void collect_group(TokenCode open) {
    append_token(CT_OPERAND, open);
    long level = open == TOK_ATTR_OPEN ? 2 : 1;
    bool brackets = open != TOK_LBRACE;
    while (level > 0) {
        TokenCode code = read_token();
        append_token(CT_OPERAND, code);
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
uint32_t previous_code() { return g_cond_tokens.empty() ? TOK_NONE : g_cond_tokens.back().code; }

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
bool collect_angle_token(Collect& c, TokenCode code) {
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
        collect_group(code);
        return true;
    }
    if (code == TOK_LPAREN) open_group(c, g_cond_tokens.size());
    if (code == TOK_RPAREN) --c.depth;
    append_token(CT_OPERAND, code);
    return true;
}

// "(": a new group.
void collect_lparen(Collect& c) {
    append_token(CT_LPAREN, TOK_LPAREN);
    open_group(c, g_cond_tokens.size() - 1);
}

// ")": the group closes; a marked group's tokens become operands.
void collect_rparen(Collect& c) {
    append_token(CT_RPAREN, TOK_RPAREN);
    if (c.marked == static_cast<long>(c.depth)) {
        for (size_t i = c.group_start[c.depth] + 1; i + 1 < g_cond_tokens.size(); ++i) g_cond_tokens[i].kind = CT_OPERAND;
        c.marked = -1;
    }
    --c.depth;
}

// "&&" and "||": split the decision unless they belong to an operand. Next
// to "..." they are a fold expression, whose group is one operand.
void collect_logical(Collect& c, TokenCode code) {
    uint32_t before = previous_code();
    std::string_view before_text = g_cond_tokens.empty() ? std::string_view() : g_cond_tokens.back().text;
    if (before == TOK_ELLIPSIS) mark_innermost_group(c);
    if (code == TOK_ANDAND && is_label_address(before, before_text))
        append_token(CT_OPERAND, code);
    else
        append_token(code == TOK_ANDAND ? CT_AND : CT_OR, code);
}

// One token of the decision, read and classified.
void collect_token(Collect& c, TokenCode code) {
    if (c.angle_level > 0 && collect_angle_token(c, code)) return;
    bool angle_next = c.angle_next;
    bool after_template = c.after_template;
    c.angle_next = c.after_template = false;
    switch (code) {
    case TOK_LBRACE:
    case TOK_LBRACKET:
    case TOK_ATTR_OPEN:
        collect_group(code);
        return;
    case TOK_LPAREN:
        collect_lparen(c);
        return;
    case TOK_RPAREN:
        collect_rparen(c);
        return;
    case TOK_ANDAND:
    case TOK_OROR:
        collect_logical(c, code);
        return;
    case TOK_NOT:
        append_token(CT_NOT, code);
        return;
    case TOK_COMMA:
    case TOK_ASSIGN:
    case TOK_QUESTION:
    case TOK_ASSIGN_OP:
        append_token(CT_OPERAND, code);
        mark_innermost_group(c);
        return;
    case TOK_ELLIPSIS: {
        uint32_t before = previous_code();
        if (before == TOK_ANDAND || before == TOK_OROR) mark_innermost_group(c);
        append_token(CT_OPERAND, code);
        return;
    }
    case KW_OPERATOR: {
        append_token(CT_OPERAND, code);
        TokenCode next = tok_peek();
        if (next == TOK_OROR || next == TOK_ANDAND || next == TOK_NOT) append_token(CT_OPERAND, read_token());
        return;
    }
    case TOK_LESS:
        append_token(CT_OPERAND, code);
        if (angle_next) {
            c.angle_level = 1;
            c.angle_depth = c.depth;
        }
        return;
    default:
        append_token(CT_OPERAND, code);
        c.angle_next = takes_template_arguments(code, g_tok_text, after_template);
        c.after_template = code == KW_TEMPLATE || ends_in_template_word(g_tok_text);
        return;
    }
}

// --- Parsing ----------------------------------------------------------------

const ConditionToken k_end_token{CT_END, 0, std::string(), 0, 0};

const ConditionToken& token_at(size_t index) {
    return index < g_cond_tokens.size() ? g_cond_tokens[index] : k_end_token;
}

ConditionTokenKind current_kind() { return token_at(g_cursor).kind; }

// The current token, taken.
const ConditionToken& take_token() {
    const ConditionToken& token = token_at(g_cursor);
    cond_next_token();
    return token;
}

int32_t new_node(ConditionNodeKind kind) {
    g_cond_nodes.emplace_back();
    g_cond_nodes.back().kind = kind;
    return static_cast<int32_t>(g_cond_nodes.size() - 1);
}

int32_t new_binary(ConditionNodeKind kind, std::string_view op, int32_t left, int32_t right) {
    int32_t node = new_node(kind);
    g_cond_nodes[node].text = g_cond_nodes[node].plain = op;
    g_cond_nodes[node].left = left;
    g_cond_nodes[node].right = right;
    g_cond_nodes[left].parent = g_cond_nodes[right].parent = node;
    return node;
}

// An operand run: tokens up to an "&&", "||" or ")" outside its own
// parentheses, or the end.
std::vector<CondPiece> take_operand_run() {
    std::vector<CondPiece> run;
    size_t depth = 0;
    for (;;) {
        ConditionTokenKind kind = current_kind();
        if (kind == CT_END) break;
        if (depth == 0 && (kind == CT_AND || kind == CT_OR || kind == CT_RPAREN)) break;
        if (kind == CT_LPAREN) ++depth;
        if (kind == CT_RPAREN) --depth;
        const ConditionToken& token = take_token();
        run.push_back({token.text, token.code});
    }
    return run;
}

// A condition node of the run; a run without tokens is no operand.
int32_t new_condition(std::vector<CondPiece> run) {
    if (run.empty()) report_syntax_error("");
    int32_t node = new_node(CN_CONDITION);
    g_cond_nodes[node].tokens = std::move(run);
    return node;
}

enum ParseLevel : uint8_t { P_OR, P_AND, P_CAST, P_NOT };

// One pending grammar level: what it has parsed so far and where it resumes.
struct ParseFrame {
    ParseLevel level;
    uint8_t step = 0;
    int32_t node = COND_NONE;
    std::string_view text;
};

std::vector<ParseFrame> g_frames;
int32_t g_result = COND_NONE;  // the node that the level left last returned

void call_level(ParseLevel level) { g_frames.push_back(ParseFrame{level, 0, COND_NONE, {}}); }

void return_node(int32_t node) {
    g_result = node;
    g_frames.pop_back();
}

// a || b || c over and-levels, a && b && c over cast levels; both
// left-associative.
void parse_chain_step(ParseFrame& f, ConditionTokenKind op, ConditionNodeKind kind, ParseLevel operand) {
    if (f.step == 1) f.node = g_result;
    if (f.step == 2) f.node = new_binary(kind, f.text, f.node, g_result);
    if (f.step != 0) {
        if (current_kind() != op) return return_node(f.node);
        f.text = take_token().text;
    }
    f.step = f.step == 0 ? 1 : 2;
    call_level(operand);
}

// The cast text goes before what it casts: into a condition's tokens, or
// before the operator of a not or the opening of a parenthesis.
void apply_cast(int32_t node, std::string_view cast) {
    ConditionNode& n = g_cond_nodes[node];
    if (n.kind == CN_CONDITION) {
        n.prefix.push_back({cast, 0});
        return;
    }
    n.text = cond_remember_cast_text(std::string(cast) + " " + std::string(n.text));
}

// (type) operand, possibly another cast; otherwise a not level.
void parse_cast_step(ParseFrame& f) {
    if (f.step == 1) {
        apply_cast(g_result, f.text);
        return return_node(g_result);
    }
    if (current_kind() == CT_LPAREN) {
        std::string_view cast = cond_match_cast_prefix();
        if (!cast.empty()) {
            f.text = cast;
            f.step = 1;
            call_level(P_CAST);
            return;
        }
    }
    f = ParseFrame{P_NOT, 0, COND_NONE, {}};
}

// A parenthesized group: its inner node, its ")" and what follows it of the
// same operand. A group followed by more (as in `(a || b) == c`) is one
// condition.
int32_t finish_paren(std::string_view open, int32_t inner) {
    if (current_kind() != CT_RPAREN) report_syntax_error("");
    int32_t node = new_node(CN_PAREN);
    ConditionNode& paren = g_cond_nodes[node];
    paren.text = paren.plain = open;
    paren.closing = take_token().text;
    paren.left = inner;
    g_cond_nodes[inner].parent = node;
    std::vector<CondPiece> run = take_operand_run();
    if (run.empty()) return node;
    cond_collapse_to_condition(node);
    std::vector<CondPiece>& tokens = g_cond_nodes[node].tokens;
    tokens.insert(tokens.end(), run.begin(), run.end());
    return node;
}

// !operand, folded into the operand when it is a condition; otherwise a
// primary: a parenthesized group or an operand run.
void parse_not_step(ParseFrame& f) {
    if (f.step == 1) {
        if (g_cond_nodes[g_result].kind == CN_CONDITION) {
            g_cond_nodes[g_result].prefix.push_back({f.text, TOK_NOT});
            return return_node(g_result);
        }
        int32_t node = new_node(CN_NOT);
        g_cond_nodes[node].text = g_cond_nodes[node].plain = f.text;
        g_cond_nodes[node].left = g_result;
        g_cond_nodes[g_result].parent = node;
        return return_node(node);
    }
    if (f.step == 2) return return_node(finish_paren(f.text, g_result));
    ConditionTokenKind kind = current_kind();
    if (kind == CT_NOT) {
        f.text = take_token().text;
        f.step = 1;
        call_level(P_NOT);
    } else if (kind == CT_LPAREN && token_at(g_cursor + 1).kind != CT_RPAREN) {
        f.text = take_token().text;
        f.step = 2;
        call_level(P_OR);
    } else if (kind == CT_LPAREN || kind == CT_OPERAND || kind == CT_AND) {
        return_node(new_condition(take_operand_run()));
    } else {
        report_syntax_error("");
    }
}

// --- The cast test ----------------------------------------------------------

// One operand token of a group tested for a cast: false when it makes the
// group no cast. `words` counts the type words; a tag after a class key
// moves `i` on.
bool accept_cast_operand(size_t& i, uint32_t& words, std::string& text) {
    const ConditionToken& token = g_cond_tokens[i];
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
        if (sym_lookup_function(token.text, nullptr, true)) g_cond_function_name = true;
        return false;
    case KW_CONST:
    case KW_VOLATILE:
        return true;
    case KW_ENUM:
    case KW_STRUCT:
    case KW_UNION:
    case KW_CLASS:
        ++words;
        if (i + 1 < g_cond_tokens.size()) {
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

bool cond_collect_tokens(uint32_t kind) {
    g_cond_tokens.clear();
    g_passed.clear();
    g_passed_placed = g_passed_at = 0;
    // The newlines passed go out with the tokens they stand before, and so
    // do the directive lines passed (inside a statement expression).
    std::string* outer = out_hold_echoes(&g_passed);
    Collect c;
    for (;;) {
        TokenCode next = tok_peek();
        if (next == TOK_PRAGMA_LINE) {
            tok_next();
            pragma_misplaced_line(g_tok_text);
            continue;
        }
        if (next == TOK_EOF || next == TOK_LEX_ERROR) report_syntax_error("");
        if (c.depth == 0 && is_end_of_decision(kind, next)) break;
        collect_token(c, read_token());
    }
    out_hold_after_token();
    out_hold_echoes(outer);
    if (c.marked == 0)
        for (ConditionToken& token : g_cond_tokens) token.kind = CT_OPERAND;
    if (!g_cond_tokens.empty() && g_cond_tokens.front().kind == CT_AND) g_cond_tokens.front().kind = CT_OPERAND;
    return !g_cond_tokens.empty();
}

void cond_start_parse() {
    g_cursor = 0;
    g_cond_function_name = false;
    g_cond_nodes.clear();
}

int32_t cond_parse_or() {
    g_frames.clear();
    g_result = COND_NONE;
    call_level(P_OR);
    while (!g_frames.empty()) {
        ParseFrame& f = g_frames.back();
        switch (f.level) {
        case P_OR:
            parse_chain_step(f, CT_OR, CN_OR, P_AND);
            break;
        case P_AND:
            parse_chain_step(f, CT_AND, CN_AND, P_CAST);
            break;
        case P_CAST:
            parse_cast_step(f);
            break;
        case P_NOT:
            parse_not_step(f);
            break;
        }
    }
    return g_result;
}

ConditionTokenKind cond_next_token() {
    if (g_cursor < g_cond_tokens.size()) ++g_cursor;
    return current_kind();
}

std::string_view cond_match_cast_prefix() {
    std::string text = "( ";
    size_t i = g_cursor + 1;
    uint32_t words = 0;
    for (size_t depth = 1; depth > 0 && i < g_cond_tokens.size(); ++i) {
        const ConditionToken& token = g_cond_tokens[i];
        switch (token.kind) {
        case CT_LPAREN:
            if (i == g_cursor + 1) return {};
            ++depth;
            break;
        case CT_RPAREN:
            --depth;
            break;
        case CT_OPERAND:
            if (!accept_cast_operand(i, words, text)) return {};
            break;
        default:
            return {};
        }
        text += g_cond_tokens[i].text;
        text += ' ';
    }
    if (words == 0 || i >= g_cond_tokens.size()) return {};
    ConditionTokenKind after = g_cond_tokens[i].kind;
    if (after == CT_AND || after == CT_OR || after == CT_RPAREN) return {};
    g_cursor = i;
    text.pop_back();  // a single blank stands between the cast and what follows
    return cond_remember_cast_text(std::move(text));
}

void cond_collapse_to_condition(int32_t node) {
    std::vector<CondPiece> pieces;
    cond_walk(node, [&](int32_t index, CondWalkStep step) {
        const ConditionNode& n = g_cond_nodes[index];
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
    ConditionNode& n = g_cond_nodes[node];
    int32_t parent = n.parent;
    n = ConditionNode();
    n.parent = parent;
    n.tokens = std::move(pieces);
}

namespace {

// The newlines held up to `end`, unless a directive line sent them out.
void echo_passed_until(size_t end, uint32_t releases) {
    if (releases != out_hold_releases() || end <= g_passed_at) return;
    out_echo_now(std::string_view(g_passed).substr(g_passed_at, end - g_passed_at));
    g_passed_at = end;
}

}  // namespace

void cond_echo_passed_through(std::string_view text, std::string* pragmas) {
    for (size_t i = g_passed_placed; i < g_cond_tokens.size(); ++i) {
        if (g_cond_tokens[i].text.data() != text.data()) continue;
        std::string* outer = pragmas ? out_pragma_operators(pragmas) : nullptr;
        for (; g_passed_placed <= i; ++g_passed_placed)
            echo_passed_until(g_cond_tokens[g_passed_placed].passed_end, g_cond_tokens[g_passed_placed].passed_releases);
        if (pragmas) out_pragma_operators(outer);
        return;
    }
}

void cond_echo_passed_rest() {
    g_passed_placed = g_cond_tokens.size();
    echo_passed_until(g_passed.size(), out_hold_releases());
    g_passed.clear();
    g_passed_at = 0;
}

std::string_view cond_remember_cast_text(std::string text) {
    g_kept_texts.push_back(std::move(text));
    return g_kept_texts.back();
}

std::vector<int32_t> cond_conditions_in_order(int32_t root) {
    std::vector<int32_t> out;
    cond_walk(root, [&](int32_t index, CondWalkStep step) {
        if (step == COND_WALK_LEAF) out.push_back(index);
    });
    return out;
}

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

void cond_free_tree() {
    cond_echo_passed_rest();  // nothing passed is lost
    empty_list(g_cond_nodes);
    empty_list(g_cond_tokens);
    empty_list(g_frames);
    g_kept_texts.clear();
    g_cursor = 0;
}

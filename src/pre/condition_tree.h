// The condition tree of a decision. The decision's tokens are read (not
// echoed) into a list in which each token either splits the decision ("!",
// "&&", "||", parentheses) or belongs to an elementary condition; the list is
// parsed into a tree of not, and, or, parenthesis and condition nodes, which
// the decision analysis echoes afterwards with or without its probes. What
// cannot be split safely (a group holding a comma, an assignment or a "?", a
// group followed by more of its operand, a cast, a fold expression, the
// argument list of a cast or template) stays inside one condition.
//
// Everything here lives while one decision is analysed; no routine recurses,
// so a condition of any length or nesting is read in constant stack space.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

enum ConditionTokenKind : uint32_t {
    CT_NOT = 0,      // "!" or not
    CT_AND = 1,      // "&&" that is a logical and
    CT_OR = 2,       // "||"
    CT_LPAREN = 3,   // "("
    CT_RPAREN = 4,   // ")"
    CT_OPERAND = 5,  // any other token, and operators that belong to a condition
    CT_END = 6,      // the end of the list
};

struct ConditionToken {
    ConditionTokenKind kind = CT_OPERAND;
    uint32_t code = 0;  // the TokenCode
    std::string text;
    // The newlines read before it (they go out with it): the decision's held
    // echoes up to this end, unless a directive line sent them out (the
    // count of such releases when the token was read differs).
    size_t passed_end = 0;
    uint32_t passed_releases = 0;
    bool glued = false;  // glued to the next token (lex_token_glued)
};

enum ConditionNodeKind : uint32_t {
    CN_NOT = 0,
    CN_AND = 1,
    CN_OR = 2,
    CN_PAREN = 3,
    CN_CONDITION = 4,
};

// One token of an elementary condition: its text (owned by the token list or
// the kept cast texts) and its TokenCode (0 for a cast text).
struct CondPiece {
    std::string_view text;
    uint32_t code = 0;
    bool glued = false;  // glued to the next token (lex_token_glued)
};

constexpr int32_t COND_NONE = -1;

// A node of the tree; nodes are addressed by their index.
struct ConditionNode {
    ConditionNodeKind kind = CN_CONDITION;
    int32_t parent = COND_NONE;
    int32_t left = COND_NONE;   // and, or: the left operand; not: the child; paren: the inner node
    int32_t right = COND_NONE;  // and, or: the right operand
    std::string_view text;      // operator or opening text, with a merged cast before it
    std::string_view plain;     // the same without a merged cast
    std::string_view closing;   // paren: the ")" text
    // condition: its tokens are `prefix` read backwards (texts put in front
    // later: a folded "!", a cast), then `tokens`.
    std::vector<CondPiece> prefix;
    std::vector<CondPiece> tokens;
    uint32_t value = 2;  // 0 true, 1 false, 2 not evaluated (set by the row walks)
    std::vector<uint32_t> true_rows;   // rows in which it is true, latest first when read backwards
    std::vector<uint32_t> false_rows;  // rows in which it is false, likewise
    uint32_t k = 0;                    // rows numbered under its false branch
};

constexpr uint32_t COND_VALUE_TRUE = 0;
constexpr uint32_t COND_VALUE_FALSE = 1;
constexpr uint32_t COND_VALUE_NONE = 2;

// One pending grammar level of the parse: what it has parsed so far and
// where it resumes.
enum CondParseLevel : uint8_t { P_OR, P_AND, P_CAST, P_NOT };
struct CondParseFrame {
    CondParseLevel level;
    uint8_t step = 0;
    int32_t node = COND_NONE;
    std::string_view text;
};

// One decision while it is analysed: its tokens, its tree, the kept cast
// texts, the parse's cursor and frames, and the newlines passed while it
// was read. The analysis leases one for the decision (ScratchLease) and
// hands it to the routines here.
struct Decision {
    std::vector<ConditionToken> tokens;
    std::vector<ConditionNode> nodes;
    // Set when a group tested for a cast began with the name of a known function.
    bool function_name = false;
    std::deque<std::string> kept_texts;  // merged cast texts and operator texts with a cast
    size_t cursor = 0;                   // the next token of the parse
    std::vector<CondParseFrame> frames;  // the parse's pending levels
    int32_t result = COND_NONE;          // the node that the level left last returned
    std::string passed;                  // the newlines passed while the decision is read, held
    size_t passed_placed = 0;            // the tokens whose passed newlines went out
    size_t passed_at = 0;                // how much of `passed` went out

    // Empty again, the containers' storage kept.
    void clear();
};

// Reads the decision's tokens up to its end (left unread). kind REC_DECISION_IF
// to REC_DECISION_DO (the condition of an if, else if, while, for,
// do-while) or REC_MC_EXPR (the right side of an assignment). True when the decision holds a token.
bool cond_collect_tokens(Decision& d, uint32_t kind);

// The parse: the cursor goes to the list's first token (and the function-
// name flag is cleared) with cond_start_parse; cond_parse_or returns the root.
void cond_start_parse(Decision& d);
int32_t cond_parse_or(Decision& d);
// The cursor moves on; the kind of the token it passed.
ConditionTokenKind cond_next_token(Decision& d);
// At a "(": the cast text when the group is a cast (the cursor then stands
// after its ")"); empty, the cursor unmoved, otherwise.
std::string_view cond_match_cast_prefix(Decision& d);
// Turns the subtree at `node` into one condition holding all its tokens.
void cond_collapse_to_condition(Decision& d, int32_t node);
// Keeps a text for the rest of the decision; the view stays valid.
std::string_view cond_remember_cast_text(Decision& d, std::string text);
// Calls `add` with every token of the condition node in order.
template <class Add>
void cond_for_each_piece(const ConditionNode& node, Add add) {
    for (auto it = node.prefix.rbegin(); it != node.prefix.rend(); ++it) add(*it);
    for (const CondPiece& piece : node.tokens) add(piece);
}
// The tree's conditions from left to right.
std::vector<int32_t> cond_conditions_in_order(const Decision& d, int32_t root);
// The newlines passed before the token whose text is `text` (a view of a
// token's own text), and before every token ahead of it, go out now, so that
// the decision's tokens keep their lines; a text of no token places nothing.
// With `pragmas`, the pragma lines among them are added to it as _Pragma
// operators instead (out_pragma_operators).
void cond_echo_passed_through(Decision& d, std::string_view text, std::string* pragmas = nullptr);
// The newlines passed before the tokens not yet echoed go out now.
void cond_echo_passed_rest(Decision& d);

// Steps of a walk over the tree in the order of its text.
enum CondWalkStep : uint8_t {
    COND_WALK_LEAF,    // a condition
    COND_WALK_ENTER,   // before the operand(s) of not, paren, and, or
    COND_WALK_MIDDLE,  // and, or: between the operands
    COND_WALK_LEAVE,   // after the operand(s)
};
// Calls visit(node index, step) for the subtree at `root` of the tree
// `nodes`, with no recursion.
template <class Visit>
void cond_walk(const std::vector<ConditionNode>& nodes, int32_t root, Visit visit) {
    struct Item {
        int32_t node;
        uint8_t phase;
    };
    std::vector<Item> stack{{root, 0}};
    while (!stack.empty()) {
        size_t top = stack.size() - 1;
        int32_t index = stack[top].node;
        const ConditionNode& node = nodes[index];
        uint8_t phase = stack[top].phase++;
        if (node.kind == CN_CONDITION) {
            visit(index, COND_WALK_LEAF);
            stack.pop_back();
        } else if (phase == 0) {
            visit(index, COND_WALK_ENTER);
            stack.push_back({node.left, 0});
        } else if (phase == 1 && (node.kind == CN_AND || node.kind == CN_OR)) {
            visit(index, COND_WALK_MIDDLE);
            stack.push_back({node.right, 0});
        } else {
            visit(index, COND_WALK_LEAVE);
            stack.pop_back();
        }
    }
}

// Decision analysis. Without multicondition coverage a decision is echoed
// between its decision probes. With it, the decision's condition tree is
// read, every short-circuit evaluation becomes a numbered row, each
// elementary condition is framed by a ZUB_M_IND probe that carries the
// number of rows under its false branch, and the symbol file gets the rows
// and the conditions. Every walk runs on an explicit stack.
#include "multicondition.h"

#include <string>
#include <vector>

#include "analyser_state.h"
#include "condition_tree.h"
#include "counters.h"
#include "function_probes.h"
#include "logical_operators.h"
#include "options.h"
#include "output.h"
#include "preanal.h"
#include "preerror.h"
#include "reading.h"
#include "statement_probes.h"
#include "symbol_file.h"
#include "ternary_probes.h"
#include "token_skip.h"
#include "token_stream.h"

namespace {

constexpr uint32_t k_max_rows = 500;

// A node of the evaluation graph: a test of a condition with its two
// successors, or an outcome with its row and the decision's value.
struct PathNode {
    bool outcome = false;
    bool value = false;           // outcome: the decision's value on the row
    int32_t condition = COND_NONE;  // test: the condition node
    int32_t on_false = COND_NONE;
    int32_t on_true = COND_NONE;
    uint32_t row = 0;  // outcome: the row number
};

// The rows of one decision, leased by cond_instrument_multicondition: the
// evaluation graph, the rows numbered so far, the text of one row, and the
// _Pragma operators before each piece of the condition being echoed.
struct DecisionRows {
    std::vector<PathNode> paths;
    uint32_t count = 0;
    std::string text;
    std::vector<std::string> pragmas;

    void clear() {
        paths.clear();
        count = 0;
        text.clear();
    }
};

// A message of the continue action at the current file and line.
void report_here(MessageCode code) {
    set_error_args(g_cur_file, "");
    set_error_line(g_cur_line);
    report_error(code, REPORT_CONTINUE);
}

// A kind of a control statement's decision (not an expression's).
bool is_decision_kind(uint32_t kind) { return kind != REC_MC_EXPR; }

// The token that ends a decision of kind REC_DECISION_IF to REC_DECISION_DO: ";" for a for, else ")".
void read_ending_token(uint32_t kind) {
    // ; | )
    TokenCode code = rd_read();
    if (code != (kind == REC_DECISION_FOR ? TOK_SEMICOLON : TOK_RPAREN)) report_syntax_error("");
}

// The decision's ending token echoed.
void echo_ending_token(uint32_t kind) { rd_echo(kind == REC_DECISION_FOR ? TOK_SEMICOLON : TOK_RPAREN); }

// --- Evaluation rows --------------------------------------------------------

// The first condition of a subtree in the order of its text.
int32_t leftmost_condition(Decision& d, int32_t node) {
    while (d.nodes[node].kind != CN_CONDITION) node = d.nodes[node].left;
    return node;
}

// The number of rows of a subtree, kept no higher than one past the limit:
// the evaluations that leave it true and those that leave it false.
struct RowCounts {
    uint32_t on_true = 1;
    uint32_t on_false = 1;
};

// A row count, capped past the most rows.
uint32_t capped(uint64_t n) { return n > k_max_rows + 1 ? k_max_rows + 1 : static_cast<uint32_t>(n); }

// How many rows the whole tree has (one past the limit at most).
uint32_t count_rows(Decision& d, int32_t root) {
    std::vector<RowCounts> counts(d.nodes.size());
    cond_walk(d.nodes, root, [&](int32_t index, CondWalkStep step) {
        if (step != COND_WALK_LEAF && step != COND_WALK_LEAVE) return;
        const ConditionNode& n = d.nodes[index];
        RowCounts& c = counts[index];
        if (n.kind == CN_NOT) c = {counts[n.left].on_false, counts[n.left].on_true};
        if (n.kind == CN_PAREN) c = counts[n.left];
        if (n.kind == CN_AND || n.kind == CN_OR) {
            const RowCounts& l = counts[n.left];
            const RowCounts& r = counts[n.right];
            uint64_t lt = l.on_true, lf = l.on_false;
            if (n.kind == CN_AND)
                c = {capped(lt * r.on_true), capped(lf + lt * r.on_false)};
            else
                c = {capped(lt + lf * r.on_true), capped(lf * r.on_false)};
        }
    });
    return capped(uint64_t(counts[root].on_true) + counts[root].on_false);
}

// A node of the path graph, made.
int32_t new_path_node(DecisionRows& rows, PathNode node) {
    rows.paths.push_back(node);
    return static_cast<int32_t>(rows.paths.size() - 1);
}

// What follows when condition c takes value v: the test of the next
// condition, or an outcome of the decision (numbered now).
int32_t successor(Decision& d, DecisionRows& rows, int32_t c, bool v) {
    int32_t child = c;
    for (int32_t parent = d.nodes[c].parent; parent != COND_NONE; parent = d.nodes[parent].parent) {
        const ConditionNode& p = d.nodes[parent];
        bool left = p.left == child;
        if ((p.kind == CN_OR && !v && left) || (p.kind == CN_AND && v && left))
            return new_path_node(rows, {false, false, leftmost_condition(d, p.right), COND_NONE, COND_NONE, 0});
        if (p.kind == CN_NOT) v = !v;
        child = parent;
    }
    return new_path_node(rows, {true, v, COND_NONE, COND_NONE, COND_NONE, rows.count++});
}

// The graph under the test `node`, false successors first, rows numbered in
// that order; each condition's k is the count of rows under its false branch.
void cond_build_evaluation_paths(Decision& d, DecisionRows& rows, int32_t node) {
    struct Frame {
        int32_t test;
        uint32_t base;
    };
    std::vector<Frame> stack{{node, rows.count}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        int32_t test = f.test;
        int32_t condition = rows.paths[test].condition;
        if (rows.paths[test].on_false == COND_NONE) {
            int32_t next = successor(d, rows, condition, false);
            rows.paths[test].on_false = next;
            if (!rows.paths[next].outcome) {
                stack.push_back({next, rows.count});
                continue;
            }
        }
        d.nodes[condition].k = rows.count - f.base;
        int32_t next = successor(d, rows, condition, true);
        rows.paths[test].on_true = next;
        if (rows.paths[next].outcome) {
            stack.pop_back();
        } else {
            f.test = next;
            f.base = rows.count;
        }
    }
}

// Calls visit(outcome) for every outcome under `node`, depth first, the
// true successor first when true_first is set. Before a branch the test's
// condition takes the branch's value; afterwards it is not evaluated again.
template <class Visit>
void walk_rows(Decision& d, DecisionRows& rows, int32_t node, bool true_first, Visit visit) {
    struct Item {
        int32_t path;
        uint8_t phase;
    };
    std::vector<Item> stack{{node, 0}};
    while (!stack.empty()) {
        Item& it = stack.back();
        const PathNode& p = rows.paths[it.path];
        if (p.outcome) {
            visit(p);
            stack.pop_back();
            continue;
        }
        ConditionNode& c = d.nodes[p.condition];
        if (it.phase == 2) {
            c.value = COND_VALUE_NONE;
            stack.pop_back();
            continue;
        }
        bool branch = (it.phase == 0) == true_first;
        c.value = branch ? COND_VALUE_TRUE : COND_VALUE_FALSE;
        ++it.phase;
        stack.push_back({branch ? p.on_true : p.on_false, 0});
    }
}

// --- Records ------------------------------------------------------------------

// The rows of the outcome `value` under `node`, collected.
void cond_collect_outcome_rows(Decision& d, DecisionRows& rows, int32_t node, bool value) {
    walk_rows(d, rows, node, false, [&](const PathNode& p) {
        if (p.value == value) symfile_add_pending_number(p.row);
    });
}

// The row's text into the row-text buffer: T, F or _ for each condition.
// A condition marked T or F notes the row at the front of its row list.
void cond_format_path_text(Decision& d, DecisionRows& rows, int32_t tree, uint32_t row) {
    rows.text.clear();
    cond_walk(d.nodes, tree, [&](int32_t index, CondWalkStep step) {
        ConditionNode& n = d.nodes[index];
        switch (step) {
        case COND_WALK_LEAF:
            rows.text += n.value == COND_VALUE_TRUE ? 'T' : n.value == COND_VALUE_FALSE ? 'F' : '_';
            if (n.value == COND_VALUE_TRUE) n.true_rows.push_back(row);
            if (n.value == COND_VALUE_FALSE) n.false_rows.push_back(row);
            break;
        case COND_WALK_ENTER:
            if (n.kind == CN_NOT) rows.text += '!';
            if (n.kind == CN_PAREN) rows.text += '(';
            break;
        case COND_WALK_MIDDLE:
            rows.text.append(" ").append(n.text).append(" ");
            break;
        case COND_WALK_LEAVE:
            if (n.kind == CN_PAREN) rows.text.append(n.closing);
            break;
        }
    });
}

// Records 75 (value true) or 76 (false) of the rows with that outcome, in
// descending row order.
void cond_write_path_rows(Decision& d, DecisionRows& rows, int32_t tree, int32_t node, bool value, uint32_t base) {
    walk_rows(d, rows, node, true, [&](const PathNode& p) {
        if (p.value != value) return;
        cond_format_path_text(d, rows, tree, p.row);
        symfile_write_record(static_cast<int32_t>(base + p.row), value ? REC_MC_TRUE_ROW : REC_MC_FALSE_ROW,
                             g_anal.block_level, g_cur_line, g_stmt_count, rows.text);
    });
}

// The records REC_MC_COND_TRUE_ROWS, REC_MC_COND_FALSE_ROWS and
// REC_MC_CONDITION of every condition, from left to right. The row lists
// were filled front first: read backwards they hold the rows of false
// outcomes, then those of true outcomes, each group ascending.
void cond_write_condition_rows(Decision& d, int32_t tree, uint32_t base) {
    for (int32_t index : cond_conditions_in_order(d, tree)) {
        const ConditionNode& n = d.nodes[index];
        for (auto it = n.true_rows.rbegin(); it != n.true_rows.rend(); ++it) symfile_add_pending_number(*it);
        symfile_write_record(static_cast<int32_t>(base), REC_MC_COND_TRUE_ROWS, 0, 0, 0, std::string());
        for (auto it = n.false_rows.rbegin(); it != n.false_rows.rend(); ++it) symfile_add_pending_number(*it);
        symfile_write_record(static_cast<int32_t>(base), REC_MC_COND_FALSE_ROWS, 0, 0, 0, std::string());
        std::string text;
        cond_for_each_piece(n, [&](const CondPiece& piece) {
            if (!text.empty()) text += ' ';
            text.append(piece.text);
        });
        symfile_write_record(0, REC_MC_CONDITION, g_anal.block_level, g_cur_line, g_stmt_count, text);
    }
}

// --- Echo -----------------------------------------------------------------------

// A token of the decision, on its own line: the newlines read before it go first.
void echo_piece(Decision& d, std::string_view text, uint32_t code, bool glued = false) {
    cond_echo_passed_through(d, text);
    out_emit_token(text, out_glued(code, glued));
}

// A condition framed by its ZUB_M_IND probe, whose macro call no directive
// line may stand in: the newlines read before and inside it go before the
// probe, and so do the line markers and other directive lines among them;
// a pragma line between two of its tokens (inside a statement expression)
// stays in its place as a _Pragma operator, so that it still brackets what
// it brackets.
void emit_framed_condition(Decision& d, DecisionRows& rows, const ConditionNode& n) {
    std::vector<std::string>& pragmas = rows.pragmas;  // [piece]: the operators before it
    size_t count = 0;
    cond_for_each_piece(n, [&](const CondPiece& piece) {
        if (pragmas.size() <= count) pragmas.emplace_back();
        pragmas[count].clear();
        cond_echo_passed_through(d, piece.text, count > 0 ? &pragmas[count] : nullptr);
        ++count;
    });
    emit_m_ind_start();
    size_t i = 0;
    cond_for_each_piece(n, [&](const CondPiece& piece) {
        if (!pragmas[i].empty()) out_emit_probe(pragmas[i], 0);
        ++i;
        echo_piece(d, piece.text, piece.code, piece.glued);
    });
    emit_m_ind_end(n.k);
}

// The decision's tokens from the tree, each condition framed by its
// ZUB_M_IND probe when the decision's `rows` are given.
void emit_tree(Decision& d, int32_t tree, DecisionRows* rows) {
    cond_walk(d.nodes, tree, [&](int32_t index, CondWalkStep step) {
        const ConditionNode& n = d.nodes[index];
        switch (step) {
        case COND_WALK_LEAF:
            // Without a probe the newlines before each token go before it (a
            // directive line kept among them stays inside its statement
            // expression).
            if (rows)
                emit_framed_condition(d, *rows, n);
            else
                cond_for_each_piece(n, [&](const CondPiece& piece) { echo_piece(d, piece.text, piece.code, piece.glued); });
            break;
        case COND_WALK_ENTER:
            if (n.kind == CN_NOT || n.kind == CN_PAREN) echo_piece(d, n.text, n.kind == CN_NOT ? TOK_NOT : TOK_LPAREN);
            break;
        case COND_WALK_MIDDLE:
            echo_piece(d, n.text, n.kind == CN_AND ? TOK_ANDAND : TOK_OROR);
            break;
        case COND_WALK_LEAVE:
            if (n.kind == CN_PAREN) echo_piece(d, n.closing, TOK_RPAREN);
            break;
        }
    });
    cond_echo_passed_rest(d);
}

// The decision's expression with its probes, echoed.
void cond_emit_multicondition_expression(Decision& d, DecisionRows& rows, int32_t tree) { emit_tree(d, tree, &rows); }
// The decision's tokens, echoed.
void cond_emit_tokens(Decision& d, int32_t tree) { emit_tree(d, tree, nullptr); }

// The operands of the tree may be measured apart: no operator&& or
// operator|| is declared, or every operand is of built-in type (a user's
// operator would otherwise be bypassed, or the operand not convert to bool).
bool operands_apart(Decision& d, int32_t tree) {
    if (!logical_operators_declared()) return true;
    std::vector<CondPiece> pieces;
    for (int32_t index : cond_conditions_in_order(d, tree)) {
        pieces.clear();
        cond_for_each_piece(d.nodes[index], [&](const CondPiece& piece) { pieces.push_back(piece); });
        if (!operand_is_builtin(pieces)) return false;
    }
    return true;
}

// Builds the rows of the tree; true when they fit the limit.
bool build_rows(Decision& d, DecisionRows& rows, int32_t tree) {
    rows.paths.clear();
    rows.count = 0;
    if (count_rows(d, tree) > k_max_rows) return false;
    cond_build_evaluation_paths(d, rows,
                                new_path_node(rows, {false, false, leftmost_condition(d, tree), COND_NONE, COND_NONE, 0}));
    return true;
}

// A decision of one condition: its decision probes around its tokens; an
// expression of one condition: its tokens.
void instrument_single_condition(Decision& d, uint32_t kind, int32_t tree) {
    if (!is_decision_kind(kind)) {
        cond_emit_tokens(d, tree);
        return;
    }
    int32_t n = emit_cond_start();
    out_begin_capture();
    cond_emit_tokens(d, tree);
    out_end_capture();
    read_ending_token(kind);
    emit_cond_end(kind, n, out_capture_text());
    echo_ending_token(kind);
}

// Three rows or more: the rows' records, the probes, the condition counters.
void instrument_rows(Decision& d, DecisionRows& rows, uint32_t kind, int32_t tree) {
    bool records = !skip_depth_is_active();
    if (records) g_anal.has_multicondition = true;
    uint32_t base = ctr_get_count_c();
    int32_t root = 0;  // the graph's first node
    if (records) {
        cond_collect_outcome_rows(d, rows, root, true);
        symfile_write_record(static_cast<int32_t>(base), REC_MC_TRUE_ROWS, 0, 0, 0, std::string());
        cond_collect_outcome_rows(d, rows, root, false);
        symfile_write_record(static_cast<int32_t>(base), REC_MC_FALSE_ROWS, 0, 0, 0, std::string());
    }
    emit_m_start();
    out_begin_capture();
    cond_emit_multicondition_expression(d, rows, tree);
    out_end_capture();
    if (is_decision_kind(kind)) read_ending_token(kind);
    emit_m_end(kind, base, out_capture_text());
    if (records) {
        cond_write_path_rows(d, rows, tree, root, true, base);
        cond_write_path_rows(d, rows, tree, root, false, base);
        cond_write_condition_rows(d, tree, base);
    }
    ctr_add_conditions(rows.count);
    if (is_decision_kind(kind)) echo_ending_token(kind);
}

// The decision's condition without multicondition coverage.
void instrument_plain_decision(uint32_t kind) {
    // ( condition ) | ; condition ;
    int32_t n = emit_cond_start();
    out_begin_capture();
    if (kind == REC_DECISION_FOR)
        tok_skip_until_nested(TOK_SEMICOLON, SKIP_GROUP_BRACES);
    else
        tok_skip_balanced(TOK_LPAREN, TOK_RPAREN);
    out_end_capture();
    read_ending_token(kind);
    emit_cond_end(kind, n, out_capture_text());
    echo_ending_token(kind);
}

// An expression outside a decision, without multicondition coverage: its
// tokens as they are.
void echo_expression(uint32_t kind) {
    ScratchLease<Decision> decision;
    Decision& d = *decision;
    cond_collect_tokens(d, kind);
    for (const ConditionToken& token : d.tokens) echo_piece(d, token.text, token.code, token.glued);
    cond_echo_passed_rest(d);
}

}  // namespace

// decision: logical-or-expression, its conditions and rows instrumented
void cond_instrument_multicondition(uint32_t kind) {
    ScratchLease<Decision> decision;
    Decision& d = *decision;
    if (!cond_collect_tokens(d, kind)) {
        if (is_decision_kind(kind)) {
            read_ending_token(kind);
            echo_ending_token(kind);
        }
        return;
    }
    cond_start_parse(d);
    int32_t tree = cond_parse_or(d);
    ScratchLease<DecisionRows> lease;
    DecisionRows& rows = *lease;
    bool single = d.nodes[tree].kind == CN_CONDITION;
    if (!g_anal.const_decision && single && !d.function_name) {
        for (const ConditionToken& token : d.tokens)
            if (token.kind == CT_AND || token.kind == CT_OR) {
                report_here(MSG_CANNOT_INSTRUMENT);
                break;
            }
    }
    if (g_anal.const_decision && !single) {
        cond_collapse_to_condition(d, tree);
        report_here(MSG_CONST_DECISION);
    } else if (!single && !operands_apart(d, tree)) {
        cond_collapse_to_condition(d, tree);
        report_here(MSG_CANNOT_INSTRUMENT);
    }
    if (!build_rows(d, rows, tree)) {
        report_here(MSG_TOO_COMPLEX);
        cond_collapse_to_condition(d, tree);
        build_rows(d, rows, tree);
    }
    if (rows.count <= 2)
        instrument_single_condition(d, kind, tree);
    else
        instrument_rows(d, rows, kind, tree);
    cond_echo_passed_rest(d);
}

// decision: ( condition ) or ; ... ; of a for, or an expression after =
void cond_analyse_decision(uint32_t kind) {
    if (!g_anal.const_decision) mark_condition_start();
    if (g_opts.mode.multicondition)
        cond_instrument_multicondition(kind);
    else if (is_decision_kind(kind))
        instrument_plain_decision(kind);
    else
        echo_expression(kind);
    if (!g_anal.const_decision) scan_condition_ternaries();
}

// The constant-context mode set; the one before.
uint32_t cond_set_const_context(uint32_t mode) {
    uint32_t old = g_anal.const_decision;
    g_anal.const_decision = mode;
    return old;
}

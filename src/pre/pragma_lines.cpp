// The tool's pragma lines, "#pragma ZUB <keyword> [argument]". Each is
// replaced by exactly one output line, so the line numbering stays in step.
#include "pragma_lines.h"

#include <array>
#include <cctype>

#include "counters.h"
#include "function_probes.h"
#include "memory.h"
#include "options.h"
#include "output.h"
#include "preanal.h"
#include "preerror.h"
#include "reading.h"
#include "symbol_file.h"
#include "token_stream.h"

namespace {

constexpr size_t k_line_max = 14999;

const std::array<std::string_view, PRAGMA_NONE> k_keywords = {"skip", "endskip", "count",    "append",
                                                              "init", "quit",    "testcase", "annotation"};

// A blank or tab.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The line without leading and trailing blanks, tabs and newlines.
std::string_view trimmed(std::string_view line) {
    size_t first = line.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return {};
    size_t last = line.find_last_not_of(" \t\n");
    return line.substr(first, last - first + 1);
}

// The next word of `rest` (blanks and tabs before it skipped); `rest` then
// holds what follows the word.
std::string_view next_word(std::string_view& rest) {
    size_t start = 0;
    while (start < rest.size() && is_blank(rest[start])) ++start;
    size_t end = start;
    while (end < rest.size() && !is_blank(rest[end])) ++end;
    std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

// The line of the pragma just read: the reader already stands on the next one.
uint32_t pragma_line() { return g_cur_line - 1; }

// A warning at the pragma's line.
void warn(MessageCode code, std::string_view text1, std::string_view text2) {
    set_error_args(text1, text2);
    set_error_line(pragma_line());
    report_error(code, REPORT_CONTINUE);
}

// Where a pragma's output line goes: at the end of the list, or, when a
// look past the pragma echoed the newlines and directive lines after it,
// right after `before`, the fragment echoed last before the pragma.
struct LinePlace {
    TokenNode* before = nullptr;
    bool insert = false;
};

// The pragma's output line at its place.
void emit_line(const LinePlace& place, std::string_view text, uint32_t code) {
    if (place.insert)
        out_insert_after(place.before, text, code);
    else if (text == "\n")
        out_emit_newline();
    else
        out_emit_probe(text, code);
}

// A line that does not parse, or that stands where it may not: warning 3
// and an empty line.
void misplaced(std::string_view text, const LinePlace& place = {}) {
    warn(MSG_BAD_PRAGMA, trimmed(text).substr(0, k_line_max), g_cur_file);
    emit_line(place, "\n", 0);
}

// A skip or endskip inside a function body: the function's end record then
// carries no statement count; the first one is warning 25.
void count_body_pragma(const char* what) {
    if (!g_anal.in_function_body) return;
    if (++g_anal.body_pragma_count == 1) warn(MSG_PRAGMA_IN_BODY, what, g_cur_file);
}

// The code of the next token that is no pragma line of the tool; nothing
// is consumed and the current text stays.
uint32_t next_code_past_pragma_lines() {
    RdLookahead ahead;
    TokenCode code = ahead.next();
    while (code == TOK_PRAGMA_LINE) code = ahead.next();
    return code;
}

// The fragment before `node` that came from the source: inserted text,
// newlines and directive lines passed over.
const TokenNode* source_fragment_before(const TokenNode* node) {
    for (; node; node = node->prev) {
        uint32_t code = node->token.code;
        if (code != 0 && code != TOK_PRAGMA_LINE && code != TOK_LINE_DIRECTIVE && code != TOK_DIRECTIVE) return node;
    }
    return nullptr;
}

// A "}" that closes the body of a do statement.
bool closes_do_body(const TokenNode* close) {
    long depth = 0;
    for (const TokenNode* node = close; node; node = node->prev) {
        if (node->token.code == TOK_RBRACE) ++depth;
        if (node->token.code == TOK_LBRACE && --depth == 0) {
            const TokenNode* before = source_fragment_before(node->prev);
            return before && before->token.code == KW_DO;
        }
    }
    return false;
}

// In a body copied without probes, where no control stack runs: the text
// echoed last ends a statement or opens a block (";", "{", "}", a label's
// ":"), and no do statement waits for its while.
bool copied_text_ends_statement() {
    const TokenNode* last = source_fragment_before(out_get_tail());
    if (!last) return true;
    switch (last->token.code) {
    case TOK_SEMICOLON:
    case TOK_LBRACE:
    case TOK_NESTED_START:
    case TOK_COLON:
        return true;
    case TOK_RBRACE:
        return !closes_do_body(last);
    default:
        return false;
    }
}

// Whether a statement of its own may stand where the pragma was met: at a
// statement start in a block, a case or a nested body, and not between an
// if statement and its else or a try block and its handler.
bool statement_may_stand_here() {
    if (g_anal.body.stack) {
        if (!g_anal.body.statement_start) return false;
        if (control_stack_count(g_anal.body.stack) > 0) {
            TokenCode top = control_stack_kind(g_anal.body.stack, 0);
            if (top != TOK_LBRACE && top != TOK_NESTED_START && top != KW_CASE) return false;
        }
    } else if (!copied_text_ends_statement()) {
        return false;
    }
    uint32_t next = next_code_past_pragma_lines();
    return next != KW_ELSE && next != KW_CATCH && next != KW_SEH_EXCEPT && next != KW_FINALLY;
}

// "#pragma ZUB skip": a skip region opens.
void pragma_skip() {
    out_emit_newline();
    skip_depth_enter();
    count_body_pragma("ZUB SKIP");
}

// "#pragma ZUB endskip": the innermost skip region closes.
void pragma_endskip() {
    out_emit_newline();
    if (skip_depth_leave())
        count_body_pragma("ZUB ENDSKIP");
    else
        warn(MSG_MISMATCHED_ENDSKIP, g_cur_file, "");
}

// "#pragma ZUB count name": a jump counter and its record, which carries
// the statement count at the pragma (`statements`: a look past the pragma
// may have read further).
void pragma_count(std::string_view argument, uint32_t statements, const LinePlace& place) {
    if (!g_opts.mode.decision || skip_depth_is_active()) return emit_line(place, "\n", 0);
    int32_t j = ctr_new_jump();
    emit_line(place, str_printf("ZUB_PRAGMA_COUNT(%d)\n", j), TOK_SEMICOLON);
    symfile_write_record(j, REC_PRAGMA_COUNT, g_anal.block_level, pragma_line(), statements, argument);
}

// "#pragma ZUB annotation text": a record of the text.
void pragma_annotation(std::string_view argument) {
    out_emit_newline();
    if (g_opts.mode.decision && !skip_depth_is_active())
        symfile_write_record(0, REC_PRAGMA_ANNOTATION, g_anal.block_level, pragma_line(), g_stmt_count, argument);
}

// append, init, quit and testcase: a call of the run-time, in every mode.
void pragma_runtime_call(PragmaKeyword keyword, std::string_view argument, const LinePlace& place) {
    std::string probe = keyword == PRAGMA_APPEND ? "ZUB_PRAGMA_APPEND\n"
                        : keyword == PRAGMA_INIT ? "ZUB_PRAGMA_INIT\n"
                        : keyword == PRAGMA_QUIT ? "ZUB_PRAGMA_QUIT\n"
                                                 : "ZUB_PRAGMA_TESTCASE(\"" + out_string_literal(argument) + "\")\n";
    emit_line(place, probe, TOK_SEMICOLON);
    out_set_has_probes();
}

// A pragma line that a copied run of tokens meets: inside a body it stands
// in the middle of something and is misplaced; elsewhere it is handled.
void pragma_line_in_run(std::string_view text) {
    if (g_anal.body.stack)
        misplaced(text);
    else
        pragma_handle_line(text);
}

}  // namespace

// The keyword that names `word`, any case.
PragmaKeyword pragma_find_keyword(std::string_view word) {
    std::string lower(word);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < k_keywords.size(); ++i)
        if (k_keywords[i] == lower) return static_cast<PragmaKeyword>(i);
    return PRAGMA_NONE;
}

// #pragma ZUB keyword argument?
uint32_t pragma_parse_line(std::string_view line, PragmaKeyword* keyword, std::string* argument) {
    std::string_view rest = trimmed(line).substr(0, k_line_max);
    size_t at = rest.find("pragma");
    *keyword = PRAGMA_NONE;
    argument->clear();
    if (at != std::string_view::npos) {
        rest.remove_prefix(at + 6);
        next_word(rest);  // ZUB
        *keyword = pragma_find_keyword(next_word(rest));
    }
    bool takes_argument = *keyword == PRAGMA_COUNT || *keyword == PRAGMA_TESTCASE || *keyword == PRAGMA_ANNOTATION;
    if (takes_argument && !rest.empty()) argument->assign(rest.substr(1));
    bool bad = *keyword == PRAGMA_NONE || (!takes_argument && !next_word(rest).empty());
    if (!bad) return MSG_NO_ERROR;
    set_error_args(trimmed(line).substr(0, k_line_max), g_cur_file);
    set_error_line(pragma_line());
    return MSG_BAD_PRAGMA;
}

// #pragma ZUB keyword argument? (a pragma line of the tool)
void pragma_handle_line(std::string_view line) {
    std::string_view text = line;
    uint32_t statements = g_stmt_count;
    PragmaKeyword keyword;
    std::string argument;
    if (pragma_parse_line(text, &keyword, &argument) != MSG_NO_ERROR) return misplaced(text);
    switch (keyword) {
    case PRAGMA_SKIP:
        return pragma_skip();
    case PRAGMA_ENDSKIP:
        return pragma_endskip();
    case PRAGMA_ANNOTATION:
        if (!g_anal.in_function_body) return misplaced(text);
        return pragma_annotation(argument);
    default:
        break;
    }
    TokenNode* before = out_get_tail();
    bool allowed = g_anal.in_function_body && statement_may_stand_here();
    LinePlace place{before, out_get_tail() != before};
    if (!allowed) return misplaced(text, place);
    if (keyword == PRAGMA_COUNT) return pragma_count(argument, statements, place);
    pragma_runtime_call(keyword, argument, place);
}

// A pragma line where none may stand.
void pragma_misplaced_line(std::string_view text) { misplaced(text); }

// The per-file reset: the stream hands pragma lines here.
void pragma_reset_for_file() { stream_hooks().pragma_line = pragma_line_in_run; }

// The analyser's state: what the declaration parsers and the statement
// instrumenter share while one preprocessed file is read. There is one
// instance, `g_anal`; the per-file start sets it back whole
// (anal_reset_for_file). The reader reads two of its fields: the current
// scope (where names are looked up) and the block level (the line-marker
// record).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tokens.h"

struct ControlStack;
struct SymbolEntry;

// The nested function whose body is being instrumented.
struct NestedProbes {
    TokenNode* start = nullptr;         // its "{": ZUB_MULTI_TMP goes after it
    bool probed = false;                // ZUB_LAMBDA_START was written
    bool saved_multicondition = false;  // the function's has-multicondition flag
};

// A row variable that a nested body declares: the body's "{" and the
// "ZUB_MULTI_TMP " after it.
struct NestedRowVariable {
    TokenNode* start;
    TokenNode* declaration;
};

// An open do statement: its "do" and the jump probes of its continue statements.
struct OpenDo {
    TokenNode* keyword = nullptr;
    std::vector<TokenNode*> continues;
    bool countable = true;  // every continue got a probe
};

// The per-body state of the body loop, read and set by the statement handlers.
struct BodyState {
    ControlStack* stack = nullptr;         // the stack of the body being instrumented
    TokenCode current_code = TOK_NONE;     // the token read last
    TokenCode previous_code = TOK_NONE;    // the one before it
    bool statement_start = false;          // the next token begins a statement
    bool const_seen = false;               // statement flag: const met
    bool static_seen = false;              // statement flag: static met
    bool in_expression = false;            // statement flag: past a "(", "=" or compound assignment
    bool no_lambda_after_bracket = false;  // statement flag: a "{" after the next "]" opens no lambda
    int32_t bracket_depth = 0;             // "[" met minus "]" met in the body
    bool nested_body = false;              // inside a nested function body
    bool nested_no_value_return = false;   // no return with a value in the current nested body
    int32_t try_count = 0;                 // try blocks whose handlers may still follow
    uint32_t last_jump_level = 0;          // block level at which the last jump statement began

    // The probes of the body (statement_probes and the label handlers).
    NestedProbes nested_probes;                           // the nested function being instrumented
    std::vector<NestedRowVariable> nested_row_variables;  // row variables of nested bodies of the body
    bool jump_probed = false;  // the jump statement between its prefix and its suffix got probes
    // The ":" of the label that each open KW_CASE entry stands for, and each
    // open do statement, by the entry's position from the bottom of the
    // control stack.
    std::vector<TokenNode*> label_ends;
    std::vector<OpenDo> open_dos;
    // Only labels stand since the last case or default label of a switch
    // block: that label and then user labels, each right after the one
    // before. A label of that run falls through only the probes of the
    // labels before it.
    bool only_labels_since_case = false;
    TokenNode* condition_start = nullptr;  // the fragment at which the last condition began (its "?" scan)
    bool ternary_warned = false;           // warning 36 was given for the current ternary
};

// What the token stream found for a name: set when a name is read, also by
// a peek. The reading vocabulary's peeks put back the state of the current
// token and keep a peeked name's state until the name is read (only a name
// changes it). The qualifier text, most often empty, is kept elsewhere:
// `text` is its place there, or none.
struct NameState {
    SymbolEntry* last = nullptr;
    SymbolEntry* qualifier = nullptr;
    uint32_t text = NO_TEXT;
    static constexpr uint32_t NO_TEXT = UINT32_MAX;
};

// The name states of the queued names that the reading vocabulary's peeks
// read, each with the number of its token (g_tok_queue_taken), in queue
// order: a vector and the position of the first, and the qualifier texts
// that are not empty. Its storage is used again once every state is taken,
// and what was taken is dropped when it makes up most of it.
struct PeekedNames {
    struct Entry {
        uint64_t token;
        NameState state;
    };
    std::vector<Entry> entries;
    std::vector<std::string> texts;
    size_t first = 0;

    bool empty() const { return first == entries.size(); }
    void pop_front() {
        if (++first == entries.size()) {
            clear();
        } else if (first >= 64 && first * 2 >= entries.size()) {
            entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(first));
            first = 0;
        }
    }
    void clear() {
        entries.clear();
        texts.clear();
        first = 0;
    }
};

// The reading vocabulary's own: the peeked names, and the current token put
// aside while rd_peek_read has a token read ahead, neither kept nor taken.
struct ReadingState {
    PeekedNames peeked_names;
    std::string current_qualifier_text;  // the current name's qualifier text while a peek reads
    bool aside = false;                  // a token of rd_peek_read is pending
    std::string aside_text;              // the current text then
    NameState aside_state;               // and the current name state,
    std::string aside_qualifier_text;    // with its qualifier text
};

struct AnalyserState {
    // The class or namespace whose body is being read (none at file scope):
    // new name-table entries are made in it and names are looked up from it.
    SymbolEntry* cur_scope = nullptr;

    // The declaration side's reading: the code of the current token and of
    // the one read before it.
    TokenCode decl_current_code = TOK_NONE;
    TokenCode decl_previous_code = TOK_NONE;
    // The reading vocabulary's state: the names it peeked, a token read ahead.
    ReadingState reading;
    // Nested declaration lists and parenthesized declarators, bounded so
    // that no input can exhaust the stack.
    int list_depth = 0;
    int paren_depth = 0;

    // The declaration in progress.
    uint8_t decl_template = 0;   // template <...> not followed by a class key or using
    uint8_t decl_friend = 0;     // friend not followed by a class key
    uint8_t decl_skip_body = 0;  // a body that follows is copied raw, nothing recorded
    uint8_t decl_skip_list = 0;  // the function's display name joins SKIP_FUNCTION_NAME
    uint8_t const_context = 0;   // constexpr/consteval/using seen: bodies passed through, no ?: probes
    uint32_t const_decision = 0;  // the right side of an assignment in a const statement is analysed
    // Member access of function entries made now: 0 file scope, 1 public, 2 private, 3 protected.
    uint32_t member_access = 0;
    // 0 outside an Objective-C class head, 1 in @interface/@class, 2 in @implementation.
    uint32_t objc_section = 0;
    // The sign of the Objective-C method group being read: '+' class method,
    // '-' instance method. It stays until the next sign is read.
    char objc_method_sign = '-';
    // The scope and member access around the Objective-C class whose
    // methods are read: C declarations between the methods belong there.
    SymbolEntry* objc_scope_outside = nullptr;
    uint32_t objc_access_outside = 0;

    // The function whose head was read last.
    std::string function_display_name;  // as shown in probes and records
    uint32_t function_start_line = 0;   // line of the declarator; line of REC_FUNCTION
    uint8_t no_value_return = 0;        // no return with a value seen yet
    TokenNode* param_start = nullptr;   // "(" of the parameter list in the output list
    TokenNode* param_end = nullptr;     // its last token
    std::string single_param_ident;     // "(identifier)" lists: the identifier

    // The function being instrumented (reset by each function start).
    bool in_function_body = false;     // pragma lines that need a body are allowed
    bool embedded_function = false;    // matched EMBED_FUNCTION_NAME: main-function probes
    TokenNode* body_start = nullptr;   // fragment after which ZUB_FSTART was appended
    bool has_multicondition = false;   // the body got multicondition probes
    uint32_t body_pragma_count = 0;    // skip/endskip pragma lines met in the body
    uint32_t abnormal_case_count = 0;  // case/default labels left without probes

    // The block nesting level in the current function body (0 at the
    // function head): the fifth field of every symbol record.
    uint32_t block_level = 0;
    BodyState body;
};
extern AnalyserState g_anal;

// The per-file reset of the analyser's state: the body's control stack
// given back, every field as at the start of a file.
void anal_reset_for_file();

// The scratch of one call (a decision's tokens and tree, a classification,
// the rows of a decision), borrowed for the call: the lease takes a T from
// the pool of its type, a new one when all are out, and gives it back
// emptied by T::clear() when the call ends, so the storage of the
// containers in it serves the next call. Nothing in it outlives the call.
template <class T>
class ScratchLease {
public:
    ScratchLease() {
        Pool& pool = pool_of_type();
        if (pool.free.empty()) {
            item_ = &pool.items.emplace_back();
        } else {
            item_ = pool.free.back();
            pool.free.pop_back();
        }
    }
    ~ScratchLease() {
        item_->clear();
        pool_of_type().free.push_back(item_);
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    T& operator*() { return *item_; }
    T* operator->() { return item_; }

private:
    // Every item made (a deque: an item keeps its place) and those not lent out.
    struct Pool {
        std::deque<T> items;
        std::vector<T*> free;
    };
    static Pool& pool_of_type() {
        static Pool pool;
        return pool;
    }
    T* item_;  // the item lent
};

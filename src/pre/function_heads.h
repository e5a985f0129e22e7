// Function heads and display names: reads a declarator, decides whether it
// names a function, records declarations and definitions in the name table,
// forms the display name and hands each definition's body to the function
// probes. It never inserts probes itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "name_table.h"
#include "tokens.h"

// The declarator being read: its name as written, its state (1 a name and
// no parameter list yet, 2 a parameter list read, 0 no function) and the
// class or namespace that qualifies it (none at file scope).
struct Declarator {
    std::string name;
    int state = 1;
    SymbolEntry* scope = nullptr;
};

// The start of a head: the function starts on the current line, with no
// parameter range yet and no return with a value.
void decl_begin_head();
// A declarator from its first token (a name, operator, "(" or "~").
TokenCode decl_analyse_function_head(TokenCode code);
// The name of a declarator (also an Objective-C method name).
TokenCode decl_parse_declarator_name(TokenCode code, Declarator& d);
// A declarator in parentheses: (*fp), (f), (*signal(int, ...)).
TokenCode decl_parse_paren_declarator(TokenCode code, Declarator& d);
// After "(": reads the group when it is a parameter list (is_list set).
TokenCode decl_parse_parameter_list(bool& is_list);
// The words and marks of a trailing return type that it reads on over
// (decltype and bracketed groups are read apart); __intN is not among them.
bool decl_is_trailing_return_word(TokenCode t);
// After "->": the first code after the type.
TokenCode decl_skip_trailing_return_type();
// A lambda at declaration level, "[" read.
TokenCode decl_parse_lambda();

// A joined name as written, without the blanks that the joining keeps
// after its parts (`C::f (` gives "C::f ", `A :: B` gives "A:: B",
// `V<long double>` gives "V<long  double>").
std::string decl_tidy_name(std::string_view name);
// The name's last component: what follows its last "::" outside template
// arguments, an operator's name whole (`A<B::C>::operator std::string`
// gives `operator_std::string`).
std::string_view decl_last_component(std::string_view name);

// A body whose "{" was read, for a lambda, a "=>" block or an accessor:
// `display` becomes the display name, the entry `name` is made in the
// current scope, and the body goes to the function probes.
void decl_define_body(const std::string& display, const std::string& name, uint32_t start_line,
                      TokenNode* param_first = nullptr, TokenNode* param_last = nullptr, uint32_t access = 0);

// A definition's body, its "{" read: the entry is an earlier declaration
// of `name` with the head's parameter range at file scope, else a new one
// in `scope`; the body goes to the function probes with `scope` as the
// current scope.
void decl_hand_over_definition(std::string_view name, SymbolEntry* scope, uint32_t try_line);
void decl_hand_over_definition(const SymbolNameKey& name, SymbolEntry* scope, uint32_t try_line);

// Every body goes to the function probes through here. A test may watch
// the hand-overs: the hook runs right before each call.
struct DeclHooks {
    void (*before_body)(SymbolEntry* entry, uint32_t try_line) = nullptr;
};
DeclHooks& decl_hooks();
void decl_hand_over_body(SymbolEntry* entry, uint32_t try_line);

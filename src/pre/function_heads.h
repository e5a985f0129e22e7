// Function heads and display names: reads a declarator, decides whether it
// names a function, records declarations and definitions in the name table,
// forms the display name and hands each definition's body to the function
// probes. It never inserts probes itself.
#pragma once

#include <cstdint>
#include <string>

#include "name_table.h"
#include "tokens.h"

// The function whose head was read last.
extern std::string g_function_display_name;  // as shown in probes and records
extern uint32_t g_function_start_line;       // line of the declarator; line of record 0
extern uint8_t g_no_value_return;            // no return with a value seen yet
extern TokenNode* g_param_start;             // "(" of the parameter list in the output list
extern TokenNode* g_param_end;               // its last token
extern std::string g_single_param_ident;     // "(identifier)" lists: the identifier

// A declarator from its first token (a name, operator, "(" or "~").
TokenCode decl_analyse_function_head(TokenCode code);
// A lambda at declaration level, "[" read.
TokenCode decl_parse_lambda();

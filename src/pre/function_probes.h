// Function probes: whether a body gets probes, its start and end probes and
// records, the handlers of a function-try-block, bodies copied without
// probes, and the name patterns of SKIP_FUNCTION_NAME and EMBED_FUNCTION_NAME.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "name_table.h"
#include "tokens.h"

// Called right after a body's "{" was echoed; returns after its "}" (and
// the handlers of a function-try-block when try_line is not 0). The caller
// has set the display name, the start line, the no-value-return flag and
// the const context; `entry` (may be none) gives the parameter list and
// whether the function is a template.
void instrument_function(SymbolEntry* entry, uint32_t try_line);
// Copies a body without probes, from the token after its "{" through its "}".
void pass_function_body();
// A probe that names the function: `head` (the macro and its `("`), the
// display name with a backslash before every double quote, the closing
// quote, ", n" for each number, and ") " (`head`name", 1, 2) ). With `to_nul`
// the name ends at its first NUL, as a "%s" would end it. Inside the body
// of instrument_function only: the name is escaped once, at the body's
// start. The text is valid until the next such probe.
std::string_view function_named_probe(std::string_view head, std::initializer_list<int64_t> numbers,
                                      bool to_nul = false);
// "*" is the only special character of a pattern.
bool match_wildcard(std::string_view name, std::string_view pattern);

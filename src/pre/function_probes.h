// Function probes: whether a body gets probes, its start and end probes and
// records, the handlers of a function-try-block, bodies copied without
// probes, and the name patterns of SKIP_FUNCTION_NAME and EMBED_FUNCTION_NAME.
#pragma once

#include <cstdint>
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
// Appends the display name with a backslash before every double quote, for
// probe texts.
void append_escaped_display_name(std::string& text);
// "*" is the only special character of a pattern.
bool match_wildcard(std::string_view name, std::string_view pattern);

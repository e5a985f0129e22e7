// The tool's pragma lines. Placeholder until they are handled: the line is
// passed through as the directive line it is.
#include "pragma_lines.h"

#include "output.h"

void pragma_handle_line(std::string_view text) { out_emit_directive_line(text, false); }

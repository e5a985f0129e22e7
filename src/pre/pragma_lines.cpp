// The tool's pragma lines. Placeholder until they are handled: the line is
// passed through as the directive line it is.
#include "pragma_lines.h"

#include "output.h"
#include "preerror.h"
#include "token_stream.h"

void pragma_handle_line(std::string_view text) { out_emit_directive_line(text, false); }

void pragma_misplaced_line(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\n");
    size_t last = text.find_last_not_of(" \t\n");
    std::string_view trimmed = first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
    set_error_args(trimmed, g_cur_file);
    set_error_line(g_cur_line - 1);
    report_error(MSG_BAD_PRAGMA, REPORT_CONTINUE);
    out_emit_newline();
}

// The token stream and the current token.
#include "prestream.h"

std::string g_tok_text;
uint32_t g_cur_line = 1;
std::string g_cur_file;
uint32_t g_stmt_count = 0;
uint32_t g_directive_line = 0;
bool g_omp_for_pending = false;

static StreamHooks g_stream_hooks;
StreamHooks& stream_hooks() { return g_stream_hooks; }

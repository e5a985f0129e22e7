// Statement probes. Placeholder until the emitters exist: nothing is emitted.
#include "statement_probes.h"

int32_t emit_cond_start() { return -1; }
void emit_cond_end(uint32_t, int32_t, std::string_view) {}
int32_t emit_decl_cond_start(uint32_t) { return -1; }
void emit_decl_cond_end(uint32_t, int32_t, std::string_view) {}
void emit_block_start() {}
void emit_block_end() {}
void emit_case_prev() {}
void emit_case_curr(uint32_t, bool, std::string_view) {}
void emit_missing_default(bool) {}
void emit_jump_prefix(uint32_t) {}
void emit_jump_suffix(uint32_t, std::string_view) {}
void emit_loop_start(uint32_t, std::string_view) {}
void emit_loop_end() {}
void emit_try_start(uint32_t, std::string_view) {}
void emit_try_end() {}
void emit_catch_start(uint32_t, std::string_view) {}
void emit_catch_end() {}
void emit_lambda_start(std::string_view) {}
void emit_lambda_end(bool) {}
void emit_lambda_expr_end() {}
void record_statement_end() {}
void record_construct(uint32_t, uint32_t, std::string_view) {}
void record_label(std::string_view) {}
void note_abnormal_case() {}

// Function heads and display names.
#include "function_heads.h"

std::string g_function_display_name;
uint32_t g_function_start_line = 0;
uint8_t g_no_value_return = 0;
TokenNode* g_param_start = nullptr;
TokenNode* g_param_end = nullptr;
std::string g_single_param_ident;

// The parameter store: every configuration parameter by its index in one
// fixed table, a default section and named sections, queries that look in the
// current section first, the -C overrides and the validation of values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "preerror.h"

enum ParamIndex : int {
    PARAM_TIMER,
    PARAM_TICK,
    PARAM_EXECUTION_COST_TYPE,
    PARAM_WARNING_LEVEL,
    PARAM_COMMAND,
    PARAM_TYPE,
    PARAM_PREPROC_C,
    PARAM_PREPROC_CXX,
    PARAM_PREPROC_FINAL,
    PARAM_RUN_BEFORE_ALL,
    PARAM_RUN_AFTER_CPP,
    PARAM_RUN_AFTER_INSTR,
    PARAM_RUN_AFTER_COMP,
    PARAM_OPTCHARS,
    PARAM_OPTFILE,
    PARAM_OPT_NO_OPTFILE,
    PARAM_PARAMS,
    PARAM_PARAMS_SEPARATE,
    PARAM_PARAMS_OPTIONAL,
    PARAM_PARAMS_LIST,
    PARAM_PARAMS_LIST_SEPARATOR,
    PARAM_OPT_COMPILE_ONLY,
    PARAM_OPT_COMP_OUT,
    PARAM_OPT_LINK_OUT,
    PARAM_OPT_NO_ZUB,
    PARAM_OPT_NO_PREPROC,
    PARAM_OPT_ADD_PREPROC,
    PARAM_OPT_NO_COMPILE,
    PARAM_OPT_ADD_COMPILE,
    PARAM_OPT_PREPROCESSED_C,
    PARAM_OPT_PREPROCESSED_CXX,
    PARAM_OPT_PREPROCESSED_OBJC,
    PARAM_OPT_PREPROCESSED_OBJCXX,
    PARAM_OPT_NO_FINAL_COMPILE,
    PARAM_OPT_LANGUAGE_C,
    PARAM_OPT_LANGUAGE_CXX,
    PARAM_OPT_LANGUAGE_OBJC,
    PARAM_OPT_LANGUAGE_OBJCXX,
    PARAM_OPT_LANGUAGE_NONE,
    PARAM_OPT_DO_2COMP,
    PARAM_EXT_C,
    PARAM_EXT_CXX,
    PARAM_EXT_OBJC,
    PARAM_EXT_OBJCXX,
    PARAM_EXT_CSHARP,
    PARAM_EXT_JAVA,
    PARAM_EXT_OTHER,
    PARAM_OBJECT_EXTENSION,
    PARAM_DIFF_COMP_AND_LINK_OPTS,
    PARAM_OPT_NO_LINK,
    PARAM_LIBRARY,
    PARAM_EMBED_FUNCTION_NAME,
    PARAM_DIALECT_C,
    PARAM_DIALECT_CXX,
    PARAM_TMP_DIRECTORY,
    PARAM_EXCLUDE,
    PARAM_NO_EXCLUDE,
    PARAM_NO_INCLUDE,
    PARAM_SKIP_FUNCTION_NAME,
    PARAM_SKIP_PARAMETER_LIST,
    PARAM_CONST_INSTR,
    PARAM_SOURCE_IDENTIFICATION,
    PARAM_DATAFILE,
    PARAM_ASSEMBLY_COMMENT_CHARS,
    PARAM_MAX_CMDLINE_LENGTH,
    PARAM_COUNT
};

struct ParamDef {
    const char* name;
    bool is_list;
};

const ParamDef& param_def(ParamIndex index);
// The index of a parameter name (exact, case-sensitive), or -1.
int param_find(std::string_view name);

// Creates the one store, empty, with its default section current. A second
// call starts again from an empty store.
void cfg_create_store();
bool param_store_exists();

// --- Queries -------------------------------------------------------------
// A parameter set in the current section hides the default section's value.

// The scalar value: "" when unset, out of range or before the store exists.
const std::string& cfg_get_value(int index);
// Every value the query rule gives, in order (empty when unset).
const std::vector<std::string>& param_values(int index);

// Iteration over a list's values: cfg_first_value returns the first value or
// null when unset; cfg_next_value the following ones, null at the end.
struct CfgIterator {
    const std::vector<std::string>* values = nullptr;
    size_t next = 0;
};
const std::string* cfg_first_value(int index, CfgIterator& it);
const std::string* cfg_next_value(CfgIterator& it);
// True when one of the values equals `value`.
bool param_has_value(int index, std::string_view value);
// The first value that is not empty; "" when there is none.
const std::string& param_first_nonempty_value(int index);

// Walk over the named sections; each makes its section current. Null (and the
// default section current) after the last one.
const std::string* cfg_first_command_section();
const std::string* cfg_next_command_section();
// The name of the current section, null for the default section.
const std::string* param_current_section_name();

// --- Setting values ------------------------------------------------------

enum CfgOperator : char { CFG_SET = '=', CFG_ADD = '+', CFG_REMOVE = '-' };

// Makes the named section current, creating it at the end when new.
void cfg_select_section(const std::string& name);
// Makes the default section current (each configuration file starts there).
void param_select_default_section();
// Applies =, + or - to one parameter of the current section: 21, or 1 when
// the value is refused.
MessageCode cfg_set_value(int index, std::string_view value, CfgOperator op);
// Splits a list value at commas; false for an unterminated quote.
bool cfg_split_list_value(std::string_view value, std::vector<std::string>& items);
// Applies one "NAME op value" line to the current section: 21, or 1 with the
// error details set.
MessageCode cfg_parse_assignment(std::string_view line);

// Details of the last failed configuration line, for the message that reports it.
constexpr size_t CFG_ERROR_TEXT_MAX = 128;
struct CfgErrorDetails {
    std::string text;   // the offending line, parameter name or file name
    std::string text2;  // the file name or the system's error text
    uint32_t line = 0;  // physical line counter of the file being read
};
CfgErrorDetails& param_error_details();
void param_set_error_text(std::string_view text);

// Applies one -C text to the current section; a bad one is message 1, fatal.
void cfg_apply_override(std::string_view text);
// Adds a value to the list that queries see now: the current section's when it
// sets the parameter, else the default section's, so nothing is hidden.
void param_append_visible_value(int index, std::string_view value);

// --- Validation ----------------------------------------------------------

// 21 (valid), 0 (illegal value) or 20 (missing definition), with the message
// arguments set. A null value means unset.
MessageCode cfg_validate_param(int index, const std::string* value);
// Checks every parameter in table order; the first failure stops the program.
void cfg_validate_all();

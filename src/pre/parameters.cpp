// The parameter store.
#include "parameters.h"

#include <cerrno>
#include <cstdlib>
#include <deque>

#include "memory.h"

namespace {

// Keeps every configuration parameter's values in one global store of sections, indexed by this
// table, whose order must match ParamIndex and whose entries give each parameter's name and
// whether it is a list or a scalar. cfg_create_store builds the store with one default section at
// index 0. Section selection and the command-section walk move a shared current index. Every
// setter writes to the current section, while every query reads the current section first and
// falls back to the default one. Assignment lines are parsed into name, operator and value, and
// list values are split at commas. cfg_validate_all checks the visible values, and parse failures
// leave their text in the shared error details.
const ParamDef k_params[PARAM_COUNT] = {
    {"TIMER", false},
    {"TICK", false},
    {"EXECUTION_COST_TYPE", false},
    {"WARNING_LEVEL", false},
    {"COMMAND", true},
    {"TYPE", false},
    {"PREPROC_C", false},
    {"PREPROC_CXX", false},
    {"PREPROC_FINAL", false},
    {"RUN_BEFORE_ALL", true},
    {"RUN_AFTER_CPP", true},
    {"RUN_AFTER_INSTR", true},
    {"RUN_AFTER_COMP", true},
    {"OPTCHARS", true},
    {"OPTFILE", true},
    {"OPT_NO_OPTFILE", true},
    {"PARAMS", true},
    {"PARAMS_SEPARATE", true},
    {"PARAMS_OPTIONAL", true},
    {"PARAMS_LIST", true},
    {"PARAMS_LIST_SEPARATOR", false},
    {"OPT_COMPILE_ONLY", true},
    {"OPT_COMP_OUT", true},
    {"OPT_LINK_OUT", true},
    {"OPT_NO_ZUB", true},
    {"OPT_NO_PREPROC", true},
    {"OPT_ADD_PREPROC", true},
    {"OPT_NO_COMPILE", true},
    {"OPT_ADD_COMPILE", true},
    {"OPT_PREPROCESSED_C", true},
    {"OPT_PREPROCESSED_CXX", true},
    {"OPT_PREPROCESSED_OBJC", true},
    {"OPT_PREPROCESSED_OBJCXX", true},
    {"OPT_NO_FINAL_COMPILE", true},
    {"OPT_LANGUAGE_C", true},
    {"OPT_LANGUAGE_CXX", true},
    {"OPT_LANGUAGE_OBJC", true},
    {"OPT_LANGUAGE_OBJCXX", true},
    {"OPT_LANGUAGE_NONE", true},
    {"OPT_DO_2COMP", true},
    {"EXT_C", true},
    {"EXT_CXX", true},
    {"EXT_OBJC", true},
    {"EXT_OBJCXX", true},
    {"EXT_CSHARP", true},
    {"EXT_JAVA", true},
    {"EXT_OTHER", true},
    {"OBJECT_EXTENSION", false},
    {"DIFF_COMP_AND_LINK_OPTS", false},
    {"OPT_NO_LINK", true},
    {"LIBRARY", true},
    {"EMBED_FUNCTION_NAME", true},
    {"DIALECT_C", false},
    {"DIALECT_CXX", false},
    {"TMP_DIRECTORY", false},
    {"EXCLUDE", true},
    {"NO_EXCLUDE", true},
    {"NO_INCLUDE", true},
    {"SKIP_FUNCTION_NAME", true},
    {"SKIP_PARAMETER_LIST", true},
    {"CONST_INSTR", false},
    {"SOURCE_IDENTIFICATION", false},
    {"DATAFILE", false},
    {"ASSEMBLY_COMMENT_CHARS", false},
    {"MAX_CMDLINE_LENGTH", false},
};

// A slot holds the values set in its own section; it is set exactly when it
// holds a value (a scalar has one, a list one or more).
using Slot = std::vector<std::string>;

// One section's values. Lookup by name only searches index 1 onward, so a section named "" never
// merges with the default section.
struct ConfigSection {
    std::string name;  // empty for the default section (and for a section "[]")
    // Indexed by ParamIndex. An empty slot means the parameter is unset here, which is what lets
    // the default section's value show through.
    Slot slots[PARAM_COUNT];
};

// A deque, so appending a new section leaves references to existing sections and their names
// valid.
struct ParamStore {
    std::deque<ConfigSection> sections;  // the default section first
    // Index into sections. 0 is the default section, which the walk and param_current_section_name
    // treat as "no named section".
    size_t current = 0;
};

// Null until cfg_create_store runs, directly or from a setter that creates it on demand. Queries
// made before that see every parameter as unset.
ParamStore* g_store = nullptr;
// Overwritten by each failing parse, so it holds only the latest offending text.
CfgErrorDetails g_error;

// Returned by reference for unset values, so callers may keep the reference.
const std::string k_empty;
const std::vector<std::string> k_no_values;

bool valid_index(int index) { return index >= 0 && index < PARAM_COUNT; }

// Assumes the store exists and index is valid; every caller checks both first.
Slot& current_slot(int index) { return g_store->sections[g_store->current].slots[index]; }

// The values the query rule sees: the current section's, else the default's.
const Slot* visible_slot(int index) {
    if (!g_store || !valid_index(index)) return nullptr;
    const Slot& own = current_slot(index);
    // A list emptied by '-' counts as unset here, so the default section's values show again.
    if (!own.empty()) return &own;
    const Slot& dflt = g_store->sections.front().slots[index];
    return dflt.empty() ? nullptr : &dflt;
}

// Installed as a reporting hook, so each report reads WARNING_LEVEL from whichever section is
// current at that moment.
const char* warning_level_for_reports() { return cfg_get_value(PARAM_WARNING_LEVEL).c_str(); }

// The scalar quote rule: a value with a double quote after its first character
// keeps what stands between its first double quote and the next one (or the
// end). False for a value whose only double quote is its first character.
bool apply_scalar_quotes(std::string_view value, std::string& out) {
    size_t first = value.find('"');
    // A value without any double quote is stored exactly as written.
    if (first == std::string_view::npos) {
        out.assign(value);
        return true;
    }
    // Searching from position 1 refuses only the case where the sole quote is the first character.
    // A lone quote further in still passes.
    if (value.find('"', 1) == std::string_view::npos) return false;
    size_t close = value.find('"', first + 1);
    // Examples: a"b"c stores b; "abc" stores abc; x"abc, with no closing quote, stores abc.
    out.assign(value.substr(first + 1, close == std::string_view::npos ? std::string_view::npos : close - first - 1));
    return true;
}

// The first character is one of the OPTCHARS values.
bool starts_with_option_char(const std::string& text) {
    // Each OPTCHARS value is a group of characters, and any group containing the first character
    // matches. Callers test for an empty text before calling.
    for (const std::string& group : param_values(PARAM_OPTCHARS))
        if (group.find(text[0]) != std::string::npos) return true;
    return false;
}

// Only digits, upper-case letters and underscores count, so a name written in lower case is
// refused as a bad format.
bool is_name_char(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool one_of(const std::string& value, std::initializer_list<const char*> accepted) {
    for (const char* a : accepted)
        if (value == a) return true;
    return false;
}

// Records the parameter's table name and the refused value as the message arguments, then returns
// the illegal-value code.
MessageCode illegal(int index, std::string_view value) {
    set_error_args(std::string_view(k_params[index].name), value);
    return MSG_ILLEGAL_PARAM_VALUE;
}

// Same as illegal, but with an empty second argument, for a required parameter that is unset.
MessageCode missing(int index) {
    set_error_args(std::string_view(k_params[index].name), std::string_view());
    return MSG_MISSING_DEFINITION;
}

bool tick_is_valid(const std::string& value) {
    if (value.empty()) return false;
    char* end = nullptr;
    // errno must be cleared first, because strtol only sets it on overflow.
    errno = 0;
    // Base 0 accepts decimal, 0x hex and leading-0 octal. Examples: "0x10" is 16 and passes;
    // "10ms" stops at m and fails; "0" fails as not positive.
    long n = std::strtol(value.c_str(), &end, 0);
    return errno == 0 && end != value.c_str() && *end == '\0' && n > 0;
}

}  // namespace

const ParamDef& param_def(ParamIndex index) { return k_params[index]; }

int param_find(std::string_view name) {
    for (int i = 0; i < PARAM_COUNT; ++i)
        if (name == k_params[i].name) return i;
    return -1;
}

// Any old store is deleted, so references returned by earlier queries must not be used after a
// second call.
void cfg_create_store() {
    delete g_store;
    g_store = new ParamStore;
    g_store->sections.emplace_back();
    g_store->current = 0;
    report_hooks().warning_level = warning_level_for_reports;
}

bool param_store_exists() { return g_store != nullptr; }

const std::string& cfg_get_value(int index) {
    const Slot* slot = visible_slot(index);
    // For a list this is only the first item.
    return slot ? slot->front() : k_empty;
}

const std::vector<std::string>& param_values(int index) {
    const Slot* slot = visible_slot(index);
    return slot ? *slot : k_no_values;
}

// An invalid index returns an empty string with a cleared iterator, while an unset parameter
// returns null. A scalar leaves the iterator cleared, so cfg_next_value stops at once; a list's
// iterator starts at item 1.
const std::string* cfg_first_value(int index, CfgIterator& it) {
    it = CfgIterator{};
    if (!valid_index(index)) return &k_empty;
    const Slot* slot = visible_slot(index);
    if (!slot) return nullptr;
    if (k_params[index].is_list) it = CfgIterator{slot, 1};
    return &slot->front();
}

const std::string* cfg_next_value(CfgIterator& it) {
    // The iterator points into a live slot, so that slot must not be set or added to between
    // calls.
    if (!it.values || it.next >= it.values->size()) return nullptr;
    return &(*it.values)[it.next++];
}

bool param_has_value(int index, std::string_view value) {
    for (const std::string& v : param_values(index))
        if (v == value) return true;
    return false;
}

// Example: values "", "x" give x.
const std::string& param_first_nonempty_value(int index) {
    for (const std::string& v : param_values(index))
        if (!v.empty()) return v;
    return k_empty;
}

const std::string* cfg_first_command_section() {
    if (!g_store) return nullptr;
    // Named sections start at index 1. With none, the default section is made current and null is
    // returned.
    if (g_store->sections.size() < 2) {
        g_store->current = 0;
        return nullptr;
    }
    g_store->current = 1;
    return &g_store->sections[1].name;
}

const std::string* cfg_next_command_section() {
    // A current of 0 means no walk is running or the last one ended. Example with two named
    // sections: first gives 1, next gives 2, and the following next resets to 0 and returns null.
    if (!g_store || g_store->current == 0) return nullptr;
    g_store->current++;
    if (g_store->current >= g_store->sections.size()) {
        g_store->current = 0;
        return nullptr;
    }
    return &g_store->sections[g_store->current].name;
}

const std::string* param_current_section_name() {
    if (!g_store || g_store->current == 0) return nullptr;
    return &g_store->sections[g_store->current].name;
}

void cfg_select_section(const std::string& name) {
    if (!g_store) cfg_create_store();
    // Creates the store if needed. Searching only from index 1 means an empty name adds a new
    // named section rather than selecting the default one.
    for (size_t i = 1; i < g_store->sections.size(); ++i) {
        if (g_store->sections[i].name == name) {
            g_store->current = i;
            return;
        }
    }
    g_store->sections.emplace_back();
    g_store->sections.back().name = name;
    g_store->current = g_store->sections.size() - 1;
}

void param_select_default_section() {
    if (g_store) g_store->current = 0;
}

// Blanks and tabs before an item are skipped. An unquoted item runs to the next comma with
// trailing blanks cut. A quoted item keeps what is between its quotes and drops any text after
// them up to the comma. Example: ` a , "b,c" x,d,` gives a, b,c and d.
bool cfg_split_list_value(std::string_view value, std::vector<std::string>& items) {
    items.clear();
    size_t pos = 0;
    for (;;) {
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
        size_t comma;
        if (pos < value.size() && value[pos] == '"') {
            size_t close = value.find('"', pos + 1);
            // An opening quote without a closing one fails the whole value; the items gathered so
            // far are left in place.
            if (close == std::string_view::npos) return false;
            items.emplace_back(value.substr(pos + 1, close - pos - 1));
            comma = value.find(',', close + 1);
        } else {
            // An empty value yields one empty item, and a,,b yields a, an empty item and b.
            comma = value.find(',', pos);
            std::string_view item = value.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
            while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
            items.emplace_back(item);
        }
        // A comma at the very end adds no item.
        if (comma == std::string_view::npos || comma + 1 == value.size()) return true;
        pos = comma + 1;
    }
}

MessageCode cfg_set_value(int index, std::string_view value, CfgOperator op) {
    if (!valid_index(index)) return MSG_BAD_CONFIG_FORMAT;
    // Creates the store on demand, and always writes to the current section only.
    if (!g_store) cfg_create_store();
    Slot& slot = current_slot(index);
    if (!k_params[index].is_list) {
        switch (op) {
        case CFG_SET: {
            std::string stored;
            // The quote rule applies only to '='.
            if (!apply_scalar_quotes(value, stored)) return MSG_BAD_CONFIG_FORMAT;
            slot.assign(1, std::move(stored));
            return MSG_NO_ERROR;
        }
        case CFG_ADD:
            // '+' on a scalar unset in this section acts as '=', even when the default section has
            // a value. On a set scalar the raw text is appended with no separator and no quote
            // handling.
            if (slot.empty()) return cfg_set_value(index, value, CFG_SET);
            slot.front().append(value);
            return MSG_NO_ERROR;
        // A scalar has no items to remove.
        case CFG_REMOVE: return MSG_BAD_CONFIG_FORMAT;
        }
        // Reached only by an operator value outside the three enumerators.
        return MSG_BAD_CONFIG_FORMAT;
    }

    std::vector<std::string> items;
    // Splitting comes before any change, so an unterminated quote leaves the slot as it was.
    if (!cfg_split_list_value(value, items)) return MSG_BAD_CONFIG_FORMAT;
    switch (op) {
    // Replaces only this section's items; the default section's items stay stored but hidden.
    case CFG_SET: slot = std::move(items); break;
    case CFG_ADD:
        for (std::string& item : items) slot.push_back(std::move(item));
        break;
    case CFG_REMOVE:
        // Each listed item removes its first equal occurrence; items not present are ignored.
        // Example: a,b,a minus a gives b,a.
        for (const std::string& item : items) {
            for (auto it = slot.begin(); it != slot.end(); ++it) {
                if (*it == item) {
                    slot.erase(it);
                    break;
                }
            }
        }
        break;
    }
    return MSG_NO_ERROR;
}

CfgErrorDetails& param_error_details() { return g_error; }

// Keeps at most CFG_ERROR_TEXT_MAX characters.
void param_set_error_text(std::string_view text) { g_error.text.assign(text.substr(0, CFG_ERROR_TEXT_MAX)); }

// Example: "OPTCHARS = -/" gives name OPTCHARS, operator '=' and value -/, with spaces trimmed
// around the operator.
MessageCode cfg_parse_assignment(std::string_view line) {
    size_t name_end = 0;
    while (name_end < line.size() && is_name_char(line[name_end])) ++name_end;
    // A line starting with any other character, such as a lower-case letter, is refused whole.
    if (name_end == 0) {
        param_set_error_text(line);
        return MSG_BAD_CONFIG_FORMAT;
    }
    std::string_view name = line.substr(0, name_end);
    std::string_view rest = line.substr(name_end);
    rest = trim_spaces(rest);
    if (rest.empty() || (rest.front() != '=' && rest.front() != '+' && rest.front() != '-')) {
        param_set_error_text(line);
        return MSG_BAD_CONFIG_FORMAT;
    }
    // The enumerators' values are the operator characters themselves, so the cast maps '=', '+'
    // and '-' directly.
    CfgOperator op = static_cast<CfgOperator>(rest.front());
    std::string_view value = trim_spaces(rest.substr(1));

    int index = param_find(name);
    // An unknown name and a refused value both record the name, not the whole line.
    if (index < 0 || cfg_set_value(index, value, op) != MSG_NO_ERROR) {
        param_set_error_text(name);
        return MSG_BAD_CONFIG_FORMAT;
    }
    return MSG_NO_ERROR;
}

void cfg_apply_override(std::string_view text) {
    // Creates the store first, so an override given before any configuration file still has a
    // section to land in.
    if (!g_store) cfg_create_store();
    if (cfg_parse_assignment(text) == MSG_NO_ERROR) return;
    // The line number stays what the last message left, 0 when there was none.
    report_fatal(MSG_BAD_CONFIG_FORMAT, g_error.text, "");
}

void param_append_visible_value(int index, std::string_view value) {
    if (!g_store || !valid_index(index)) return;
    Slot& own = current_slot(index);
    // Example: the default section has EXCLUDE=a and the current section has none; appending v
    // gives a,v in the default section, visible here and in every section that leaves EXCLUDE
    // unset.
    Slot& target = own.empty() ? g_store->sections.front().slots[index] : own;
    target.emplace_back(value);
}

MessageCode cfg_validate_param(int index, const std::string* value) {
    // TYPE is read through the current section, so the TYPE-dependent checks follow whichever
    // section is current.
    const std::string& type = cfg_get_value(PARAM_TYPE);
    bool compiles = type == "compiler" || type == "compiler_linker";
    switch (index) {
    case PARAM_TICK:
        if (!value) return missing(index);
        return tick_is_valid(*value) ? MSG_NO_ERROR : illegal(index, *value);
    case PARAM_WARNING_LEVEL:
        // An unset or empty level is accepted.
        if (!value || one_of(*value, {"", "none", "warn", "info"})) return MSG_NO_ERROR;
        return illegal(index, *value);
    case PARAM_TYPE:
        if (!value) return missing(index);
        if (one_of(*value, {"compiler", "linker", "compiler_linker", "borland_linker"})) return MSG_NO_ERROR;
        return illegal(index, *value);
    case PARAM_PREPROC_C:
    case PARAM_PREPROC_CXX:
    case PARAM_PREPROC_FINAL:
        // Checked only when TYPE compiles; then a non-empty command must contain %FILE%.
        if (!value || !compiles || value->empty() || value->find("%FILE%") != std::string::npos)
            return MSG_NO_ERROR;
        return illegal(index, *value);
    case PARAM_OPTCHARS:
        if (!value) return missing(index);
        return value->empty() ? illegal(index, *value) : MSG_NO_ERROR;
    case PARAM_OPT_COMPILE_ONLY:
        // Required only for the compiler_linker type.
        if (type != "compiler_linker") return MSG_NO_ERROR;
        if (!value) return missing(index);
        return value->empty() ? illegal(index, *value) : MSG_NO_ERROR;
    case PARAM_OPT_COMP_OUT:
        if (!compiles) return MSG_NO_ERROR;
        // List checks read all visible items through param_values rather than the single value
        // passed in. Each non-empty item must equal one of the PARAMS or PARAMS_SEPARATE values.
        for (const std::string& v : param_values(index)) {
            if (v.empty()) continue;
            if (!param_has_value(PARAM_PARAMS, v) && !param_has_value(PARAM_PARAMS_SEPARATE, v))
                return illegal(index, v);
        }
        return MSG_NO_ERROR;
    case PARAM_OPT_PREPROCESSED_C:
    case PARAM_OPT_PREPROCESSED_CXX:
    case PARAM_OPT_PREPROCESSED_OBJC:
    case PARAM_OPT_PREPROCESSED_OBJCXX:
        // Options for the compile's command line (an option and its value
        // after a blank are two words there).
        if (!compiles) return MSG_NO_ERROR;
        for (const std::string& v : param_values(index))
            if (!v.empty() && !starts_with_option_char(v)) return illegal(index, v);
        return MSG_NO_ERROR;
    case PARAM_OPT_LANGUAGE_C:
    case PARAM_OPT_LANGUAGE_CXX:
    case PARAM_OPT_LANGUAGE_OBJC:
    case PARAM_OPT_LANGUAGE_OBJCXX:
    case PARAM_OPT_LANGUAGE_NONE:
        // "OPTION VALUE": an option and the value that names the language.
        for (const std::string& v : param_values(index)) {
            size_t blank = v.find(' ');
            // Example with OPTCHARS -: "-x c" passes, while "-x", "-x " and "x c" fail.
            if (!v.empty() && (!starts_with_option_char(v) || blank == std::string::npos || blank + 1 == v.size()))
                return illegal(index, v);
        }
        return MSG_NO_ERROR;
    case PARAM_DIFF_COMP_AND_LINK_OPTS:
    case PARAM_CONST_INSTR:
        if (!value || one_of(*value, {"", "ON", "OFF"})) return MSG_NO_ERROR;
        return illegal(index, *value);
    case PARAM_EMBED_FUNCTION_NAME:
        for (const std::string& v : param_values(index))
            if (v == "*") return illegal(index, v);
        return MSG_NO_ERROR;
    case PARAM_DIALECT_C:
    case PARAM_DIALECT_CXX:
        if (!compiles) return MSG_NO_ERROR;
        if (!value) return missing(index);
        if (one_of(*value, {"ANSI", "MICROSOFT", "BORLAND"})) return MSG_NO_ERROR;
        return illegal(index, *value);
    case PARAM_SOURCE_IDENTIFICATION:
        if (!value || one_of(*value, {"", "as_given", "basename", "absolute", "absolute_without_drive"}))
            return MSG_NO_ERROR;
        return illegal(index, *value);
    default: return MSG_NO_ERROR;
    }
}

void cfg_validate_all() {
    for (int index = 0; index < PARAM_COUNT; ++index) {
        const Slot* slot = visible_slot(index);
        // Passes the visible slot's first value, so list parameters rely on their own cases
        // reading every item. Each failure is reported with the fatal flag.
        MessageCode code = cfg_validate_param(index, slot ? &slot->front() : nullptr);
        if (code != MSG_NO_ERROR) report_error(code, REPORT_FATAL);
    }
}

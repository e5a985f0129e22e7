// The tool's own options.
#include "options.h"

#include "platform.h"
#include "platform_fs.h"
#include "files.h"
#include "config_log.h"
#include "memory.h"
#include "parameters.h"

ZubOptions g_opts;
CommandArg* g_arg_list = nullptr;
CommandArg* g_opt_cursor = nullptr;
CommandArg* g_last_consumed = nullptr;
CommandArg* g_command_arg = nullptr;

namespace {

// The option names; an option is "-" followed by its name. The last entry
// names the environment variable that passes the options on.
enum OptionName {
    OPT_H, OPT_QUESTION, OPT_C_FILES, OPT_C_OVERRIDE, OPT_V, OPT_VERSION, OPT_K, OPT_I, OPT_N,
    OPT_NO_TEMPLATES, OPT_2COMP, OPT_NO_COMP, OPT_NO_WARNINGS, OPT_DUMP_CONFIG, OPT_AT, OPT_ENV,
    OPTION_NAME_COUNT
};
const char* const k_option_names[OPTION_NAME_COUNT] = {
    "h", "?", "c", "C", "v", "V", "k", "i", "n",
    "no-templates", "2comp", "no-comp", "no-warnings", "dump-config", "@", "ZUBOPTS",
};

// An option file whose arguments the parser is walking: the last argument
// read from it (the file's arguments end there, those of the files it names
// included), and the file's identity.
struct OptionFileRecord {
    CommandArg* last_inserted = nullptr;
    FileId id;
};
std::vector<OptionFileRecord> g_option_files;  // the most recent last

// The parse stops here: null for the first parse (the end of the list), the
// command argument while a RUN_BEFORE_ALL answer is parsed.
CommandArg* g_parse_end = nullptr;

// "ZUBOPTS=" and every option used.
std::string g_echo;

bool no_warnings_for_reports() { return g_opts.no_warnings != 0; }
bool verbose_for_reports() { return g_opts.verbose != 0; }

// The argument n places after the cursor; none past the end of the parse.
CommandArg* arg_ahead(int n) {
    CommandArg* a = g_opt_cursor;
    for (int i = 0; a && a != g_parse_end && i < n; ++i) a = a->next;
    return a == g_parse_end ? nullptr : a;
}

const std::string* arg_text_ahead(int n) {
    CommandArg* a = arg_ahead(n);
    return a ? &a->text : nullptr;
}

bool is_option_at(int n, OptionName name) {
    const std::string* text = arg_text_ahead(n);
    return text && text->size() > 1 && (*text)[0] == '-' && text->compare(1, std::string::npos, k_option_names[name]) == 0;
}

// Moves the cursor past the argument under it, which becomes the last one
// consumed; the option files that end with it are done.
void consume() {
    CommandArg* a = g_opt_cursor;
    g_last_consumed = a;
    g_opt_cursor = a->next;
    while (!g_option_files.empty() && g_option_files.back().last_inserted == a) g_option_files.pop_back();
}

// A word with a NUL character would reach the file system and the children
// cut short: a file read as options may hold none.
bool holds_nul(const CommandArg* args) {
    for (; args; args = args->next)
        if (args->text.find('\0') != std::string::npos) return true;
    return false;
}

MessageCode command_line_error(const char* what, const std::string& text) {
    set_error_args(std::string_view(what), std::string_view(text));
    return MSG_BAD_COMMAND_LINE;
}

// The letters of -i, each at most once in its place: f, d, m, ti or te.
MessageCode parse_mode(const std::string& value) {
    InstrumentationMode mode;
    mode.decision = 0;
    bool after_t = false;
    for (char c : value) {
        bool ok = true;
        if (after_t && c != 'i' && c != 'e') ok = false;
        else if (c == 'f') {
        } else if (c == 'd') {
            mode.decision = 1;
        } else if (c == 'm') {
            mode.decision = mode.multicondition = 1;
        } else if (c == 't') {
            after_t = true;
            continue;
        } else if (c == 'i' && after_t && !mode.timing_exclusive) {
            mode.timing_inclusive = 1;
        } else if (c == 'e' && after_t && !mode.timing_inclusive) {
            mode.timing_exclusive = 1;
        } else {
            ok = false;
        }
        if (!ok) return command_line_error("unknown instrumentation mode", value);
        after_t = false;
    }
    if (after_t) return command_line_error("unknown instrumentation mode", value);
    g_opts.mode = mode;
    return MSG_NO_ERROR;
}

// -c, -C, -n or -i and its value, the argument after it.
MessageCode parse_valued_option(OptionName name) {
    const std::string& option = g_opt_cursor->text;
    const std::string* value = arg_text_ahead(1);
    // An empty value could not be passed on: ZUBOPTS drops empty words.
    if (!value || value->empty() || (*value)[0] == '-') return command_line_error("argument missing for option", option);

    switch (name) {
    case OPT_C_FILES:
        if (g_opts.has_config_files) g_opts.config_files += ';';
        g_opts.config_files += *value;
        g_opts.has_config_files = true;
        break;
    case OPT_N: g_opts.symbol_file = *value; break;
    case OPT_C_OVERRIDE: g_opts.overrides.push_back(*value); break;
    default:
        if (MessageCode code = parse_mode(*value); code != MSG_NO_ERROR) return code;
        break;
    }
    g_echo.append(option).append(" ").append(quote_option_word(*value)).append(" ");
    consume();
    consume();
    return MSG_NO_ERROR;
}

// "@name": the file's arguments take the place right after this argument.
MessageCode expand_option_file() {
    CommandArg* at = g_opt_cursor;
    if (at->text.size() == 1) return command_line_error("argument missing for option", at->text);
    std::string name = at->text.substr(1);

    OptionFileRecord record;
    if (fs_id_of_path(name, record.id)) {
        for (const OptionFileRecord& open : g_option_files)
            if (open.id == record.id) return command_line_error("recursive option file", at->text);
    }

    CommandArg* args = split_into_args(read_text_file(name));
    if (holds_nul(args)) {
        free_command_args(args);
        return command_line_error("NUL character in option file", at->text);
    }
    if (args) {
        CommandArg* last = last_command_arg(args);
        last->next = at->next;
        at->next = args;
        // The files that ended with this argument now end with this file.
        for (OptionFileRecord& open : g_option_files)
            if (open.last_inserted == at) open.last_inserted = last;
        record.last_inserted = last;
        g_option_files.push_back(record);
    }
    consume();
    return MSG_NO_ERROR;
}

MessageCode put_echo_into_environment() {
    const std::string name = k_option_names[OPT_ENV];
    std::string value = g_echo.substr(name.size() + 1);
    bool ok = value.empty() ? platform_unsetenv(name.c_str()) : platform_setenv(name.c_str(), value);
    return ok ? MSG_NO_ERROR : MSG_OUT_OF_MEMORY;
}

void reset_options() {
    free_argument_list();
    g_opts = ZubOptions{};
    g_option_files.clear();
    g_parse_end = nullptr;
    g_echo = std::string(k_option_names[OPT_ENV]) + "=";
}

}  // namespace

void install_option_report_hooks() {
    report_hooks().no_warnings = no_warnings_for_reports;
    report_hooks().verbose = verbose_for_reports;
}

const std::string* get_config_file_list() { return g_opts.has_config_files ? &g_opts.config_files : nullptr; }
uint8_t get_opt_keep() { return g_opts.keep; }
uint8_t get_opt_verbose() { return g_opts.verbose; }
uint8_t get_opt_version() { return g_opts.version; }
uint8_t get_opt_no_comp() { return g_opts.no_comp; }
uint8_t get_opt_no_templates() { return g_opts.no_templates; }
uint8_t get_opt_no_warnings() { return g_opts.no_warnings; }
const std::string& get_opt_symbol_file() { return g_opts.symbol_file; }

void print_verbose(std::string_view what, std::string_view text) {
    if (!g_opts.verbose) return;
    std::string line = "zub: ";
    line.append(what).append(text);
    print_line_to_stderr(line.c_str());
}

CommandArg* new_command_arg(std::string_view text) {
    CommandArg* arg = new CommandArg;
    arg->text.assign(text);
    return arg;
}

void free_command_args(CommandArg* head) {
    while (head) {
        CommandArg* next = head->next;
        delete head;
        head = next;
    }
}

CommandArg* last_command_arg(CommandArg* head) {
    while (head && head->next) head = head->next;
    return head;
}

void free_argument_list() {
    free_command_args(g_arg_list);
    g_arg_list = g_opt_cursor = g_last_consumed = g_command_arg = nullptr;
}

CommandArg* split_into_args(std::string_view text) {
    CommandArg* head = nullptr;
    CommandArg* tail = nullptr;
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && is_space_char(text[i])) ++i;
        if (i >= n) break;
        std::string word;
        bool quoted = false;
        while (i < n && (quoted || !is_space_char(text[i]))) {
            char c = text[i];
            if (c == '\\') {
                size_t run_end = text.find_first_not_of('\\', i);
                if (run_end == std::string_view::npos) run_end = n;
                size_t run = run_end - i;
                if (run_end < n && text[run_end] == '"') {
                    word.append(run / 2, '\\');
                    i = run_end;
                    if (run % 2) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(run, '\\');
                    i = run_end;
                }
            } else if (c == '"') {
                quoted = !quoted;
                ++i;
            } else {
                word += c;
                ++i;
            }
        }
        if (word.empty()) continue;
        CommandArg* arg = new_command_arg(word);
        if (tail) tail->next = arg;
        else head = arg;
        tail = arg;
    }
    return head;
}

std::string quote_option_word(std::string_view word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\f\r\"<>&|") == std::string_view::npos) return std::string(word);
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote gets one more.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

void read_zub_options(int argc, char** argv) {
    if (argc <= 1) report_error(MSG_USAGE, REPORT_FATAL);
    reset_options();
    if (const char* env = platform_getenv(k_option_names[OPT_ENV])) g_arg_list = split_into_args(env);
    CommandArg* tail = last_command_arg(g_arg_list);
    for (int i = 1; i < argc; ++i) {
        CommandArg* arg = new_command_arg(argv[i]);
        if (tail) tail->next = arg;
        else g_arg_list = arg;
        tail = arg;
    }
    g_opt_cursor = g_arg_list;
    MessageCode code = parse_zub_options();
    if (code != MSG_NO_ERROR) report_error(code, REPORT_FATAL);
}

MessageCode parse_zub_options() {
    if (g_echo.empty()) g_echo = std::string(k_option_names[OPT_ENV]) + "=";
    for (;;) {
        if (is_option_at(0, OPT_H) || is_option_at(0, OPT_QUESTION)) return MSG_USAGE;
        OptionName valued = OPTION_NAME_COUNT;
        for (OptionName name : {OPT_C_FILES, OPT_C_OVERRIDE, OPT_N, OPT_I})
            if (is_option_at(0, name)) valued = name;
        if (valued != OPTION_NAME_COUNT) {
            if (MessageCode code = parse_valued_option(valued); code != MSG_NO_ERROR) return code;
            continue;
        }
        const std::string* text = arg_text_ahead(0);
        if (!text) break;

        uint8_t* flag = nullptr;
        if (is_option_at(0, OPT_V)) flag = &g_opts.verbose;
        else if (is_option_at(0, OPT_VERSION)) flag = &g_opts.version;
        else if (is_option_at(0, OPT_K)) flag = &g_opts.keep;
        else if (is_option_at(0, OPT_NO_TEMPLATES)) flag = &g_opts.no_templates;
        else if (is_option_at(0, OPT_2COMP)) flag = &g_opts.two_compile;
        else if (is_option_at(0, OPT_NO_COMP)) flag = &g_opts.no_comp;
        else if (is_option_at(0, OPT_NO_WARNINGS)) flag = &g_opts.no_warnings;
        else if (is_option_at(0, OPT_DUMP_CONFIG)) flag = &g_opts.dump_config;
        if (flag) {
            *flag = 1;
            g_echo.append(*text).append(" ");
            consume();
            continue;
        }
        if ((*text)[0] == k_option_names[OPT_AT][0]) {
            if (MessageCode code = expand_option_file(); code != MSG_NO_ERROR) return code;
            continue;
        }
        break;
    }
    // The command is the one the first parse found; an answer's stray word
    // ends its parse without replacing it.
    if (!g_parse_end) g_command_arg = g_opt_cursor;
    // Option files matter only while their arguments are being parsed.
    g_option_files.clear();
    return put_echo_into_environment();
}

void apply_option_overrides() {
    std::vector<std::string> overrides = std::move(g_opts.overrides);
    g_opts.overrides.clear();
    for (const std::string& text : overrides) cfg_apply_override(text);
}

void apply_run_before_all_answer(const std::string& answer_file) {
    std::string answer = read_text_file(answer_file);
    CommandArg* args = split_into_args(answer);
    if (holds_nul(args)) report_fatal(MSG_BAD_COMMAND_LINE, "NUL character in the answer file", answer_file);
    if (g_opts.dump_config && log_is_open()) {
        log_write("RUN_BEFORE_ALL step responded: ");
        log_write(answer);
        log_newline();
        log_newline();
    }
    if (args) {
        CommandArg*& link = g_last_consumed ? g_last_consumed->next : g_arg_list;
        last_command_arg(args)->next = link;
        link = args;
        g_opt_cursor = args;
    }
    // The answer is parsed up to the command: its last option cannot take the
    // command word as its value.
    g_parse_end = g_command_arg;
    MessageCode code = parse_zub_options();
    g_parse_end = nullptr;
    if (code != MSG_NO_ERROR) report_error(code, REPORT_FATAL);
    apply_option_overrides();
    cfg_validate_all();
}

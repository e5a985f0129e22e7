// Configuration files.
#include "config_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "parameters.h"
#include "files.h"
#include "memory.h"

namespace {

// A null callback silences both search-line reporters, so the search prints nothing unless a
// callback is set; cfg_load sets one only when `version` is true.
CfgReportCallback g_report = nullptr;
// Set on the first cfg_find_files call, so the search heading goes out once even if the search
// runs again.
bool g_search_announced = false;

const char k_home_variable[] = "ZUBHOME";
const char k_init_variable[] = "ZUBINIT";
const char k_file_name[] = "zub.ini";
const char k_current_file[] = "./zub.ini";

// A newline is not counted as blank, so skipping an indent stays inside one physical line.
bool is_line_blank(char c) { return c != '\n' && is_space_char(c); }

// Fills both shared error texts, each cut to CFG_ERROR_TEXT_MAX characters; a shorter text is kept
// whole.
void set_details(std::string_view text, std::string_view text2) {
    CfgErrorDetails& d = param_error_details();
    d.text.assign(text.substr(0, CFG_ERROR_TEXT_MAX));
    d.text2.assign(text2.substr(0, CFG_ERROR_TEXT_MAX));
}

// What has been read of the file being read, so that an endless one (a
// device, a pipe that never ends) stops at k_max_input_file bytes.
FILE* g_counted_file = nullptr;
// Bytes taken from g_counted_file since counting last started.
size_t g_bytes_read = 0;
// Once set, read_physical_line returns false on every call for that file, and cfg_parse_file turns
// this into MSG_CANNOT_READ with EFBIG.
bool g_too_large = false;

// cfg_parse_file calls this directly, so a new file whose FILE pointer equals a closed one's still
// starts from zero.
void start_counting(FILE* file) {
    g_counted_file = file;
    g_bytes_read = 0;
    g_too_large = false;
}

// One physical line without its line end (and without a CR before it); a
// zero byte stays in it. False at the end of the file with nothing read, or
// once the file has given more than k_max_input_file bytes.
bool read_physical_line(FILE* file, std::string& out, bool& had_line_end) {
    out.clear();
    had_line_end = false;
    if (file != g_counted_file) start_counting(file);
    int c = 0;
    // The flag is tested before getc_unlocked, so no byte is read after the limit has been passed.
    while (!g_too_large && (c = getc_unlocked(file)) != EOF) {
        // With a limit of N, byte N+1 sets the flag and the partial line is dropped, not returned.
        if (++g_bytes_read > k_max_input_file) {
            g_too_large = true;
            return false;
        }
        if (c == '\n') {
            // Only a CR directly before the LF goes: "a\r\n" gives "a"; a CR elsewhere stays.
            if (!out.empty() && out.back() == '\r') out.pop_back();
            had_line_end = true;
            break;
        }
        out += static_cast<char>(c);
    }
    // A final line without an LF still counts when it holds text; an empty tail at the end of the
    // file ends the reading.
    if (!had_line_end && out.empty()) return false;
    // Every physical line returned counts, blank, comment and continuation lines too;
    // cfg_load_file resets the count to 0 before parsing.
    param_error_details().line++;
    return true;
}

// Only a line that ended in an LF continues, so a backslash on an unterminated last line stays as
// text.
bool continues(const std::string& physical, bool had_line_end) {
    return had_line_end && !physical.empty() && physical.back() == '\\';
}

// Loads a file that may be missing ($ZUBHOME/zub.ini, ./zub.ini).
MessageCode load_optional_file(const std::string& path, int& loaded) {
    // Absence is no error here: MSG_CANNOT_OPEN becomes MSG_NO_ERROR, while any other failure is
    // returned and ends the search in cfg_find_files.
    MessageCode code = cfg_load_file(path);
    if (code == MSG_NO_ERROR) {
        ++loaded;
        cfg_report_search_line("   ", path, " ... Loaded");
    } else if (code == MSG_CANNOT_OPEN) {
        cfg_report_search_line("   ", path, " ... Not provided");
        code = MSG_NO_ERROR;
    } else {
        cfg_report_search_line("   ", path, " ...");
    }
    return code;
}

}  // namespace

void cfg_set_report_callback(CfgReportCallback callback) { g_report = callback; }

void cfg_report_search_line(std::string_view a, std::string_view b, std::string_view c) {
    if (!g_report) return;
    std::string line;
    line.reserve(a.size() + b.size() + c.size());
    line.append(a).append(b).append(c);
    g_report(line.c_str());
}

void cfg_report_search_linef(const char* format, ...) {
    if (!g_report) return;
    va_list args;
    va_start(args, format);
    std::string line = str_vprintf(format, args);
    va_end(args);
    g_report(line.c_str());
}

std::string cfg_join_path(std::initializer_list<std::string_view> parts) {
    std::string path;
    bool first = true;
    for (std::string_view part : parts) {
        // One '/' goes between parts unless the path already ends in one; an empty first part
        // still gets it, so {"", "x"} gives "/x".
        if (!first && (path.empty() || path.back() != '/')) path += '/';
        path.append(part);
        first = false;
    }
    return path;
}

std::string cfg_copy_without_quotes(std::string_view text) {
    std::string copy;
    copy.reserve(text.size());
    // Removes every double quote, not only outer ones: `"a"b"` becomes `ab`.
    for (char c : text)
        if (c != '"') copy += c;
    return copy;
}

bool cfg_ends_with(std::string_view text, std::string_view tail) {
    return text.ends_with(tail);
}

// On failure, the details that set_details and the line counter left become the fatal message's
// arguments and line.
void cfg_load(const std::string* config_file_list, bool version) {
    cfg_create_store();
    cfg_set_report_callback(version ? print_line_to_stderr : nullptr);
    int loaded = 0;
    MessageCode code = cfg_find_files(config_file_list, loaded);
    if (code == MSG_NO_ERROR) return;
    const CfgErrorDetails& d = param_error_details();
    set_error_args(std::string_view(d.text), std::string_view(d.text2));
    set_error_line(d.line);
    report_error(code, REPORT_FATAL);
}

MessageCode cfg_find_files(const std::string* config_file_list, int& loaded) {
    loaded = 0;
    if (!g_search_announced) {
        g_search_announced = true;
        cfg_report_search_line("Searching for configuration files:");
    }

    // The four sources are tried in order, and each later one runs only while `code` is still
    // MSG_NO_ERROR, so the first failure ends the search.
    MessageCode code = MSG_NO_ERROR;
    cfg_report_search_linef("%d. Brennick ZUB++ home directory (%s%s%s%s%s)", 1, "%", k_home_variable, "%", "/",
                            k_file_name);
    if (const char* home = platform_getenv(k_home_variable)) {
        code = load_optional_file(cfg_join_path({cfg_copy_without_quotes(home), k_file_name}), loaded);
    } else {
        cfg_report_search_linef("   - Not used : Environment variable %s not set", k_home_variable);
    }

    if (code == MSG_NO_ERROR) {
        const char* init = platform_getenv(k_init_variable);
        cfg_report_search_linef("%d. Environment Variable %s%s%s%s", 2, "%", k_init_variable, "%",
                                init ? "" : " : Not used");
        if (init) code = cfg_load_file_list(init, loaded);
    }

    if (code == MSG_NO_ERROR) {
        cfg_report_search_linef("%d. Current Directory (%s)", 3, k_current_file);
        code = load_optional_file(k_current_file, loaded);
    }

    if (code == MSG_NO_ERROR) {
        // A null pointer and an empty string both count as no -c option.
        bool given = config_file_list && !config_file_list->empty();
        cfg_report_search_linef("%d. By Command Line Option \"-c\"%s", 4, given ? "" : " : Not used");
        if (given) code = cfg_load_file_list(cfg_copy_without_quotes(*config_file_list), loaded);
    }

    if (code != MSG_NO_ERROR) return code;
    cfg_report_search_line("");
    // At least one file must load from some source; finding none gives MSG_CANNOT_OPEN naming
    // k_file_name.
    if (loaded == 0) {
        set_details(k_file_name, "No such file could be found");
        return MSG_CANNOT_OPEN;
    }
    return MSG_NO_ERROR;
}

std::vector<std::string> cfg_split_file_list(std::string_view list) {
    std::vector<std::string> names;
    while (!list.empty()) {
        size_t end = list.find(';');
        // An empty name is skipped: "a;;b;" traces to "a", then a leading ";" (end 0) is passed
        // over, then "b", giving {"a", "b"}.
        if (end != 0) names.emplace_back(list.substr(0, end));
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
    return names;
}

MessageCode cfg_load_file_list(std::string_view list, int& loaded) {
    // Unlike load_optional_file, a listed file that cannot be opened stops the list with
    // MSG_CANNOT_OPEN.
    for (const std::string& name : cfg_split_file_list(list)) {
        MessageCode code = cfg_load_file(name);
        if (code == MSG_NO_ERROR) {
            ++loaded;
            cfg_report_search_line("   ", name, " ... Loaded");
            continue;
        }
        cfg_report_search_line("   ", name, code == MSG_CANNOT_OPEN ? " ... Not found" : " ...");
        return code;
    }
    return MSG_NO_ERROR;
}

MessageCode cfg_load_file(const std::string& name) {
    FILE* file = open_tracked_file(name, "r");
    if (!file) {
        set_details(name, error_text(errno));
        return MSG_CANNOT_OPEN;
    }
    // A folder opens on this platform but is no file to read.
    struct stat st;
    // The file is closed before returning, so no tracked handle is left open.
    if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        close_tracked_file(file);
        set_details(name, error_text(EISDIR));
        return MSG_CANNOT_OPEN;
    }
    param_error_details().line = 0;
    MessageCode code = cfg_parse_file(file, name);
    // A close failure is reported only after a successful parse, so it never overwrites a parse
    // error's details.
    if (close_tracked_file(file) != 0 && code == MSG_NO_ERROR) {
        set_details(name, error_text(errno));
        code = MSG_CANNOT_CLOSE;
    }
    return code;
}

MessageCode cfg_parse_file(FILE* file, const std::string& name) {
    // Each file starts in the default section; a section chosen in an earlier file does not carry
    // over.
    param_select_default_section();
    start_counting(file);
    std::string logical;
    while (cfg_read_logical_line(file, logical)) {
        // A variable's value may bring in line ends: each gives a line of its own.
        std::string expanded = str_replace_all(cfg_expand_variables(logical), "\\\n", "");
        std::string_view rest = expanded;
        for (;;) {
            size_t end = rest.find('\n');
            std::string_view piece = trim_spaces(rest.substr(0, end));
            // After trimming, empty pieces and pieces starting with '#' are skipped.
            if (!piece.empty() && piece.front() != '#') {
                MessageCode code = MSG_NO_ERROR;
                if (size_t zero = piece.find('\0'); zero != std::string_view::npos) {
                    // The value would end at the zero byte on its way to a command.
                    param_set_error_text(piece.substr(0, zero));
                    code = MSG_BAD_CONFIG_FORMAT;
                } else if (piece.size() >= 2 && piece.front() == '[' && piece.back() == ']') {
                    cfg_select_section(std::string(piece.substr(1, piece.size() - 2)));
                } else {
                    code = cfg_parse_assignment(piece);
                }
                if (code != MSG_NO_ERROR) {
                    // `text` keeps what the failing step set, and `text2` becomes the file name.
                    param_error_details().text2.assign(std::string_view(name).substr(0, CFG_ERROR_TEXT_MAX));
                    return code;
                }
            }
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    // A read error and the size limit both end the loop like the end of a file, so they are told
    // apart only here.
    if (std::ferror(file) || g_too_large) {
        set_details(name, error_text(g_too_large ? EFBIG : errno));
        return MSG_CANNOT_READ;
    }
    return MSG_NO_ERROR;
}

bool cfg_read_logical_line(FILE* file, std::string& line) {
    line.clear();
    std::string physical;
    bool line_end = false;
    for (;;) {
        if (!read_physical_line(file, physical, line_end)) return false;
        size_t start = 0;
        while (start < physical.size() && is_line_blank(physical[start])) ++start;
        if (start == physical.size()) continue;
        if (physical[start] == '#') {
            // A comment that ends in a backslash swallows the next line too.
            while (continues(physical, line_end))
                if (!read_physical_line(file, physical, line_end)) return false;
            continue;
        }
        line.assign(physical, start);
        break;
    }
    // "a \\" followed by "b" gives "a b"; at the end of the file the joined text so far is
    // returned without its backslash.
    while (continues(line, line_end)) {
        line.pop_back();
        if (!read_physical_line(file, physical, line_end)) break;
        line += physical;
    }
    return true;
}

std::string cfg_expand_variables(std::string_view line) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t open = line.find("$(", pos);
        // With no "$(" or no ")" after it, the scan stops and the rest is copied unchanged.
        size_t close = open == std::string_view::npos ? open : line.find(')', open + 2);
        if (close == std::string_view::npos) break;
        out.append(line.substr(pos, open - pos));
        std::string name(line.substr(open + 2, close - open - 2));
        // The name runs to the first ")", and an unset variable expands to nothing.
        if (const char* value = platform_getenv(name.c_str())) out += value;
        pos = close + 1;
    }
    out.append(line.substr(pos));
    return out;
}

// Running commands, hooks and response files.
#include "run_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform_fs.h"
#include "platform_proc.h"
#include "preerror.h"
#include "files.h"
#include "memory.h"
#include "options.h"
#include "parameters.h"
#include "temp_files.h"

namespace {

// The user's command words as set by set_user_command; run_user_hook and run_before_all_hook
// append them after their own arguments, and run_original_command runs them as they stand.
std::vector<std::string> g_user_command;

// Whether g_response_limit holds the value read from the configuration; reset_run_limits clears it
// so the next response_file_limit call reads the value again.
bool g_limit_read = false;
unsigned long long g_response_limit = 0;

// A line of a response file ends before it would reach this many characters.
constexpr size_t RESPONSE_LINE_BOUND = 100000;

// ---- template expansion --------------------------------------------------------

struct Placeholder {
    // The placeholder text; `length` must equal its character count, because placeholder_at
    // compares exactly that many characters (for example "%FILE%" is 6).
    const char* name;
    size_t length;
};
// The order is relied on: indices 0 to 2 match the values array in expand_preprocessor_command
// (compiler, source, result), and index 3, %FLAGS%, is the one that expands to a list of words.
const Placeholder kPlaceholders[] = {
    {"%COMMAND%", 9}, {"%FILE%", 6}, {"%RESULT%", 8}, {"%FLAGS%", 7}};

// The index in kPlaceholders of the placeholder at templ[i], or -1.
int placeholder_at(const std::string& templ, size_t i) {
    // The bound 4 is the number of entries in kPlaceholders. compare clamps the substring at the
    // end of templ, so a tail shorter than the name never compares equal.
    for (int k = 0; k < 4; ++k)
        if (templ.compare(i, kPlaceholders[k].length, kPlaceholders[k].name) == 0) return k;
    return -1;
}

// Words of a template without shell characters: blanks and tabs separate
// words outside double quotes; the quotes group and are dropped.
struct WordBuilder {
    std::vector<std::string> words;
    std::string current;
    // Set by add and by a double quote, so an empty quoted pair still yields an empty word;
    // end_word pushes on this flag, not on whether `current` is empty.
    bool in_word = false;

    void add(const std::string& text) {
        current += text;
        in_word = true;
    }
    void end_word() {
        if (in_word) words.push_back(current);
        current.clear();
        in_word = false;
    }
    // A list of words: the first joins the word being built, the last stays
    // open for the text that follows the placeholder.
    void add_words(const std::vector<std::string>& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            // Example: with "-I" already built and the list {"a", "b"}, the words become "-Ia",
            // and then "b" stays open. An empty list leaves the open word unchanged.
            if (i > 0) end_word();
            add(list[i]);
        }
    }
};

// A value inside a double-quoted stretch of a shell script.
std::string sh_double_quoted_body(const std::string& value) {
    std::string out;
    for (char c : value) {
        // These four characters keep a special meaning inside double quotes in sh, so each gets a
        // backslash: a$b becomes a\$b.
        if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

void set_user_command(const std::vector<std::string>& words) { g_user_command = words; }
const std::vector<std::string>& get_user_command() { return g_user_command; }

std::string join_quoted_list(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& item : list) {
        std::string q = item;
        quote_if_needed(q);
        // The blank goes only between items, so one item gives no blank and an empty list gives
        // "".
        if (!out.empty()) out += ' ';
        out += q;
    }
    return out;
}

RunLine make_run_line(const std::vector<std::string>& argv) {
    RunLine line;
    line.argv = argv;
    // The text form serves for the -v line and for the length that decides on a response file;
    // `shell` stays false, so argv is what runs.
    line.text = join_quoted_list(argv);
    return line;
}

bool run_command(const RunLine& line) {
    // errno is cleared before the run, so a value left by earlier calls is not taken for this
    // run's.
    errno = 0;
    print_verbose(line.text);
    ProcStatus status = line.shell ? proc_run_shell(line.script) : proc_run(line.argv);
    if (proc_succeeded(status)) return true;
    std::string text1, text2;
    // Only the message arguments are set here; each caller picks the message and how severe it is.
    proc_failure_texts(status, text1, text2);
    set_error_args(text1, text2);
    return false;
}

// Any of these characters anywhere in the template, even inside quotes, sends the whole template
// through the shell.
bool template_needs_shell(const std::string& templ) { return templ.find_first_of("<>|&") != std::string::npos; }

RunLine expand_preprocessor_command(const std::string& source, const std::string& result_file,
                                    const std::string& compiler, const std::string& templ,
                                    const std::vector<std::string>& preproc_options) {
    const std::string* values[] = {&compiler, &source, &result_file};
    RunLine line;
    if (template_needs_shell(templ)) {
        line.shell = true;
        // Inside single quotes a '%' is copied literally. Inside double quotes a value is escaped
        // by sh_double_quoted_body; elsewhere it is passed through sh_single_quote.
        bool in_double = false, in_single = false;
        for (size_t i = 0; i < templ.size();) {
            int k = templ[i] == '%' && !in_single ? placeholder_at(templ, i) : -1;
            if (k < 0) {
                char c = templ[i++];
                // A double quote toggles only outside single quotes, and a single quote only
                // outside double quotes; both quote characters stay in the script.
                if (c == '"' && !in_single) in_double = !in_double;
                else if (c == '\'' && !in_double) in_single = !in_single;
                line.script += c;
                continue;
            }
            // The value goes into the script, not back into templ, so no replaced text is scanned
            // again.
            i += kPlaceholders[k].length;
            std::vector<std::string> words;
            if (k == 3) words = preproc_options;
            else words.push_back(*values[k]);
            for (size_t w = 0; w < words.size(); ++w) {
                // Each word is quoted on its own and joined by blanks. Inside a double-quoted
                // stretch, all the words and blanks stay within that one quoted string.
                if (w > 0) line.script += ' ';
                line.script += in_double ? sh_double_quoted_body(words[w]) : sh_single_quote(words[w]);
            }
        }
        line.text = line.script;
        return line;
    }
    WordBuilder b;
    // Whether a double quote is open. Here placeholders are recognised inside quotes as well, and
    // single quotes are ordinary characters.
    bool quoted = false;
    for (size_t i = 0; i < templ.size();) {
        char c = templ[i];
        int k = c == '%' ? placeholder_at(templ, i) : -1;
        if (k >= 0) {
            i += kPlaceholders[k].length;
            // Example: "-I%FLAGS%" with options {"a", "b"} gives the words "-Ia" and "b". An empty
            // list adds nothing, so a lone %FLAGS% produces no word.
            if (k == 3) b.add_words(preproc_options);
            else b.add(*values[k]);
            continue;
        }
        ++i;
        // The quote is dropped but marks a word as started, so `""` gives an empty argument.
        if (c == '"') {
            quoted = !quoted;
            b.in_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            b.end_word();
        } else {
            b.add(std::string(1, c));
        }
    }
    // Ends the last word, which no blank follows.
    b.end_word();
    line.argv = std::move(b.words);
    line.text = join_quoted_list(line.argv);
    return line;
}

// ---- response files ------------------------------------------------------------

unsigned long long response_file_limit() {
    // Read on the first call only. Zero, which is also what atoi gives for an unset or non-numeric
    // setting, becomes a fixed large limit.
    if (!g_limit_read) {
        g_limit_read = true;
        long long value = std::atoi(cfg_get_value(PARAM_MAX_CMDLINE_LENGTH).c_str());
        // A negative setting becomes a huge number that no line exceeds.
        g_response_limit = value == 0 ? 4294967295ull : static_cast<unsigned long long>(value);
    }
    return g_response_limit;
}

void reset_run_limits() { g_limit_read = false; }

// For each non-empty configured value, in the configuration's order, the first equal item moves
// out. Example: list {-c, -o, -c} with the value -c gives moved {-c} and list {-o, -c}.
std::vector<std::string> split_no_optfile_options(std::vector<std::string>& list) {
    std::vector<std::string> moved;
    CfgIterator it;
    for (const std::string* v = cfg_first_value(PARAM_OPT_NO_OPTFILE, it); v; v = cfg_next_value(it)) {
        if (v->empty()) continue;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] != *v) continue;
            moved.push_back(list[i]);
            // The loop breaks right after the erase, so the removed index is never used again.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    return moved;
}

std::string response_file_text(const std::vector<std::string>& words) {
    std::string out;
    size_t line_length = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string item;
        for (char c : words[i]) {
            if (is_space_char(c) || c == '\'' || c == '"' || c == '\\') item += '\\';
            item += c;
        }
        if (i > 0) {
            // The separating blank counts toward the line. Example: length 99990 and an item of 10
            // gives 99990 + 10 + 1 ≥ 100000, so a line end replaces the blank. A single item
            // longer than the bound still goes on one line.
            if (line_length + item.size() + 1 >= RESPONSE_LINE_BOUND) {
                out += '\n';
                line_length = 0;
            } else {
                out += ' ';
                ++line_length;
            }
        }
        out += item;
        line_length += item.size();
    }
    return out;
}

std::vector<std::string> split_response_file_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash takes the next character whatever it is, even inside quotes. A backslash
        // that is the last character falls through and is kept as an ordinary character.
        if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
            in_word = true;
        } else if (quote) {
            // The closing quote ends the group but not the word: 'a'b gives ab, and '' gives an
            // empty word.
            if (c == quote) quote = 0;
            else word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else if (is_space_char(c)) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    // A word still open at the end is kept, including one whose quote was never closed.
    if (in_word) words.push_back(word);
    return words;
}

bool move_options_to_response_file(std::vector<std::string>& options, size_t line_length) {
    // At or below the limit, and likewise when OPTFILE has no value, the options stay on the
    // command line.
    if (line_length <= response_file_limit()) return false;
    std::string prefix = param_first_nonempty_value(PARAM_OPTFILE);
    if (prefix.empty()) return false;
    // The kept words leave `options` before the file is written, so they appear only on the
    // command line, ahead of the reference.
    std::vector<std::string> kept = split_no_optfile_options(options);
    std::string name = make_temp_file_name(".rsp", !get_opt_keep());
    write_text_file(response_file_text(options), name);
    // When PARAMS_SEPARATE lists this prefix, the prefix and the file name are two words;
    // otherwise they form one, such as "@" and "x.rsp" giving "@x.rsp".
    if (param_has_value(PARAM_PARAMS_SEPARATE, prefix)) {
        kept.push_back(prefix);
        kept.push_back(name);
    } else {
        kept.push_back(prefix + name);
    }
    // The caller has to build its line again from the changed options.
    options = std::move(kept);
    return true;
}

// ---- the steps -----------------------------------------------------------------

namespace {

// The value of an octal digit, or -1.
int octal_digit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// Whether the first line marker of the preprocessed file, within its first
// 64 KB, names the source.
bool begins_with_marker_of(const std::string& file, const std::string& source) {
    int fd = fs_open_read(file);
    // A file that cannot be opened counts as one without a marker.
    if (fd < 0) return false;
    std::string head, name;
    // An escape takes at most four characters for a byte of the name.
    bool read = fs_read_head(fd, 4 * source.size() + 65536, head);
    fs_close(fd);
    for (size_t at = 0; read && at < head.size();) {
        // A last line with no line end runs to the end of what was read. A marker cut off by the
        // read limit lacks its closing quote and does not parse.
        size_t end = std::min(head.find('\n', at), head.size());
        // The first line that parses as a marker decides; lines before it that are not markers are
        // passed over.
        if (line_marker_name(std::string_view(head).substr(at, end - at), name)) return name == source;
        at = end + 1;
    }
    return false;
}

// A preprocessor run through its template; `failure` is the message of a run
// that fails or leaves no text.
void run_preprocessor_template(const std::string& source, const std::string& result_file,
                               const std::string& compiler, const std::string& templ,
                               std::vector<std::string>& options, MessageCode failure) {
    RunLine line = expand_preprocessor_command(source, result_file, compiler, templ, options);
    // Only a template holding %FLAGS% can shorten its line by moving the options. The changed
    // options reach the caller through the reference, and the template is expanded again with
    // them.
    if (templ.find("%FLAGS%") != std::string::npos && move_options_to_response_file(options, line.text.size()))
        line = expand_preprocessor_command(source, result_file, compiler, templ, options);
    if (!run_command(line)) report_error(failure, REPORT_FATAL);
    // Every preprocessed source holds at least its line markers: a run that
    // ends well but leaves nothing failed all the same, and the source's
    // record must not be replaced by the record of an empty file.
    uint64_t size = 0;
    // The result file must exist with non-zero size even after a successful run.
    if (!fs_size_of_path(result_file, size)) report_fatal(failure, ": no preprocessed file: ", error_text(errno));
    if (size == 0) report_fatal(failure, ": ", "the preprocessed file is empty");
}

}  // namespace

size_t line_marker_unescape(std::string_view line, size_t i, std::string& name) {
    name.clear();
    for (; i < line.size(); ++i) {
        char c = line[i];
        // An unescaped quote ends the name; its place is returned.
        if (c == '"') return i;
        // A backslash that is the last character is kept as itself; the loop then ends without a
        // closing quote, so the result is npos.
        if (c != '\\' || ++i == line.size()) {
            name += c;
            continue;
        }
        c = line[i];
        // Up to three octal digits form one byte: \101 gives 65, while in \1234 the 4 stays a
        // literal. The --i undoes the loop's extra step.
        if (octal_digit(c) >= 0) {
            int value = 0;
            for (int n = 0; n < 3 && i < line.size() && octal_digit(line[i]) >= 0; ++n, ++i)
                value = value * 8 + octal_digit(line[i]);
            --i;
            name += static_cast<char>(value);
            continue;
        }
        const char* from = "abfnrtv";
        const char* to = "\a\b\f\n\r\t\v";
        const char* k = c ? std::strchr(from, c) : nullptr;
        name += k ? to[k - from] : c;
    }
    return std::string_view::npos;
}

bool line_marker_name(std::string_view line, std::string& name, size_t* open, size_t* close) {
    size_t i = 0;
    // Skips blanks and tabs and reports whether it skipped any, so callers can require at least
    // one.
    auto blanks = [&] {
        size_t from = i;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        return i > from;
    };
    blanks();
    if (i == line.size() || line[i++] != '#') return false;
    blanks();
    // An optional "line" must be followed by a blank, so "#line1" is rejected.
    if (line.substr(i, 4) == "line") {
        i += 4;
        if (!blanks()) return false;
    }
    size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    // At least one digit, then blanks, then a quote. Example: `# 1 "a.c" 2` gives open 4, name a.c
    // and close 8; anything after the closing quote is not examined.
    if (i == digits || !blanks() || i == line.size() || line[i] != '"') return false;
    if (open) *open = i;
    size_t end = line_marker_unescape(line, i + 1, name);
    if (end == std::string_view::npos) return false;
    if (close) *close = end;
    return true;
}

void run_preprocessor(const std::string& source, const std::string& result_file, const std::string& compiler,
                      const std::string& templ, std::vector<std::string>& preproc_options) {
    run_preprocessor_template(source, result_file, compiler, templ, preproc_options, MSG_PREPROCESSOR_FAILED);
    // gcc and clang begin with a line marker naming the source as they were
    // given it; text without one (a line end alone, output without markers,
    // another file's first) is no preprocessed form of this source.
    if (!begins_with_marker_of(result_file, source))
        report_fatal(MSG_PREPROCESSOR_FAILED, ": ",
                     "the preprocessed file does not begin with a line marker naming " + source);
}

// The options are taken by value, so a move into a response file changes only this copy.
void run_final_preprocessor(const std::string& instrumented_file, const std::string& result_file,
                            const std::string& compiler, const std::string& templ,
                            std::vector<std::string> options) {
    run_preprocessor_template(instrumented_file, result_file, compiler, templ, options, MSG_COMPILER_FAILED);
}

void compile_instrumented_file(const std::string& instrumented_file, const std::string& compiler,
                               std::vector<std::string>& compile_options, const std::vector<std::string>& before_file) {
    // The compiler first, then its options, the words of before_file and the file. Only
    // compile_options can be moved, so before_file always stays on the line.
    auto build = [&] {
        std::vector<std::string> argv;
        argv.reserve(compile_options.size() + before_file.size() + 2);
        argv.push_back(compiler);
        argv.insert(argv.end(), compile_options.begin(), compile_options.end());
        argv.insert(argv.end(), before_file.begin(), before_file.end());
        argv.push_back(instrumented_file);
        return make_run_line(argv);
    };
    RunLine line = build();
    // Rebuilt after the move, so the line holds the kept words and the reference.
    if (move_options_to_response_file(compile_options, line.text.size())) line = build();
    if (!run_command(line)) report_error(MSG_COMPILER_FAILED, REPORT_FATAL);
}

void run_final_command(const std::string& program, std::vector<std::string>& args, bool is_link) {
    // The program, then its arguments; a response-file move rewrites `args`, and the lambda
    // rebuilds from it.
    auto build = [&] {
        std::vector<std::string> argv;
        argv.reserve(args.size() + 1);
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        return make_run_line(argv);
    };
    RunLine line = build();
    if (move_options_to_response_file(args, line.text.size())) line = build();
    if (!run_command(line)) report_error(is_link ? MSG_LINKER_FAILED : MSG_COMPILER_FAILED, REPORT_FATAL);
}

void run_user_hook(const std::string& hook, const std::string& compiler, const std::string& source,
                   const std::string& file) {
    // The hook receives the compiler, the source and the file, followed by all the user's command
    // words.
    std::vector<std::string> argv = {hook, compiler, source, file};
    argv.insert(argv.end(), g_user_command.begin(), g_user_command.end());
    RunLine line = make_run_line(argv);
    if (!run_command(line)) report_fatal(MSG_USER_COMMAND_FAILED, line.text, "");
}

std::string run_before_all_hook(const std::string& hook) {
    // The answer file is created empty before the hook runs, so it exists for the caller to read
    // whatever the hook writes into it.
    std::string answer = make_temp_file_name(".ret", !get_opt_keep());
    FILE* f = open_tracked_file(answer, "w");
    if (!f) report_fatal(MSG_CANNOT_CREATE, answer, error_text(errno));
    if (close_tracked_file(f) != 0) report_fatal(MSG_CANNOT_CLOSE, answer, error_text(errno));
    std::vector<std::string> argv = {hook, answer};
    argv.insert(argv.end(), g_user_command.begin(), g_user_command.end());
    RunLine line = make_run_line(argv);
    if (!run_command(line)) report_fatal(MSG_USER_COMMAND_FAILED, line.text, "");
    return answer;
}

void run_original_command() {
    RunLine line = make_run_line(g_user_command);
    // A failure is reported with the command's text, and the run continues.
    if (!run_command(line)) {
        set_error_args(line.text, "");
        report_error(MSG_ORIGINAL_COMMAND_FAILED, REPORT_CONTINUE);
    }
}

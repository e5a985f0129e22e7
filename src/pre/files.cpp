// Tracked files and text files.
#include "files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "preerror.h"
#include "memory.h"

namespace {

// Streams opened through open_tracked_file and not yet closed; null until the first open, and
// again after close_all_tracked_files.
PtrList* g_tracked = nullptr;

// Made on first use, which is also when close_all_tracked_files is set as the report hooks' way to
// close tracked files.
PtrList* tracked_list() {
    if (!g_tracked) {
        g_tracked = list_new(nullptr);
        report_hooks().close_tracked_files = close_all_tracked_files;
    }
    return g_tracked;
}

// Walks the characters of a file: drops comment lines that begin with '#'
// and the carriage return of each CR LF pair.
struct TextCollector {
    std::string out;
    // True when the last character emitted was a newline, so a '#' here starts a comment line.
    bool at_line_start = true;
    // Set by that '#' and cleared by the next newline; the newline is dropped along with the line,
    // and at_line_start is then true for the next line.
    bool in_comment = false;
    // A '\r' held back until the next character shows whether it pairs with '\n'.
    bool pending_cr = false;

    // For example, "a\r\nb" yields "a\nb", and "a\rb" keeps the '\r' and yields "a\rb".
    void put(char c) {
        if (pending_cr) {
            pending_cr = false;
            if (c != '\n') emit('\r');
        }
        if (c == '\r') {
            pending_cr = true;
            return;
        }
        emit(c);
    }
    void emit(char c) {
        if (at_line_start && c == '#') in_comment = true;
        at_line_start = c == '\n';
        if (in_comment) {
            if (c == '\n') in_comment = false;
            return;
        }
        out += c;
    }
    // Must be called after the last put, or a final '\r' is lost.
    void finish() {
        if (pending_cr) emit('\r');
        pending_cr = false;
    }
};

}  // namespace

std::string error_text(int err) {
    // An errno of 0 gets a fixed message instead of strerror's text for 0.
    if (err == 0) return "Input/output error";
    return std::strerror(err);
}

FILE* open_tracked_file(const std::string& name, const char* mode) {
    FILE* stream = std::fopen(name.c_str(), mode);
    if (stream) list_append(tracked_list(), stream);
    return stream;
}

int close_tracked_file(FILE* stream) {
    if (g_tracked) list_remove(g_tracked, stream);
    return std::fclose(stream);
}

void close_all_tracked_files() {
    if (!g_tracked) return;
    PtrList* list = g_tracked;
    // The list is detached before the closes, so a call made while closing finds none; the next
    // open starts a fresh list.
    g_tracked = nullptr;
    for (void* item = list_first(list); item; item = list_next(list)) std::fclose(static_cast<FILE*>(item));
    list_free(list);
}

size_t tracked_file_count() {
    size_t n = 0;
    if (g_tracked)
        for (PtrListNode* node = g_tracked->head; node; node = node->next) ++n;
    return n;
}

std::string read_text_file(const std::string& name) {
    FILE* in = open_tracked_file(name, "r");
    if (!in) report_fatal(MSG_CANNOT_OPEN, name, error_text(errno));

    std::string raw;
    char block[65536];
    size_t n;
    while (raw.size() <= k_max_input_file && (n = std::fread(block, 1, sizeof block, in)) > 0) raw.append(block, n);
    if (raw.size() > k_max_input_file) {
        close_tracked_file(in);
        report_fatal(MSG_CANNOT_READ, name, error_text(EFBIG));
    }
    if (std::ferror(in)) {
        int err = errno;
        close_tracked_file(in);
        report_fatal(MSG_CANNOT_READ, name, error_text(err));
    }
    if (close_tracked_file(in) != 0) report_fatal(MSG_CANNOT_CLOSE, name, error_text(errno));

    auto byte = [&](size_t i) { return static_cast<unsigned char>(raw[i]); };
    TextCollector text;
    // FF FE marks UTF-16 little-endian text; each two-byte unit must have a zero high byte, and
    // its low byte is kept.
    if (!raw.empty() && byte(0) == 0xFF) {
        if (raw.size() < 2 || byte(1) != 0xFE) report_fatal(MSG_CANNOT_READ, name, "Invalid byte-order mark");
        for (size_t i = 2; i < raw.size(); i += 2) {
            if (i + 1 >= raw.size()) report_fatal(MSG_CANNOT_READ, name, "Incomplete UTF-16 character");
            if (byte(i + 1) != 0) report_fatal(MSG_CANNOT_READ, name, "UTF-16 character outside the single-byte range");
            text.put(raw[i]);
        }
    } else {
        size_t start = 0;
        // EF BB BF, the UTF-8 byte-order mark, is checked and then skipped.
        if (!raw.empty() && byte(0) == 0xEF) {
            if (raw.size() < 3 || byte(1) != 0xBB || byte(2) != 0xBF)
                report_fatal(MSG_CANNOT_READ, name, "Invalid byte-order mark");
            start = 3;
        }
        text.out.reserve(raw.size() - start);
        for (size_t i = start; i < raw.size(); ++i) text.put(raw[i]);
    }
    text.finish();
    return std::move(text.out);
}

void write_text_file(const std::string& text, const std::string& name) {
    FILE* out = open_tracked_file(name, "w");
    if (!out) report_fatal(MSG_CANNOT_CREATE, name, error_text(errno));
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        int err = errno;
        close_tracked_file(out);
        report_fatal(MSG_CANNOT_WRITE, name, error_text(err));
    }
    if (close_tracked_file(out) != 0) report_fatal(MSG_CANNOT_CLOSE, name, error_text(errno));
}

bool file_exists(const std::string& name) {
    FILE* in = std::fopen(name.c_str(), "r");
    if (!in) return false;
    struct stat st;
    // Opening for reading can succeed on a directory, so fstat rules directories out; a file that
    // cannot be opened counts as missing.
    bool is_dir = fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode);
    std::fclose(in);
    return !is_dir;
}

// The merge of a fragment into the shared symbol file, and its locking.
#include "merge.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform.h"
#include "platform_fs.h"
#include "platform_lock.h"
#include "counters.h"
#include "preerror.h"
#include "files.h"
#include "memory.h"
#include "options.h"
#include "prepath.h"
#include "symbol_file.h"

namespace {

constexpr uint32_t k_poll_ms = 25;
constexpr int k_max_reopen = 1000;
constexpr size_t k_holder_bytes = 15;

// What a merge holds; the fatal stop lets go of it in this order: the
// symbol file, the unfinished new file, the lock file.
struct MergeState {
    LockMode mode = LOCK_OS;
    int sym_fd = -1;
    FileMap map;           // the symbol file as read
    std::string new_name;  // written but not yet renamed over the symbol file
    int new_fd = -1;
    bool flush_after_unlock = false;  // the symbol file was written in place
    bool lock_file_held = false;
    std::string lock_name;
    int lock_fd = -1;  // the held lock file, flocked so that nobody takes it for stale
    FileId lock_id;
    CriticalSignals signals;
};

MergeState g_merge;
MergeStats g_stats;

// What the last merge wrote for its source, until the source's compile
// begins: a failure before then takes it back (symfile_take_back_record).
struct TakeBack {
    bool armed = false;
    bool wrote = false;    // the merge added or changed the record
    bool created = false;  // the symbol file held nothing before
    std::string source_id;
    std::string previous;  // the record it replaced, "@" line to trailer; empty when it added one
    std::string date;      // the date line before the merge
    int64_t timestamp = 0;  // of the record it wrote
    uint32_t checksum = 0;
    FileId file;            // the symbol file as the merge left it
    uint64_t size = 0;
};
TakeBack g_back;

using Clock = std::chrono::steady_clock;

Clock::time_point g_locked_at;  // when the lock was taken
uint64_t g_cpu_at = 0;          // the processor time then

uint64_t ns_since(Clock::time_point t) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t).count());
}

// The processor time of this process, in nanoseconds.
uint64_t cpu_ns() { return static_cast<uint64_t>(std::clock()) * (1000000000u / CLOCKS_PER_SEC); }

// Flushes the file's data, timing the flush alone.
bool timed_datasync(int fd) {
    Clock::time_point start = Clock::now();
    bool ok = fs_datasync(fd);
    g_stats.ns_flush = ns_since(start);
    return ok;
}

[[noreturn]] void fail_errno(MessageCode code, std::string_view name, int err) {
    report_fatal(code, name, error_text(err));
}

// Lines of a text; a line's view has no newline. Stored lines lose the blanks
// before their newline.
struct LineReader {
    std::string_view text;
    size_t pos = 0;

    bool next(std::string_view& line, size_t& start, bool strip) {
        if (pos >= text.size()) return false;
        start = pos;
        const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
        size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
        line = text.substr(pos, end - pos);
        pos = nl ? end + 1 : text.size();
        if (strip) strip_blanks(line);
        return true;
    }
    static void strip_blanks(std::string_view& line) {
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    }
};

// An "@" line names its source as written, and a name may end in a blank: such
// lines keep the trailing blanks that other stored lines lose.
bool at_head_line(std::string_view text, size_t pos) { return pos < text.size() && text[pos] == '@'; }

// The number at the start of a lock file, read as atoi reads it; 0 for none.
long parse_holder(const std::string& text) {
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : value;
}

// One holding of the lock file: its holder and the file itself, so that a
// process that takes the lock again is a new holding.
struct Holding {
    long pid = 0;
    FileId file;
    int64_t changed = 0;
    bool operator==(const Holding&) const = default;
};

bool read_holding(int fd, Holding& h) {
    std::string head;
    if (!fs_read_head(fd, k_holder_bytes, head) || !fs_id_of_fd(fd, h.file) || !fs_change_time_of_fd(fd, h.changed))
        return false;
    h.pid = parse_holder(head);
    return true;
}

enum Poll { LOCK_ABSENT, LOCK_HELD, LOCK_UNREADABLE };

Poll read_lock_holding(const std::string& name, Holding& h) {
    int fd = fs_open_read_nofollow(name);
    if (fd < 0) return errno == ENOENT ? LOCK_ABSENT : LOCK_UNREADABLE;
    bool ok = read_holding(fd, h);
    fs_close(fd);
    return ok ? LOCK_HELD : LOCK_UNREADABLE;
}

// Removes a lock file whose holder is gone, unless it is no longer the holding
// that was judged, or its flock shows a live holder. Breakers exclude each
// other through the flock, so that two of them never remove two files.
void break_stale_lock(const std::string& name, const Holding& judged) {
    int fd = fs_open_read_nofollow(name);
    if (fd < 0) return;
    Holding now;
    FileId named;
    if (lock_try_exclusive(fd) != 1 && read_holding(fd, now) && now == judged && fs_id_of_path(name, named) &&
        named == now.file)
        fs_unlink(name);
    fs_close(fd);
}

void write_pid(int fd, bool& ok) {
    std::string text = std::to_string(platform_getpid());
    text += '\n';
    ok = fs_write_all(fd, text);
}

void keep_lock(int fd) {
    g_merge.lock_fd = fd;
    fs_id_of_fd(fd, g_merge.lock_id);
}

// Creates the lock file holding this process's id. The file appears whole and
// already flocked: it is written under a private name and then linked.
int create_lock_file(const std::string& name) {
    std::string draft = name + "." + std::to_string(platform_getpid());
    fs_unlink(draft);  // left by an ended process that had this id
    int fd = fs_create_exclusive(draft, 0644);
    if (fd < 0) return -1;
    bool ok;
    write_pid(fd, ok);
    if (!ok) {
        int err = errno;
        fs_close(fd);
        fs_unlink(draft);
        errno = err;
        return -1;
    }
    lock_try_exclusive(fd);
    if (fs_link(draft, name)) {
        fs_unlink(draft);
        keep_lock(fd);
        return 0;
    }
    int err = errno;
    fs_close(fd);
    fs_unlink(draft);
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EMLINK) {
        errno = err;
        return -1;
    }
    // A file system without hard links: create the lock file in place.
    fd = fs_create_exclusive(name, 0644);
    if (fd < 0) return -1;
    lock_try_exclusive(fd);
    write_pid(fd, ok);
    keep_lock(fd);
    return 0;
}

void drop_new_file() {
    if (g_merge.new_fd >= 0) {
        fs_close(g_merge.new_fd);
        g_merge.new_fd = -1;
    }
    if (!g_merge.new_name.empty()) {
        fs_unlink(g_merge.new_name);
        g_merge.new_name.clear();
    }
}

void close_symbol_file() {
    fs_unmap(g_merge.map);
    if (g_merge.sym_fd >= 0) {
        fs_close(g_merge.sym_fd);
        g_merge.sym_fd = -1;
    }
}

// Opens the symbol file. In the operating-system mode the file is created
// empty when missing, so that there is something to lock, and the lock holds
// only when the name still names the locked file: a merge before ours may
// have renamed a new file over it. Otherwise a missing file stays missing.
bool open_symbol_file(const std::string& name, bool os_lock) {
    for (int attempt = 0;; ++attempt) {
        bool read_only;
        int fd = fs_open_rw(name, os_lock, read_only);
        if (fd < 0 && (os_lock || errno != ENOENT)) fail_errno(MSG_CANNOT_CREATE, name, errno);
        g_merge.sym_fd = fd;
        if (!os_lock) {
            signals_enter_critical(g_merge.signals);
            return read_only;
        }
        if (!lock_wait_exclusive(fd)) {
            int err = errno;
            close_symbol_file();
            fail_errno(MSG_CANNOT_CREATE_LOCK, name, err);
        }
        signals_enter_critical(g_merge.signals);
        FileId opened, named;
        if (fs_id_of_fd(fd, opened) && fs_id_of_path(name, named) && opened == named) return read_only;
        close_symbol_file();
        signals_leave_critical(g_merge.signals);
        if (attempt + 1 == k_max_reopen) report_fatal(MSG_CANNOT_CREATE, name, "Too many ZUB processes");
    }
}

// The process id in a name of the form prefix, decimal digits, suffix; 0 for
// any other name.
long leftover_pid(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return 0;
    std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() > 9) return 0;
    long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// Removes the files named path's base name, '.', a process id and suffix
// beside it whose process has ended.
void remove_leftovers_of(const std::string& path, std::string_view suffix) {
    std::string dir = copy_directory_part(path);
    std::string prefix(find_base_name(path));
    prefix += '.';
    std::vector<std::string> names;
    if (!fs_list_names(dir.empty() ? "." : dir, prefix, names)) return;
    for (const std::string& n : names) {
        long pid = leftover_pid(n, prefix, suffix);
        if (pid > 0 && process_is_gone(pid)) fs_unlink(dir + n);
    }
}

// A merge killed on its way leaves its new file (<file>.<pid>.new) and, in the
// lock-file mode, the lock file it had not linked into place yet
// (<lock file>.<pid>). Under the lock nobody else writes a new file, and a
// process that has ended writes nothing, so such files of ended processes go.
void remove_stale_leftovers(const std::string& target, const std::string& name) {
    if (g_merge.mode == LOCK_NONE) return;
    remove_leftovers_of(target, ".new");
    if (g_merge.mode == LOCK_FILE) remove_leftovers_of(name + ".lock", "");
}

// The pieces of what a merge writes, one after the other.
struct Pieces {
    std::string_view part[8];
    size_t count = 0;
    void add(std::string_view p) { part[count++] = p; }
};

// Writes the pieces to the new file a megabyte at a time and starts each
// megabyte's way to the disk once it is written, so that the flush at the
// end has little left to wait for.
bool write_new_file(int fd, const Pieces& pieces, uint64_t& written) {
    constexpr uint64_t k_step = uint64_t{1} << 20;
    uint64_t started = 0;  // bytes whose write-back has begun
    for (size_t i = 0; i < pieces.count; ++i) {
        std::string_view rest = pieces.part[i];
        while (!rest.empty()) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(rest.size(), k_step - written % k_step));
            if (!fs_write_all(fd, rest.substr(0, n))) return false;
            rest.remove_prefix(n);
            written += n;
            if (written - started >= k_step) {
                fs_start_writeback(fd, static_cast<off_t>(started), static_cast<off_t>(written - started));
                started = written;
            }
        }
    }
    return true;
}

// Writes the new file beside the symbol file, with its permissions, flushes
// it and renames it over the symbol file.
void replace_symbol_file(const std::string& name, const Pieces& pieces, bool read_only) {
    if (read_only) fail_errno(MSG_CANNOT_CREATE, name, EACCES);
    Clock::time_point write_start = Clock::now();
    std::string target = name;
    std::string real;
    if (fs_is_symlink(name) && fs_real_path(name, real)) target = real;
    remove_stale_leftovers(target, name);

    g_merge.new_name = target + "." + std::to_string(platform_getpid()) + ".new";
    fs_unlink(g_merge.new_name);  // left by an ended process that had this id
    int fd = fs_create_exclusive(g_merge.new_name, 0666);
    if (fd < 0) {
        int err = errno;
        std::string new_name = g_merge.new_name;
        g_merge.new_name.clear();
        fail_errno(MSG_CANNOT_CREATE, new_name, err);
    }
    g_merge.new_fd = fd;
    mode_t mode;
    if (g_merge.sym_fd >= 0 && fs_mode_of_fd(g_merge.sym_fd, mode)) fs_chmod_fd(fd, mode);

    uint64_t written = 0;
    if (!write_new_file(fd, pieces, written) || !timed_datasync(fd)) fail_errno(MSG_CANNOT_WRITE, name, errno);
    g_merge.new_fd = -1;
    if (!fs_close(fd)) fail_errno(MSG_CANNOT_CLOSE, name, errno);
    if (!fs_rename(g_merge.new_name, target)) fail_errno(MSG_CANNOT_WRITE, name, errno);
    g_merge.new_name.clear();
    g_stats.bytes_written = written;
    g_stats.ns_write = ns_since(write_start) - g_stats.ns_flush;
}

// Adds a record in place: the record and the end line go where the old end
// line began, then the new date over the old one; the flush follows once the
// lock is let go. A write that fails puts back the bytes it changed and the
// file's old size.
void append_to_symbol_file(const std::string& name, std::string_view text, const StoredFile& stored,
                           const Pieces& record, std::string_view date) {
    Clock::time_point write_start = Clock::now();
    const int fd = g_merge.sym_fd;
    const std::string old_end(text.substr(stored.end));
    const std::string old_date(text.substr(stored.date, date.size()));
    size_t written = 0, date_written = 0;
    bool ok = fs_write_at(fd, static_cast<off_t>(stored.end), record.part, record.count, written) &&
              fs_write_at(fd, static_cast<off_t>(stored.date), &date, 1, date_written);
    if (!ok) {
        int err = errno;
        std::string_view undo[] = {std::string_view(old_end).substr(0, std::min(written, old_end.size())),
                                   std::string_view(old_date).substr(0, date_written)};
        size_t ignored;
        fs_write_at(fd, static_cast<off_t>(stored.end), &undo[0], 1, ignored);
        fs_write_at(fd, static_cast<off_t>(stored.date), &undo[1], 1, ignored);
        if (written > old_end.size()) fs_truncate(fd, static_cast<off_t>(text.size()));
        fail_errno(MSG_CANNOT_WRITE, name, err);
    }
    g_stats.bytes_written = written + date_written;
    g_stats.ns_write = ns_since(write_start);
    g_merge.flush_after_unlock = true;
}

// The final header line of the record.
std::string final_header(const SymbolRecordState& st) {
    char buf[96];
    int n = std::snprintf(buf, sizeof buf, "%lu %lld %08lX %lu 0\n", static_cast<unsigned long>(st.mode),
                          static_cast<long long>(st.timestamp), static_cast<unsigned long>(st.checksum),
                          static_cast<unsigned long>(st.modification_count));
    return std::string(buf, static_cast<size_t>(n));
}

// The fragment in its final form: its "@" line, the final header, the rest.
void add_fragment(Pieces& pieces, std::string_view fragment, const std::string& header) {
    size_t first = fragment.find('\n') + 1;
    size_t second = fragment.find('\n', first) + 1;
    pieces.add(fragment.substr(0, first));
    pieces.add(header);
    pieces.add(fragment.substr(second));
}

// The record lines of the fragment after its header, through the trailer.
std::string_view fragment_body(std::string_view fragment) {
    size_t first = fragment.find('\n') + 1;
    return fragment.substr(fragment.find('\n', first) + 1);
}

// Whether the stored record lines, through the trailer, are the fragment's.
// Stored lines are compared without the blanks before their newline.
bool same_record_lines(std::string_view stored, std::string_view mine, bool stored_blanks) {
    if (stored == mine) return true;
    if (!stored_blanks) return false;
    LineReader a{stored}, b{mine};
    std::string_view x, y;
    size_t start;
    for (;;) {
        bool more = a.next(x, start, true);
        if (more != b.next(y, start, false)) return false;
        if (!more) return true;
        if (x != y) return false;
    }
}

const std::string& end_line() {
    static const std::string line = std::string(SYMFILE_END_LINE) + "\n";
    return line;
}

// Writes the whole file anew: the head with the date, the records before
// the source's, its record, the records behind it and the end line.
void write_anew(const std::string& name, const std::string& date, std::string_view before, const Pieces& record,
                std::string_view after, bool read_only) {
    std::string head = std::string(SYMFILE_STAMP) + "\n" + date + "\n";
    Pieces pieces;
    pieces.add(head);
    pieces.add(before);
    for (size_t i = 0; i < record.count; ++i) pieces.add(record.part[i]);
    pieces.add(after);
    pieces.add(end_line());
    replace_symbol_file(name, pieces, read_only);
}

// Records copied behind an updated one lose the blanks before their
// newlines, but for "@" lines, whose names may end in a blank.
std::string_view without_trailing_blanks(std::string_view records, std::string& copy) {
    copy.clear();
    LineReader in{records};
    std::string_view line;
    size_t start;
    while (in.next(line, start, !at_head_line(records, in.pos))) {
        copy.append(line);
        copy += '\n';
    }
    return copy;
}

// What was dropped of a stored file that is written anew: the part of a
// record that an interrupted merge left after the last complete one, or
// whole records behind an end line (a power cut, or another writer, may
// leave them).
void report_dropped(std::string_view text, const StoredFile& stored, const std::string& shown) {
    std::string line;
    if (stored.torn) {
        line = "zub: dropped the unfinished end of " + shown + " (" + std::to_string(text.size() - stored.end) +
               " bytes after its last complete record)";
    } else if (size_t whole = stored.after_end < text.size() ? symfile_whole_records(text, stored.after_end) : 0) {
        line = "zub: dropped " + std::to_string(whole) + (whole == 1 ? " record" : " records") +
               " after the end line of " + shown + " (" + std::to_string(text.size() - stored.after_end) +
               " bytes after it)";
    }
    if (!line.empty()) print_line_to_stderr(line.c_str());
}

// The records from `from` to `to`, without the blanks before the newlines
// when a line among them has them.
std::string_view records_between(std::string_view text, const StoredFile& stored, size_t from, size_t to,
                                 std::string& copy) {
    std::string_view records = text.substr(from, to - from);
    return stored.last_blank > from ? without_trailing_blanks(records, copy) : records;
}

void merge_into(const std::string& name, const std::string& source_id, bool read_only) {
    SymbolRecordState& st = symfile_state();
    const std::string& frag = st.fragment;
    const std::string& shown = symfile_get_absolute_name();

    Clock::time_point scan_start = Clock::now();
    if (g_merge.sym_fd >= 0 && !fs_map_read(g_merge.sym_fd, g_merge.map)) fail_errno(MSG_CANNOT_READ, name, errno);
    const std::string_view text(g_merge.map.data, g_merge.map.size);
    g_stats.bytes_read = text.size();
    st.checksum = symfile_compute_checksum(frag);

    // The whole file anew: the head, the records before this one, this one
    // in its final form when it is written, the records behind it, the end line.
    std::string date = format_current_time();
    auto replace = [&](std::string_view before, bool with_record, std::string_view after) {
        std::string header = final_header(st);
        Pieces record;
        if (with_record) add_fragment(record, frag, header);
        g_stats.ns_scan = ns_since(scan_start);
        write_anew(name, date, before, record, after, read_only);
    };

    if (text.empty()) {
        print_verbose("creating ", shown);
        print_verbose("adding file to ", shown);
        g_back.wrote = g_back.created = true;
        replace({}, true, {});
        return;
    }

    StoredFile stored;
    ScanResult scanned = symfile_scan(text, source_id, false, stored);
    if (scanned == SCAN_BAD_STAMP) report_fatal(MSG_BAD_SYMFILE_STAMP, name, "");
    if (scanned == SCAN_DAMAGED) report_fatal(MSG_CANNOT_READ, name, stored.why);
    std::string_view records = text.substr(stored.records, stored.end - stored.records);
    auto arm_take_back = [&] {
        g_back.wrote = true;
        g_back.date = text.substr(stored.date, stored.date_end - stored.date);
    };

    if (stored.found) {
        const StoredHeader& was = stored.header;
        std::string_view lines = text.substr(stored.body, stored.record_end - stored.body);
        std::string copy;
        std::string_view before = text.substr(stored.records, stored.record - stored.records);
        if (was.mode == st.mode && same_record_lines(lines, fragment_body(frag), stored.blank_in_record)) {
            st.timestamp = was.timestamp;
            st.modification_count = was.modification_count;
            if (was.checksum != st.checksum) {
                // Its lines under a damaged checksum: the same record, written
                // anew with the checksum of its lines.
                std::string line = "zub: wrote the record of " + source_id + " in " + shown +
                                   " anew (its checksum did not match its lines)";
                print_line_to_stderr(line.c_str());
                print_verbose("updating file in ", shown);
                replace(before, true, records_between(text, stored, stored.record_end, stored.end, copy));
                report_dropped(text, stored, shown);
                return;
            }
            print_verbose("unchanged file in ", shown);
            if (!stored.torn) {
                g_stats.ns_scan = ns_since(scan_start);
                return;
            }
            replace(records, false, {});
            report_dropped(text, stored, shown);
            return;
        }
        st.modification_count = was.modification_count + 1;
        if (st.timestamp == was.timestamp) st.timestamp++;
        print_verbose("updating file in ", shown);
        arm_take_back();
        g_back.previous = text.substr(stored.record, stored.record_end - stored.record);
        replace(before, true, records_between(text, stored, stored.record_end, stored.end, copy));
        report_dropped(text, stored, shown);
        return;
    }

    print_verbose("adding file to ", shown);
    arm_take_back();
    bool in_place = !stored.torn && stored.after_end == text.size() && !read_only &&
                    stored.date_end - stored.date == date.size() && date.size() == 24;
    if (!in_place) {
        replace(records, true, {});
        report_dropped(text, stored, shown);
        return;
    }
    std::string header = final_header(st);
    Pieces record;
    add_fragment(record, frag, header);
    record.add(end_line());
    g_stats.ns_scan = ns_since(scan_start);
    append_to_symbol_file(name, text, stored, record, date);
}

// Takes the lock that ZUB_LOCK_MAX_WAIT chooses and opens the symbol file;
// true when it may only be read.
bool lock_and_open(const std::string& name, const LockChoice& choice) {
    report_hooks().release_lock = symfile_release_lock_on_exit;
    g_merge.mode = choice.mode;
    if (choice.mode == LOCK_FILE) {
        std::string lock_name = name + ".lock";
        if (lockfile_acquire(lock_name, choice.seconds) != 0) fail_errno(MSG_CANNOT_CREATE_LOCK, lock_name, errno);
    }
    g_locked_at = Clock::now();
    g_cpu_at = cpu_ns();
    bool read_only = open_symbol_file(name, choice.mode == LOCK_OS);
    if (choice.mode == LOCK_OS) {
        g_locked_at = Clock::now();
        g_cpu_at = cpu_ns();
    }
    return read_only;
}

// Lets go of the lock first, then flushes what was written in place and
// closes the symbol file: closing the file that a new one replaced frees its
// blocks, and the flush waits for the disk, neither of which the next merge
// needs to wait for.
void unlock_and_close(const std::string& name, const LockChoice& choice) {
    int sym_fd = g_merge.sym_fd;
    if (choice.mode == LOCK_OS) lock_unlock(sym_fd);
    symfile_remove_lock(REPORT_FATAL);
    g_stats.ns_locked = ns_since(g_locked_at);
    g_stats.ns_cpu_locked = cpu_ns() - g_cpu_at;
    if (g_merge.flush_after_unlock) {
        g_merge.flush_after_unlock = false;
        g_stats.flushed_unlocked = true;
        if (!timed_datasync(sym_fd)) fail_errno(MSG_CANNOT_WRITE, name, errno);
    }
    fs_unmap(g_merge.map);
    g_merge.sym_fd = -1;
    if (sym_fd >= 0 && !fs_close(sym_fd)) fail_errno(MSG_CANNOT_CLOSE, name, errno);
    report_hooks().release_lock = nullptr;
    signals_leave_critical(g_merge.signals);
}

// The lock of ZUB_LOCK_MAX_WAIT; a value that names none is message 4.
LockChoice lock_choice() {
    const char* wait = platform_getenv("ZUB_LOCK_MAX_WAIT");
    LockChoice choice;
    if (!parse_lock_max_wait(wait, choice)) report_fatal(MSG_ILLEGAL_ENV_VALUE, "ZUB_LOCK_MAX_WAIT", wait);
    return choice;
}

// Puts back what the last merge wrote for its source, under the lock again:
// the record it replaced, or none where it added one. Whatever other merges
// wrote since stays; so does a record of the source that is no longer the
// merge's own (another process merged the source since). When nothing else
// was written since, the file gets its old date back, and a file that the
// merge created and that would hold no record then goes.
void take_back(const std::string& name, const LockChoice& choice) {
    bool read_only = lock_and_open(name, choice);
    if (g_merge.sym_fd >= 0 && !fs_map_read(g_merge.sym_fd, g_merge.map)) fail_errno(MSG_CANNOT_READ, name, errno);
    const std::string_view text(g_merge.map.data, g_merge.map.size);
    StoredFile stored;
    FileId now;
    uint64_t size = 0;
    bool as_left =
        fs_id_of_path(name, now) && now == g_back.file && fs_size_of_path(name, size) && size == g_back.size;
    if (!text.empty() && symfile_scan(text, g_back.source_id, false, stored) == SCAN_SOUND && stored.found &&
        stored.header.timestamp == g_back.timestamp && stored.header.checksum == g_back.checksum) {
        const std::string& shown = symfile_get_absolute_name();
        print_verbose("taking back the record in ", shown);
        std::string copy;
        std::string_view before = text.substr(stored.records, stored.record - stored.records);
        std::string_view after = records_between(text, stored, stored.record_end, stored.end, copy);
        if (g_back.created && as_left && before.empty() && after.empty() && !fs_is_symlink(name)) {
            if (!fs_unlink(name)) fail_errno(MSG_CANNOT_WRITE, name, errno);
        } else {
            Pieces record;
            record.add(g_back.previous);
            write_anew(name, as_left ? g_back.date : format_current_time(), before, record, after, read_only);
            report_dropped(text, stored, shown);
        }
    }
    unlock_and_close(name, choice);
}

}  // namespace

uint32_t symfile_compute_checksum(std::string_view fragment) {
    LineReader in{fragment};
    std::string_view line;
    size_t start;
    Cksum sum;
    in.next(line, start, false);  // the "@" line
    if (in.next(line, start, false)) cksum_add(sum, line.substr(0, 2));
    while (in.next(line, start, false)) {
        cksum_add(sum, line);
        if (!line.empty() && line[0] == '%') return cksum_value(sum);
    }
    print_internal_error("merge", __LINE__);
    report_error(MSG_UNKNOWN_ERROR, REPORT_FATAL);
    fatal_stop();
}

bool parse_lock_max_wait(const char* value, LockChoice& choice) {
    choice = LockChoice{};
    if (!value || !*value) return true;
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(value, &end, 0);
    if (end == value || *end != '\0') return false;
    if (n <= 0) {
        choice.mode = LOCK_NONE;
        return true;
    }
    choice.mode = LOCK_FILE;
    choice.seconds = static_cast<uint64_t>(n);
    return true;
}

int lockfile_acquire(const std::string& name, uint64_t seconds) {
    const uint64_t limit = seconds > UINT64_MAX / 1000 ? UINT64_MAX : seconds * 1000;
    uint64_t waited = 0;
    Holding last;
    auto wait_step = [&] {
        sleep_ms(k_poll_ms);
        waited += k_poll_ms;
    };
    for (;;) {
        Holding holding;
        bool took_over = false;
        Poll poll = read_lock_holding(name, holding);
        if (poll == LOCK_HELD) {
            if (!(holding == last)) {
                last = holding;  // the clock starts again for every new holding
                waited = 0;
                wait_step();
                continue;
            }
            if (waited <= limit) {
                wait_step();
                continue;
            }
            took_over = process_is_gone(holding.pid);
            if (took_over) break_stale_lock(name, holding);
        } else if (poll == LOCK_UNREADABLE && !(last == Holding{})) {
            last = Holding{};  // a file that cannot be read is one holding until the limit
            waited = 0;
        }
        // Signals wait until the lock file is released again.
        signals_enter_critical(g_merge.signals);
        if (create_lock_file(name) == 0) {
            g_merge.lock_name = name;
            g_merge.lock_file_held = true;
            report_hooks().release_lock = symfile_release_lock_on_exit;
            return 0;
        }
        int err = errno;
        signals_leave_critical(g_merge.signals);
        errno = err;
        if (err != EEXIST) return -1;
        // A live holder past the limit ends the wait. Another process that was
        // first to take a free or stale lock file starts a new wait.
        if (poll == LOCK_HELD && !took_over) return -1;
        if (poll == LOCK_UNREADABLE && waited >= limit) return -1;
        wait_step();
    }
}

int lockfile_release(const std::string& name) {
    if (g_merge.lock_fd < 0) {
        errno = ENOENT;
        return -1;
    }
    int rc = 0;
    FileId named;
    if (fs_id_of_path(name, named) && named == g_merge.lock_id && !fs_unlink(name)) rc = -1;
    int err = errno;
    fs_close(g_merge.lock_fd);
    g_merge.lock_fd = -1;
    errno = err;
    return rc;
}

void symfile_remove_lock(unsigned action) {
    if (!g_merge.lock_file_held) return;
    g_merge.lock_file_held = false;  // a failure is reported once, not again by the stop
    if (lockfile_release(g_merge.lock_name) != 0) {
        set_error_args(g_merge.lock_name, error_text(errno));
        report_error(MSG_CANNOT_REMOVE_LOCK, action);
    }
}

void symfile_release_lock_on_exit() {
    close_symbol_file();
    drop_new_file();
    symfile_remove_lock(REPORT_CONTINUE);
}

void symfile_merge_fragment(const std::string& source_id, uint32_t lines) {
    SymbolRecordState& st = symfile_state();
    linemap_destroy(st.line_map);
    st.line_map = nullptr;
    g_stats = MergeStats{};
    g_merge.flush_after_unlock = false;

    // The trailer: line count and the sizes of F, J, TF, C and TIME.
    const InstrumentationMode& m = g_opts.mode;
    uint32_t f = ctr_get_count_f();
    std::string& frag = st.fragment;
    frag += '%';
    for (uint64_t value : {uint64_t{lines}, uint64_t{f}, uint64_t{ctr_get_count_j()}, uint64_t{ctr_get_count_tf()},
                           uint64_t{ctr_get_count_c()}, uint64_t{m.timing_inclusive || m.timing_exclusive ? f : 0}}) {
        str_append_number(frag, value);
        frag += ',';
    }
    frag.back() = '\n';

    LockChoice choice = lock_choice();
    const std::string& name = symfile_get_name();
    symfile_keep_record();
    bool read_only = lock_and_open(name, choice);
    merge_into(name, source_id, read_only);
    if (g_back.wrote) {
        fs_id_of_path(name, g_back.file);
        fs_size_of_path(name, g_back.size);
        // A signal from here until the compile begins finds the record
        // taken back (symfile_keep_record).
        signals_hold_terminating(g_merge.signals);
    }
    unlock_and_close(name, choice);
    if (g_back.wrote) {
        g_back.armed = true;
        g_back.source_id = source_id;
        g_back.timestamp = st.timestamp;
        g_back.checksum = st.checksum;
        report_hooks().take_back_record = symfile_take_back_record;
    }
}

void symfile_keep_record() {
    if (g_back.armed && signals_terminating_pending()) {
        // The signal ends the process once the record is taken back.
        symfile_take_back_record();
        std::exit(1);
    }
    g_back = TakeBack{};
    report_hooks().take_back_record = nullptr;
    signals_release_terminating();
}

void symfile_take_back_record() {
    if (g_back.armed) {
        g_back.armed = false;
        report_hooks().take_back_record = nullptr;
        g_stats = MergeStats{};
        take_back(symfile_get_name(), lock_choice());
        g_back = TakeBack{};
    }
    signals_release_terminating();
}

const MergeStats& symfile_last_merge_stats() { return g_stats; }

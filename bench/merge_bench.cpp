// Symbol-file merge benchmark. A first build merges N sources with records of
// K kilobytes each into a new symbol file, a rebuild changes every record, and
// a second rebuild changes none. For each it prints the time under the lock
// per merge, the time and rate of reading and checking the file and the bytes
// written per merge; beside them, in the same run, the cost of merely reading
// and of replacing a file of the final size (read, write, sync, rename), of a
// bare line scan over it, of the merge's scan with and without every record's
// checksum, and of appending a record and flushing it, which bound what a
// merge can do on this machine at this moment.
//
//   zub_merge_bench [SOURCES=1000] [RECORD_KB=20] [DIR=$TMPDIR or /tmp]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "counters.h"
#include "merge.h"
#include "options.h"
#include "parameters.h"
#include "symbol_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double mb(uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }
double ms(uint64_t ns) { return static_cast<double>(ns) / 1e6; }

// Records shaped like those of real sources (zub's own in the default mode):
// per function its name and parameter list, then decisions, returns, block
// ends, case labels and the like, and the function's end. Three lines in four
// carry a text (names, conditions, parameter lists, returned expressions, as
// the instrumenter writes them, with blanks between tokens), nine bytes in ten
// are in lines with a text, and a line takes about 30 bytes.
struct Random {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }
    template <size_t N> const char* pick(const char* const (&words)[N]) { return words[below(N)]; }
};

const char* const k_words[] = {"pos",   "text",  "size",  "count", "value", "it",     "end",   "first",
                               "name",  "node",  "next",  "data",  "len",   "index",  "flags", "mode",
                               "line",  "token", "scope", "entry", "key",   "state",  "depth", "out",
                               "p",     "c",     "n",     "i",     "fd",    "result", "stack", "args"};
const char* const k_classes[] = {"Reader", "TokenList", "LineMap", "Parser", "StringBuffer", "Entry", "Scope"};
const char* const k_types[] = {"int", "const std::string &", "size_t", "char *", "bool", "std::string_view",
                               "const Token &", "uint32_t", "TokenCode", "std::vector<std::string> &"};
const char* const k_compare[] = {"==", "!=", "<", ">=", ">", "<="};
const char* const k_labels[] = {"TOK_IDENT", "'\\n'", "KW_CLASS", "0", "MODE_FUNCTION", "AT_BODY", "' '"};

// A name, perhaps with a member or a call: "text . size ( )", "p -> next".
std::string operand(Random& r) {
    std::string s = r.pick(k_words);
    switch (r.below(5)) {
    case 0: return s + " . " + r.pick(k_words) + " ( )";
    case 1: return s + " -> " + r.pick(k_words);
    case 2: return s + " [ " + r.pick(k_words) + " ]";
    default: return s;
    }
}

std::string condition(Random& r) {
    std::string s = operand(r) + " " + r.pick(k_compare) + " " + operand(r);
    for (uint32_t more = r.below(4); more > 1; --more) s += (r.below(2) ? " && " : " || ") + operand(r);
    return s;
}

std::string function_name(Random& r) {
    std::string s = r.below(3) == 0 ? "anonymous-namespace::" : "";
    if (r.below(2)) s += std::string(r.pick(k_classes)) + "::";
    s += std::string(r.pick(k_words)) + "_" + r.pick(k_words);
    return s;
}

std::string parameters(Random& r) {
    uint32_t n = r.below(4);
    if (n == 0) return "( )";
    std::string s = "(";
    for (uint32_t i = 0; i < n; ++i) s += std::string(i ? " , " : " ") + r.pick(k_types) + " " + r.pick(k_words);
    return s + " )";
}

void write_records(int source, int generation, size_t bytes) {
    Random r{uint64_t(source) * 7919 + uint64_t(generation) * 104729 + 1};
    size_t written = 0;
    uint32_t line = 10;
    auto emit = [&](int32_t kind, uint32_t statement, int32_t counter, uint32_t level, const std::string& text) {
        symfile_write_record(counter, kind, level, line, statement, text);
        written += 12 + text.size();
        line += 1 + r.below(4);
    };
    while (written < bytes) {
        std::string name = function_name(r);
        int32_t function = ctr_new_function();
        emit(REC_FUNCTION, 0, function, 0, name);
        symfile_write_record(0, REC_PARAMS, 0, 0, 0, parameters(r));
        written += 12 + 20;
        uint32_t statement = 0;
        for (uint32_t k = 2 + r.below(12); k > 0; --k) {
            uint32_t level = 1 + r.below(4), roll = r.below(100);
            statement += r.below(3);
            if (roll < 30) emit(REC_BLOCK_END, statement, 0, level, "");
            else if (roll < 52) emit(REC_DECISION_IF, statement, ctr_new_decision(), level, condition(r));
            else if (roll < 72) emit(REC_RETURN, statement, ctr_new_jump(), level, r.below(8) ? operand(r) : "");
            else if (roll < 77) emit(REC_CASE, statement, ctr_new_jump(), level, r.pick(k_labels));
            else if (roll < 82) emit(REC_TERNARY, statement, ctr_new_decision(), level, operand(r));
            else if (roll < 86) emit(REC_DECISION_ELSE_IF, statement, ctr_new_decision(), level, condition(r));
            else if (roll < 90) emit(REC_DECISION_FOR, statement, ctr_new_decision(), level, operand(r) + " < n");
            else if (roll < 94) emit(REC_ELSE, statement, 0, level, "");
            else if (roll < 97) emit(REC_BREAK, statement, ctr_new_jump(), level, "");
            else emit(REC_DECISION_WHILE, statement, ctr_new_decision(), level, condition(r));
        }
        emit(REC_FUNCTION_END, statement, ctr_new_jump(), 0, name);
    }
}

// The median of a sample, in milliseconds.
double median_ms(std::vector<uint64_t> v) {
    std::sort(v.begin(), v.end());
    return ms(v[v.size() / 2]);
}

void phase(const char* title, int sources, size_t record_bytes, int generation) {
    std::vector<uint64_t> locked, cpu, scan, write, flush;
    uint64_t read_bytes = 0, written = 0, flushed_unlocked = 0;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < sources; ++i) {
        std::string id = "/project/src/file" + std::to_string(i) + ".c";
        ctr_reset();
        symfile_open_fragment(id);
        write_records(i, generation, record_bytes);
        symfile_merge_fragment(id, 1000);
        const MergeStats& s = symfile_last_merge_stats();
        locked.push_back(s.ns_locked);
        cpu.push_back(s.ns_cpu_locked);
        scan.push_back(s.ns_scan);
        write.push_back(s.ns_write);
        flush.push_back(s.ns_flush);
        read_bytes += s.bytes_read;
        written += s.bytes_written;
        flushed_unlocked += s.flushed_unlocked;
    }
    double total = std::chrono::duration<double>(Clock::now() - start).count();
    uint64_t sum = 0;
    for (uint64_t v : locked) sum += v;
    std::vector<uint64_t> sorted = locked;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%s: %d merges in %.2f s\n", title, sources, total);
    std::printf("  under the lock per merge: mean %.2f ms, median %.2f ms, 95%% %.2f ms, max %.2f ms; "
                "processor time under it: median %.2f ms\n",
                ms(sum / locked.size()), ms(sorted[sorted.size() / 2]), ms(sorted[sorted.size() * 95 / 100]),
                ms(sorted.back()), median_ms(cpu));
    std::printf("  per merge: read and checked %.1f MB, median %.2f ms; wrote %.1f KB, median %.2f ms; "
                "flush median %.2f ms (%llu of %d after the lock)\n",
                mb(read_bytes / sources), median_ms(scan), static_cast<double>(written) / sources / 1e3,
                median_ms(write), median_ms(flush), static_cast<unsigned long long>(flushed_unlocked), sources);
}

// The shape of the file's record lines: how many carry a text, and how many
// bytes lie in them.
void describe_lines(const std::string& sym) {
    std::string text;
    int in = open(sym.c_str(), O_RDONLY);
    text.resize(std::filesystem::file_size(sym));
    if (read(in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    close(in);
    size_t lines = 0, with_text = 0, bytes = 0, text_bytes = 0;
    bool header = false;  // the line after an "@" line
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        std::string_view l(text.data() + pos, end - pos);
        pos = end + 1;
        bool record_line = !header && !l.empty() && l[0] >= '0' && l[0] <= '9';
        header = !l.empty() && l[0] == '@';
        if (!record_line) continue;
        size_t blanks = 0;
        for (size_t at = 0; blanks < 5 && (at = l.find(' ', at)) != std::string_view::npos; ++at) ++blanks;
        ++lines;
        bytes += l.size() + 1;
        if (blanks == 5) {
            ++with_text;
            text_bytes += l.size() + 1;
        }
    }
    std::printf("record lines: %zu, %.0f%% with a text, %.0f%% of their bytes in those, %.1f bytes a line\n", lines,
                100.0 * with_text / lines, 100.0 * text_bytes / bytes, static_cast<double>(bytes) / lines);
}

// Adding a record to the file against a bare read of it, side by side: nine
// pairs, each a read of the whole file into memory and then the merge of a
// new source (taking the lock, reading and checking the file, writing the
// record where the end line stood, letting go of the lock; the flush after
// it is left out, as a read has none).
void append_beside_read(const std::string& sym, size_t record_bytes) {
    std::vector<uint64_t> read_ns, append_ns, locked_ns;
    std::string buffer(std::filesystem::file_size(sym) + (size_t{16} << 20), '\0');
    for (int pair = 0; pair < 9; ++pair) {
        Clock::time_point t = Clock::now();
        int in = open(sym.c_str(), O_RDONLY);
        ssize_t n = read(in, buffer.data(), buffer.size());
        close(in);
        read_ns.push_back(static_cast<uint64_t>((Clock::now() - t).count()));
        if (n <= 0) std::abort();

        std::string id = "/project/src/added" + std::to_string(pair) + ".c";
        ctr_reset();
        symfile_open_fragment(id);
        write_records(5000 + pair, 0, record_bytes);
        t = Clock::now();
        symfile_merge_fragment(id, 1000);
        const MergeStats& s = symfile_last_merge_stats();
        append_ns.push_back(static_cast<uint64_t>((Clock::now() - t).count()) - s.ns_flush);
        locked_ns.push_back(s.ns_locked);
    }
    std::vector<double> ratios;
    for (int i = 0; i < 9; ++i) ratios.push_back(static_cast<double>(append_ns[i]) / static_cast<double>(read_ns[i]));
    std::sort(ratios.begin(), ratios.end());
    std::printf("an added record beside a bare read of the file, 9 pairs, medians: read %.2f ms, add %.2f ms "
                "(under the lock %.2f ms), add / read %.2f (pairs %.2f to %.2f)\n",
                median_ms(read_ns), median_ms(append_ns), median_ms(locked_ns), ratios[4], ratios[0], ratios[8]);
}

// The floor of a changing merge: read the file, write it anew, sync, rename;
// of an added record: append it and flush.
void baseline(const std::string& sym, size_t record_bytes) {
    std::string content;
    const int runs = 10;
    uint64_t replace_ns = 0, read_ns = 0, scan_ns = 0;
    size_t lines = 0;
    for (int r = 0; r < runs; ++r) {
        Clock::time_point t = Clock::now();
        int in = open(sym.c_str(), O_RDONLY);
        content.resize(std::filesystem::file_size(sym));
        if (read(in, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
        close(in);
        read_ns += static_cast<uint64_t>((Clock::now() - t).count());
        std::string tmp = sym + ".copy";
        int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (write(out, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
        fsync(out);
        close(out);
        std::filesystem::rename(tmp, sym + ".other");
        replace_ns += static_cast<uint64_t>((Clock::now() - t).count());

        t = Clock::now();
        lines = 0;
        for (const char* p = content.data(); (p = static_cast<const char*>(
                                                   std::memchr(p, '\n', content.data() + content.size() - p)));
             ++p)
            ++lines;
        scan_ns += static_cast<uint64_t>((Clock::now() - t).count());
    }
    std::filesystem::remove(sym + ".other");
    std::printf("same run, file of %.1f MB (%zu lines): bare read %.2f ms, bare replace %.2f ms, bare line scan "
                "%.0f MB/s\n",
                mb(content.size()), lines, ms(read_ns / runs), ms(replace_ns / runs),
                mb(content.size()) / (scan_ns / runs / 1e9));

    std::vector<uint64_t> flush_ns;
    std::string record(record_bytes, 'x');
    std::string side = sym + ".append";
    int fd = open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int r = 0; r < 50; ++r) {
        Clock::time_point t = Clock::now();
        if (write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size())) std::abort();
        fdatasync(fd);
        flush_ns.push_back(static_cast<uint64_t>((Clock::now() - t).count()));
    }
    close(fd);
    // A flush with nothing to write: what the disk's cache flush alone costs.
    fd = open(side.c_str(), O_RDONLY);
    std::vector<uint64_t> clean_ns;
    for (int r = 0; r < 50; ++r) {
        Clock::time_point t = Clock::now();
        fdatasync(fd);
        clean_ns.push_back(static_cast<uint64_t>((Clock::now() - t).count()));
    }
    close(fd);
    std::filesystem::remove(side);
    std::printf("bare append and flush of a record: median %.2f ms; a flush with nothing to write: median %.2f ms\n",
                median_ms(flush_ns), median_ms(clean_ns));

    // What checking every record's checksum would add to the merge's scan.
    std::vector<uint64_t> checked_ns[2], checked_cpu[2];
    for (int r = 0; r < runs; ++r)
        for (bool checksums : {false, true}) {
            StoredFile stored;
            Clock::time_point t = Clock::now();
            std::clock_t c = std::clock();
            if (symfile_scan(content, "/project/src/none.c", checksums, stored) != SCAN_SOUND) std::abort();
            checked_cpu[checksums].push_back(static_cast<uint64_t>(std::clock() - c) * (1000000000u / CLOCKS_PER_SEC));
            checked_ns[checksums].push_back(static_cast<uint64_t>((Clock::now() - t).count()));
        }
    std::printf("the merge's scan of that file: median %.2f ms (processor time %.2f ms); with every record's "
                "checksum %.2f ms (%.2f ms)\n",
                median_ms(checked_ns[0]), median_ms(checked_cpu[0]), median_ms(checked_ns[1]),
                median_ms(checked_cpu[1]));
}

}  // namespace

int main(int argc, char** argv) {
    int sources = argc > 1 ? std::atoi(argv[1]) : 1000;
    size_t record_bytes = static_cast<size_t>(argc > 2 ? std::atoi(argv[2]) : 20) * 1024;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = argc > 3 ? argv[3] : (tmp && *tmp ? tmp : "/tmp");
    std::string dir = base + "/zub-merge-bench." + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    unsetenv("ZUB_LOCK_MAX_WAIT");
    g_opts.symbol_file = dir + "/MON";
    cfg_create_store();

    std::printf("%d sources, records of %zu KB, symbol file in %s\n", sources, record_bytes / 1024, dir.c_str());
    phase("first build", sources, record_bytes, 0);
    describe_lines(symfile_get_name());
    append_beside_read(symfile_get_name(), record_bytes);
    phase("rebuild, every record changed", sources, record_bytes, 1);
    phase("rebuild, nothing changed", sources, record_bytes, 1);
    baseline(symfile_get_name(), record_bytes);
    std::filesystem::remove_all(dir);
    return 0;
}

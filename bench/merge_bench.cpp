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

void write_records(int source, int generation, size_t bytes) {
    std::string text = "gen " + std::to_string(generation) + " src " + std::to_string(source) + " ";
    text.resize(90, 'x');
    size_t written = 0;
    for (uint32_t line = 1; written < bytes; ++line) {
        symfile_write_record(ctr_new_jump(), REC_BREAK, 2, line, line, text);
        written += text.size() + 16;
    }
    ctr_new_function();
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
    phase("rebuild, every record changed", sources, record_bytes, 1);
    phase("rebuild, nothing changed", sources, record_bytes, 1);
    baseline(symfile_get_name(), record_bytes);
    std::filesystem::remove_all(dir);
    return 0;
}

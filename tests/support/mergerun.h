// Merges for the tests of the symbol file: one merge of a fragment in a
// forked child, the state of a file before and after, and stored records
// written by hand with the checksum that their lines give.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "counters.h"
#include "forked.h"
#include "merge.h"
#include "options.h"
#include "parameters.h"
#include "symbol_file.h"
#include "testutil.h"

namespace mergerun {

// The function f of the worked example, instrumented for function and decision coverage.
inline void worked_example() {
    symfile_write_record(0, REC_FUNCTION, 0, 1, 0, "f");
    symfile_write_record(0, REC_PARAMS, 0, 0, 0, "( int a , int b )");
    symfile_write_record(0, REC_DECISION_IF, 1, 1, 0, "a && b");
    symfile_write_record(0, REC_RETURN, 2, 1, 1, "1");
    symfile_write_record(0, REC_BLOCK_END, 1, 1, 1, "");
    symfile_write_record(1, REC_RETURN, 1, 1, 2, "0");
    symfile_write_record(0, REC_FUNCTION_END_NR, 0, 1, 2, "f");
    ctr_new_function();
    ctr_new_jump();
    ctr_new_jump();
    ctr_new_decision();
}

inline void records(int n, const std::string& text) {
    for (int i = 0; i < n; ++i) symfile_write_record(ctr_new_jump(), REC_BREAK, 1, 10 + i, i, text);
}

struct Merge {
    Merge(std::string symfile_, std::string id_, std::function<void()> write_ = worked_example)
        : symfile(std::move(symfile_)), id(std::move(id_)), write(std::move(write_)) {}
    std::string symfile;  // the -n value
    std::string id;
    std::function<void()> write;
    std::optional<std::string> lock_wait;  // ZUB_LOCK_MAX_WAIT, unset when empty
    uint32_t lines = 1;
    std::function<void()> before;  // runs in the child before the fragment is opened
    std::function<void()> after;   // runs in the child after the merge
};

// One merge in a child process; it prints the time stamp, the checksum and
// the modification count that the merge settled.
inline forked::Result merge(const Merge& m) {
    return forked::run([&] {
        testutil::set_env("ZUB_LOCK_MAX_WAIT", m.lock_wait);
        g_opts = ZubOptions{};
        g_opts.verbose = 1;
        g_opts.symbol_file = m.symfile;
        symfile_forget_names();  // a test before, in this process, may have used another -n
        cfg_create_store();
        ctr_reset();
        if (m.before) m.before();
        symfile_open_fragment(m.id);
        m.write();
        symfile_merge_fragment(m.id, m.lines);
        if (m.after) m.after();
        std::printf("%lld %08X %u\n", static_cast<long long>(symfile_get_timestamp()), symfile_get_checksum(),
                    symfile_state().modification_count);
    });
}

struct FileState {
    std::string bytes;
    long long mtime_ns = 0;
    ino_t inode = 0;
    bool operator==(const FileState&) const = default;
};

inline FileState state_of(const std::string& path) {
    FileState s;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return s;
    s.bytes = testutil::read_file(path);
    s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.inode = st.st_ino;
    return s;
}

// The identification and date lines of a stored file.
inline const std::string k_head = "ZUB++ sym 9\nMon Jan  1 00:00:00 2024\n";

// A stored record: its "@" line, its header with the checksum of its lines
// (the last of them the trailer), and the lines.
inline std::string stored_record(const std::string& id, const std::vector<std::string>& lines, unsigned mode = 1,
                                 long long timestamp = 1700000000, unsigned count = 0) {
    char header[96];
    std::snprintf(header, sizeof header, "%u %lld ", mode, timestamp);
    Cksum sum;
    cksum_add(sum, std::string_view(header).substr(0, 2));
    std::string body;
    for (const std::string& l : lines) {
        cksum_add(sum, l);
        body += l + "\n";
    }
    std::snprintf(header, sizeof header, "%u %lld %08X %u 0\n", mode, timestamp, cksum_value(sum), count);
    return "@" + id + "\n" + header + body;
}

}  // namespace mergerun

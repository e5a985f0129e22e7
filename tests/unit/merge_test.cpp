// The checksum, the merge into the shared symbol file, its failures and the
// three lock modes.
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <regex>

#include "forked.h"
#include "mergerun.h"
#include "platform.h"
#include "platform_lock.h"
#include "counters.h"
#include "preerror.h"
#include "merge.h"
#include "options.h"
#include "parameters.h"
#include "prepath.h"
#include "symbol_file.h"
#include "symcheck.h"
#include "testutil.h"

namespace {

using mergerun::FileState;
using mergerun::Merge;
using mergerun::merge;
using mergerun::records;
using mergerun::state_of;
using testutil::read_file;
using testutil::TempDir;
using testutil::write_file;

// Writes the bytes to a file in a fresh temporary directory and runs the cksum utility on it;
// std::stoul reads only the leading number of its output, so the byte count and file name that
// follow are ignored.
uint32_t coreutils_cksum(const std::string& bytes) {
    TempDir dir;
    write_file(dir.file("data"), bytes);
    testutil::RunResult r = testutil::run({"cksum", dir.file("data")});
    return static_cast<uint32_t>(std::stoul(r.out));
}

// Feeds the whole string to the program's own checksum in one cksum_add call and returns the
// finished value, so the tests below can compare it with the cksum utility for the same bytes.
uint32_t own_cksum(const std::string& bytes) {
    Cksum sum;
    cksum_add(sum, bytes);
    return cksum_value(sum);
}

// Seed 42 makes the 70000 bytes of noise the same on every run; together with the empty string,
// one byte and 256 bytes of 0xFF, each case is compared by its size in the failure message.
TEST(Checksum, EqualsTheCksumUtility) {
    std::mt19937 random(42);
    std::string noise(70000, '\0');
    // Only the low byte of each generator output is kept by the cast to char.
    for (char& c : noise) c = static_cast<char>(random());
    for (const std::string& bytes : {std::string(), std::string("a"), std::string(256, '\xff'), noise})
        EXPECT_EQ(own_cksum(bytes), coreutils_cksum(bytes)) << bytes.size();
}

// A merge with no write function, for an absolute source name, must give a record with mode 3,
// count 0 and checksum 1E4C0A12.
TEST(Checksum, TheWorkedExample) {
    TempDir dir;
    forked::Result r = merge(Merge{dir.file("MON"), "/work/f.c"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The output line ends in the checksum as eight upper-case hex digits and the modification
    // count, which is 0 for a new record.
    EXPECT_TRUE(r.out.ends_with(" 1E4C0A12 0\n")) << r.out;

    std::string sym = read_file(dir.file("MON.sym"));
    symcheck::File f = symcheck::parse(sym);
    ASSERT_EQ(f.error, "") << sym;
    ASSERT_EQ(f.records.size(), 1u);
    const symcheck::Record& rec = f.records[0];
    EXPECT_EQ(rec.id, "/work/f.c");
    EXPECT_EQ(rec.mode, 3u);
    EXPECT_EQ(rec.checksum, 0x1E4C0A12u);
    EXPECT_EQ(rec.count, 0u);
    std::vector<std::string> expected = {
        "0 1 0 0 0 f",      "90 0 0 0 0 ( int a , int b )", "20 1 0 0 1 a && b", "13 1 1 0 2 1",
        "3 1 1 0 1",        "13 1 2 1 1 0",                 "2 1 2 0 0 f",       "%1,1,2,1,0,0",
    };
    EXPECT_EQ(rec.lines, expected);
    // The date has the shape "Mon Jan  1 00:00:00 2024", with the day of the month padded by a
    // blank.
    EXPECT_TRUE(std::regex_match(f.date, std::regex(R"re([A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] \d\d:\d\d:\d\d \d{4})re")))
        << f.date;

    // The checksum covers the mode and a blank ("3 ") followed by every record line joined without
    // newlines; both the utility and the own sum must give the stored value for these bytes.
    std::string bytes = "3 ";
    for (const std::string& l : expected) bytes += l;
    EXPECT_EQ(coreutils_cksum(bytes), 0x1E4C0A12u);
    EXPECT_EQ(own_cksum(bytes), 0x1E4C0A12u);
}

// With exclusive timing set, the record's mode must be 19, and its only line is the trailer, which
// begins with m.lines (40).
TEST(Checksum, TimingSizesTheTimeArray) {
    TempDir dir;
    Merge m{dir.file("MON"), "t.c"};
    m.before = [] { g_opts.mode.timing_exclusive = 1; };
    m.write = [] {
        ctr_new_function();
        ctr_new_function();
        ctr_add_conditions(3);
    };
    m.lines = 40;
    forked::Result r = merge(m);
    ASSERT_EQ(r.status, 0) << r.err;
    symcheck::File f = symcheck::parse(read_file(dir.file("MON.sym")));
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].mode, 19u);
    EXPECT_EQ(f.records[0].lines, std::vector<std::string>{"%40,2,0,0,3,2"});
}

// Each test gets its own temporary directory; base is the name the merge adds ".sym" to, and shown
// is the absolute path as the merge's messages print it.
class MergeLifecycle : public testing::Test {
protected:
    TempDir dir;
    std::string base = dir.file("MON");
    std::string sym = dir.file("MON.sym");
    std::string shown = get_absolute_path(sym);
    // Builds a Merge for this fixture's base with the given source name and record writer, leaving
    // every other setting at its default.
    Merge of(const std::string& id, std::function<void()> write) { return Merge{base, id, std::move(write)}; }
};

// Runs create, add, unchanged, changed and changed back in one file, each step checked against the
// one before it.
TEST_F(MergeLifecycle, CreateAddUnchangedChanged) {
    auto a1 = [] { records(5, "first version of a"); };
    auto a2 = [] { records(2, "second"); };
    auto b = [] { records(3, "b"); };

    forked::Result r = merge(of("a.c", a1));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zub: creating " + shown + "\nzub: adding file to " + shown + "\n");

    r = merge(of("b.c", b));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zub: adding file to " + shown + "\n");
    symcheck::File before = symcheck::parse(read_file(sym));
    ASSERT_EQ(before.error, "");
    ASSERT_EQ(before.records.size(), 2u);

    // Unchanged: not a byte, not the time of the file; the stored time stamp wins.
    FileState untouched = state_of(sym);
    // The pause would let a rewrite show in the file time that state_of compares, so an equal
    // state proves nothing was written.
    usleep(20000);
    r = merge(of("a.c", a1));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zub: unchanged file in " + shown + "\n");
    EXPECT_EQ(state_of(sym), untouched);
    char expect[64];
    // An unchanged merge prints the stored time stamp, checksum and count (0 here), not new ones.
    std::snprintf(expect, sizeof expect, "%lld %08X 0\n", before.records[0].timestamp, before.records[0].checksum);
    EXPECT_EQ(r.out, expect);

    // Changed and shorter: same place, count + 1, another time stamp, b behind it, no old bytes left.
    r = merge(of("a.c", a2));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zub: updating file in " + shown + "\n");
    std::string text = read_file(sym);
    symcheck::File after = symcheck::parse(text);
    ASSERT_EQ(after.error, "") << text;
    ASSERT_EQ(after.records.size(), 2u);
    EXPECT_EQ(after.records[0].id, "a.c");
    // The count rises by one for each changed merge: 1 now, and 2 after a1 comes back, even though
    // a1's lines match the first version.
    EXPECT_EQ(after.records[0].count, 1u);
    EXPECT_NE(after.records[0].timestamp, before.records[0].timestamp);
    EXPECT_EQ(after.records[0].lines.size(), 3u);
    EXPECT_EQ(after.records[0].checksum, after.records[0].recomputed);
    EXPECT_EQ(after.records[1].lines, before.records[1].lines);
    EXPECT_EQ(after.records[1].timestamp, before.records[1].timestamp);
    // The shorter record is written into a new file, so no bytes of the longer old record may
    // remain after the end line.
    EXPECT_TRUE(text.ends_with("\nEND OF SYMBOLFILE\n"));
    std::snprintf(expect, sizeof expect, "%lld %08X 1\n", after.records[0].timestamp, after.records[0].checksum);
    EXPECT_EQ(r.out, expect);

    r = merge(of("a.c", a1));
    ASSERT_EQ(r.status, 0) << r.err;
    after = symcheck::parse(read_file(sym));
    EXPECT_EQ(after.records[0].count, 2u);
    EXPECT_EQ(after.records[0].lines, before.records[0].lines);
}

// An added record goes where the end line stood: the file keeps its inode
// and every byte before that but the date. A changed record makes a new file.
TEST_F(MergeLifecycle, AnAddedRecordGoesWhereTheEndLineStood) {
    const std::string end_line = "END OF SYMBOLFILE\n";
    ASSERT_EQ(merge(of("a.c", [] { records(3, "a"); })).status, 0);
    FileState one = state_of(sym);
    // The date line has a resolution of seconds, so more than a second must pass for the second
    // merge to write another date.
    usleep(1100000);  // another date
    ASSERT_EQ(merge(of("b.c", [] { records(2, "b"); })).status, 0);
    FileState two = state_of(sym);
    EXPECT_EQ(two.inode, one.inode);
    // The identification line must stay the same, the 24 characters of the date must differ, and
    // everything from the date's newline up to the old end line must be the same bytes.
    size_t head = std::string("ZUB++ sym 9\n").size(), date = 24;
    EXPECT_EQ(two.bytes.substr(0, head), one.bytes.substr(0, head));
    EXPECT_NE(two.bytes.substr(head, date), one.bytes.substr(head, date));
    // The old end line began here; the added record must start at this offset.
    size_t old_end = one.bytes.size() - end_line.size();
    EXPECT_EQ(two.bytes.substr(head + date, old_end - head - date), one.bytes.substr(head + date, old_end - head - date));
    EXPECT_TRUE(two.bytes.substr(old_end).starts_with("@b.c\n")) << two.bytes;
    symcheck::File f = symcheck::parse(two.bytes);
    EXPECT_EQ(f.error, "");
    ASSERT_EQ(f.records.size(), 2u);
    EXPECT_EQ(f.records[1].checksum, f.records[1].recomputed);

    ASSERT_EQ(merge(of("a.c", [] { records(1, "changed"); })).status, 0);
    // Changing a stored record writes a new file, so the inode differs from the first one.
    EXPECT_NE(state_of(sym).inode, one.inode);
}

// The same lines under another mode (multicondition set) count as a change, so the merge reports
// an update instead of an unchanged file.
TEST_F(MergeLifecycle, AnotherModeIsAChange) {
    ASSERT_EQ(merge(of("a.c", [] { records(2, "x"); })).status, 0);
    forked::Result r = merge(of("a.c", [] {
        g_opts.mode.multicondition = 1;
        symfile_open_fragment("a.c");
        records(2, "x");
    }));
    EXPECT_EQ(r.err, "zub: updating file in " + shown + "\n");
}

// Blanks before the newlines, as another writer may leave them.
std::string with_blanks(const std::string& text, const std::string& blanks) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += blanks;
        out += c;
    }
    return out;
}

TEST_F(MergeLifecycle, StoredTrailingBlanksAreNoChangeAndGoWhenCopied) {
    std::string a = mergerun::stored_record("a.c", {"12 10 0 0 1 x", "%1,0,1,0,0,0"}, 1, 1700000000, 4);
    std::string b = mergerun::stored_record("b.c", {"12 10 0 0 1 y", "%1,0,1,0,0,0"}, 1, 1700000001);
    // "@b.c   \n" is exactly 8 characters; it is put back without blanks, because blanks after a
    // name would become part of the name.
    std::string b_blanks = with_blanks(b, "   ").replace(0, 8, "@b.c\n");  // blanks after a name are part of it
    write_file(sym, with_blanks(mergerun::k_head, "  ") + with_blanks(a, "  ") + b_blanks + "END OF SYMBOLFILE  \n");
    auto a1 = [] {
        g_opts.mode.decision = 0;
        symfile_open_fragment("a.c");
        records(1, "x");
    };
    FileState untouched = state_of(sym);
    forked::Result r = merge(of("a.c", a1));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zub: unchanged file in " + shown + "\n");
    // "1700000000 " is 11 characters, so the checksum is read from offset 11; the stored time
    // stamp and count 4 must come back unchanged.
    EXPECT_EQ(r.out, "1700000000 " + r.out.substr(11, 8) + " 4\n");
    EXPECT_EQ(state_of(sym), untouched);

    r = merge(of("a.c", [] {
        g_opts.mode.decision = 0;
        symfile_open_fragment("a.c");
        records(2, "x");
    }));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = read_file(sym);
    // Changing a.c copies b's record behind it without the trailing blanks, and the end line is
    // written without them too.
    EXPECT_TRUE(text.ends_with("\n" + b + "END OF SYMBOLFILE\n")) << text;
    EXPECT_TRUE(text.starts_with("ZUB++ sym 9\n"));
}

// A source whose name ends in a blank is found again, also after its record
// was copied behind an updated one.
TEST_F(MergeLifecycle, ANameEndingInABlankKeepsOneRecord) {
    auto x = [] { records(2, "x"); };
    ASSERT_EQ(merge(of("a.c", x)).status, 0);
    ASSERT_EQ(merge(of("b c ", x)).status, 0);
    forked::Result r = merge(of("b c ", x));
    EXPECT_EQ(r.err, "zub: unchanged file in " + shown + "\n");
    // Changing a.c writes the file anew, copying the "b c " record behind it; the next merge must
    // still find that name with its trailing blank.
    ASSERT_EQ(merge(of("a.c", [] { records(3, "y"); })).status, 0);
    r = merge(of("b c ", x));
    EXPECT_EQ(r.err, "zub: unchanged file in " + shown + "\n");
    std::string text = read_file(sym);
    EXPECT_NE(text.find("\n@b c \n"), std::string::npos) << text;
    symcheck::File f = symcheck::parse(text);
    EXPECT_EQ(f.error, "");
    ASSERT_EQ(f.records.size(), 2u);
    EXPECT_EQ(f.records[1].id, "b c ");
}

// The link points to a relative target in a subdirectory; after an add and a further merge, the
// link must still be a link and the target directory must hold nothing but target.sym.
TEST_F(MergeLifecycle, ASymbolicLinkStaysALink) {
    std::filesystem::create_directory(dir.file("real"));
    std::filesystem::create_symlink("real/target.sym", sym);
    ASSERT_EQ(merge(of("a.c", [] { records(1, "x"); })).status, 0);
    ASSERT_EQ(merge(of("b.c", [] { records(1, "y"); })).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(sym));
    EXPECT_EQ(symcheck::parse(read_file(dir.file("real/target.sym"))).records.size(), 2u);
    EXPECT_EQ(testutil::entries_of(dir.file("real")), std::vector<std::string>{"target.sym"});
}

// A failure after a merge and before the compile takes the merged record
// back under the lock: the record it replaced goes back, or the one it added
// goes. What other processes merged in between stays, and so does a record
// of the source that another process changed since; the file gets its old
// date back only when nothing else was written in between, and a file that
// the merge created goes when no other record came into it.
TEST_F(MergeLifecycle, AFailureBeforeTheCompileTakesTheRecordBack) {
    auto a_old = [] { records(2, "old a"); };
    auto a_new = [] { records(3, "new a"); };
    auto b_old = [] { records(1, "old b"); };
    auto other = [] { records(1, "other"); };
    enum Start { EMPTY, A_AND_B };
    // "left" names each remaining record by its source and the text of its first line; "old_date"
    // says whether the file must start with k_head, that is, still carry the old date written
    // below.
    struct Case {
        const char* what;
        Start start;
        Merge failing;
        std::vector<Merge> between;     // merges of other processes, before the failure
        std::vector<std::string> left;  // the sources then, in order, by the text of their records
        bool old_date;
    } cases[] = {
        {"created", EMPTY, of("a.c", a_new), {}, {}, true},
        {"created, then c.c added", EMPTY, of("a.c", a_new), {of("c.c", other)}, {"c.c other"}, false},
        {"changed", A_AND_B, of("a.c", a_new), {}, {"a.c old a", "b.c old b"}, true},
        {"changed, then c.c added", A_AND_B, of("a.c", a_new), {of("c.c", other)},
         {"a.c old a", "b.c old b", "c.c other"}, false},
        {"changed, then b.c changed", A_AND_B, of("a.c", a_new), {of("b.c", other)}, {"a.c old a", "b.c other"},
         false},
        {"changed, then a.c changed again", A_AND_B, of("a.c", a_new), {of("a.c", other)},
         {"a.c other", "b.c old b"}, false},
        {"added", A_AND_B, of("c.c", a_new), {}, {"a.c old a", "b.c old b"}, true},
        {"added, then b.c changed", A_AND_B, of("c.c", a_new), {of("b.c", other)}, {"a.c old a", "b.c other"}, false},
    };
    // "" picks the operating-system lock, "3" a lock file with a three-second limit, and "0" no
    // lock, matching the LockWait values below.
    for (const char* wait : {"", "3", "0"}) {
        for (Case& c : cases) {
            std::string label = std::string(c.what) + ", wait \"" + wait + "\"";
            std::filesystem::remove(sym);
            if (c.start == A_AND_B) {
                ASSERT_EQ(merge(of("a.c", a_old)).status, 0);
                ASSERT_EQ(merge(of("b.c", b_old)).status, 0);
                // An old date, so that a new one shows.
                std::string text = read_file(sym);
                // Replaces the identification and date lines with k_head, so a file whose date was
                // never rewritten can be told apart by starts_with.
                write_file(sym, mergerun::k_head + text.substr(text.find('\n', text.find('\n') + 1) + 1));
            }
            const std::string before = c.start == EMPTY ? "" : read_file(sym);
            c.failing.lock_wait = wait;
            // Runs after the failing merge has written its record: the other merges happen first,
            // each with the same lock mode (a failed one ends the process with 3), then a fatal
            // write error on the output stands in for a failed compile.
            c.failing.after = [&] {
                for (Merge m : c.between) {
                    m.lock_wait = wait;
                    if (merge(m).status != 0) std::_Exit(3);
                }
                report_fatal(MSG_CANNOT_WRITE, "instrumented", "No space left on device");
            };
            forked::Result r = merge(c.failing);
            EXPECT_EQ(r.status, 1) << label;
            EXPECT_TRUE(r.err.starts_with("zub: adding file to") || r.err.starts_with("zub: updating file in") ||
                        r.err.starts_with("zub: creating"))
                << label << r.err;
            EXPECT_NE(r.err.find("ZUB++ error 34: Cannot write file instrumented: No space left on device\n"),
                      std::string::npos)
                << label << r.err;
            // Only when another process has changed a.c again does the record in the file differ
            // from the one this merge wrote, and then nothing is taken back.
            bool taken_back = std::string(c.what).find("again") == std::string::npos;
            EXPECT_EQ(r.err.ends_with("zub: taking back the record in " + shown + "\n"), taken_back) << label << r.err;
            // An empty directory means a file the merge created was removed again, leaving no lock
            // or temporary file behind.
            EXPECT_EQ(testutil::entries_of(dir.path()).size(), c.left.empty() ? 0u : 1u) << label;
            if (c.left.empty()) continue;
            std::string text = read_file(sym);
            if (c.between.empty()) {
                // With no merges in between, the take-back must restore the file byte for byte,
                // date included.
                EXPECT_EQ(text, before) << label;
            }
            EXPECT_EQ(text.starts_with(mergerun::k_head), c.old_date) << label << text;
            symcheck::File f = symcheck::parse(text);
            EXPECT_EQ(f.error, "") << label << text;
            std::vector<std::string> left;
            for (const symcheck::Record& rec : f.records) {
                EXPECT_EQ(rec.checksum, rec.recomputed) << label << rec.id;
                // The text of its first line, after the five numbers.
                std::string line = rec.lines.empty() ? "" : rec.lines[0];
                size_t at = 0;
                // Skips the five blank-separated numbers at the start of the line; a line with
                // fewer blanks leaves the text empty.
                for (int n = 0; n < 5 && at != std::string::npos; ++n) at = line.find(' ', at + 1);
                left.push_back(rec.id + " " + (at == std::string::npos ? "" : line.substr(at + 1)));
            }
            EXPECT_EQ(left, c.left) << label << text;
        }
    }
}

// Signals raised inside the critical section are held until it is left; then one of them ends the
// process at once, so "not reached" never prints. Which of the two comes first is not fixed, so
// either exit status is accepted.
TEST(MergeSignals, TerminatingSignalsActRightAfterTheLockIsLetGo) {
    forked::Result r = forked::run([] {
        CriticalSignals saved;
        signals_enter_critical(saved);
        raise(SIGTERM);
        raise(SIGINT);
        std::printf("still here\n");
        std::fflush(stdout);
        signals_leave_critical(saved);
        std::printf("not reached\n");
    });
    EXPECT_EQ(r.out, "still here\n");
    EXPECT_TRUE(r.status == 128 + SIGTERM || r.status == 128 + SIGINT) << r.status;
}

// Unset or empty selects the OS lock, zero or less selects no lock, and a positive number selects
// a lock file with that many seconds. Hex, octal ("010" is 8), leading blanks and a plus sign are
// accepted; trailing characters, a lone blank and a bare "0x" are not, and an overflowing value is
// clamped to LONG_MAX.
TEST(LockWait, Values) {
    struct Case { const char* value; bool ok; LockMode mode; uint64_t seconds; } cases[] = {
        {nullptr, true, LOCK_OS, 0},  {"", true, LOCK_OS, 0},      {"0", true, LOCK_NONE, 0},
        {"-1", true, LOCK_NONE, 0},   {"5", true, LOCK_FILE, 5},   {"0x10", true, LOCK_FILE, 16},
        {"010", true, LOCK_FILE, 8},  {"  7", true, LOCK_FILE, 7}, {"+2", true, LOCK_FILE, 2},
        {"5x", false, LOCK_OS, 0},    {"x", false, LOCK_OS, 0},    {"7 ", false, LOCK_OS, 0},
        {" ", false, LOCK_OS, 0},     {"0x", false, LOCK_OS, 0},
        {"99999999999999999999999", true, LOCK_FILE, static_cast<uint64_t>(LONG_MAX)},
    };
    for (const Case& c : cases) {
        LockChoice choice;
        EXPECT_EQ(parse_lock_max_wait(c.value, choice), c.ok) << (c.value ? c.value : "(unset)");
        if (!c.ok) continue;
        EXPECT_EQ(choice.mode, c.mode) << c.value;
        EXPECT_EQ(choice.seconds, c.seconds) << c.value;
    }
}

class Locks : public MergeLifecycle {
protected:
    // The lock file lives beside the symbol file, named after it with ".lock" added.
    std::string lock = sym + ".lock";
    Merge one(const char* wait) {
        Merge m = of("a.c", [] { records(1, "x"); });
        m.lock_wait = wait;
        return m;
    }
    // The id of a process that has ended.
    static pid_t ended_process() {
        // The child exits at once and is reaped, so its id belongs to no running process unless
        // the id has been reused since.
        pid_t pid = fork();
        if (pid == 0) _exit(0);
        int status;
        waitpid(pid, &status, 0);
        return pid;
    }
};

TEST_F(Locks, AnIllegalValueIsMessage4) {
    forked::Result r = merge(one("5x"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ZUB++ error 4: Environment variable ZUB_LOCK_MAX_WAIT has illegal value \"5x\"\n");
    // The value is rejected before any file is created.
    EXPECT_TRUE(testutil::entries_of(dir.path()).empty());
}

// A lock file naming this live test process stays exactly as it was, because merges with "0" or
// "-1" never look at it.
TEST_F(Locks, ZeroOrLessTakesNoLock) {
    for (const char* wait : {"0", "-1"}) {
        std::string held = std::to_string(getpid()) + "\n";
        write_file(lock, held);
        forked::Result r = merge(one(wait));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(lock), held);
    }
}

TEST_F(Locks, AStaleLockFileIsTakenOverAfterTheLimit) {
    // A lock file is stale if it names an ended process, is empty, or holds no number at all;
    // after the one-second limit the merge takes it over and then removes it.
    for (std::string content : {std::to_string(ended_process()) + "\n", std::string(), std::string("garbage\n")}) {
        write_file(lock, content);
        forked::Result r = merge(one("1"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(testutil::path_exists(lock)) << content;
        EXPECT_EQ(testutil::entries_of(dir.path()), std::vector<std::string>{"MON.sym"});
    }
}

TEST_F(Locks, ALiveHolderPastTheLimitIsMessage17) {
    std::string held = std::to_string(getpid()) + "\n";
    write_file(lock, held);
    forked::Result r = merge(one("1"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ZUB++ error 17: Cannot create lock file " + lock + ": File exists\n");
    EXPECT_EQ(read_file(lock), held);  // never removed by a process that does not own it
    // The merge fails before the symbol file is created.
    EXPECT_FALSE(testutil::path_exists(sym));
}

TEST_F(Locks, TheOperatingSystemLockMakesAMergeWait) {
    ASSERT_EQ(merge(one("")).status, 0);
    int fd = open(sym.c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fd);  // the lock belongs to the open file, which a child shares
        forked::Result r = merge(of("b.c", [] { records(1, "b"); }));
        _exit(r.status);
    }
    // After 300 ms the child must still be blocked on the lock, and the file must still hold only
    // the first record.
    usleep(300000);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);  // still waiting for the lock
    EXPECT_EQ(symcheck::parse(read_file(sym)).records.size(), 1u);
    // Closing the last descriptor of the open file releases the lock, and the waiting merge goes
    // on to add b.c.
    close(fd);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(symcheck::parse(read_file(sym)).records.size(), 2u);
}

// Files that killed merges left beside the symbol file go at the next merge
// that writes it under a lock, but only those of processes that have ended.
TEST_F(Locks, LeftoversOfEndedProcessesGoWhenTheFileIsWritten) {
    const std::string gone = std::to_string(ended_process()), live = std::to_string(getpid());
    const std::string new_gone = sym + "." + gone + ".new", draft_gone = lock + "." + gone;
    // These survive every case: files of the live process, names with a different suffix or
    // different text before the id, and files of another symbol file.
    const std::vector<std::string> always_kept = {
        sym + "." + live + ".new", lock + "." + live, sym + "." + gone + ".new.bak", sym + ".x" + gone + ".new",
        dir.file("OTHER.sym." + gone + ".new"),
    };
    // The OS lock removes only stale ".new" files, the lock-file mode also removes stale lock
    // drafts, and no lock removes neither.
    struct Case { const char* wait; bool new_goes, draft_goes; } cases[] = {
        {"", true, false},
        {"5", true, true},
        {"0", false, false},  // without a lock another merge may be writing
    };
    for (const Case& c : cases) {
        for (const std::string& f : always_kept) write_file(f, "x");
        write_file(new_gone, "ZUB++ sym 9\n");
        write_file(draft_gone, gone + "\n");
        forked::Result r = merge(one(c.wait));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(testutil::path_exists(new_gone), c.new_goes) << c.wait;
        EXPECT_NE(testutil::path_exists(draft_gone), c.draft_goes) << c.wait;
        for (const std::string& f : always_kept) EXPECT_TRUE(testutil::path_exists(f)) << f;

        // A merge that writes nothing leaves everything alone.
        write_file(new_gone, "ZUB++ sym 9\n");
        r = merge(one(c.wait));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.ends_with("unchanged file in " + shown + "\n")) << r.err;
        EXPECT_TRUE(testutil::path_exists(new_gone));
        std::filesystem::remove(sym);
        std::filesystem::remove(draft_gone);
    }
}

TEST_F(Locks, AFailedRemovalIsReportedOnce) {
    forked::Result r = forked::run([&] {
        // The child takes the lock file with a one-second limit, makes it immutable, and then asks
        // for it to be removed with fatal reporting; exit code 4 means the file system refused the
        // flag.
        if (lockfile_acquire(lock, 1) != 0) std::_Exit(3);
        int fd = open(lock.c_str(), O_RDONLY);
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) std::_Exit(4);
        flags |= FS_IMMUTABLE_FL;
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) std::_Exit(4);
        close(fd);
        symfile_remove_lock(REPORT_FATAL);
    });
    // Let the test clean up what an immutable file keeps.
    int fd = open(lock.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
    if (r.status == 4) GTEST_SKIP() << "no immutable files here";
    EXPECT_EQ(r.status, 1);
    // The whole output is this one line, so the failed removal is reported once.
    EXPECT_EQ(r.err, "ZUB++ error 18: Cannot remove lock file " + lock + ": Operation not permitted\n");
}

// A write that the file-size limit cuts short, where it begins, in the new
// record or at its end line, or a whole new file that cannot be written: the
// file keeps every byte.
TEST_F(Locks, AFullDiskIsMessage34AndChangesNothing) {
    const size_t end_line = std::string("END OF SYMBOLFILE\n").size();
    // The limit is counted from where the old end line starts: -1000 cuts the write before it
    // begins, 5, 30 and 150 cut it inside the new record or the end line, and changing big.c needs
    // a whole new file, which cannot be written at limit 0.
    struct Case { const char* id; int records; long limit_after_end_line; } cases[] = {
        {"a.c", 10, -1000}, {"a.c", 10, 5}, {"a.c", 10, 30}, {"a.c", 10, 150}, {"big.c", 400, 0},
    };
    for (const char* wait : {"", "5", "0"}) {
        for (const Case& c : cases) {
            // Every case starts from a fresh file holding 400 records of 100 bytes each, so the
            // file is large enough for the -1000 offset.
            forked::Result r = merge(of("big.c", [] { records(400, std::string(100, 'b')); }));
            ASSERT_EQ(r.status, 0) << r.err;
            FileState kept = state_of(sym);
            // For example, a 45000-byte file with the 18-byte end line and an offset of 5 gives a
            // limit of 44987 bytes.
            rlim_t limit = static_cast<rlim_t>(static_cast<long>(kept.bytes.size() - end_line) + c.limit_after_end_line);
            Merge m = of(c.id, [n = c.records] { records(n, std::string(100, 'x')); });
            m.lock_wait = wait;
            // Runs in the merge's own process, so only its writes past the limit fail, with "File
            // too large".
            m.before = [limit] {
                struct rlimit r = {limit, limit};
                setrlimit(RLIMIT_FSIZE, &r);
            };
            r = merge(m);
            EXPECT_EQ(r.status, 1) << c.id << c.limit_after_end_line;
            EXPECT_TRUE(r.err.ends_with("ZUB++ error 34: Cannot write file " + sym + ": File too large\n")) << r.err;
            FileState now = state_of(sym);
            // Even the in-place add, which would overwrite the end line, must leave every byte,
            // the inode and the directory as they were.
            EXPECT_TRUE(now.bytes == kept.bytes) << c.id << c.limit_after_end_line;
            EXPECT_EQ(now.inode, kept.inode);
            EXPECT_EQ(testutil::entries_of(dir.path()), std::vector<std::string>{"MON.sym"});
            std::filesystem::remove(sym);
        }
    }
}

}  // namespace

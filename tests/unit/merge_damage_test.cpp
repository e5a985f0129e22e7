// Damaged symbol files: damage is refused and leaves the file byte for byte
// as it was; a torn tail after the last complete record, as an interrupted
// merge leaves it, is dropped with a note and every complete record is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mergerun.h"
#include "prepath.h"
#include "symcheck.h"
#include "testutil.h"

namespace {

using namespace mergerun;
using testutil::read_file;
using testutil::write_file;

const std::string k_end = "END OF SYMBOLFILE\n";
// Lines 3 to 7, 8 to 11 and 12 to 16 of the sound file; c.c holds the
// extreme numbers of each field.
const std::string k_a = stored_record("a.c", {"0 1 0 0 0 f", "12 2 1 0 1", "%3,1,0,0,0,0"}, 3);
const std::string k_b = stored_record("b.c", {"12 5 0 0 1 text with blanks", "%6,0,1,0,0,0"});
const std::string k_c = stored_record(
    "c.c", {"13 7 1 2 1 x", "-2147483648 4294967295 4294967295 2147483647 4294967295 t", "%8,0,1,0,0,0"}, 1,
    -9223372036854775807LL - 1, 4294967295u);
const std::string k_sound = k_head + k_a + k_b + k_c + k_end;

// The text with its first `from` replaced.
std::string with(const std::string& from, const std::string& to, const std::string& text = k_sound) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.substr(0, at) + to + text.substr(at + from.size());
}

class DamagedFiles : public testing::Test {
protected:
    testutil::TempDir dir;
    std::string sym = dir.file("MON.sym");
    std::string shown = get_absolute_path(sym);
    // A merge that adds a source, and one that changes a stored one.
    std::vector<Merge> merges(const char* wait) {
        std::vector<Merge> m = {Merge{dir.file("MON"), "e.c", [] { records(2, "e"); }},
                                Merge{dir.file("MON"), "a.c", [] { records(1, "changed"); }}};
        for (Merge& one : m) one.lock_wait = wait;
        return m;
    }
};

TEST_F(DamagedFiles, DamageIsRefusedAndTheFileStaysAsItWas) {
    const std::string bad_read = "ZUB++ error 24: Cannot read file " + sym + ": ";
    const std::string bad_stamp = "ZUB++ error 2: Bad identification stamp in symbol file " + sym + "\n";
    struct Case { std::string text, message; } cases[] = {
        // Only the end line itself ends the records.
        {with("%6,", "E6,"), bad_read + "Bad record line (line 11)"},
        {with("%8,", "E8,"), bad_read + "Bad record line (line 16)"},
        {with("@b.c\n", "EXTRA\n@b.c\n"), bad_read + "Neither a record nor the end line (line 8)"},
        {with("@b.c\n", "\n@b.c\n"), bad_read + "Neither a record nor the end line (line 8)"},
        // Each line of a record has its shape.
        {with("12 5 0 0 1 text", "@x.c\n12 5 0 0 1 text"), bad_read + "Bad record line (line 10)"},
        {with("text with", std::string("text\0with", 9)), bad_read + "Zero byte (line 10)"},
        {with("@b.c", std::string("@b\0.c", 5)), bad_read + "Zero byte (line 8)"},
        {with("%6,", "junk\n%6,"), bad_read + "Bad record line (line 11)"},
        {with("12 5 0 0 1 text with blanks", "12junk"), bad_read + "Bad record line (line 10)"},
        {with("13 7 1 2 1 x", "13 7 1 2"), bad_read + "Bad record line (line 14)"},
        {with("13 7 1 2 1 x", "13  7 1 2 1 x"), bad_read + "Bad record line (line 14)"},
        {with("13 7 1 2 1 x", "13 7 1 2 1x"), bad_read + "Bad record line (line 14)"},
        {with("13 7 1 2 1 x", "13 -7 1 2 1 x"), bad_read + "Bad record line (line 14)"},
        {with("12 2 1 0 1", "12 4294967296 1 0 1"), bad_read + "Bad record line (line 6)"},
        {with("12 2 1 0 1", "2147483648 2 1 0 1"), bad_read + "Bad record line (line 6)"},
        {with("12 2 1 0 1", "12 2 1 -2147483649 1"), bad_read + "Bad record line (line 6)"},
        {with("12 2 1 0 1", "12 2 1 0 00000000001"), bad_read + "Bad record line (line 6)"},
        {with(" 0 0\n0 1 0 0 0 f", " 0 0 0\n0 1 0 0 0 f"), bad_read + "Bad record header (line 4)"},
        {with("3 1700000000 ", "3 1700000000 123 0 0\n3 1700000000 "), bad_read + "Bad record header (line 4)"},
        {with("@a.c\n3 1700000000 ", "@a.c\n3 1700000000 0000000G 0 0\n"), bad_read + "Bad record header (line 4)"},
        {with("@a.c\n3 1700000000 ", "@a.c\n3 17e0 "), bad_read + "Bad record header (line 4)"},
        {with("%3,1,0,0,0,0", "%3,1,0,0,0"), bad_read + "Bad trailer (line 7)"},
        {with("%3,1,0,0,0,0", "%3,1,0,0,0,0,"), bad_read + "Bad trailer (line 7)"},
        // A record without its trailer, before another record or the end line.
        {with("%3,1,0,0,0,0\n", ""), bad_read + "Bad record line (line 7)"},
        {with("%8,0,1,0,0,0\n", ""), bad_read + "Bad record line (line 16)"},
        // Damage before the last complete record is no torn tail, also
        // when the end line is missing too.
        {with(k_end, "", with("%6,", "E6,")), bad_read + "Bad record line (line 11)"},
        {with(k_end, "", with("12 5 0 0 1", "12 5 0 0")), bad_read + "Bad record line (line 10)"},
        // The head.
        {"ZUB++ sym 9\n", bad_read + "Unexpected end of file"},
        {"ZUB++ sym 9\nMon Jan  1 00:00:00 2024", bad_read + "Unexpected end of file"},
        {"ZUB++ sym 8\nMon Jan  1 00:00:00 2024\nEND OF SYMBOLFILE\n", bad_stamp},
        {"not a symbol file", bad_stamp},
        {std::string("ZUB++ sym 9\0\n", 13) + k_a + k_end, bad_stamp},
    };
    for (const char* wait : {"", "3"}) {
        for (const Case& c : cases) {
            for (const Merge& m : merges(wait)) {
                write_file(sym, c.text);
                FileState kept = state_of(sym);
                forked::Result r = merge(m);
                EXPECT_EQ(r.status, 1) << c.text;
                EXPECT_TRUE(r.err.ends_with(c.message + (c.message.ends_with("\n") ? "" : "\n"))) << r.err << c.text;
                EXPECT_TRUE(state_of(sym) == kept) << c.text;
                EXPECT_EQ(testutil::entries_of(dir.path()), std::vector<std::string>{"MON.sym"});
            }
        }
    }
}

// A stored record whose lines are the merged ones under a wrong checksum
// is written anew with the checksum of its lines, keeping its time stamp and
// modification count (an object compiled from those lines carries them and
// the right checksum); the merge says so once, and the next merge finds it
// unchanged.
TEST_F(DamagedFiles, AStoredChecksumThatDoesNotMatchTheLinesIsWrittenAnew) {
    const std::string lines[] = {"12 10 0 0 1 x", "%1,0,1,0,0,0"};
    std::string a = stored_record("a.c", {lines[0], lines[1]}, 3);
    Merge m{dir.file("MON"), "a.c", [] { records(1, "x"); }};
    for (const char* wait : {"", "3"}) {
        m.lock_wait = wait;
        write_file(sym, k_head + a + k_b + k_end);
        forked::Result r = merge(m);
        ASSERT_EQ(r.status, 0) << r.err;  // unchanged
        EXPECT_EQ(r.err, "zub: unchanged file in " + shown + "\n");
        write_file(sym, k_head + with(a.substr(a.find('\n') + 1, 25), "3 1700000000 0BADBAD0 0 0", a) + k_b + k_end);
        r = merge(m);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "zub: wrote the record of a.c in " + shown +
                             " anew (its checksum did not match its lines)\nzub: updating file in " + shown + "\n");
        std::string text = read_file(sym);
        symcheck::File f = symcheck::parse(text);
        ASSERT_EQ(f.error, "") << text;
        ASSERT_EQ(f.records.size(), 2u);
        EXPECT_EQ(f.records[0].id, "a.c");
        EXPECT_EQ(f.records[0].checksum, f.records[0].recomputed);
        EXPECT_NE(text.find("\n12 10 0 0 1 x\n%1,0,1,0,0,0\n" + k_b + k_end), std::string::npos) << text;
        char right[16];
        std::snprintf(right, sizeof right, "%08X", f.records[0].recomputed);
        EXPECT_NE(text.find("\n3 1700000000 " + std::string(right) + " 0 0\n12 10 0 0 1 x\n"), std::string::npos)
            << text;
        EXPECT_EQ(r.out, "1700000000 " + std::string(right) + " 0\n");
        r = merge(m);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "zub: unchanged file in " + shown + "\n");
        EXPECT_EQ(read_file(sym), text);
    }
}

// What follows the last complete record without an end line is what an
// interrupted merge left: it goes, and the merge says so.
TEST_F(DamagedFiles, ATornTailIsDroppedAndEveryCompleteRecordKept) {
    const std::string records_only = k_head + k_a + k_b + k_c;
    const std::string without_c = k_head + k_a + k_b;
    const std::string zeros_in_a_record =
        "@d.c\n1 1700000000 00000000 0 0\n12 1 0" + std::string(50, '\0') + "0 0 1\n";
    struct Case { std::string text; size_t dropped; std::vector<std::string> kept; } cases[] = {
        {records_only, 0, {k_a, k_b, k_c}},
        {records_only + "END OF SYM", 10, {k_a, k_b, k_c}},
        {records_only + "END OF SYMBOLFILX\n", 18, {k_a, k_b, k_c}},
        {records_only + std::string(100, '\0'), 100, {k_a, k_b, k_c}},
        {records_only + zeros_in_a_record, zeros_in_a_record.size(), {k_a, k_b, k_c}},
        {without_c + k_c.substr(0, k_c.size() - 5), k_c.size() - 5, {k_a, k_b}},
        {without_c + k_c.substr(0, k_c.size() - 1), k_c.size() - 1, {k_a, k_b}},
        {k_head, 0, {}},
    };
    for (const char* wait : {"", "3"}) {
        for (const Case& c : cases) {
            for (const Merge& m : merges(wait)) {
                write_file(sym, c.text);
                forked::Result r = merge(m);
                ASSERT_EQ(r.status, 0) << r.err << c.text;
                EXPECT_TRUE(r.err.ends_with("zub: dropped the unfinished end of " + shown + " (" +
                                            std::to_string(c.dropped) + " bytes after its last complete record)\n"))
                    << r.err;
                std::string text = read_file(sym);
                symcheck::File f = symcheck::parse(text);
                EXPECT_EQ(f.error, "") << text;
                for (const std::string& kept : c.kept)
                    if (!kept.starts_with("@" + m.id + "\n")) {
                        EXPECT_NE(text.find(kept), std::string::npos) << text;
                    }
                std::vector<std::string> ids;
                for (const symcheck::Record& rec : f.records) {
                    ids.push_back(rec.id);
                    EXPECT_EQ(rec.checksum, rec.recomputed) << rec.id;
                }
                std::vector<std::string> expected;
                for (const std::string& kept : c.kept) expected.push_back(kept.substr(1, kept.find('\n') - 1));
                if (std::find(expected.begin(), expected.end(), m.id) == expected.end()) expected.push_back(m.id);
                EXPECT_EQ(ids, expected);
                EXPECT_EQ(testutil::entries_of(dir.path()), std::vector<std::string>{"MON.sym"});
            }
        }
    }
}

// A merge that finds its record unchanged drops a torn tail all the same:
// the file ends in its end line again, and the record keeps its time stamp.
TEST_F(DamagedFiles, ATornTailGoesAlsoWhenTheRecordIsUnchanged) {
    write_file(sym, k_head + k_a + k_b + "@d.c\n1 17");
    Merge b{dir.file("MON"), "b.c", [] {
                g_opts.mode.decision = 0;
                symfile_open_fragment("b.c");
                symfile_write_record(ctr_new_jump(), REC_BREAK, 1, 5, 0, "text with blanks");
            }};
    b.lines = 6;
    forked::Result r = merge(b);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zub: unchanged file in " + shown + "\nzub: dropped the unfinished end of " + shown +
                         " (9 bytes after its last complete record)\n");
    EXPECT_TRUE(r.out.starts_with("1700000000 ")) << r.out;
    std::string text = read_file(sym);
    EXPECT_TRUE(text.ends_with("\n" + k_a + k_b + k_end)) << text;
    EXPECT_EQ(symcheck::parse(text).error, "");
}

// A merge that adds a record may be cut short after any byte of it; the next
// merge keeps the record when it is whole and drops what is not.
TEST_F(DamagedFiles, AnAddCutAfterAnyByteLeavesAFileTheNextMergeTakes) {
    const std::string d = stored_record("d.c", {"0 3 0 0 0 main", "13 4 1 1 1 0", "%5,1,1,0,0,0"});
    const std::string before = k_head + k_a + k_b + k_c;
    const std::string whole = before + d + k_end;
    for (size_t cut = before.size(); cut <= whole.size(); ++cut) {
        write_file(sym, whole.substr(0, cut));
        Merge m = merges("")[cut % 2];
        forked::Result r = merge(m);
        ASSERT_EQ(r.status, 0) << r.err << cut;
        bool d_whole = cut >= before.size() + d.size();
        bool end_line_whole = cut >= whole.size() - 1;  // its newline may be missing
        size_t dropped = cut - (d_whole ? before.size() + d.size() : before.size());
        EXPECT_EQ(r.err.find("dropped") != std::string::npos, !end_line_whole) << r.err << cut;
        if (!end_line_whole) {
            EXPECT_NE(r.err.find("(" + std::to_string(dropped) + " bytes"), std::string::npos) << r.err;
        }
        std::string text = read_file(sym);
        symcheck::File f = symcheck::parse(text);
        EXPECT_EQ(f.error, "") << text;
        EXPECT_EQ(f.records.size(), (d_whole ? 4u : 3u) + (m.id == "e.c" ? 1u : 0u)) << cut;
        EXPECT_EQ(text.find(d) != std::string::npos, d_whole) << cut;
        EXPECT_NE(text.find(k_b + k_c), std::string::npos) << cut;
    }
}

// An end line between records ends the records: a merge that writes the
// file anew drops the whole records behind it, and says how many; one that
// writes nothing leaves them.
TEST_F(DamagedFiles, WholeRecordsAfterAnEndLineAreDroppedWithANote) {
    struct Case { std::string text; int dropped; size_t bytes; } cases[] = {
        {k_head + k_a + k_end + k_b + k_c + k_end, 2, k_b.size() + k_c.size() + k_end.size()},
        {k_head + k_a + k_b + k_end + k_c, 1, k_c.size()},
        {k_head + k_a + k_end + "junk\n" + k_b + "@x.c\n" + k_c.substr(0, 30), 1, 5 + k_b.size() + 5 + 30},
        {k_head + k_a + k_end + k_b.substr(3) + k_c, 1, k_b.size() - 3 + k_c.size()},
    };
    for (const char* wait : {"", "3"}) {
        for (const Case& c : cases) {
            for (const Merge& m : merges(wait)) {
                write_file(sym, c.text);
                forked::Result r = merge(m);
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_TRUE(r.err.ends_with("zub: dropped " + std::to_string(c.dropped) +
                                            (c.dropped == 1 ? " record" : " records") + " after the end line of " +
                                            shown + " (" + std::to_string(c.bytes) + " bytes after it)\n"))
                    << r.err << c.text;
                std::string text = read_file(sym);
                symcheck::File f = symcheck::parse(text);
                EXPECT_EQ(f.error, "") << text;
                EXPECT_TRUE(text.ends_with(k_end));
            }
        }
    }
    // Unchanged: nothing is written and nothing dropped.
    Merge b{dir.file("MON"), "b.c", [] {
                g_opts.mode.decision = 0;
                symfile_open_fragment("b.c");
                symfile_write_record(ctr_new_jump(), REC_BREAK, 1, 5, 0, "text with blanks");
            }};
    b.lines = 6;
    const std::string text = k_head + k_a + k_b + k_end + k_c + k_end;
    write_file(sym, text);
    forked::Result r = merge(b);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zub: unchanged file in " + shown + "\n");
    EXPECT_EQ(read_file(sym), text);
}

// Bytes after the end line, which other writers may leave, are not read as
// records; a merge that changes the file leaves none.
TEST_F(DamagedFiles, BytesAfterTheEndLineAreIgnored) {
    for (const std::string& after : {std::string("@z.c\ngarbage\n"), k_end + "junk", std::string(3, '\0')}) {
        for (const Merge& m : merges("")) {
            write_file(sym, k_sound + after);
            forked::Result r = merge(m);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err.find("dropped"), std::string::npos);
            std::string text = read_file(sym);
            symcheck::File f = symcheck::parse(text);
            EXPECT_EQ(f.error, "") << text;
            EXPECT_EQ(f.records.size(), m.id == "e.c" ? 4u : 3u);
        }
    }
    // The end line without its newline ends the records too.
    write_file(sym, k_sound.substr(0, k_sound.size() - 1));
    forked::Result r = merge(merges("")[0]);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("dropped"), std::string::npos);
    EXPECT_EQ(symcheck::parse(read_file(sym)).records.size(), 4u);
}

}  // namespace

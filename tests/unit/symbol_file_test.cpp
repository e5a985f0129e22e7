// The record writer, the names of the symbol file, the source cursor, source
// identification and the line map's "#line" records.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "forked.h"
#include "platform.h"
#include "preanal.h"
#include "options.h"
#include "parameters.h"
#include "prepath.h"
#include "source_records.h"
#include "token_stream.h"
#include "symbol_file.h"
#include "testutil.h"

namespace {

using testutil::TempDir;

// The record lines of the open fragment (after its "@" line and header).
std::vector<std::string> fragment_records() {
    std::vector<std::string> lines = forked::lines_of(symfile_state().fragment);
    // The first two lines are the "@" line and the provisional header, which symfile_open_fragment
    // always writes, so the slice never starts past the end.
    return std::vector<std::string>(lines.begin() + 2, lines.end());
}

// Each test gets a fresh config store, default options and a fragment already opened for
// /src/main.c, so only the records a test writes follow the header.
class RecordWriter : public testing::Test {
protected:
    void SetUp() override {
        cfg_create_store();
        g_opts = ZubOptions{};
        g_cur_file = "/src/main.c";
        g_directive_line = 0;
        // Opened last because the fragment's mode bits are taken from g_opts.mode when it opens,
        // as ModeBits shows by reopening after each change.
        symfile_open_fragment("/src/main.c");
    }
    // g_opts is global, and ModeBits changes its mode, so it is reset here to keep later tests in
    // this process on the defaults.
    void TearDown() override { g_opts = ZubOptions{}; }
};

TEST_F(RecordWriter, HeadAndProvisionalHeader) {
    std::vector<std::string> lines = forked::lines_of(symfile_state().fragment);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "@/src/main.c");
    // The header carries the mode bits (3 under default options), the timestamp taken at open, a
    // field of eight zeros and two zeros.
    EXPECT_EQ(lines[1], "3 " + std::to_string(symfile_get_timestamp()) + " 00000000 0 0");
    EXPECT_NEAR(static_cast<double>(symfile_get_timestamp()), static_cast<double>(time(nullptr)), 5.0);
}

TEST_F(RecordWriter, LinesTextsAndTheirCuts) {
    symfile_write_record(4, REC_DECISION_IF, 2, 17, 3, "a &&\nb");
    // An empty text adds no field and no trailing blank.
    symfile_write_record(0, REC_ELSE, 1, 18, 3, "");
    // 4000000000 is printed unsigned and -1 signed, and the text's trailing blank is trimmed.
    symfile_write_record(-1, REC_RETURN, 1, 4000000000u, 4, "x ");      // no blank at the end of a line
    // A text of only newlines counts as empty.
    symfile_write_record(0, REC_PARAMS, 0, 0, 0, "\n\n");                // only newlines: the short form
    // Texts are cut at 4000 characters, so 5000 'y' become 4000.
    symfile_write_record(0, REC_CASE, 0, 1, 0, std::string(5000, 'y'));
    // Newlines are removed before the cut: 3999 'y' plus "zw" make 4001 characters, so the cut
    // keeps the "z" and drops the "w".
    symfile_write_record(0, REC_CASE, 0, 2, 0, std::string(3999, 'y') + "\n\nzw");  // newlines do not count
    symfile_write_record(0, REC_GOTO, 0, 3, 0, std::string("a\0b", 3));              // a zero byte ends a text
    std::vector<std::string> r = fragment_records();
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[5], "14 2 0 0 0 " + std::string(3999, 'y') + "z");
    EXPECT_EQ(r[6], "10 3 0 0 0 a");
    EXPECT_EQ(r[0], "20 17 3 4 2 a &&b");
    EXPECT_EQ(r[1], "40 18 3 0 1");
    EXPECT_EQ(r[2], "13 4000000000 4 -1 1 x");
    EXPECT_EQ(r[3], "90 0 0 0 0");
    EXPECT_EQ(r[4], "14 1 0 0 0 " + std::string(4000, 'y'));
}

TEST_F(RecordWriter, PendingNumbersGoToTheNextRowRecordOnly) {
    // Kind 78 takes no pending numbers because none were added yet, and its own text "ignored" is
    // not written either.
    symfile_write_record(0, REC_MC_TRUE_ROWS, 1, 5, 0, "ignored");
    symfile_add_pending_number(1);
    symfile_add_pending_number(4294967295u);
    symfile_add_pending_number(0);
    // This row record takes all three pending numbers, in order and comma-joined, in place of its
    // text; 4294967295 shows they are printed unsigned.
    symfile_write_record(0, REC_MC_FALSE_ROWS, 1, 5, 0, "ignored");
    // The list was emptied by the record before, so kind 80 gets no numbers.
    symfile_write_record(0, REC_MC_COND_TRUE_ROWS, 1, 5, 0, "");
    std::vector<std::string> r = fragment_records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], "78 5 0 0 1");
    EXPECT_EQ(r[1], "79 5 0 0 1 1,4294967295,0");
    EXPECT_EQ(r[2], "80 5 0 0 1");
}

TEST_F(RecordWriter, ModeBits) {
    // The bits are not a plain sum of the five flags: bit 1 is set even when every flag is clear,
    // {1,0,0,0,1} gives 17, but {1,0,0,1,1} gives 9.
    struct Case { InstrumentationMode mode; uint32_t bits; } cases[] = {
        {{1, 1, 0, 0, 0}, 3}, {{1, 0, 0, 0, 1}, 17}, {{1, 1, 1, 1, 0}, 15}, {{1, 0, 0, 1, 1}, 9}, {{0, 0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        g_opts.mode = c.mode;
        symfile_open_fragment("x.c");
        EXPECT_EQ(symfile_state().mode, c.bits);
        // The header line must begin with the mode number followed by a blank.
        EXPECT_EQ(forked::lines_of(symfile_state().fragment)[1].substr(0, std::to_string(c.bits).size() + 1),
                  std::to_string(c.bits) + " ");
    }
}

TEST(SymbolFileNames, FromTheOption) {
    std::string cwd;
    ASSERT_TRUE(platform_getcwd(cwd));
    // A name without an extension gets ".sym", an existing ".SYM" is kept in any case, and "a.b"
    // becomes "a.b.sym". The base name keeps only the part before the first dot, and the data file
    // replaces ".sym" with ".dat" under the working directory.
    struct Case { const char* option; const char* name; const char* base; std::string data; } cases[] = {
        {"MON", "MON.sym", "MON", cwd + "/MON.dat"},
        {"out/Proj.SYM", "out/Proj.SYM", "Proj", cwd + "/out/Proj.dat"},
        {"a.b", "a.b.sym", "a", cwd + "/a.b.dat"},
    };
    for (const Case& c : cases) {
        // What the lambda prints to stdout comes back in r.out, so all four names are compared as
        // one string.
        forked::Result r = forked::run([&] {
            g_opts.symbol_file = c.option;
            symfile_forget_names();  // a test before, in this process, may have used another -n
            std::printf("%s\n%s\n%s\n%s\n", symfile_get_name().c_str(), symfile_get_base_name().c_str(),
                        symfile_get_data_file_name().c_str(), symfile_get_absolute_name().c_str());
        });
        EXPECT_EQ(r.out, std::string(c.name) + "\n" + c.base + "\n" + c.data + "\n" + get_absolute_path(c.name) + "\n");
    }
}

TEST(SourceCursor, WalksTheRecordsOnce) {
    // Only the first field of each record, the source name, is read by the cursor.
    g_source_records = {{"a.c", "a.o", "gcc", LANG_C, {}, {}, {}, {}, {}}, {"b.cpp", "b.o", "g++", LANG_CXX, {}, {}, {}, {}, {}}};
    const std::string* name = src_first();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(*name, "a.c");
    EXPECT_EQ(src_get_current_index(), 0u);
    name = src_next();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(*name, "b.cpp");
    EXPECT_EQ(*src_get_current_name(), "b.cpp");
    // Stepping past the end yields nullptr but leaves the index on the last record (1), while the
    // current name becomes nullptr.
    EXPECT_EQ(src_next(), nullptr);
    EXPECT_EQ(src_get_current_index(), 1u);
    EXPECT_EQ(src_get_current_name(), nullptr);
    EXPECT_EQ(src_next(), nullptr);
    g_source_records.clear();
    // With no records the cursor starts at nullptr, not at a name.
    EXPECT_EQ(src_first(), nullptr);
    EXPECT_EQ(src_get_current_name(), nullptr);
}

TEST(SourceIdentification, Forms) {
    TempDir dir;
    // The temporary directory is canonicalised so the expected paths still match when its own path
    // passes through a symlink.
    std::filesystem::path real = std::filesystem::canonical(dir.path());
    std::filesystem::create_directory(real / "Src");
    std::filesystem::create_directory_symlink("Src", real / "link");
    testutil::write_file((real / "Src" / "A.c").string(), "");
    // The path goes through the symlink and "..", so only resolving the link before "..", as
    // canonical paths do, reaches Src/A.c.
    std::string given = dir.file("link/../link/A.c");
    std::string canonical = (real / "Src" / "A.c").string();
    EXPECT_EQ(src_make_id_in_form(given, "as_given"), given);
    EXPECT_EQ(src_make_id_in_form(given, "basename"), "A.c");
    EXPECT_EQ(src_make_id_in_form(given, "absolute"), canonical);
    // A POSIX path has no drive, so this form gives the same result as "absolute".
    EXPECT_EQ(src_make_id_in_form(given, "absolute_without_drive"), canonical);
    // An empty form behaves like "absolute".
    EXPECT_EQ(src_make_id_in_form(given, ""), canonical);
    // "as_given" returns the text unchanged, even for a file that does not exist.
    EXPECT_EQ(src_make_id_in_form("../no/such.c", "as_given"), "../no/such.c");
    cfg_create_store();
    // src_make_id reads its form from SOURCE_IDENTIFICATION in the config store.
    ASSERT_EQ(cfg_parse_assignment("SOURCE_IDENTIFICATION=basename"), MSG_NO_ERROR);
    EXPECT_EQ(src_make_id(given), "A.c");
    cfg_create_store();
    // A fresh store has no SOURCE_IDENTIFICATION, so the absolute canonical form is used.
    EXPECT_EQ(src_make_id(given), canonical);
}

TEST(InputFlag, FollowsEveryLineMarker) {
    cfg_create_store();
    ASSERT_EQ(cfg_parse_assignment("EXCLUDE=/usr/include"), MSG_NO_ERROR);
    // The return value is true for an excluded file, and the input then counts as not
    // instrumented.
    EXPECT_TRUE(src_update_input_flag("/usr/include/stdio.h"));
    EXPECT_FALSE(src_is_input_instrumented());
    EXPECT_FALSE(src_update_input_flag("/home/me/next.c"));  // the next file starts instrumented
    EXPECT_TRUE(src_is_input_instrumented());
    // The store is reset so the EXCLUDE setting does not reach later tests.
    cfg_create_store();
}

// --- The line map ------------------------------------------------------------

// Drives the writer the way the token stream does: a line marker sets the
// reader's file and line and announces itself with a kind-50 request.
class LineRecords : public RecordWriter {
protected:
    // Tracks the reader's current line in the current file; marker and skip move it the way the
    // token stream would.
    uint32_t line_counter = 1;
    void SetUp() override {
        g_anal.block_level = 0;
        g_stmt_count = 0;
        RecordWriter::SetUp();
    }
    void marker(const std::string& file, uint32_t new_line) {
        // The line where the marker stands is saved before the jump, because the writer uses it
        // for the line field of the announcement.
        g_directive_line = line_counter;
        g_cur_file = file;
        line_counter = new_line;
        symfile_write_record(0, REC_LINE_AT_FUNCTION, g_anal.block_level, new_line, g_stmt_count, file);
    }
    void record(int32_t kind) {
        // Writes at the current line, then moves to the next line as if one line had been
        // consumed.
        symfile_write_record(0, kind, g_anal.block_level, line_counter, g_stmt_count, "");
        ++line_counter;
    }
    void skip(uint32_t lines) { line_counter += lines; }
    void TearDown() override {
        g_anal.block_level = 0;
        g_stmt_count = 0;
        RecordWriter::TearDown();
    }
};

TEST_F(LineRecords, AHeaderWithoutRecordsLeavesNoTrace) {
    marker("/src/main.c", 1);
    skip(2);
    marker("/src/a.h", 1);
    skip(10);
    marker("/src/main.c", 3);
    record(REC_FUNCTION);
    // a.h was entered and left without any record, so no "#line" records are written and only the
    // function record remains.
    EXPECT_EQ(fragment_records(), std::vector<std::string>{"0 3 0 0 0"});
}

TEST_F(LineRecords, EnteredHeaderThenReturn) {
    marker("/src/main.c", 1);
    skip(1);
    marker("/src/a.h", 1);  // stands at line 2 of main.c
    record(REC_FUNCTION);
    g_stmt_count = 7;
    g_anal.block_level = 2;
    marker("/src/main.c", 3);
    record(REC_RETURN);
    std::vector<std::string> expected = {
        "50 2 0 0 0 #line 1 \"/src/a.h\"",
        "0 1 0 0 0",
        "51 2 7 0 2 #line 3 \"/src/main.c\"",
        "13 3 7 0 2",
    };
    EXPECT_EQ(fragment_records(), expected);
}

TEST_F(LineRecords, NestedHeadersAnnounceTheEnteredFile) {
    marker("/src/main.c", 1);
    skip(4);
    marker("/src/a.h", 1);  // at line 5 of main.c
    skip(2);
    marker("/src/b.h", 1);  // at line 3 of a.h
    record(REC_BREAK);
    marker("/src/a.h", 5);
    record(REC_BREAK);
    // A second marker into the same file with no switch in between adds no record.
    marker("/src/a.h", 9);  // a later state of the same file
    record(REC_BREAK);
    std::vector<std::string> expected = {
        "51 3 0 0 0 #line 1 \"/src/b.h\"",
        "12 1 0 0 0",
        "51 5 0 0 0 #line 1 \"/src/a.h\"",
        "12 5 0 0 0",
        "12 9 0 0 0",
    };
    EXPECT_EQ(fragment_records(), expected);
}

TEST_F(LineRecords, MainFileEnteredAgainClearsTheStack) {
    marker("/src/main.c", 1);
    marker("/src/a.h", 1);
    record(REC_BREAK);
    marker("/src/main.c", 1);
    record(REC_BREAK);
    std::vector<std::string> expected = {
        "51 1 0 0 0 #line 1 \"/src/a.h\"",
        "12 1 0 0 0",
        "51 2 0 0 0 #line 1 \"/src/main.c\"",  // entered again at line 2 of a.h
        "12 1 0 0 0",
    };
    EXPECT_EQ(fragment_records(), expected);
}

TEST_F(LineRecords, AGeneratorsLineDirectiveFilesRecordsUnderItsFile) {
    marker("/src/p.tab.c", 1);
    // The fragment is reopened so p.tab.c is its main file and the opening marker's effect is
    // gone.
    symfile_open_fragment("/src/p.tab.c");
    line_counter = 1;
    marker("/src/p.tab.c", 1);
    skip(40);
    marker("/src/p.y", 10);
    record(REC_FUNCTION);
    marker("/src/p.tab.c", 60);
    record(REC_BREAK);
    marker("/src/p.y", 20);
    record(REC_BREAK);
    std::vector<std::string> expected = {
        "50 9 0 0 0 #line 10 \"/src/p.y\"",  "0 10 0 0 0",
        "51 59 0 0 0 #line 60 \"/src/p.tab.c\"", "12 60 0 0 0",
        "51 19 0 0 0 #line 20 \"/src/p.y\"", "12 20 0 0 0",
    };
    EXPECT_EQ(fragment_records(), expected);
}

TEST_F(LineRecords, LongNamesAreCutInTheRecordOnly) {
    std::string dir = "/" + std::string(5000, 'd');
    marker("/src/main.c", 1);
    marker(dir + "/a.h", 1);
    record(REC_BREAK);
    marker(dir + "/b.h", 1);
    record(REC_BREAK);
    std::vector<std::string> r = fragment_records();
    ASSERT_EQ(r.size(), 4u);
    // Only the text of the record is cut, to 3980 characters of the name.
    EXPECT_EQ(r[0], "51 1 0 0 0 #line 1 \"" + dir.substr(0, 3980) + "\"");
    // The stored names stay whole: b.h is another file than a.h and gets its own record.
    EXPECT_EQ(r[2], "51 2 0 0 0 #line 1 \"" + dir.substr(0, 3980) + "\"");
}

// A deep include stack (more files than the map first holds, more entries
// than its stack first holds): the records name the right file and line on
// the way in and on the way back out.
TEST_F(LineRecords, DeepIncludeStacks) {
    marker("/src/main.c", 1);
    for (int i = 0; i < 150; ++i) marker("/h/" + std::to_string(i) + ".h", 1);
    record(REC_BREAK);
    // Returning to 0.h unwinds 149 stack entries at once.
    marker("/h/0.h", 2);  // back in the first header, past 149 returns
    record(REC_BREAK);
    marker("/src/main.c", 2);
    record(REC_BREAK);
    std::vector<std::string> r = fragment_records();
    ASSERT_EQ(r.size(), 6u);
    EXPECT_NE(r[0].find(" #line 1 \"/h/149.h\""), std::string::npos) << r[0];
    EXPECT_EQ(r[1], "12 1 0 0 0");
    EXPECT_NE(r[2].find(" #line 1 \"/h/0.h\""), std::string::npos) << r[2];  // entered at its line 1, not yet named
    EXPECT_EQ(r[3], "12 2 0 0 0");
    EXPECT_NE(r[4].find(" #line 2 \"/src/main.c\""), std::string::npos) << r[4];
    EXPECT_EQ(r[5], "12 2 0 0 0");
}

}  // namespace

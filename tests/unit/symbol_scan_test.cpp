// The scan of a stored symbol file: record lines of every shape, told apart
// as a plain reading of their grammar tells them; whole files, tricky ones
// and real ones changed at random, scanned as the plain reading of the
// format (scanref) scans them.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "mergerun.h"
#include "scanref.h"
#include "symbol_scan.h"
#include "testutil.h"

namespace {

// The grammar of a record line read plainly: kind, line, statement count,
// counter index and block level (ten digits at most, within their types),
// then nothing or a blank and a text; blanks at the end do not count.
bool oracle(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    static const std::regex shape(R"re((-?)(\d+) (\d+) (\d+) (-?)(\d+) (\d+)( .*)?)re");
    std::smatch m;
    if (!std::regex_match(line, m, shape)) return false;
    auto fits = [&](int group, bool negative, unsigned long long largest) {
        std::string digits = m[group].str();
        if (digits.size() > 10) return false;
        unsigned long long value = std::stoull(digits);
        return value <= largest + (negative ? 1 : 0);
    };
    return fits(2, m[1].length() > 0, 0x7FFFFFFF) && fits(3, false, 0xFFFFFFFF) && fits(4, false, 0xFFFFFFFF) &&
           fits(6, m[5].length() > 0, 0x7FFFFFFF) && fits(7, false, 0xFFFFFFFF);
}

// Five numbers of all sizes and signs, mostly with single blanks between
// them, sometimes with something else, then perhaps a text; some lines get
// one byte changed, put in or taken out.
std::string random_line(std::mt19937& random) {
    auto pick = [&](const auto& list) { return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(random)]; };
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    static const std::string numbers[] = {"0",          "7",          "12",         "123456789",   "4294967295",
                                          "4294967296", "2147483647", "2147483648", "00000000001", "0000000001",
                                          "99999999999", "31"};
    static const std::string odd_separators[] = {"  ", "x", "-", "", ",", "\t"};
    static const std::string tails[] = {"", " text with blanks", " ", "  ", "x", " -1", " 7"};
    std::string line;
    for (int field = 0; field < 5; ++field) {
        if (field > 0) line += chance(90) ? " " : pick(odd_separators);
        if (chance(15)) line += "-";
        line += pick(numbers);
    }
    line += pick(tails);
    if (chance(15)) {
        static const char bytes[] = "0 -x9";
        size_t at = std::uniform_int_distribution<size_t>(0, line.size())(random);
        char c = bytes[std::uniform_int_distribution<int>(0, 4)(random)];
        switch (std::uniform_int_distribution<int>(0, 2)(random)) {
        case 0: line.insert(line.begin() + at, c); break;
        case 1: if (at < line.size()) line.erase(at, 1); break;
        default: if (at < line.size()) line[at] = c;
        }
    }
    return line;
}

TEST(SymbolScan, RecordLinesAreToldAsTheirGrammarTellsThem) {
    std::mt19937 random(7);
    const std::string after = mergerun::stored_record("z.c", {"12 1 0 0 1 a line long enough to be read in one step",
                                                              "%1,0,1,0,0,0"}) +
                              "END OF SYMBOLFILE\n";
    int sound = 0, damaged = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string line = random_line(random);
        if (line.empty() || line[0] == ' ') continue;
        std::string text = mergerun::k_head + "@a.c\n1 1700000000 00000000 0 0\n" + line + "\n%1,0,1,0,0,0\n" + after;
        StoredFile stored;
        ScanResult r = symfile_scan(text, "a.c", false, stored);
        bool expected = oracle(line);
        (expected ? sound : damaged)++;
        EXPECT_EQ(r, expected ? SCAN_SOUND : SCAN_DAMAGED) << "\"" << line << "\"";
        if (r == SCAN_DAMAGED) {
            EXPECT_EQ(stored.why, "Bad record line (line 5)") << line;
        }
    }
    EXPECT_GT(sound, 500);  // both kinds often enough to count
    EXPECT_GT(damaged, 500);
}

// Both scans of a text, for each of the sources, with and without the
// checksums: the same result, offsets, flags and message.
void expect_same_scan(const std::string& text, const std::string& what) {
    for (const char* id : {"a.c", "b.c", "/project/src/file1.c", "none.c"})
        for (bool checksums : {false, true}) {
            StoredFile fast, plain;
            ScanResult r = symfile_scan(text, id, checksums, fast);
            ScanResult want = scanref::scan(text, id, checksums, plain);
            std::string d = scanref::differences(r, fast, want, plain);
            ASSERT_EQ(d, "") << what << ", " << id << (checksums ? " with checksums" : "") << ", text:\n" << text;
        }
}

// Record lines of many lengths: short and long texts, blanks at their ends,
// numbers at their limits and past them, signs; so that lines begin and
// end everywhere in the blocks of 64 bytes that the scan reads.
std::string varied_record(const std::string& id, std::mt19937& random, int lines) {
    static const std::string numbers[] = {"0", "7", "12", "123456789", "4294967295", "2147483647", "2147483648",
                                          "0000000001", "999999999", "31"};
    static const std::string texts[] = {"", " x", " if ( a && b )", " text with blanks  ", "   ",
                                        " " + std::string(70, 'y'), " " + std::string(130, 'z'), " 1234567890 digits",
                                        " -1 2 3"};
    auto pick = [&](const auto& list) { return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(random)]; };
    std::vector<std::string> body;
    for (int i = 0; i < lines; ++i) {
        std::string line;
        for (int field = 0; field < 5; ++field) {
            if (field > 0) line += " ";
            if ((field == 0 || field == 3) && random() % 20 == 0) line += "-";
            line += random() % 3 == 0 ? pick(numbers) : std::to_string(random() % 300);
        }
        body.push_back(line + pick(texts));
    }
    body.push_back("%" + std::to_string(lines) + ",0,1,0,0,0");
    std::string record = mergerun::stored_record(id, body);
    // Blanks after some lines, as other writers may leave them.
    if (random() % 3 == 0) {
        size_t nl = record.find('\n', record.size() / 2);
        record.insert(nl, "  ");
    }
    return record;
}

// Files as merges write them and as other writers may leave them.
std::vector<std::string> real_files() {
    std::vector<std::string> files;
    testutil::TempDir dir;
    std::string sym = dir.file("MON");
    for (const char* id : {"a.c", "b.c", "/project/src/file1.c"}) {
        mergerun::Merge m(sym, id, [] { mergerun::records(40, "text of a statement long enough to span blocks"); });
        EXPECT_EQ(mergerun::merge(m).status, 0);
    }
    files.push_back(testutil::read_file(sym + ".sym"));
    std::mt19937 random(11);
    for (int f = 0; f < 4; ++f) {
        std::string text = mergerun::k_head;
        for (const char* id : {"a.c", "b.c ", "c.c", "b.c", "/project/src/file1.c"})
            text += varied_record(id, random, 5 + f * 10);
        files.push_back(text + "END OF SYMBOLFILE\n");
    }
    return files;
}

TEST(SymbolScan, TrickyFilesAreScannedAsThePlainReadingScansThem) {
    std::mt19937 random(3);
    const std::string a = mergerun::stored_record("a.c", {"12 1 0 0 1 " + std::string(60, 'a'), "%1,0,1,0,0,0"});
    const std::string long_line = "12 1 0 0 1 " + std::string(200, 'l');
    const std::string b = mergerun::stored_record("b.c", {long_line, "1 2 3 4 5", "-2147483648 4294967295 0 -1 7",
                                                          "2147483647 1 1 2147483647 4294967295 t",
                                                          "%3,0,1,0,0,0"});
    const std::string end = "END OF SYMBOLFILE\n";
    const std::string cases[] = {
        "",
        "ZUB++ sym 9",
        "ZUB++ sym 9\n",
        mergerun::k_head,
        mergerun::k_head + end,
        mergerun::k_head + "END OF SYMBOLFILE",
        mergerun::k_head + "END OF SYMBOLFILE   ",
        mergerun::k_head + a + b + end,
        mergerun::k_head + a + b + "END OF SYMBOLFILE",
        mergerun::k_head + a + b,                                      // no end line: torn at its end
        mergerun::k_head + a + b.substr(0, b.size() / 2),              // torn in a long line
        mergerun::k_head + a + b.substr(0, b.find(long_line) + 40),   // torn in a line of the first block
        mergerun::k_head + a + b + end + "junk after the end line\n",
        mergerun::k_head + a + b + "@c.c\n",                          // torn after its "@" line
        mergerun::k_head + a + "junk\n" + b + end,                    // damage before a record
        mergerun::k_head + a + std::string(b).replace(b.find("1 2 3 4 5"), 1, "-") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("1 2 3 4 5"), 9, "1 2 3 4 5x") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("1 2 3 4 5"), 9, "1 2 3 4 5   ") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("1 2 3 4 5"), 9, "1 2 3 4  5") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("1 2 3 4 5"), 9, "1 2 3 4") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("1 2 3 4 5"), 9, "1 2 3 4 5 6") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("1 2 3 4 5"), 9, "4294967296 2 3 4 5") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("1 2 3 4 5"), 9, "1 4294967296 3 4 5") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("1 2 3 4 5"), 9, "1 2 3 4 00000000005") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("1 2 3 4 5"), 9, "1 2 3 4 0000000005") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("1 2 3 4 5"), 9, "123456789 123456789 123456789 123456789 123456789") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("1 2 3 4 5") + 4, 1, std::string(1, '\0')) + end,
        mergerun::k_head + a + std::string(b).replace(b.find(long_line) + 150, 1, std::string(1, '\0')) + end,
        mergerun::k_head + a + std::string(b).replace(b.find(long_line) + 150, 1, std::string(1, '\0')),
        mergerun::k_head + a + std::string(b).replace(b.find("%3"), 1, "7") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("%3"), 1, "@") + end,
        mergerun::k_head + a + std::string(b).replace(b.find("%3"), 1, "@"),
        mergerun::k_head + a + std::string(b).insert(b.find(long_line), "\n") + end,  // an empty line
        mergerun::k_head + a + a + b + end,                            // the same source twice
        mergerun::k_head + std::string(a).insert(a.find('\n'), "   ") + b + end,  // blanks after a name
    };
    int n = 0;
    for (const std::string& text : cases) expect_same_scan(text, "case " + std::to_string(n++));
    // Every file cut short anywhere.
    const std::string whole = mergerun::k_head + a + b + end;
    for (size_t cut = 0; cut <= whole.size(); ++cut) expect_same_scan(whole.substr(0, cut), "cut at " + std::to_string(cut));
}

// The record lines of a body are read 64 bytes at a time, with what a
// number or a line hands on across the border of two blocks: a line of
// each shape moved through every offset of the blocks, behind plain lines
// that take it there.
TEST(SymbolScan, LinesAcrossTheBordersOfTheBlocksAreScannedAsThePlainReadingScansThem) {
    const std::string shapes[] = {
        "123456789 1 2 3 4 t",           // nine digits, taken
        "1234567890 1 2 3 4 t",          // ten: the reading line by line tells
        "1 2 3 4 123456789",             // the fifth ends in the newline
        "1 2 3 4 1234567890",
        "1 2 3 4 12345678901 t",         // eleven: damage
        "12 3 4 5 6   ",                 // blanks at its end
        "1 2  3 4 5 t",                  // an empty number
        "1 2 3 4 5" + std::string(150, 'x'),  // no blank after the fifth
        "1 2 3 4 5 " + std::string(150, '7'),  // a long text of digits
        "%1,0,1,0,0,0",                  // a trailer too early
    };
    for (const std::string& shape : shapes)
        for (size_t shift = 0; shift < 70; ++shift) {
            std::vector<std::string> body = {"1 1 0 0 1 " + std::string(shift, 'a'), "2 2 0 0 1 b", shape,
                                             "3 3 0 0 1 " + std::string(100, 'c'), "%4,0,1,0,0,0"};
            std::string text = mergerun::k_head + mergerun::stored_record("a.c", body) + "END OF SYMBOLFILE\n";
            expect_same_scan(text, "\"" + shape + "\" at " + std::to_string(shift));
            if (HasFatalFailure()) return;
        }
}

TEST(SymbolScan, RealFilesChangedAtRandomAreScannedAsThePlainReadingScansThem) {
    std::mt19937 random(5);
    static const char bytes[] = {'\n', ' ', '0', '9', '1', '-', '\0', '%', '@', 'x', ','};
    int sound = 0, damaged = 0;
    for (const std::string& file : real_files()) {
        expect_same_scan(file, "the file unchanged");
        for (int i = 0; i < 1500; ++i) {
            std::string text = file;
            int changes = 1 + static_cast<int>(random() % 3);
            for (int c = 0; c < changes; ++c) {
                size_t at = random() % text.size();
                char b = bytes[random() % std::size(bytes)];
                switch (random() % 6) {
                case 0: text.insert(text.begin() + static_cast<long>(at), b); break;
                case 1: text.erase(at, 1 + random() % 3); break;
                case 2: text.resize(at); break;
                case 3: {  // a line again, elsewhere
                    size_t from = text.rfind('\n', at), to = text.find('\n', at);
                    if (from != std::string::npos && to != std::string::npos)
                        text.insert(random() % text.size(), text.substr(from + 1, to - from));
                    break;
                }
                default: text[at] = b;
                }
                if (text.empty()) break;
            }
            StoredFile stored;
            (symfile_scan(text, "a.c", false, stored) == SCAN_SOUND && !stored.torn ? sound : damaged)++;
            expect_same_scan(text, "change " + std::to_string(i));
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(sound, 300);  // changes that keep the file whole, often enough to count
    EXPECT_GT(damaged, 300);
}

}  // namespace

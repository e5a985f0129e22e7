// The scan of a stored symbol file: record lines of every shape, told apart
// as a plain reading of their grammar tells them.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "mergerun.h"
#include "symbol_scan.h"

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

}  // namespace

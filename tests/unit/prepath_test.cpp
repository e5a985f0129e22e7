// Path rules under a Windows style (drive letters, both separators, letter case
// ignored, dot runs that climb) and under the POSIX style of the product; exclusion
// patterns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "forked.h"
#include "platform.h"
#include "hash_map.h"
#include "parameters.h"
#include "prepath.h"
#include "source_records.h"
#include "symbol_file.h"
#include "testutil.h"

namespace {

using testutil::TempDir;

// A Windows machine whose current directory is D:\work and whose drive E
// stands in E:\elsewhere.
bool windows_dirs(int drive, std::string& dir) {
    // Index 0 stands for the current drive, 4 for D and 5 for E, as the "E:" cases below resolve.
    // Any other drive fails.
    switch (drive) {
    case 0: dir = "D:\\work"; return true;
    case 4: dir = "D:\\work"; return true;
    // The trailing separator checks that joining does not double it: "E:x.c" gives
    // "E:\elsewhere\x.c".
    case 5: dir = "E:\\elsewhere\\"; return true;
    // errno is set because message 12 prints the system text for it (see
    // AnUnreadableCurrentDirectoryIsMessage12).
    default: errno = ENOENT; return false;
    }
}

class WindowsStyle : public testing::Test {
protected:
    // The style applies to the whole process, so TearDown restores the POSIX style for later
    // tests.
    void SetUp() override {
        PathStyle style;
        style.windows = true;
        style.current_dir = windows_dirs;
        path_set_style(style);
    }
    void TearDown() override { path_set_style(posix_path_style()); }
};

// Runs of dots climb one level fewer than their length. "...", from D:\a\b, climbs two levels to
// D:\, and "...." climbs three, from D:\work\a\b\c to D:\work. A leading "..x" climbs one level
// before the name, while ".x" stays a name. A doubled separator collapses but keeps the one
// written, so "a//b" yields "a/b".
TEST_F(WindowsStyle, AbsoluteForms) {
    struct Case { const char* path; const char* absolute; } cases[] = {
        {"a.c", "D:\\work\\a.c"},
        {"", "D:\\work\\"},
        {"./x/../y.c", "D:\\work\\y.c"},
        {"a//b", "D:\\work\\a/b"},
        {"\\x.c", "D:\\x.c"},
        {"\\\\server\\share\\x.c", "\\\\server\\share\\x.c"},
        {"D:\\a\\b\\...\\c", "D:\\c"},
        {"D:\\..", "D:\\"},
        {"E:\\..\\..\\z", "D:\\z"},  // climbing past the top leaves the current drive's root
        {"..x", "D:\\x"},
        {".x", "D:\\work\\.x"},
        {"E:x.c", "E:\\elsewhere\\x.c"},
        {"e:..\\y", "E:\\y"},
        {"C:\\Temp\\.\\a\\..\\b.c", "C:\\Temp\\b.c"},
        {"a\\b\\c\\....\\d", "D:\\work\\d"},
    };
    for (const Case& c : cases) EXPECT_EQ(get_absolute_path(c.path), c.absolute) << c.path;
    // The drive is dropped, but a UNC path has no drive to drop and stays as it is.
    EXPECT_EQ(get_absolute_path_without_drive("a.c"), "\\work\\a.c");
    EXPECT_EQ(get_absolute_path_without_drive("\\\\server\\x"), "\\\\server\\x");
}

// This test is not a fixture, so it sets and restores the style itself.
TEST(PathStyles, AnUnreadableCurrentDirectoryIsMessage12) {
    PathStyle style;
    style.windows = true;
    style.current_dir = [](int, std::string&) {
        errno = EACCES;
        return false;
    };
    path_set_style(style);
    // EXPECT_EXIT runs the call in a child process, so the style is still in place for the next
    // check.
    EXPECT_EXIT(get_absolute_path("a.c"), testing::ExitedWithCode(1),
                "ZUB\\+\\+ error 12: Cannot get current directory: Permission denied");
    EXPECT_EQ(get_absolute_path("C:\\a.c"), "C:\\a.c");  // needs no directory
    path_set_style(posix_path_style());
}

TEST_F(WindowsStyle, ComparisonAndNames) {
    EXPECT_EQ(path_compare("D:/A/b.C", "d:\\a\\B.c"), 0);
    EXPECT_LT(path_compare("a", "b"), 0);
    EXPECT_GT(path_compare("ab", "a"), 0);
    EXPECT_TRUE(has_extension("a.c", "c"));
    EXPECT_FALSE(has_extension(".c", "c"));
    EXPECT_TRUE(has_extension("A.C", "c"));
    EXPECT_FALSE(has_extension("a.cc", "c"));
    EXPECT_EQ(find_base_name("D:x.c"), "x.c");
    // A drive prefix alone is not a directory part.
    EXPECT_EQ(copy_directory_part("D:x.c"), "");
    EXPECT_EQ(copy_directory_part("D:\\src/a.c"), "D:\\src/");
    // A dot inside a directory name is not an extension of the file.
    EXPECT_EQ(find_extension("D:\\a.b\\c"), "");
    EXPECT_EQ(find_extension("x.tar.gz"), ".gz");
    EXPECT_EQ(copy_base_name_without_extension("D:\\src\\.c"), "");
    EXPECT_EQ(copy_base_name_without_extension("a\\b.x.c"), "b.x");
    // The relative "a.C" is made absolute against D:\work and compared without case.
    EXPECT_TRUE(is_same_file_path("D:\\WORK\\a.c", "a.C"));
}

// A pattern without wildcards matches the path itself or anything below it, but only at a
// separator: "D:\srcx" does not match "D:\src". "*." matches names without an extension, and "*.*"
// needs a dot in the last component.
TEST_F(WindowsStyle, Patterns) {
    struct Case { const char* file; const char* pattern; bool match; } cases[] = {
        {"inc\\a.H", "*.h", true},
        {"makefile", "*.", true},
        {"a.c", "*.", false},
        {"a.b", "*.*", true},
        {"dir.x\\makefile", "*.*", false},
        {"D:\\src\\sub\\a.c", "D:\\src", true},
        {"D:\\src", "D:\\src", true},
        {"D:\\srcx\\a.c", "D:\\src", false},
        {"D:\\src\\a.c", "d:/SRC/", true},
        {"D:\\x\\test\\a.c", "D:\\*\\test\\*", true},
        {"D:\\x\\tests\\a.c", "D:\\*\\test\\*", false},
        {"D:\\work\\sub\\a.c", "sub", true},             // relative patterns are made absolute
        {"D:\\work\\a.c", "..\\work\\*.c", true},
        {"D:\\other\\a.c", "*\\work\\*", false},
        {"D:\\src\\a.cx\\b.c", "D:\\src\\*.c", false},  // no backtracking to the later ".c"
        {"D:\\src\\a.c\\b.c", "D:\\src\\*.c", true},    // the first ".c" ends at a directory
        {"D:\\a.h", "*\\deep\\dir\\tail\\a.h", false},  // shorter than the tail
    };
    for (const Case& c : cases) EXPECT_EQ(match_path_pattern(c.file, c.pattern), c.match) << c.file << " ~ " << c.pattern;
}

// Under the POSIX style, case counts and a backslash is an ordinary character. Names in angle
// brackets pass through unchanged, and an empty pattern matches nothing.
TEST(PosixStyle, AbsoluteFormsAndNames) {
    std::string cwd;
    ASSERT_TRUE(platform_getcwd(cwd));
    struct Case { const char* path; std::string absolute; } cases[] = {
        {"a.c", cwd + "/a.c"},
        {"/x/../y.c", "/y.c"},
        {"/..", "/"},
        {"//a//b/", "/a/b/"},
        {"/a/.../b", "/a/.../b"},  // three dots are a name
        {"/a/..x/b", "/a/..x/b"},
        {"/a\\b/../c", "/c"},      // a backslash is an ordinary character
        {"/a/./b/.", "/a/b/"},
        {"<built-in>", "<built-in>"},
        {"<command-line>", "<command-line>"},
    };
    for (const Case& c : cases) EXPECT_EQ(get_absolute_path(c.path), c.absolute) << c.path;
    EXPECT_EQ(get_absolute_path_without_drive("/C:/x"), "/C:/x");
    EXPECT_FALSE(has_extension("x.C", "c"));
    EXPECT_TRUE(has_extension("x.c", "c"));
    EXPECT_NE(path_compare("A.c", "a.c"), 0);
    EXPECT_EQ(find_base_name("dir/a\\b.c"), "a\\b.c");
    EXPECT_EQ(find_base_name("C:x.c"), "C:x.c");
    EXPECT_FALSE(match_path_pattern("/inc/a.H", "*.h"));
    EXPECT_TRUE(match_path_pattern("/inc/a.h", "*.h"));
    EXPECT_TRUE(match_path_pattern("/usr/include/stdio.h", "/usr/include"));
    EXPECT_FALSE(match_path_pattern("/usr/includes/x.h", "/usr/include"));
    EXPECT_TRUE(match_path_pattern("/a/test/b/c.c", "/*/test/*"));
    EXPECT_FALSE(match_path_pattern("/a.c", ""));
}

// 2000 components make a path longer than 20000 characters. The final ".." removes component1999.
// Nothing exists on disk, so the canonical form equals the absolute form.
TEST(PosixStyle, LongPathsHaveNoLimit) {
    std::string path = "/";
    for (int i = 0; i < 2000; ++i) path += "component" + std::to_string(i) + "/";
    path += "../x.c";
    std::string abs = get_absolute_path(path);
    EXPECT_GT(abs.size(), 20000u);
    EXPECT_TRUE(abs.ends_with("/component1998/x.c")) << abs.substr(abs.size() - 40);
    std::string canonical;
    get_canonical_path(canonical, path);
    EXPECT_EQ(canonical, abs);
}

TEST(PosixStyle, CanonicalFormsResolveLinksAndAreCachedOnce) {
    TempDir dir;
    // The temporary directory is resolved first, since it may itself lie under a link, and the
    // expected paths are built from the resolved form.
    std::filesystem::path real_dir = std::filesystem::canonical(dir.path());
    std::filesystem::create_directory(real_dir / "real");
    std::filesystem::create_directory_symlink("real", real_dir / "link");
    testutil::write_file((real_dir / "real" / "a.c").string(), "");

    std::string out;
    get_canonical_path(out, dir.file("link/a.c"));
    EXPECT_EQ(out, (real_dir / "real" / "a.c").string());
    get_canonical_path(out, dir.file("link/none.c"));
    EXPECT_EQ(out, dir.file("link/none.c"));  // a missing file keeps its absolute form
    get_canonical_path(out, "<command line>");
    EXPECT_EQ(out, "<command line>");

    init_path_cache();
    std::string later = dir.file("later.c");
    // later.c does not exist yet, so the cache stores its absolute form for this exact text.
    get_canonical_path(out, later);
    EXPECT_EQ(out, later);
    testutil::write_file(later, "");
    // Once the directory is moved and replaced by a link to it, a fresh resolution of later.c
    // would now pass through the link.
    std::filesystem::rename(dir.path(), dir.path() + ".moved");
    std::filesystem::create_directory_symlink(dir.path() + ".moved", dir.path());
    get_canonical_path(out, later);
    EXPECT_EQ(out, later);  // the first answer stands for the process
    // The doubled slash makes a different text, so there is no cached answer, and this one
    // resolves through the new link to the moved directory.
    get_canonical_path(out, dir.path() + "//later.c");  // another text is another entry
    EXPECT_EQ(out, real_dir.string() + ".moved/later.c");
    EXPECT_TRUE(is_same_file_path(dir.path() + "/./later.c", dir.path() + ".moved/later.c"));
    free_path_cache();
    // The link is removed and the directory moved back so that TempDir can clean up the original
    // path.
    std::filesystem::remove(dir.path());
    std::filesystem::rename(dir.path() + ".moved", dir.path());
}

class Exclusion : public testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        // Each test starts from an empty configuration and one source record, main.c, which
        // %INCLUDES% is judged against.
        cfg_create_store();
        g_source_records.clear();
        g_source_records.push_back(SourceFileRecord{dir.file("main.c"), "main.o", "gcc", LANG_C, {}, {}, {}, {}, {}});
        ASSERT_NE(src_first(), nullptr);
    }
    void TearDown() override {
        // The record list is emptied and the configuration recreated, so later tests find neither.
        g_source_records.clear();
        src_first();
        cfg_create_store();
    }
    // The helper asserts that the line parses, so a typo in a setting fails the test instead of
    // being ignored.
    void set(const char* line) { ASSERT_EQ(cfg_parse_assignment(line), MSG_NO_ERROR) << line; }
};

// %INCLUDES% excludes every file that is not a source record, including system headers and
// "<built-in>". NO_EXCLUDE brings back only the exact name my.h.
TEST_F(Exclusion, IncludesExceptOneHeader) {
    set("EXCLUDE=%INCLUDES%");
    set("NO_EXCLUDE=*/my.h");
    EXPECT_FALSE(is_file_excluded(dir.file("main.c")));
    // "./main.c" still counts as the source, so names are made absolute before they are compared.
    EXPECT_FALSE(is_file_excluded(dir.file("./main.c")));
    EXPECT_TRUE(is_file_excluded(dir.file("other.h")));
    EXPECT_TRUE(is_file_excluded("/usr/include/stdio.h"));
    EXPECT_TRUE(is_file_excluded("<built-in>"));
    EXPECT_FALSE(is_file_excluded(dir.file("inc/my.h")));
    EXPECT_TRUE(is_file_excluded(dir.file("inc/My.h")));  // names compare byte for byte
}

// NO_INCLUDE excludes on its own and also overrides NO_EXCLUDE: keep/generated/a.h is excluded
// although keep is brought back.
TEST_F(Exclusion, NoIncludeWinsOverNoExclude) {
    set("EXCLUDE=/usr/include,*.inl");
    set("NO_EXCLUDE=/usr/include/keep");
    set("NO_INCLUDE=*/generated/*");
    EXPECT_TRUE(is_file_excluded("/usr/include/stdio.h"));
    EXPECT_FALSE(is_file_excluded("/usr/include/keep/a.h"));
    EXPECT_TRUE(is_file_excluded("/usr/include/keep/generated/a.h"));
    EXPECT_TRUE(is_file_excluded(dir.file("x.inl")));
    EXPECT_FALSE(is_file_excluded(dir.file("x.c")));
    EXPECT_TRUE(is_file_excluded(dir.file("generated/x.c")));
}

// The empty quoted value is skipped. With no source records, %INCLUDES% matches nothing, so a
// header stays included.
TEST_F(Exclusion, EmptyValuesAreSkippedAndWithoutSourceIncludesMatchesNothing) {
    set("EXCLUDE=\"\",%INCLUDES%");
    g_source_records.clear();
    src_first();
    EXPECT_FALSE(is_file_excluded(dir.file("a.h")));
}

// A '?' is illegal, but the stop happens only when that value is examined. For a.c, EXCLUDE's
// "*.h" fails, so NO_EXCLUDE is never read.
TEST_F(Exclusion, AQuestionMarkStopsWithMessage0WhenItsValueIsExamined) {
    set("EXCLUDE=*.h");
    set("NO_EXCLUDE=a?.h");
    EXPECT_FALSE(is_file_excluded(dir.file("a.c")));  // NO_EXCLUDE is not examined
    EXPECT_EXIT(is_file_excluded(dir.file("a.h")), testing::ExitedWithCode(1),
                R"(ZUB\+\+ error 0: Configuration parameter NO_EXCLUDE has illegal value "a\?\.h")");
    set("EXCLUDE=x?.c,*.h");
    EXPECT_EXIT(is_file_excluded(dir.file("a.c")), testing::ExitedWithCode(1),
                R"(error 0: Configuration parameter EXCLUDE has illegal value "x\?\.c")");
}

}  // namespace

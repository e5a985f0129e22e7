// Tracked streams and whole text files.
#include <gtest/gtest.h>

#include <cerrno>

#include "preerror.h"
#include "files.h"
#include "testutil.h"

namespace {

using testutil::TempDir;
using testutil::write_file;

// Each case is written to the same file and read back. The byte-order mark is dropped. A line
// whose first character is '#' is dropped, even an unterminated last one, while '#' elsewhere in a
// line stays. CR LF becomes LF, but a lone CR stays. UTF-16 text with its mark is narrowed, then
// treated the same way.
TEST(ReadTextFile, EncodingsLineEndsAndComments) {
    struct Case { std::string bytes; std::string text; } cases[] = {
        {"", ""},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB\xBF-v\n", "-v\n"},
        {"# comment\n-v\n", "-v\n"},
        {"-v # not a comment\n  # kept\n#x", "-v # not a comment\n  # kept\n"},
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r", "a\rb\r"},
        {std::string("\xFF\xFE" "a\0\r\0\n\0#\0c\0\n\0b\0", 16), "a\nb"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        write_file(dir.file("t"), c.bytes);
        EXPECT_EQ(read_text_file(dir.file("t")), c.text);
    }
    // Every read has closed its stream by now, so no tracked stream is left open.
    EXPECT_EQ(tracked_file_count(), 0u);
}

TEST(ReadTextFile, LongTextWithCrLfAtEveryBoundary) {
    TempDir dir;
    std::string in, expected;
    // Line lengths cycle from 0 to 129, so the 300 CR LF pairs land at many different offsets in
    // the file, and each must still shrink to one LF.
    for (int i = 0; i < 300; ++i) {
        std::string line(static_cast<size_t>(i % 130), 'x');
        in += line + "\r\n";
        expected += line + "\n";
    }
    write_file(dir.file("long"), in);
    EXPECT_EQ(read_text_file(dir.file("long")), expected);
}

TEST(ReadTextFile, Failures) {
    TempDir dir;
    // Each bad byte pattern must end the run with error 24 and the reason shown in its pattern.
    struct Case { std::string bytes; const char* pattern; } cases[] = {
        {"\xFF\x00", "error 24: Cannot read file .*: Invalid byte-order mark"},
        {"\xEF\xBB\x00", "error 24: Cannot read file .*: Invalid byte-order mark"},
        {"\xFF\xFE\x41\x01", "error 24: Cannot read file .*: UTF-16 character"},
        {"\xFF\xFE\x41", "error 24: Cannot read file .*: Incomplete UTF-16"},
    };
    for (const Case& c : cases) {
        write_file(dir.file("bad"), c.bytes);
        // EXPECT_EXIT runs the read in a child process, because a failure ends that process with
        // exit code 1.
        EXPECT_EXIT(read_text_file(dir.file("bad")), testing::ExitedWithCode(1), c.pattern);
    }
    EXPECT_EXIT(read_text_file(dir.file("missing")), testing::ExitedWithCode(1),
                "error 22: Cannot open file .*missing: No such file or directory");
    // The directory opens but fails when read, so it reports error 24 rather than error 22.
    EXPECT_EXIT(read_text_file(dir.path()), testing::ExitedWithCode(1), "error 24: Cannot read file .*: Is a directory");
}

TEST(WriteTextFile, WritesAndReportsFailures) {
    TempDir dir;
    write_text_file("one\ntwo\n", dir.file("out"));
    EXPECT_EQ(testutil::read_file(dir.file("out")), "one\ntwo\n");
    EXPECT_EXIT(write_text_file("x", dir.file("no/such/dir")), testing::ExitedWithCode(1),
                "error 9: Cannot create file .*no/such/dir: No such file or directory");
    // /dev/full accepts the open but fails every write with ENOSPC, which reaches the
    // write-failure path; the check is skipped where the device is absent.
    if (testutil::path_exists("/dev/full")) {
        EXPECT_EXIT(write_text_file("x", "/dev/full"), testing::ExitedWithCode(1),
                    "error 34: Cannot write file /dev/full: No space left on device");
    }
    EXPECT_EQ(tracked_file_count(), 0u);
}

// The path that the exit handler of the test below looks at.
std::string g_flushed_path;

// The failed open comes first on purpose: the stream opened after it must still be tracked and
// closed by the fatal stop.
TEST(TrackedFiles, FatalStopClosesStreamsOpenedAfterAFailedOpen) {
    TempDir dir;
    g_flushed_path = dir.file("flushed");
    // The stop must have closed (and so flushed) the streams before the exit
    // handlers run; exit() alone would flush them only after the handlers.
    EXPECT_EXIT(
        {
            std::atexit([] {
                // The handler prints how many tracked streams are still open and what reached the
                // disk.
                fprintf(stderr, "open at exit: %zu, on disk: [%s]\n", tracked_file_count(),
                        testutil::read_file(g_flushed_path).c_str());
            });
            EXPECT_EQ(open_tracked_file(dir.file("no/dir"), "r"), nullptr);
            FILE* f = open_tracked_file(g_flushed_path, "w");
            setvbuf(f, nullptr, _IOFBF, 4096);
            fputs("buffered", f);
            report_error(MSG_CANNOT_CREATE_TEMP, REPORT_FATAL);
        },
        testing::ExitedWithCode(1), "error 27: Cannot create temporary file\nopen at exit: 0, on disk: \\[buffered\\]\n");
}

TEST(ErrorText, GivesARealReasonEvenWithoutAnErrorNumber) {
    EXPECT_EQ(error_text(ENOENT), "No such file or directory");
    // Even errno 0 yields a reason: the input/output error text.
    EXPECT_EQ(error_text(0), "Input/output error");
}

TEST(TrackedFiles, ExistsIsFalseForDirectoriesAndMissingFiles) {
    TempDir dir;
    write_file(dir.file("f"), "");
    EXPECT_TRUE(file_exists(dir.file("f")));
    EXPECT_FALSE(file_exists(dir.file("g")));
    // A directory path counts as not existing.
    EXPECT_FALSE(file_exists(dir.path()));
}

}  // namespace

// The configuration log: its file, the 75-column wrapping and the parameter
// lines. The only test of this process that opens the log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "config_log.h"
#include "parameters.h"
#include "testutil.h"

namespace {

TEST(ConfigLog, WrapsAt75ColumnsAndAppendsAfterAReopen) {
    testutil::TempDir dir;
    // A trailing separator gives no second one.
    testutil::ScopedEnv env({{"TEMP", std::nullopt}, {"TMP", std::nullopt}, {"TMPDIR", dir.path() + "/"}});

    // TIMER is longer than a log line, so it has to wrap. EXCLUDE is set in the default section
    // and again in gcc, and gcc stays selected when the log is written.
    cfg_create_store();
    std::string long_value(100, 'v');
    cfg_parse_assignment("TIMER=" + long_value);
    cfg_parse_assignment("EXCLUDE=/a, /b");
    cfg_select_section("gcc");
    cfg_parse_assignment("EXCLUDE=/c");

    // Nothing is written while the log is closed; the text never shows up in the file.
    log_write("nothing while closed");
    EXPECT_FALSE(log_is_open());
    ASSERT_TRUE(log_open("zub"));
    // A second open of an open log reports success and keeps the same file.
    EXPECT_TRUE(log_open("zub"));  // already open
    const std::string path = log_get_file_name();
    EXPECT_TRUE(std::regex_match(path, std::regex(dir.path() + "/zublog/zublog_[0-9]{8}_[0-9]{6}_[0-9]{5,}\\.txt")))
        << path;
    EXPECT_TRUE(std::regex_match(log_get_date(), std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} .* [0-9]{4}\n")));

    cfg_dump_param(PARAM_TIMER);
    cfg_dump_param(PARAM_EXCLUDE);
    cfg_dump_param(PARAM_LIBRARY);
    // A null pointer is written as "(null)", with no line end after it.
    log_write(static_cast<const char*>(nullptr));
    // The line end after the 69 x's starts the count again, so the 80 y's wrap into 75 and 5.
    log_write(std::string(69, 'x') + "\n" + std::string(80, 'y'));
    log_newline();
    log_close();
    EXPECT_FALSE(log_is_open());
    log_write_line("lost");

    // Reopening gives the same file name and appends to what is already there.
    ASSERT_TRUE(log_open("zub"));
    EXPECT_EQ(log_get_file_name(), path);
    log_write_line("again");
    log_close();

    // "- TIMER=" is 8 characters, so 67 value characters fill the 75 columns. EXCLUDE shows only
    // gcc's "/c".
    EXPECT_EQ(testutil::read_file(path), "- TIMER=" + long_value.substr(0, 67) + "\n" + long_value.substr(67) + "\n" +
                                             "- EXCLUDE=/c\n"
                                             "- LIBRARY=\n"
                                             "(null)" + std::string(69, 'x') + "\n" + std::string(75, 'y') +
                                             "\nyyyyy\n"
                                             "again\n");
    struct stat st;
    ASSERT_EQ(stat((dir.path() + "/zublog").c_str(), &st), 0);
    // The log directory is open to its owner only (0700), and the file is read-write for its owner
    // only (0600).
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

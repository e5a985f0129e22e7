// The fuzz harnesses' scratch folders: a folder goes only when the lock of
// its "live" file is free, whatever the pid in its name says; a harness takes
// the first free name, so one run alone gets the same folder every time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "forked.h"
#include "fuzz_scratch.h"
#include "testutil.h"

namespace {

using testutil::path_exists;

TEST(FuzzScratch, OnlyFoldersWithAFreeLockAreRemoved) {
    testutil::TempDir base;
    // A live harness of this process (its lock is held by another open file
    // than the one the removal opens) and one of a process that has ended.
    std::string own;
    ASSERT_TRUE(fuzz::make_live_folder(base.path(), "fuzz_x", own));
    EXPECT_EQ(own, base.file("zubfuzz-fuzz_x-0"));
    EXPECT_TRUE(path_exists(own + "/live"));
    EXPECT_TRUE(std::filesystem::is_empty(own + "/work"));
    EXPECT_FALSE(path_exists(own + "/live.new"));
    std::string ended;
    forked::Result child = forked::run([&] {
        std::string folder;
        if (!fuzz::make_live_folder(base.path(), "fuzz_x", folder)) std::_Exit(2);
        testutil::write_file(base.file("ended"), folder);
        std::_Exit(0);  // no exit handlers, as after a failure
    });
    ASSERT_EQ(child.status, 0);
    ended = testutil::read_file(base.file("ended"));
    ASSERT_TRUE(path_exists(ended + "/live"));
    EXPECT_EQ(ended, base.file("zubfuzz-fuzz_x-1"));

    // Made by hand: a lock that a harness holds (here, an open file of this
    // test's own) under a pid that no process here has, as for a harness of
    // another pid namespace; a lock nobody holds; a folder without the file
    // (one being made, or of an older harness) whose pid no process has.
    auto folder = [&](const std::string& name, bool live_file) {
        std::string path = base.file(name);
        mkdir(path.c_str(), 0700);
        if (live_file) testutil::write_file(path + "/live", "");
        return path;
    };
    std::string held = folder("zubfuzz-999999998-held", true);
    int fd = open((held + "/live").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    std::string free_lock = folder("zubfuzz-p2-free", true);
    std::string no_file = folder("zubfuzz-999999999-old", false);
    std::string other = folder("other-p3", true);

    fuzz::remove_ended_folders(base.path());
    EXPECT_TRUE(path_exists(own));
    EXPECT_TRUE(path_exists(held));
    EXPECT_TRUE(path_exists(no_file));
    EXPECT_TRUE(path_exists(other));
    EXPECT_FALSE(path_exists(ended));
    EXPECT_FALSE(path_exists(free_lock));

    // The ended harness's name is free again for the next one.
    forked::Result next = forked::run([&] {
        std::string folder;
        std::_Exit(fuzz::make_live_folder(base.path(), "fuzz_x", folder) && folder == ended ? 0 : 2);
    });
    EXPECT_EQ(next.status, 0);
    fuzz::remove_ended_folders(base.path());

    // Once its holder lets go, the folder goes with the next removal.
    close(fd);
    fuzz::remove_ended_folders(base.path());
    EXPECT_FALSE(path_exists(held));
    EXPECT_TRUE(path_exists(own));
}

}  // namespace

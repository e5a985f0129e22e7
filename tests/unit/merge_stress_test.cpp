// Many processes merging into one symbol file at once, and merges killed at
// random moments: nothing lost, nothing torn, no lock left.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>

#include "symcheck.h"
#include "testutil.h"

extern char** environ;

namespace {

using testutil::TempDir;

// Starts the merge worker with ZUB_LOCK_MAX_WAIT set to wait (unset when null);
// with take_back, every third source of its own is taken back.
pid_t start_worker(const std::string& symfile, int worker, int merges, int shared, const char* wait,
                   bool take_back = false) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 18) != "ZUB_LOCK_MAX_WAIT=") env.emplace_back(*e);
    if (wait) env.push_back(std::string("ZUB_LOCK_MAX_WAIT=") + wait);
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {ZUB_MERGE_WORKER, symfile, std::to_string(worker), std::to_string(merges),
                                     std::to_string(shared)};
    if (take_back) args.push_back("take-back");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Every record whole: its stored checksum is the one its lines give.
void expect_sound(const symcheck::File& f) {
    EXPECT_EQ(f.error, "");
    for (const symcheck::Record& r : f.records) EXPECT_EQ(r.checksum, r.recomputed) << r.id;
}

struct StressCase {
    int workers;
    const char* wait;
    bool take_back = false;  // every third source of a worker's own is taken back
};

void PrintTo(const StressCase& c, std::ostream* os) {
    *os << c.workers << " processes, " << (c.wait ? "lock file" : "flock") << (c.take_back ? ", take-backs" : "");
}

class MergeStress : public testing::TestWithParam<StressCase> {};

TEST_P(MergeStress, OneRecordPerSourceAndNoUpdateLost) {
    constexpr int merges = 100, shared = 10;
    const StressCase& c = GetParam();
    TempDir dir;
    std::string base = dir.file("MON");
    std::vector<pid_t> pids;
    for (int w = 0; w < c.workers; ++w) pids.push_back(start_worker(base, w, merges, shared, c.wait, c.take_back));
    for (pid_t pid : pids) EXPECT_EQ(wait_for(pid), 0);

    symcheck::File f = symcheck::parse(testutil::read_file(base + ".sym"));
    expect_sound(f);
    std::map<std::string, unsigned> counts;
    for (const symcheck::Record& r : f.records) {
        EXPECT_TRUE(counts.emplace(r.id, r.count).second) << "twice: " << r.id;
    }
    int taken_back = 0;
    for (int w = 0; w < c.workers; ++w)
        for (int i = 0; i < merges; i += 2) {
            auto it = counts.find("new-w" + std::to_string(w) + "-" + std::to_string(i) + ".c");
            if (c.take_back && i % 6 == 4) {
                EXPECT_EQ(it, counts.end()) << "not taken back: " << it->first;
                ++taken_back;
                continue;
            }
            ASSERT_NE(it, counts.end());
            EXPECT_EQ(it->second, 0u);
        }
    EXPECT_EQ(counts.size(), static_cast<size_t>(c.workers * merges / 2 + shared - taken_back));
    // Every merge of a shared source changed it: all but the first counted.
    for (int s = 0; s < shared; ++s)
        EXPECT_EQ(counts["shared-" + std::to_string(s) + ".c"], static_cast<unsigned>(c.workers * merges / 2 / shared - 1));
    EXPECT_EQ(testutil::entries_of(dir.path()), std::vector<std::string>{"MON.sym"});
}

INSTANTIATE_TEST_SUITE_P(Processes, MergeStress,
                         // The wait per holder is far longer than any merge takes, even on a loaded machine.
                         testing::Values(StressCase{8, nullptr}, StressCase{16, nullptr}, StressCase{8, "600"},
                                         StressCase{16, "600"}, StressCase{8, nullptr, true},
                                         StressCase{8, "600", true}),
                         [](const testing::TestParamInfo<StressCase>& info) {
                             return std::to_string(info.param.workers) + (info.param.wait ? "_lock_file" : "_os_lock") +
                                    (info.param.take_back ? "_take_backs" : "");
                         });

// Everyone starts behind a lock file whose holder has ended: they wait for the
// limit, then one of them takes it over and the others wait for it in turn.
// Were two to win at once, one of their records would be lost.
TEST(MergeTakeover, AStaleLockFileGoesToOneWaiterAtATime) {
    constexpr int workers = 16;
    TempDir dir;
    std::string base = dir.file("MON");
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    wait_for(gone);
    testutil::write_file(base + ".sym.lock", std::to_string(gone) + "\n");
    std::vector<pid_t> pids;
    for (int w = 0; w < workers; ++w) pids.push_back(start_worker(base, w, 1, 1, "2"));
    for (pid_t pid : pids) EXPECT_EQ(wait_for(pid), 0);
    symcheck::File f = symcheck::parse(testutil::read_file(base + ".sym"));
    expect_sound(f);
    EXPECT_EQ(f.records.size(), static_cast<size_t>(workers));
    EXPECT_EQ(testutil::entries_of(dir.path()), std::vector<std::string>{"MON.sym"});
}

// The checker of the kill test: an add cut short over the old end line
// leaves the part of its record that it wrote, then the rest of that line.
TEST(MergeKill, TheCheckerTakesARecordCutOverTheEndLineAsATornTail) {
    const std::string head = "ZUB++ sym 9\nSat Dec 12 23:07:31 2026\n";
    for (const char* tail : {"@new-w12-4.c\nFILE\n", "@new-w1OLFILE\n", "@n.c\n1 1YMBOLFILE\n"}) {
        symcheck::File f = symcheck::parse(head + tail, true);
        EXPECT_EQ(f.error, "") << tail;
        EXPECT_TRUE(f.torn) << tail;
        EXPECT_NE(symcheck::parse(head + tail).error, "") << tail;
    }
    // Anything else in its place is damage.
    EXPECT_EQ(symcheck::parse(head + "@new-w12-4.c\nFILE\nmore\n", true).error, "bad header: FILE");
}

// A merge, or the take-back of a record (every other round), killed at any
// moment loses no record that an earlier merge completed, and leaves either
// a whole file or one whose torn tail, after the last complete record, the
// next merge drops: the next worker never fails.
TEST(MergeKill, AKilledMergeLeavesAWholeFileThatTheNextMergeAccepts) {
    TempDir dir;
    std::string base = dir.file("MON"), sym = base + ".sym";
    std::mt19937 random(std::random_device{}());
    std::set<std::string> held;
    for (int round = 0; round < 40; ++round) {
        const char* wait = round % 10 == 9 ? "1" : nullptr;
        pid_t pid = start_worker(base, round, 60, 3, wait, round % 2 == 1);
        usleep(std::uniform_int_distribution<useconds_t>(0, 40000)(random));
        kill(pid, SIGKILL);
        int status = wait_for(pid);
        EXPECT_TRUE(status == 128 + SIGKILL || status == 0) << "round " << round << ": " << status;
        if (!testutil::path_exists(sym)) continue;
        symcheck::File f = symcheck::parse(testutil::read_file(sym), true);
        if (f.records.empty() && f.error == "no identification line") {
            // Killed between creating the file to lock it and its first content.
            EXPECT_EQ(std::filesystem::file_size(sym), 0u);
            continue;
        }
        expect_sound(f);
        std::set<std::string> now;
        for (const symcheck::Record& r : f.records) now.insert(r.id);
        for (const std::string& id : held) EXPECT_TRUE(now.count(id)) << "lost " << id << " in round " << round;
        held = now;
    }
    // The next merges take the file as it is, a stale lock file included.
    EXPECT_EQ(wait_for(start_worker(base, 999, 2, 3, "1")), 0);
    EXPECT_EQ(wait_for(start_worker(base, 998, 2, 3, nullptr)), 0);
    symcheck::File f = symcheck::parse(testutil::read_file(sym));
    expect_sound(f);
    std::set<std::string> now;
    for (const symcheck::Record& r : f.records) now.insert(r.id);
    for (const std::string& id : held) EXPECT_TRUE(now.count(id)) << "lost " << id;
    EXPECT_TRUE(now.count("new-w999-0.c"));
    EXPECT_FALSE(testutil::path_exists(sym + ".lock"));
    // The new files and unlinked lock files of killed merges went with them;
    // only one whose process id some other process has taken since may stay.
    std::regex leftover(R"re(MON\.sym\.(\d+)\.new|MON\.sym\.lock\.(\d+))re");
    for (const std::string& name : testutil::entries_of(dir.path())) {
        if (name == "MON.sym") continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, leftover)) << name;
        pid_t pid = static_cast<pid_t>(std::stol(m[1].matched ? m[1].str() : m[2].str()));
        EXPECT_EQ(kill(pid, 0), 0) << "left behind: " << name;
    }
}

}  // namespace

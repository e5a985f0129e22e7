// Temporary files: names, the private folder, exclusive creation and removal
// at every end of the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "e2eutil.h"
#include "forked.h"
#include "preerror.h"
#include "options.h"
#include "platform_fs.h"
#include "platform_lock.h"
#include "parameters.h"
#include "temp_files.h"
#include "testutil.h"

namespace {

using testutil::path_exists;
using testutil::TempDir;

mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void set_temp_env(const char* temp, const char* tmp, const char* tmpdir) {
    auto put = [](const char* name, const char* value) {
        testutil::set_env(name, value ? std::optional<std::string>(value) : std::nullopt);
    };
    put("TEMP", temp);
    put("TMP", tmp);
    put("TMPDIR", tmpdir);
}

TEST(TempFiles, NamesLieInAPrivateFolderAndAreCreatedExclusively) {
    TempDir dir;
    forked::Result r = forked::run([&] {
        set_temp_env(nullptr, "", dir.path().c_str());  // an empty TMP counts as unset
        cfg_create_store();
        std::string a = make_temp_file_name(".main.i", false);
        std::string b = make_temp_file_name(".main.i", false);
        std::string c = make_temp_file_name("", false);
        std::printf("%s\n%s\n%s\n%s\n%d\n", temp_directory().c_str(), a.c_str(), b.c_str(), c.c_str(), getpid());
        std::fflush(stdout);
        std::_Exit(0);  // keep everything for the checks
    });
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out = forked::lines_of(r.out);
    ASSERT_EQ(out.size(), 5u);
    const std::string& folder = out[0];
    EXPECT_EQ(folder.rfind(dir.path() + "/zub-", 0), 0u) << folder;
    EXPECT_EQ(mode_of(folder), 0700u);
    std::string prefix = folder + "/ZUB." + out[4] + ".";
    EXPECT_EQ(out[1], prefix + "0.main.i");
    EXPECT_EQ(out[2], prefix + "1.main.i");
    EXPECT_EQ(out[3], prefix + "2");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(path_exists(out[i])) << out[i];
        EXPECT_EQ(mode_of(out[i]), 0600u);
    }
}

TEST(TempFiles, TheConfiguredDirectoryComesFirstAndTakenNamesAreSkipped) {
    TempDir configured, temp;
    forked::Result r = forked::run([&] {
        set_temp_env(temp.path().c_str(), nullptr, nullptr);
        cfg_create_store();
        cfg_parse_assignment("TMP_DIRECTORY=" + configured.path() + "/");
        std::string a = make_temp_file_name(".x", true);
        // Plant the next name: it is skipped, never opened.
        std::string planted = a.substr(0, a.rfind('.', a.size() - 3) + 1) + "1.x";
        symlink("/etc/passwd", planted.c_str());
        std::string b = make_temp_file_name(".x", true);
        std::printf("%s\n%s\n", a.c_str(), b.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out = forked::lines_of(r.out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].rfind(configured.path() + "/zub-", 0), 0u) << out[0];
    EXPECT_TRUE(out[0].ends_with(".0.x"));
    EXPECT_TRUE(out[1].ends_with(".2.x")) << out[1];
}

TEST(TempFiles, Suffixes) {
    EXPECT_EQ(make_temp_suffix("My File+.c", ".i"), ".My_File_.i");
    EXPECT_EQ(make_temp_suffix("src/My File+.c", ".c"), ".My_File_.c");
    EXPECT_EQ(make_temp_suffix("dir.x/a-b_c.d.cpp", ".i"), ".a-b_c.d.i");
    EXPECT_EQ(make_temp_suffix("dir/.c", ".i"), "..i");
    EXPECT_EQ(make_temp_suffix("makefile", ""), ".makefile");
}

// Every way out of the process removes the files made for removal and the
// folder; -k keeps what the callers kept and the folder with them.
TEST(TempFiles, RemovedAtTheNormalEndTheUsageExitAndTheFatalStop) {
    enum End { NORMAL, USAGE, FATAL, KEEP };
    for (End end : {NORMAL, USAGE, FATAL, KEEP}) {
        TempDir dir;
        forked::Result r = forked::run([&] {
            set_temp_env(dir.path().c_str(), nullptr, nullptr);
            cfg_create_store();
            g_opts.keep = end == KEEP;
            std::string removed = make_temp_file_name(".frag", true);
            std::string kept = make_temp_file_name(".i", end != KEEP);
            std::string never = make_temp_file_name(".rsp", end != KEEP);
            unlink(never.c_str());  // a name whose file was never written is skipped
            testutil::write_file(kept, "text");
            std::printf("%s\n%s\n%s\n", temp_directory().c_str(), removed.c_str(), kept.c_str());
            std::fflush(stdout);
            if (end == USAGE) report_error(MSG_USAGE, REPORT_FATAL);
            if (end == FATAL) report_error(MSG_OUT_OF_MEMORY, REPORT_FATAL);
        });
        std::vector<std::string> out = forked::lines_of(r.out);
        ASSERT_GE(out.size(), 3u) << r.out;
        EXPECT_EQ(r.status, end == FATAL ? 1 : 0);
        EXPECT_FALSE(path_exists(out[1])) << end;
        EXPECT_EQ(path_exists(out[2]), end == KEEP) << end;
        EXPECT_EQ(path_exists(out[0]), end == KEEP) << end;
    }
}

// A terminating signal ends the process without its exit handlers: the folder
// goes first, with what the tools left in it, unless -k keeps it. A signal
// that the process ignores stays ignored.
TEST(TempFiles, ATerminatingSignalRemovesTheFolderFirst) {
    struct Case { int sig; bool keep, ignored; } cases[] = {
        {SIGTERM, false, false}, {SIGINT, false, false}, {SIGHUP, false, false},
        {SIGQUIT, false, false}, {SIGTERM, true, false}, {SIGINT, false, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        forked::Result r = forked::run([&] {
            signal(c.sig, c.ignored ? SIG_IGN : SIG_DFL);
            if (c.sig == SIGQUIT) {
                struct rlimit none = {0, 0};
                setrlimit(RLIMIT_CORE, &none);
            }
            set_temp_env(dir.path().c_str(), nullptr, nullptr);
            cfg_create_store();
            g_opts.keep = c.keep;
            std::string name = make_temp_file_name(".i", !c.keep);
            testutil::write_file(name, "text");
            testutil::write_file(temp_directory() + "/made-by-a-tool", "");
            std::printf("%s\n", temp_directory().c_str());
            std::fflush(stdout);
            raise(c.sig);
            std::_Exit(0);  // no exit handler
        });
        std::vector<std::string> out = forked::lines_of(r.out);
        ASSERT_EQ(out.size(), 1u) << r.err;
        EXPECT_EQ(r.status, c.ignored ? 0 : 128 + c.sig) << c.sig;
        EXPECT_EQ(path_exists(out[0]), c.keep || c.ignored) << c.sig;
    }
}

// zub ended by SIGTERM while it waits for the preprocessor: the signal ends
// it, and nothing of it stays in the temporary directory.
TEST(TempFiles, TheBinaryLeavesNothingWhenASignalEndsIt) {
    testutil::ZubWork work;
    work.write("a.c", "int main(void) { return 0; }\n");
    std::string cc = work.script("gcc", "case \" $* \" in *\" -E \"*) kill -TERM $PPID;; esac\n");
    testutil::RunResult r = work.zub({cc, "-c", "a.c"});
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(work.tmp())) << testutil::list_files(work.tmp()).size();
}

TEST(TempFiles, AForkedChildRemovesNothingOfItsParent) {
    TempDir dir;
    forked::Result r = forked::run([&] {
        set_temp_env(dir.path().c_str(), nullptr, nullptr);
        cfg_create_store();
        std::string name = make_temp_file_name(".i", true);
        pid_t child = fork();
        if (child == 0) std::exit(0);
        int status;
        waitpid(child, &status, 0);
        std::printf("%d\n", testutil::path_exists(name) ? 1 : 0);
    });
    EXPECT_EQ(r.out, "1\n");
}

TEST(TempFiles, AnUnusableDirectoryIsMessage9) {
    TempDir dir;
    forked::Result r = forked::run([&] {
        set_temp_env((dir.path() + "/missing").c_str(), nullptr, nullptr);
        cfg_create_store();
        make_temp_file_name(".i", true);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ZUB++ error 9: Cannot create file " + dir.path() + "/missing/zub-"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("-XXXXXX: No such file"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// The identity of a process that has ended: a forked child that tells it and exits.
ProcessIdentity ended_process() {
    forked::Result r = forked::run([] {
        ProcessIdentity self;
        if (!process_identity_of_self(self)) std::_Exit(2);
        std::printf("%ld %llu\n", self.pid, static_cast<unsigned long long>(self.start));
        std::fflush(stdout);
        std::_Exit(0);
    });
    ProcessIdentity id;
    unsigned long long start = 0;
    EXPECT_EQ(std::sscanf(r.out.c_str(), "%ld %llu", &id.pid, &start), 2) << r.out;
    id.start = start;
    return id;
}

// A folder below dir with a file in it.
std::string plant_folder(const TempDir& dir, const std::string& name) {
    std::string path = dir.file(name);
    std::filesystem::create_directory(path);
    chmod(path.c_str(), 0700);
    testutil::write_file(path + "/ZUB.1.0.a.i", "left behind");
    return path;
}

// Makes this process's temporary folder in dir, which removes what killed
// processes left there.
void make_folder_in(const TempDir& dir) {
    forked::Result r = forked::run([&] {
        set_temp_env(dir.path().c_str(), nullptr, nullptr);
        cfg_create_store();
        make_temp_file_name(".i", true);
    });
    ASSERT_EQ(r.status, 0) << r.err;
}

}  // namespace

// A folder goes only when it is a real folder of this user, its name records
// a process of this machine's boot and pid namespace, that process has ended
// (or its id now belongs to a process that started at another time), and -k
// did not mark it as kept.
TEST(TempFiles, FoldersOfEndedProcessesGoAndNoOthers) {
    ProcessIdentity ended = ended_process();
    ProcessIdentity self;
    ASSERT_TRUE(process_identity_of_self(self));
    ProcessIdentity reused{self.pid, self.start + 1};
    std::string ended_stem = temp_folder_stem(ended);
    ASSERT_FALSE(ended_stem.empty());
    ASSERT_EQ(process_life(ended), PROCESS_ENDED);
    ASSERT_EQ(process_life(self), PROCESS_LIVES);
    ASSERT_EQ(process_life(reused), PROCESS_ENDED);

    TempDir dir, elsewhere;
    struct Case {
        std::string name;
        bool goes;
    };
    std::vector<Case> cases = {
        {ended_stem + "aB3xYz", true},
        {temp_folder_stem(reused) + "q1w2e3", true},
        {temp_folder_stem(self) + "Zz9Zz9", false},                      // a live process
        {"zub-0123456789abcdef-" + std::to_string(ended.pid) + "-" + std::to_string(ended.start) + "-aaaaaa",
         false},                                                          // another boot or pid namespace
        {"zub-Ab12Cd", false},                                            // a name that records no process
        {ended_stem + "toolong1", false},
        {ended_stem + "kept01", false},                                   // marked by -k
    };
    for (const Case& c : cases) plant_folder(dir, c.name);
    testutil::write_file(dir.file(ended_stem + "kept01") + "/.zub-kept", "");
    // A file and a link under the name of an abandoned folder: neither is
    // removed, nor what the link points to.
    testutil::write_file(dir.file(ended_stem + "file01"), "a file");
    plant_folder(elsewhere, "target");
    ASSERT_EQ(symlink(elsewhere.file("target").c_str(), dir.file(ended_stem + "link01").c_str()), 0);
    // Another user's folder stays (only root can make one here).
    bool as_root = geteuid() == 0;
    if (as_root) {
        std::string theirs = plant_folder(dir, ended_stem + "theirs");
        ASSERT_EQ(lchown(theirs.c_str(), 65534, 65534), 0);
        ASSERT_EQ(lchown((theirs + "/ZUB.1.0.a.i").c_str(), 65534, 65534), 0);
    }

    make_folder_in(dir);

    for (const Case& c : cases) EXPECT_EQ(path_exists(dir.file(c.name)), !c.goes) << c.name;
    EXPECT_TRUE(path_exists(dir.file(ended_stem + "file01")));
    EXPECT_TRUE(fs_is_symlink(dir.file(ended_stem + "link01")));
    EXPECT_TRUE(path_exists(elsewhere.file("target/ZUB.1.0.a.i")));
    if (as_root) {
        EXPECT_TRUE(path_exists(dir.file(ended_stem + "theirs/ZUB.1.0.a.i")));
    }
}

// zub killed with SIGKILL again and again, in its preprocessor run: each kill
// leaves its folder, which the next run removes, killed or not.
TEST(TempFiles, FoldersOfKilledRunsGoWithTheNextRun) {
    testutil::ZubWork work;
    work.write("a.c", "int main(void) { return 0; }\n");
    std::string killer = work.script("gcc", "case \" $* \" in *\" -E \"*) kill -KILL $PPID; exit 0;; esac\n"
                                            "exec /usr/bin/gcc \"$@\"\n");
    std::vector<std::string> left;
    for (int i = 0; i < 5; ++i) {
        testutil::RunResult r = work.zub({killer, "-c", "a.c"});
        ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
        std::vector<std::string> now = testutil::entries_of(work.tmp());
        ASSERT_EQ(now.size(), 1u);
        EXPECT_NE(now, left);
        left = now;
    }

    std::string cc = work.script("cc/gcc", "exec /usr/bin/gcc \"$@\"\n");
    testutil::RunResult r = work.zub({cc, "-c", "a.c"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testutil::entries_of(work.tmp()), std::vector<std::string>{});
}

// The folder of a zub that still runs stays, with its files: that run ends
// well after another has come and gone. A folder that -k kept stays too, also
// when its run was killed.
TEST(TempFiles, FoldersOfLiveAndKeptRunsStay) {
    testutil::ZubWork work;
    work.write("a.c", "int main(void) { return 0; }\n");
    std::string started = work.file("started"), release = work.file("release");
    std::string waiting = work.script(
        "wait/gcc", "case \" $* \" in *\" -E \"*) : > " + started + "\n"
                    "  i=0; while [ ! -e " + release + " ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done;; esac\n"
                    "exec /usr/bin/gcc \"$@\"\n");
    std::string cc = work.script("cc/gcc", "exec /usr/bin/gcc \"$@\"\n");

    testutil::RunResult live;
    std::thread first([&] { live = work.zub({waiting, "-c", "a.c", "-o", "live.o"}); });
    for (int i = 0; i < 600 && !path_exists(started); ++i) usleep(50000);
    ASSERT_TRUE(path_exists(started));
    testutil::RunResult other = work.zub({cc, "-c", "a.c", "-o", "other.o"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(testutil::entries_of(work.tmp()).size(), 1u);
    testutil::write_file(release, "");
    first.join();
    EXPECT_EQ(live.status, 0) << live.err;
    EXPECT_TRUE(path_exists(work.file("live.o")));

    std::string killer = work.script("kill/gcc", "case \" $* \" in *\" -E \"*) exec /usr/bin/gcc \"$@\";; esac\n"
                                                 "kill -KILL $PPID\n");
    testutil::RunResult killed = work.zub({"-k", killer, "-c", "a.c"});
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    std::vector<std::string> kept = testutil::entries_of(work.tmp());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(work.zub({cc, "-c", "a.c"}).status, 0);
    EXPECT_EQ(testutil::entries_of(work.tmp()), kept);
    EXPECT_TRUE(path_exists(work.tmp() + "/" + kept[0] + "/.zub-kept"));
}

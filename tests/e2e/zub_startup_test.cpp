// The zub binary's start-up: usage screen, option errors, the -V banner and
// configuration search report, the configuration files in their search order,
// and the -dump-config log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "preerror.h"
#include "testutil.h"

namespace {

using testutil::RunOptions;
using testutil::RunResult;
using testutil::TempDir;
using testutil::write_file;

// Runs zub in `cwd` with nothing of the machine's configuration: no ZUBHOME,
// ZUBINIT or ZUBOPTS unless given, and the log folder in `temp`.
RunResult zub(const std::vector<std::string>& args, const std::string& cwd, const std::string& temp,
              std::map<std::string, std::optional<std::string>> env = {}) {
    // TEMP is set after the caller's map is moved in, so it always points at `temp`, even when the
    // caller passed a TEMP of its own. The other variables reach zub only when a caller names
    // them; an entry set to std::nullopt is part of the map all the same.
    RunOptions options;
    options.clean_env = true;
    options.cwd = cwd;
    options.env = std::move(env);
    options.env["TEMP"] = temp;
    // argv is the zub binary followed by the caller's words as they stand, with no quoting or
    // splitting.
    std::vector<std::string> argv = {testutil::zub_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testutil::run(argv, options);
}

// Captures what print_banner writes to stderr in this test process, so the -V reports below are
// compared against that function's text rather than a copy of its words.
std::string banner() {
    testing::internal::CaptureStderr();
    print_banner();
    return testing::internal::GetCapturedStderr();
}

// The log's "Current directory" line holds the resolved path, and a temporary folder may sit
// behind a symbolic link, so the expected text resolves it too. If realpath fails, the path is
// used as given.
std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? buf : path;
}

// The one log file a run wrote under `temp`.
std::string only_log(const std::string& temp) {
    // Expects exactly one entry in temp/zublog. When there is none, it returns an empty name
    // instead of indexing an empty vector, so the failure shows up as this EXPECT and not as a
    // crash.
    std::vector<std::string> logs = testutil::entries_of(temp + "/zublog");
    EXPECT_EQ(logs.size(), 1u);
    return logs.empty() ? "" : temp + "/zublog/" + logs[0];
}

// Each test gets three fresh folders: cwd_ where zub runs and ./zub.ini is searched, temp_ given
// as TEMP so logs land there, and conf_ for configuration files kept out of the current directory.
class Startup : public ::testing::Test {
protected:
    TempDir cwd_;
    TempDir temp_;
    TempDir conf_;
};

// The exact stdout of every usage request. %ZUBHOME% is literal text here, not something expanded.
const char k_usage[] =
    "\n"
    "This is ZUB++ (v9.1.4.1) Preprocessor utility, used for instrumenting,\n"
    "compiling and linking the given C/C++ source files.\n"
    "\n"
    "Usage:\n"
    "zub [zub-options] comp/link-command comp/link-options-and-files\n"
    "\n"
    "[zub-options]:\n"
    "   [-i {f|d|m|te|ti}...] [-n symbolfile]\n"
    "   [-v] [-V] [-k] [-h] [@optionsfile]...\n"
    "   [-c conf-file[;conf-file]...]... [-C conf-param{=value|+value|-value}]...\n"
    "   [-2comp] [-no-comp] [-no-templates] [-no-warnings] [-dump-config]\n"
    "\n"
    "Read more from 'man zub' or from the 'doc' subdirectory of %ZUBHOME%.\n"
    "\n";

TEST_F(Startup, UsageScreen) {
    // Each of these prints only the usage, with status 0 and an empty stderr: no arguments, -h,
    // -?, and -h after -v even with a command word after it.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"-h"}, {"-?"}, {"-v", "-h", "gcc"}}) {
        RunResult r = zub(args, cwd_.path(), temp_.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, k_usage);
        EXPECT_EQ(r.err, "");
    }
    // Options in ZUBOPTS count like command-line ones, so -? from the environment shows the usage
    // even though the command line holds only -k.
    RunResult r = zub({"-k"}, cwd_.path(), temp_.path(), {{"ZUBOPTS", "-?"}});
    EXPECT_EQ(r.out, k_usage);
}

TEST_F(Startup, OptionErrors) {
    // Every case is a command-line error: status 1, nothing on stdout, and message 13 with the
    // reason followed by the hint line. "-" after -n and "@" with nothing after it both count as a
    // missing argument.
    struct Case { std::vector<std::string> args; std::string what; } cases[] = {
        {{"-i", "tie", "gcc"}, "unknown instrumentation mode tie"},
        {{"-v", "-i"}, "argument missing for option -i"},
        {{"-n", "-", "gcc"}, "argument missing for option -n"},
        {{"@", "gcc"}, "argument missing for option @"},
    };
    for (const Case& c : cases) {
        RunResult r = zub(c.args, cwd_.path(), temp_.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ZUB++ error 13: Erroneous command line, " + c.what + "\nType 'zub -h' for usage information\n");
    }
    // An option file that names itself is reported as recursive and is not expanded without end.
    write_file(cwd_.file("self.opt"), "-v @self.opt\n");
    RunResult r = zub({"@self.opt", "gcc"}, cwd_.path(), temp_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ZUB++ error 13: Erroneous command line, recursive option file @self.opt\n"
                     "Type 'zub -h' for usage information\n");
}

TEST_F(Startup, VersionReportsTheSearch) {
    // -V comes from an option file and the only configuration is found through ZUBHOME. -V with no
    // command word exits 0 and writes its whole report to stderr.
    write_file(conf_.file("zub.ini"), "TICK=1\n");
    write_file(cwd_.file("opts"), "-V\n");
    RunResult r = zub({"@opts"}, cwd_.path(), temp_.path(), {{"ZUBHOME", conf_.path()}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, banner() +
                         "Searching for configuration files:\n"
                         "1. Brennick ZUB++ home directory (%ZUBHOME%/zub.ini)\n"
                         "   " + conf_.path() + "/zub.ini ... Loaded\n"
                         "2. Environment Variable %ZUBINIT% : Not used\n"
                         "3. Current Directory (./zub.ini)\n"
                         "   ./zub.ini ... Not provided\n"
                         "4. By Command Line Option \"-c\" : Not used\n"
                         "\n");
    EXPECT_TRUE(testutil::entries_of(temp_.path()).empty());  // no log without -dump-config
}

TEST_F(Startup, NoConfigurationAtAll) {
    // With no ZUBHOME, no ZUBINIT and no ./zub.ini, a normal command fails at once with message
    // 22, naming zub.ini.
    RunResult r = zub({"gcc", "-c", "a.c"}, cwd_.path(), temp_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ZUB++ error 22: Cannot open file zub.ini: No such file could be found\n");

    // -V prints the full search report before the same fatal message when ZUBHOME's folder holds
    // no zub.ini.
    r = zub({"-V"}, cwd_.path(), temp_.path(), {{"ZUBHOME", conf_.path()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, banner() +
                         "Searching for configuration files:\n"
                         "1. Brennick ZUB++ home directory (%ZUBHOME%/zub.ini)\n"
                         "   " + conf_.path() + "/zub.ini ... Not provided\n"
                         "2. Environment Variable %ZUBINIT% : Not used\n"
                         "3. Current Directory (./zub.ini)\n"
                         "   ./zub.ini ... Not provided\n"
                         "4. By Command Line Option \"-c\" : Not used\n"
                         "\n"
                         "ZUB++ error 22: Cannot open file zub.ini: No such file could be found\n");

    // An empty file, or one of comments only, is a configuration all the same.
    for (const char* text : {"", "# nothing yet\n"}) {
        // Run without ZUBHOME, so only step 3 of the search can find this file.
        write_file(cwd_.file("zub.ini"), text);
        r = zub({"-V"}, cwd_.path(), temp_.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("   ./zub.ini ... Loaded\n"), std::string::npos) << r.err;
    }
}

TEST_F(Startup, SearchOrderAndTheDumpConfigLog) {
    // The home file sets TIMER and every later file appends with "TIMER+,", so the log's
    // TIMER=home,init1,init2,cwd,c1,c2 shows the order the files were loaded in. The [gcc] section
    // of init1.ini is not applied, because this run has no command.
    write_file(conf_.file("zub.ini"), "TIMER=home\nTICK=1\n");
    write_file(conf_.file("init1.ini"), "TIMER+,init1\n[gcc]\nTIMER=gcc\n");
    write_file(conf_.file("init2.ini"), "TIMER+,init2\n");
    write_file(cwd_.file("zub.ini"), "TIMER+,cwd\n");
    // $(ZUBT_NAME) expands from zub's environment, where it is set to c1 below.
    write_file(cwd_.file("c1.ini"), "TIMER+,$(ZUBT_NAME)\n");
    write_file(cwd_.file("c 2.ini"), "TIMER+,c2\nWARNING_LEVEL=info\n");
    // The empty entry between ";;" is skipped: the report lists exactly the two files.
    std::string init = conf_.file("init1.ini") + ";;" + conf_.file("init2.ini");
    // Both ZUBHOME and the second -c name are wrapped in quotes, and the second name holds a
    // space. The report prints that name unquoted, while the log's options line quotes and escapes
    // the word as it was given.
    RunResult r = zub({"-V", "-dump-config", "-c", "c1.ini", "-c", "\"c 2.ini\""}, cwd_.path(), temp_.path(),
                      {{"ZUBHOME", "\"" + conf_.path() + "\""}, {"ZUBINIT", init}, {"ZUBT_NAME", "c1"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, banner() +
                         "Searching for configuration files:\n"
                         "1. Brennick ZUB++ home directory (%ZUBHOME%/zub.ini)\n"
                         "   " + conf_.path() + "/zub.ini ... Loaded\n"
                         "2. Environment Variable %ZUBINIT%\n"
                         "   " + conf_.file("init1.ini") + " ... Loaded\n"
                         "   " + conf_.file("init2.ini") + " ... Loaded\n"
                         "3. Current Directory (./zub.ini)\n"
                         "   ./zub.ini ... Loaded\n"
                         "4. By Command Line Option \"-c\"\n"
                         "   c1.ini ... Loaded\n"
                         "   c 2.ini ... Loaded\n"
                         "\n");

    // A quoted ZUBHOME is not listed in the log, which uses the value as it stands.
    std::string log = testutil::read_file(only_log(temp_.path()));
    // The date changes from run to run, so the whole "Date: " line, newline included, is cut from
    // the log itself and put into the expected text.
    std::string date_line = log.substr(log.find("Date: "), log.find('\n', log.find("Date: ")) - log.find("Date: ") + 1);
    EXPECT_EQ(log, "Brennick ZUB++ (preprocessor) log of instrumentation settings\n"
                   "-------------------------------------------------------------\n"
                   "\n" + date_line + "\n"
                   "Current directory: " + real_path(cwd_.path()) + "\n"
                   "\n"
                   "Used default configuration files:\n"
                   "- " + conf_.file("init1.ini") + "\n"
                   "- " + conf_.file("init2.ini") + "\n"
                   "- ./zub.ini\n"
                   "\n"
                   "Global configuration parameters:\n"
                   "- TIMER=home,init1,init2,cwd,c1,c2\n"
                   "- TICK=1\n"
                   "- EXECUTION_COST_TYPE=\n"
                   "- WARNING_LEVEL=info\n"
                   "\n"
                   "Used zub options: -V -dump-config -c c1.ini -c \"\\\"c 2.ini\\\"\" \n"
                   "\n"
                   "Used command : N.A.\n"
                   "\n"
                   "End of -dump-config log.\n");
    // The log folder is created readable, writable and searchable by its owner only: mode 0700.
    struct stat st;
    ASSERT_EQ(stat((temp_.path() + "/zublog").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Startup, SearchStopsAtAMissingListedFile) {
    write_file(conf_.file("a.ini"), "TICK=1\n");
    write_file(cwd_.file("zub.ini"), "TICK=1\n");
    std::string missing = conf_.file("missing.ini");
    RunResult r = zub({"-V"}, cwd_.path(), temp_.path(), {{"ZUBINIT", conf_.file("a.ini") + ";" + missing}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, banner() +
                         "Searching for configuration files:\n"
                         "1. Brennick ZUB++ home directory (%ZUBHOME%/zub.ini)\n"
                         "   - Not used : Environment variable ZUBHOME not set\n"
                         "2. Environment Variable %ZUBINIT%\n"
                         "   " + conf_.file("a.ini") + " ... Loaded\n"
                         "   " + missing + " ... Not found\n"
                         "ZUB++ error 22: Cannot open file " + missing + ": No such file or directory\n");

    write_file(cwd_.file("bad.ini"), "TICK=1\n\nTIMER = x \\\n  y\nNOT A LINE");
    r = zub({"-c", "bad.ini", "gcc"}, cwd_.path(), temp_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ZUB++ error 1: Bad configuration format \"NOT A LINE\" in file bad.ini at line 5\n");
}

// A zublog that already exists as a symbolic link is refused with message 22 on the log file name,
// and nothing is written into the folder it points to.
TEST_F(Startup, LogFolderThatIsALinkIsRefused) {
    write_file(conf_.file("zub.ini"), "TICK=1\n");
    TempDir elsewhere;
    ASSERT_EQ(symlink(elsewhere.path().c_str(), (temp_.path() + "/zublog").c_str()), 0);
    RunResult r = zub({"-V", "-dump-config"}, cwd_.path(), temp_.path(), {{"ZUBHOME", conf_.path()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ZUB++ error 22: Cannot open file " + temp_.path() + "/zublog/zublog_"), std::string::npos)
        << r.err;
    EXPECT_TRUE(testutil::entries_of(elsewhere.path()).empty());
}

// A -C value that holds a space comes back quoted in the options line. The command line here reads
// "Used command:" with the words that follow it, each followed by a space.
TEST_F(Startup, DumpConfigNamesTheCommand) {
    RunResult r = zub({"-dump-config", "-C", "TIMER=a b", "gcc", "--version"}, cwd_.path(), temp_.path(),
                      {{"ZUBHOME", testutil::source_dir() + "/etc"}});
    EXPECT_EQ(r.err.find("ZUB++ error"), std::string::npos) << r.err;
    std::string log = testutil::read_file(only_log(temp_.path()));
    EXPECT_NE(log.find("- " + testutil::source_dir() + "/etc/zub.ini\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nUsed zub options: -dump-config -C \"TIMER=a b\" \n\nUsed command: gcc --version \n\n"),
              std::string::npos)
        << log;
}

// What a program that zub starts finds in its environment: ZUBOPTS holds the
// options this run used, option files expanded, and is gone when none was
// used; ZUBINIT is passed on as it was.
TEST_F(Startup, ChildrenSeeTheOptionsUsed) {
    std::string compiler = cwd_.file("gcc");
    write_file(compiler, "#!/bin/sh\necho \"ZUBOPTS=${ZUBOPTS-<unset>}\"\necho \"ZUBINIT=${ZUBINIT-<unset>}\"\n");
    ASSERT_EQ(chmod(compiler.c_str(), 0755), 0);
    // The comment line of the option file is dropped: children see only -no-warnings where @opts
    // stood.
    write_file(cwd_.file("opts"), "# more options\n-no-warnings\n");
    write_file(conf_.file("a.ini"), "TICK=1\n");
    // ZUBINIT, with its empty ";;" entry, must reach the child exactly as given.
    std::string init = conf_.file("a.ini") + ";;" + conf_.file("a.ini");
    std::string home = testutil::source_dir() + "/etc";
    // inherited is zub's own ZUBOPTS (nullopt removes it). In seen, the inherited options come
    // first, then the command-line ones, each followed by a space, and quotes inside a value are
    // escaped. An empty inherited value with no options leaves ZUBOPTS unset for the child.
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> inherited;
        std::string seen;
    } cases[] = {
        {{"-k", "-C", "TIMER=a b", "@opts"}, std::nullopt, "-k -C \"TIMER=a b\" -no-warnings "},
        {{"-C", "TIMER=\"q\""}, std::nullopt, "-C \"TIMER=\\\"q\\\"\" "},
        {{}, "", "<unset>"},
        {{}, "-k", "-k "},
        {{"-k"}, "-no-warnings", "-no-warnings -k "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(compiler);
        args.push_back("--version");
        RunResult r = zub(args, cwd_.path(), temp_.path(),
                          {{"ZUBHOME", home}, {"ZUBINIT", init}, {"ZUBOPTS", c.inherited}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "ZUBOPTS=" + c.seen + "\nZUBINIT=" + init + "\n") << c.seen;
    }
}

// The command's section is chosen, the -C overrides change it, and then every
// parameter is checked: messages 0, 1 and 20, each fatal.
TEST_F(Startup, OverridesAndValidationOfTheCommandSection) {
    // A global TICK of 1, replaced by 0x10 in [c] and left empty in [c++]. Each section is picked
    // by its COMMAND matching the command word.
    write_file(cwd_.file("zub.ini"),
               "TICK=1\nTYPE=compiler\nOPTCHARS=-\nDIALECT_C=ANSI\nDIALECT_CXX=ANSI\n"
               "[c]\nCOMMAND=gcc\nTICK=0x10\n"
               "[c++]\nCOMMAND=g++\nTICK=\n");
    for (const char* word : {"gcc", "g++"}) {
        write_file(cwd_.file(word), "#!/bin/sh\necho ran\n");
        ASSERT_EQ(chmod(cwd_.file(word).c_str(), 0755), 0);
    }
    const std::string ok = "";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"gcc"}, ok},
        {{"-C", "TICK+0", "gcc"}, ok},  // 0x100
        {{"g++"}, "ZUB++ error 0: Configuration parameter TICK has illegal value \"\"\n"},
        {{"-C", "TICK=5s", "gcc"}, "ZUB++ error 0: Configuration parameter TICK has illegal value \"5s\"\n"},
        {{"-C", "DIALECT_C=GNU", "gcc"},
         "ZUB++ error 0: Configuration parameter DIALECT_C has illegal value \"GNU\"\n"},
        {{"-C", "DIALECT_C=GNU", "-C", "TYPE=linker", "gcc"}, ok},
        {{"-C", "TYPE=compiler_linker", "gcc"},
         "ZUB++ error 20: Missing definition \"OPT_COMPILE_ONLY\" in configuration file\n"},
        {{"-C", "WARNING_LEVEL-x", "gcc"},
         "ZUB++ error 1: Bad configuration format \"WARNING_LEVEL\" in file  at line 0\n"},
        {{"-C", "[c++]", "gcc"}, "ZUB++ error 1: Bad configuration format \"[c++]\" in file  at line 0\n"},
        {{"-C", "NO_SUCH=1", "gcc"}, "ZUB++ error 1: Bad configuration format \"NO_SUCH\" in file  at line 0\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.back() = cwd_.file(args.back());
        RunResult r = zub(args, cwd_.path(), temp_.path());
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.args[0];
        EXPECT_EQ(r.out, c.err.empty() ? "ran\n" : "") << c.args[0];
    }

    // Without TICK the first check fails, before any other.
    write_file(conf_.file("zub.ini"), "TYPE=nonsense\n[c]\nCOMMAND=gcc\n");
    // Run from conf_, whose zub.ini has no TICK: message 20 for TICK comes out, not a complaint
    // about TYPE=nonsense.
    RunResult r = zub({cwd_.file("gcc")}, conf_.path(), temp_.path());
    EXPECT_EQ(r.err, "ZUB++ error 20: Missing definition \"TICK\" in configuration file\n");
    EXPECT_EQ(r.status, 1);
}

// An input that never ends (a device, a pipe whose writer goes on for ever)
// is read up to a bound far above any real file and refused with the
// message of that input, in every place that names a file zub reads: it never
// reads until memory runs out or spins without a word.
TEST_F(Startup, EndlessInputsAreRefused) {
    // The shipped configuration serves the places that do not test a configuration file
    // themselves.
    const std::string home = testutil::source_dir() + "/etc";
    const std::string fifo = conf_.file("endless");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer of the pipe, one for each run: a line that never ends, until
    // the reader goes.
    auto start_writer = [&] {
        // In the forked writer, SIGPIPE is reset to its default so that the writer dies once zub
        // closes its end. open blocks until a reader opens the pipe. _exit skips the test
        // process's exit handlers in the child.
        pid_t writer = fork();
        if (writer == 0) {
            signal(SIGPIPE, SIG_DFL);
            int fd = open(fifo.c_str(), O_WRONLY);
            std::string block(65536, 'x');
            while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
            }
            _exit(0);
        }
        return writer;
    };
    const std::string hook = conf_.file("answer");
    // Makes its first argument a link to the endless input named by ZUB_TEST_ENDLESS, so the
    // answer file that RUN_BEFORE_ALL leaves behind never ends.
    write_file(hook, "#!/bin/sh\nln -sf \"$ZUB_TEST_ENDLESS\" \"$1\"\n");
    ASSERT_EQ(chmod(hook.c_str(), 0755), 0);
    using Env = std::map<std::string, std::optional<std::string>>;
    // "E" and "@E" in args or env values stand for the endless input and are replaced before each
    // run. link, when set, is a configuration file name that is made a symbolic link to that
    // input.
    struct Place {
        const char* what;
        std::vector<std::string> args;
        Env env;
        const char* link;  // a name that is made a link to the endless file
    } places[] = {
        {"an option file", {"@E", "gcc", "-c", "a.c"}, {{"ZUBHOME", home}}, nullptr},
        {"an option file of ZUBOPTS", {"gcc", "-c", "a.c"}, {{"ZUBHOME", home}, {"ZUBOPTS", "@E"}}, nullptr},
        {"zub.ini of ZUBHOME", {"gcc", "-c", "a.c"}, {{"ZUBHOME", conf_.path()}}, "zub.ini"},
        {"ZUBINIT", {"gcc", "-c", "a.c"}, {{"ZUBHOME", home}, {"ZUBINIT", "E"}}, nullptr},
        {"./zub.ini", {"gcc", "-c", "a.c"}, {}, "cwd/zub.ini"},
        {"-c", {"-c", "E", "gcc", "-c", "a.c"}, {{"ZUBHOME", home}}, nullptr},
        {"the answer of RUN_BEFORE_ALL", {"-C", "RUN_BEFORE_ALL=" + hook, "gcc", "--version"}, {{"ZUBHOME", home}},
         nullptr},
    };
    // Two devices that never reach end of file, plus the named pipe fed by a fresh writer on each
    // run.
    for (const std::string& endless : std::vector<std::string>{"/dev/zero", "/dev/urandom", fifo}) {
        for (const Place& p : places) {
            std::vector<std::string> args = p.args;
            for (std::string& a : args)
                if (a == "@E" || a == "E") a = a == "E" ? endless : "@" + endless;
            Env env = p.env;
            for (auto& [name, value] : env)
                if (value == "@E" || value == "E") value = *value == "E" ? endless : "@" + endless;
            env["ZUB_TEST_ENDLESS"] = endless;
            std::string link;
            if (p.link) {
                // A "cwd/" prefix places the link in the current folder, with p.link + 4 skipping
                // those four characters. Any other name is placed in conf_.
                link = std::string(p.link).starts_with("cwd/") ? cwd_.file(p.link + 4) : conf_.file(p.link);
                ASSERT_EQ(symlink(endless.c_str(), link.c_str()), 0) << link;
            }
            // Only the pipe needs a writer. -1 marks the runs without one, so nothing is killed
            // after them.
            pid_t writer = endless == fifo ? start_writer() : -1;
            RunResult r = zub(args, cwd_.path(), temp_.path(), env);
            if (writer > 0) {
                // The writer is killed and reaped after every run, so no zombie is left behind and
                // the next place opens the pipe with a writer of its own.
                kill(writer, SIGKILL);
                waitpid(writer, nullptr, 0);
            }
            // The link is removed so that the next place does not find a configuration file it did
            // not ask for.
            if (!link.empty()) std::remove(link.c_str());
            EXPECT_EQ(r.status, 1) << p.what << " " << endless;
            // Random bytes may break a configuration line first (message 1);
            // whatever reads on to the bound says that the file is too large.
            std::string too_large = "ZUB++ error 24: Cannot read file ";
            bool random_config = endless == "/dev/urandom" && r.err.starts_with("ZUB++ error 1: ");
            EXPECT_TRUE(random_config || (r.err.starts_with(too_large) && r.err.ends_with(": File too large\n")))
                << p.what << " " << endless << ": " << r.err;
        }
    }
}

TEST_F(Startup, ShippedConfigurationServesEachCompilerWord) {
    // Each compiler word has to find a section in the shipped configuration: -V with the word and
    // --version exits 0, reports the file as loaded, and prints no error.
    for (const char* word : {"gcc", "cc", "g++", "c++", "clang", "clang++"}) {
        RunResult r = zub({"-V", word, "--version"}, cwd_.path(), temp_.path(),
                          {{"ZUBHOME", testutil::source_dir() + "/etc"}});
        EXPECT_EQ(r.status, 0) << word << "\n" << r.err;
        EXPECT_NE(r.err.find("/etc/zub.ini ... Loaded\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("ZUB++ error"), std::string::npos) << r.err;
    }
}

}  // namespace

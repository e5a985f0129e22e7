/*
 * Runs the zub binary for the end-to-end tests inside a private work folder. ZubWork makes the
 * work and temporary folders below its own TempDir, builds each run's environment in options() and
 * hands argv and options to run through zub_with. Every run's ZUBINIT names one configuration
 * file, made on the first call and kept for the rest of the process, which points at the test
 * run-time built with gcc. symbol_file_sources and list_files read back what runs leave behind.
 */
#include "e2eutil.h"

#include <sys/stat.h>

#include <filesystem>

#include "rtdata.h"
#include "symcheck.h"

namespace testutil {

namespace {

// A configuration file that gives every zub run the test run-time: zub.h on
// the include path of each compile, its library on each link. Made once per
// test process.
const std::string& runtime_config() {
    // Both are function statics, so the folder holding the run-time object and the ini lives until
    // the process ends, and the lambda runs once per process.
    static TempDir dir;
    static const std::string ini = [] {
        std::string log;
        std::string object = build_runtime("gcc", dir.path(), &log);
        // A failed build is only reported: the ini is still written, with an empty LIBRARY value.
        if (object.empty()) std::fprintf(stderr, "the test run-time does not build:\n%s", log.c_str());
        std::string path = dir.file("zubrt.ini");
        write_file(path, "OPT_ADD_COMPILE = -I" + runtime_dir() + "\nLIBRARY = " + object + "\n");
        return path;
    }();
    return ini;
}

}  // namespace

// work_ and tmp_ are built from root_, which is declared first in the class and so is constructed
// before them.
ZubWork::ZubWork() : work_(root_.file("work")), tmp_(root_.file("tmp")) {
    std::filesystem::create_directories(work_);
    std::filesystem::create_directories(tmp_);
}

void ZubWork::write(const std::string& name, const std::string& text) const {
    std::string path = file(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, text);
}

std::string ZubWork::script(const std::string& name, const std::string& body) const {
    write(name, "#!/bin/sh\n" + body);
    chmod(file(name).c_str(), 0755);
    return file(name);
}

RunOptions ZubWork::options(const std::string& cwd) const {
    RunOptions o;
    // An empty cwd means the work folder.
    o.cwd = cwd.empty() ? work_ : cwd;
    o.env["ZUBHOME"] = source_dir() + "/etc";
    o.env["TMPDIR"] = tmp_;
    // The nullopt entries leave ZUBOPTS, TEMP, TMP and ZUB_LOCK_MAX_WAIT out of zub's environment,
    // so the tester's own settings cannot change a run. TMPDIR is set to tmp_, so temp_files sees
    // what a run leaves.
    o.env["ZUBOPTS"] = std::nullopt;
    o.env["ZUBINIT"] = runtime_config();
    o.env["TEMP"] = std::nullopt;
    o.env["TMP"] = std::nullopt;
    o.env["ZUB_LOCK_MAX_WAIT"] = std::nullopt;
    return o;
}

RunResult ZubWork::zub(const std::vector<std::string>& args, const std::string& cwd) const {
    return zub_with(args, options(cwd));
}

// The options are taken by value, so a caller can start from options() and change a copy.
RunResult ZubWork::zub_with(const std::vector<std::string>& args, RunOptions options) const {
    std::vector<std::string> argv = {zub_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, options);
}

std::vector<std::string> list_files(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // An error ends the walk with the files seen so far; a missing folder gives an empty list.
        if (ec) break;
        if (!it->is_directory()) out.push_back(std::filesystem::relative(it->path(), dir).string());
    }
    return out;
}

std::vector<std::string> ZubWork::temp_files() const { return list_files(tmp_); }

std::vector<std::string> symbol_file_sources(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::vector<std::string>{};
    };
    if (!path_exists(path)) return fail("no symbol file " + path);
    symcheck::File f = symcheck::parse(read_file(path));
    if (!f.error.empty()) return fail(f.error);
    std::vector<std::string> sources;
    for (const symcheck::Record& r : f.records) {
        // One mismatched checksum empties the whole result, not just that record's entry.
        if (r.checksum != r.recomputed) return fail("checksum of the record of " + r.id + " does not match its lines");
        sources.push_back(r.id);
    }
    return sources;
}

}  // namespace testutil

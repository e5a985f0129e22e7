/*
 * Reads the data file that the test run-time writes, and builds that run-time. read_runtime_data
 * expects blocks made of a "ZUB-DATA 1" line, a RUN line naming the test case, FILE lines each
 * followed by five count lines tagged F, J, TF, C and TIME in that order, and an END line. Any
 * other shape gives an empty list with the reason. build_runtime compiles zubrt.c once for each C
 * compiler into a given folder.
 */
#include "rtdata.h"

#include <sstream>

#include "testutil.h"

namespace testutil {

namespace {

// A count line holds its tag, the number of values, then the values: "J 3 0 5 2" sizes out to 3.
// Words after the last value are ignored.
bool read_counts(std::istringstream& line, const char* tag, std::vector<uint64_t>& out, std::string& error) {
    std::string word;
    size_t n = 0;
    if (!(line >> word) || word != tag || !(line >> n)) {
        error = std::string("expected the ") + tag + " line";
        return false;
    }
    out.resize(n);
    for (auto& v : out)
        if (!(line >> v)) {
            error = std::string("short ") + tag + " line";
            return false;
        }
    return true;
}

}  // namespace

std::vector<RtRun> read_runtime_data(const std::string& path, std::string* error) {
    std::string why;
    std::vector<RtRun> runs;
    std::istringstream in(read_file(path));
    std::string text;
    auto fail = [&](const std::string& reason) {
        if (error) *error = reason;
        return std::vector<RtRun>{};
    };
    while (std::getline(in, text)) {
        if (text != "ZUB-DATA 1") return fail("expected the ZUB-DATA line, got: " + text);
        if (!std::getline(in, text) || text.rfind("RUN ", 0) != 0) return fail("expected a RUN line");
        RtRun run;
        // The test case is the whole rest of the line after "RUN ".
        run.testcase = text.substr(4);
        for (;;) {
            if (!std::getline(in, text)) return fail("missing END line");
            if (text == "END") break;
            std::istringstream head(text);
            std::string word;
            RtFile file;
            if (!(head >> word) || word != "FILE" || !(head >> file.time_stamp >> file.checksum))
                return fail("expected a FILE line, got: " + text);
            // Skips the one space after the checksum, so the id keeps the spaces inside it.
            head.get();
            std::getline(head, file.id);
            const char* tags[] = {"F", "J", "TF", "C", "TIME"};
            std::vector<uint64_t>* arrays[] = {&file.f, &file.j, &file.tf, &file.c, &file.time};
            for (int i = 0; i < 5; ++i) {
                if (!std::getline(in, text)) return fail("missing count lines");
                std::istringstream line(text);
                if (!read_counts(line, tags[i], *arrays[i], why)) return fail(why);
            }
            run.files.push_back(std::move(file));
        }
        runs.push_back(std::move(run));
    }
    // An empty file is an error, not an empty result.
    if (runs.empty()) return fail("no run in the data file");
    return runs;
}

std::string runtime_dir() { return source_dir() + "/tests/runtime"; }

std::string c_compiler_for(const std::string& compiler) {
    // zubrt.c is C, so a C++ driver is mapped to its C driver. Both C++ drivers of one family
    // share one object.
    if (compiler == "g++" || compiler == "c++") return "gcc";
    if (compiler == "clang++") return "clang";
    return compiler;
}

std::string build_runtime(const std::string& compiler, const std::string& dir, std::string* log) {
    std::string object = dir + "/zubrt-" + c_compiler_for(compiler) + ".o";
    // An existing object is returned without a rebuild, so repeated calls with one folder compile
    // once.
    if (path_exists(object)) return object;
    // -Werror makes any warning in the run-time fail the build.
    RunResult r = run({c_compiler_for(compiler), "-Wall", "-Wextra", "-Werror", "-c", runtime_dir() + "/zubrt.c",
                       "-o", object});
    if (r.status != 0) {
        if (log) *log = r.out + r.err;
        return "";
    }
    return object;
}

}  // namespace testutil

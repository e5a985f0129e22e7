// What the fuzz harnesses share.
#include "fuzz_support.h"
#include "fuzz_scratch.h"

#include <fcntl.h>
#include <setjmp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "config_files.h"
#include "files.h"
#include "memory.h"
#include "preerror.h"
#include "prepath.h"

namespace fuzz {
namespace {

sigjmp_buf g_stop_point;
bool g_in_run = false;
std::string g_folder;   // the harness's folder, with its liveness lock
std::string g_scratch;  // its working folder inside
std::vector<char*> g_argv;

// The fatal stop's last hook: the run ends here instead of in exit(1), with
// the signal mask it began with. The tracked streams stay open: the modules
// that hold one close it when they begin their next file (closing them here
// would leave those modules holding closed streams).
void stop_here() {
    if (g_in_run) siglongjmp(g_stop_point, 1);
    close_all_tracked_files();
}

// The current folder as the harnessed code sees it: one text on every
// machine, so that a run from a fixed seed tries the same inputs wherever the
// build folder lies (the length of a path made absolute shapes the coverage
// that steers the search). The harnesses name every file they open by its
// absolute path.
bool fixed_current_dir(int, std::string& dir) {
    dir = "/zubfuzz-cwd";
    return true;
}

void remove_scratch() {
    std::error_code ec;
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ec);
}

bool has_flag(int argc, char** argv, const char* name) {
    size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return true;
    return false;
}

}  // namespace

void initialize(int* argc, char*** argv) {
    g_argv.assign(*argv, *argv + *argc);
    for (const char* flag : {"-close_fd_mask=2"}) {
        std::string name(flag, std::strchr(flag, '=') - flag);
        if (!has_flag(*argc, *argv, name.c_str())) g_argv.push_back(const_cast<char*>(flag));
    }
    g_argv.push_back(nullptr);
    *argc = static_cast<int>(g_argv.size() - 1);
    *argv = g_argv.data();

    install_out_of_memory_handler();
    shipped_config();  // read before the runs: its path's length is the build's
    PathStyle style = posix_path_style();
    style.current_dir = fixed_current_dir;
    path_set_style(style);
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
    if (!base) base = std::getenv("TMPDIR");
    std::string folder = base && *base ? base : "/tmp";
    remove_ended_folders(folder);
    const std::string program = (*argv)[0];
    if (!make_live_folder(folder, program.substr(program.find_last_of('/') + 1), g_folder))
        fail("cannot make a scratch folder under " + folder + ": " + std::strerror(errno));
    g_scratch = g_folder + "/work";
    std::atexit(remove_scratch);
    // The tracked-file list installs its hook when it is first made: make it now.
    close_tracked_file(open_tracked_file("/dev/null", "r"));
}

bool run_stoppable(const std::function<void()>& body) {
    report_hooks().close_tracked_files = stop_here;
    if (sigsetjmp(g_stop_point, 1) != 0) {
        g_in_run = false;
        return false;
    }
    g_in_run = true;
    body();
    g_in_run = false;
    // What a stopped run left open is closed by the next one; more than a few
    // streams open between runs pile up.
    if (tracked_file_count() > 8) fail(std::to_string(tracked_file_count()) + " tracked streams stay open");
    return true;
}

const std::string& scratch() { return g_scratch; }
std::string scratch_file(std::string_view name) { return g_scratch + "/" + std::string(name); }

// A failure names the system's reason: a harness that cannot write its own
// scratch file has lost its folder or its file descriptors.
void write_file(const std::string& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int error = errno;
    if (f && std::fclose(f) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) fail("cannot write " + path + ": " + std::strerror(error));
}

std::string read_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("cannot read " + path);
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

const std::string& shipped_config() {
    static const std::string text = read_file(std::string(ZUB_SOURCE_DIR) + "/etc/zub.ini");
    return text;
}

unsigned load_config(const std::string& text, const char* name) {
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!f) fail("fmemopen");
    MessageCode code = cfg_parse_file(f, name);
    std::fclose(f);
    return code;
}

std::string escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n') out += "\\n\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

void fail(const std::string& what, std::string_view input) {
    std::printf("\n==== broken property: %s\n", what.c_str());
    if (!input.empty()) std::printf("---- input:\n%s\n----\n", escaped(input).c_str());
    std::fflush(stdout);
    std::abort();
}

}  // namespace fuzz

// A fatal stop leaves the frames it passes, and what they held, behind: no
// leak search (ASAN_OPTIONS=detect_leaks=1 asks for one all the same).
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

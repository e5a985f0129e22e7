/*
 * Test helpers built on POSIX calls. TempDir makes a unique folder with mkdtemp and removes it
 * only in the process that made it. ScopedEnv saves the value each variable had before its first
 * change and puts it back on destruction. run forks a child with pipes for its standard input,
 * output and error and an environment built for it. It then polls, writing input while reading
 * both outputs until both reach end of file, and finally waits for the child's status.
 */
#include "testutil.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testutil {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR falls back to /tmp. mkdtemp rewrites XXXXXX in place, so it needs this
    // writable, NUL-terminated copy.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/zubtest.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    // The owner is recorded so that a destructor running in a forked child leaves the folder
    // alone.
    owner_ = getpid();
}

TempDir::~TempDir() {
    if (getpid() == owner_) remove_tree(path_);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool path_exists(const std::string& path) {
    struct stat st;
    // Uses lstat, so a dangling symbolic link still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

void remove_tree(const std::string& path) {
    std::error_code ec;
    // The error code swallows failures, so a path that does not exist is not an error.
    std::filesystem::remove_all(path, ec);
}

std::vector<std::string> entries_of(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // Iteration stops at the first error, so a missing folder yields an empty list.
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
}

ScopedEnv::ScopedEnv(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) set(name, value);
}

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, value] : saved_) set_env(name, value);
}

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first set of a name saves its value, so repeated sets still restore the value it
    // had before this object.
    if (!saved_.count(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    set_env(name, value);
}

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
    int out_pipe[2], err_pipe[2], in_pipe[2];
    // Index [0] of each pipe is its read end and [1] its write end.
    if (pipe(out_pipe) || pipe(err_pipe) || pipe(in_pipe)) throw std::runtime_error("pipe failed");

    std::map<std::string, std::string> env;
    if (options.clean_env) {
        for (const char* keep : {"PATH", "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LANG"})
            if (const char* v = std::getenv(keep)) env[keep] = v;
    } else {
        for (char** e = environ; *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            // Splits at the first '=', so values may contain '='. Entries without '=' are dropped.
            if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
        }
    }
    // options.env is applied last: a value overrides the kept environment, and nullopt removes the
    // variable.
    for (const auto& [name, value] : options.env) {
        if (value) env[name] = *value;
        else env.erase(name);
    }
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    // Copied because execvpe takes non-const char* arguments.
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        dup2(in_pipe[0], 0);
        // After dup2 the child closes every original pipe end, so the parent's reads can reach end
        // of file once the child's descriptors close.
        close(out_pipe[0]); close(out_pipe[1]);
        close(err_pipe[0]); close(err_pipe[1]);
        close(in_pipe[0]); close(in_pipe[1]);
        // Exit status 126 means chdir failed and 127 means exec failed.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The parent closes the child's pipe ends; while it held the write ends, its reads would never
    // return 0.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);

    RunResult result;
    size_t in_off = 0;
    int in_fd = in_pipe[1];
    // With no input, standard input is closed at once so the child sees end of file.
    if (options.input.empty()) { close(in_fd); in_fd = -1; }
    bool out_open = true, err_open = true;
    // Input is written only when poll reports room, interleaved with reading. A child that fills
    // its output pipe therefore cannot block the parent's write.
    while (out_open || err_open) {
        struct pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (poll(fds, n, -1) < 0) {
            // Interrupted polls are retried; any other poll error ends the capture.
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, options.input.data() + in_off, options.input.size() - in_off);
                if (w > 0) in_off += static_cast<size_t>(w);
                // A failed write, or the end of the input, closes standard input and stops feeding
                // the child.
                if (w < 0 || in_off == options.input.size()) { close(in_fd); in_fd = -1; }
                continue;
            }
            char buf[65536];
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            bool is_out = fds[i].fd == out_pipe[0];
            // At end of file or on a read error, that stream is no longer polled.
            if (r <= 0) {
                if (is_out) out_open = false;
                else err_open = false;
                continue;
            }
            (is_out ? result.out : result.err).append(buf, static_cast<size_t>(r));
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
    return result;
}

std::string zub_binary() { return ZUB_BINARY; }
std::string source_dir() { return ZUB_SOURCE_DIR; }

}  // namespace testutil

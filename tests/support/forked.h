// Runs a piece of test code in a forked child, so that it starts from this
// process's state without changing it (process-wide names, caches, exit
// handlers) and may end through exit or the fatal stop.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace forked {

struct Result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;  // what the child wrote to standard output
    std::string err;  // what it wrote to standard error
};

inline std::string drain(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// body runs in the child, which then exits with status 0 through exit().
inline Result run(const std::function<void()>& body) {
    // The child's output goes to unnamed files in the temporary folder
    // that TMPDIR names (else /tmp).
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    std::string out_name = folder + "/zubchild-out.XXXXXX";
    std::string err_name = folder + "/zubchild-err.XXXXXX";
    int out_fd = mkstemp(out_name.data());
    int err_fd = mkstemp(err_name.data());
    if (out_fd < 0 || err_fd < 0) {
        Result r;
        r.err = "cannot create the child's output files in " + folder;
        if (out_fd >= 0) close(out_fd);
        if (err_fd >= 0) close(err_fd);
        return r;
    }
    unlink(out_name.c_str());
    unlink(err_name.c_str());
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        body();
        std::exit(0);
    }
    Result r;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    lseek(out_fd, 0, SEEK_SET);
    lseek(err_fd, 0, SEEK_SET);
    r.out = drain(out_fd);
    r.err = drain(err_fd);
    close(out_fd);
    close(err_fd);
    return r;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace forked

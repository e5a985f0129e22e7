// The small platform layer.
#include "platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

// Thin wrappers over POSIX process, environment and time calls. The working directory is read into
// a buffer of 4096 bytes that doubles each time getcwd reports ERANGE. The temporary directory is
// the first non-empty of TEMP, TMP and TMPDIR, else /tmp. Dates use the reentrant localtime_r and
// asctime_r, with trailing newlines stripped.
int platform_getpid() { return static_cast<int>(getpid()); }

bool platform_getcwd(std::string& dir) {
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size())) {
            dir.assign(buf.data());
            return true;
        }
        if (errno != ERANGE) return false;
        buf.resize(buf.size() * 2);
    }
}

const char* platform_getenv(const char* name) { return std::getenv(name); }

bool platform_setenv(const char* name, const std::string& value) { return setenv(name, value.c_str(), 1) == 0; }

bool platform_unsetenv(const char* name) { return unsetenv(name) == 0; }

std::string platform_temp_directory() {
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
        const char* value = platform_getenv(name);
        if (value && *value) return value;
    }
    return "/tmp";
}

std::string platform_date_text(time_t when) {
    struct tm local;
    char buf[64];
    if (!localtime_r(&when, &local) || !asctime_r(&local, buf)) return std::string();
    std::string text(buf);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The small platform layer: the operating-system services that the rest of
// the tool uses go through here (or through the platform_* files beside it).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

int platform_getpid();
// The current directory; false (with errno set) when it cannot be read.
bool platform_getcwd(std::string& dir);
// The value of an environment variable, null when it is not set.
const char* platform_getenv(const char* name);
// Sets a variable for this process and every child; false when it fails.
bool platform_setenv(const char* name, const std::string& value);
bool platform_unsetenv(const char* name);
// The temporary directory that the environment names: the first of TEMP, TMP
// and TMPDIR that is set and not empty, else /tmp.
std::string platform_temp_directory();
// The 24-character asctime form of a local time, without the newline.
std::string platform_date_text(time_t when);

/*
 * Keeps build results between test runs as files named by a hash of their inputs.
 * compiler_identity and folder_text turn a compiler and an input folder into text; cache_key
 * hashes a list of such parts into a 32-hex-digit file name; cache_load and cache_store read and
 * write a list of strings under that name. When ZUB_TEST_NO_CACHE is set, storing does nothing and
 * loading always misses.
 */
#include "result_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "testutil.h"

namespace testutil {

namespace {

// Any value, even an empty one, turns the cache off.
bool cache_on() { return std::getenv("ZUB_TEST_NO_CACHE") == nullptr; }

// ZUB_TEST_CACHE_DIR in the environment names a folder that several build
// trees share (scripts/test-all gives one to all its runs).
std::string cache_dir() {
    const char* dir = std::getenv("ZUB_TEST_CACHE_DIR");
    // An empty ZUB_TEST_CACHE_DIR counts as unset and falls back to the folder fixed at compile
    // time.
    return dir && *dir ? dir : ZUB_TEST_CACHE_DIR;
}

// FNV-1a over the text, from a given basis.
uint64_t fnv(const std::string& text, uint64_t hash) {
    // Each byte is xored in and then multiplied by the 64-bit FNV prime; unsigned overflow wraps
    // modulo 2^64.
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

}  // namespace

std::string compiler_identity(const std::string& compiler) {
    std::string path = compiler;
    // Only a bare name is searched for in PATH; a name with a slash is used as given.
    if (compiler.find('/') == std::string::npos) {
        const char* env = std::getenv("PATH");
        std::string dirs = env ? env : "";
        // With PATH "/usr/bin:/bin" and "gcc", the candidates are /usr/bin/gcc and then /bin/gcc.
        // The <= also tries the empty entry after a trailing colon.
        for (size_t start = 0; start <= dirs.size();) {
            size_t end = std::min(dirs.find(':', start), dirs.size());
            std::string candidate = dirs.substr(start, end - start) + "/" + compiler;
            if (access(candidate.c_str(), X_OK) == 0) {
                path = candidate;
                break;
            }
            start = end + 1;
        }
    }
    std::error_code ec;
    // Resolving links gives a link and its target the same identity.
    std::string real = std::filesystem::canonical(path, ec).string();
    struct stat st {};
    if (ec || stat(real.c_str(), &st) != 0) return compiler;
    // Size and time to the nanosecond make a replaced compiler give a new key.
    return real + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

std::string folder_text(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path().string());
    // Sorting makes the text independent of the order the directory walk returns.
    std::sort(files.begin(), files.end());
    std::string text;
    for (const std::string& f : files) {
        std::string content = read_file(f);
        // Each file is framed by its path below dir and its byte length, so renaming a file or
        // moving bytes between files changes the text. The same inputs under different folders
        // still give the same text.
        text += f.substr(dir.size()) + "\n" + std::to_string(content.size()) + "\n" + content;
    }
    return text;
}

std::string cache_key(const std::vector<std::string>& parts) {
    uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    for (const std::string& p : parts) {
        // The length prefix keeps part boundaries: {"ab","c"} frames as "2:ab", "1:c", unlike
        // {"a","bc"} as "1:a", "2:bc".
        std::string framed = std::to_string(p.size()) + ":" + p;
        a = fnv(framed, a);
        // The second hash is seeded from its own state mixed with the first, giving 128 bits of
        // key.
        b = fnv(framed, b ^ a);
    }
    char name[40];
    // Two 16-digit hex numbers make 32 characters plus the terminator, within 40.
    std::snprintf(name, sizeof name, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return name;
}

// A file of values: each as its length, a newline and its bytes.
bool cache_load(const std::string& key, std::vector<std::string>& values) {
    values.clear();
    if (!cache_on()) return false;
    std::string path = cache_dir() + "/" + key;
    if (!path_exists(path)) return false;
    std::string text = read_file(path);
    // Values "hi" and "" are stored as "2\nhi0\n". Here that is read as size 2 at 0, "hi", then
    // size 0 at 4, "", ending at 6.
    for (size_t at = 0; at < text.size();) {
        size_t line_end = text.find('\n', at);
        if (line_end == std::string::npos) return false;
        size_t size = std::strtoull(text.c_str() + at, nullptr, 10);
        // A truncated file counts as a miss.
        if (line_end + 1 + size > text.size()) return false;
        values.push_back(text.substr(line_end + 1, size));
        at = line_end + 1 + size;
    }
    return true;
}

void cache_store(const std::string& key, const std::vector<std::string>& values) {
    if (!cache_on()) return;
    std::error_code ec;
    std::filesystem::create_directories(cache_dir(), ec);
    std::string text;
    for (const std::string& v : values) text += std::to_string(v.size()) + "\n" + v;
    // The pid in the temporary name keeps processes storing the same key at once from sharing one
    // file; the rename then replaces the key's file whole.
    std::string temp = cache_dir() + "/." + key + "." + std::to_string(getpid());
    write_file(temp, text);
    std::filesystem::rename(temp, cache_dir() + "/" + key, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

}  // namespace testutil

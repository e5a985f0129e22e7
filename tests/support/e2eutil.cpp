#include "e2eutil.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

namespace testutil {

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
    o.cwd = cwd.empty() ? work_ : cwd;
    o.env["ZUBHOME"] = source_dir() + "/etc";
    o.env["TMPDIR"] = tmp_;
    o.env["ZUBOPTS"] = std::nullopt;
    o.env["ZUBINIT"] = std::nullopt;
    o.env["TEMP"] = std::nullopt;
    o.env["TMP"] = std::nullopt;
    o.env["ZUB_LOCK_MAX_WAIT"] = std::nullopt;
    return o;
}

RunResult ZubWork::zub(const std::vector<std::string>& args, const std::string& cwd) const {
    return zub_with(args, options(cwd));
}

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
    std::istringstream in(read_file(path));
    std::string line;
    if (!std::getline(in, line) || line != "ZUB++ sym 9") return fail("bad identification line: " + line);
    if (!std::getline(in, line) || line.size() != 24) return fail("bad date line: " + line);
    std::vector<std::string> sources;
    bool in_record = false;
    while (std::getline(in, line)) {
        if (line == "END OF SYMBOLFILE") {
            if (in_record) return fail("record without trailer");
            return sources;
        }
        if (!in_record) {
            if (line.empty() || line[0] != '@') return fail("expected a record head: " + line);
            sources.push_back(line.substr(1));
            if (!std::getline(in, line)) return fail("record without header");
            unsigned mode, count, zero;
            long long stamp;
            char checksum[16];
            if (std::sscanf(line.c_str(), "%u %lld %8s %u %u", &mode, &stamp, checksum, &count, &zero) != 5)
                return fail("bad record header: " + line);
            in_record = true;
        } else if (!line.empty() && line[0] == '%') {
            in_record = false;
        }
    }
    return fail("no end line");
}

}  // namespace testutil

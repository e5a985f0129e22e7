// Temporary files.
#include "temp_files.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform.h"
#include "platform_fs.h"
#include "platform_lock.h"
#include "platform_proc.h"
#include "config_files.h"
#include "preerror.h"
#include "files.h"
#include "prepath.h"
#include "options.h"
#include "parameters.h"

namespace {

constexpr std::string_view k_folder_prefix = "zub-";
constexpr std::string_view k_folder_random = "XXXXXX";  // what mkdtemp fills in
constexpr const char* k_keep_mark = ".zub-kept";

uint32_t g_counter = 0;
bool g_handler_registered = false;
int g_owner_pid = 0;           // the process that made the folder; a forked child removes nothing
std::string g_folder;          // the private folder
std::string g_keep_mark;       // the file in it that marks it as kept (-k)
bool g_keep_marked = false;
std::deque<std::string> g_remove_list;

// TMP_DIRECTORY, TEMP, TMP, TMPDIR, else /tmp; empty values count as unset.
std::string base_directory() {
    const std::string& configured = cfg_get_value(PARAM_TMP_DIRECTORY);
    return configured.empty() ? platform_temp_directory() : configured;
}

[[noreturn]] void cannot_create(const std::string& name, int err) {
    report_fatal(MSG_CANNOT_CREATE, name, error_text(err));
}

// "zub-", the scope of process ids, the owner's id and start time, each
// followed by '-'.
std::string folder_stem(const std::string& scope, const ProcessIdentity& owner) {
    std::string stem(k_folder_prefix);
    stem.append(scope).append("-");
    stem.append(std::to_string(owner.pid)).append("-");
    stem.append(std::to_string(owner.start)).append("-");
    return stem;
}

// Decimal digits up to the next '-', which is passed over.
bool read_number(std::string_view& text, uint64_t& value) {
    size_t digits = 0;
    value = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        if (digits == 19) return false;
        value = value * 10 + static_cast<uint64_t>(text[digits] - '0');
    }
    if (digits == 0 || digits == text.size() || text[digits] != '-') return false;
    text.remove_prefix(digits + 1);
    return true;
}

// The owner that a folder name made by folder_stem under `stem_prefix`
// ("zub-" and the scope and '-') records.
bool owner_of_folder(std::string_view name, std::string_view stem_prefix, ProcessIdentity& owner) {
    if (!name.starts_with(stem_prefix)) return false;
    name.remove_prefix(stem_prefix.size());
    uint64_t pid, start;
    if (!read_number(name, pid) || !read_number(name, start) || name.size() != k_folder_random.size()) return false;
    owner.pid = static_cast<long>(pid);
    owner.start = start;
    return owner.pid > 0;
}

// A process killed by SIGKILL runs no handler and leaves its folder behind.
// Such folders go: those of this user whose name records a process of this
// scope that has ended, unless -k marked them as kept. Folders of live
// processes, of other users, of other machines or pid namespaces sharing the
// folder, and names of any other form stay.
void remove_abandoned_folders(const std::string& base, const std::string& scope) {
    std::string stem_prefix(k_folder_prefix);
    stem_prefix.append(scope).append("-");
    std::vector<std::string> names;
    if (!fs_list_names(base, stem_prefix, names)) return;
    for (const std::string& name : names) {
        ProcessIdentity owner;
        if (!owner_of_folder(name, stem_prefix, owner)) continue;
        std::string path = cfg_join_path({base, name});
        if (path == g_folder || !fs_is_own_dir(path)) continue;
        if (process_life(owner) != PROCESS_ENDED) continue;
        if (fs_exists_nofollow(cfg_join_path({path, k_keep_mark}))) continue;
        fs_remove_tree(path);
    }
}

// -k keeps the folder: the mark tells a later process not to remove it.
void mark_kept() {
    fs_create_empty_now(g_keep_mark.c_str());
    g_keep_marked = true;
}

// A terminating signal or a crash ends the process without its exit
// handlers: the folder goes here, unless -k keeps it. Runs in a signal handler.
void remove_folder_on_signal() {
    if (g_folder.empty() || platform_getpid() != g_owner_pid) return;
    if (get_opt_keep()) fs_create_empty_now(g_keep_mark.c_str());
    else fs_remove_flat_dir_now(g_folder.c_str());
}

void make_folder() {
    std::string base = base_directory();
    // Without /proc the folder records no owner, and nobody ever takes it for abandoned.
    std::string scope = process_id_scope();
    ProcessIdentity self;
    bool known = !scope.empty() && process_identity_of_self(self);
    std::string templ = std::string(known ? folder_stem(scope, self) : std::string(k_folder_prefix));
    templ.append(k_folder_random);
    templ = cfg_join_path({base, templ});
    if (!fs_make_private_dir(templ)) cannot_create(templ, errno);
    g_folder = templ;
    g_keep_mark = cfg_join_path({g_folder, k_keep_mark});
    g_keep_marked = false;
    g_owner_pid = platform_getpid();
    signals_cleanup_on_termination(remove_folder_on_signal);
    set_crash_cleanup(remove_folder_on_signal);
    if (known) remove_abandoned_folders(base, scope);
}

}  // namespace

const std::string& temp_directory() { return g_folder; }

std::string temp_folder_stem(const ProcessIdentity& owner) {
    std::string scope = process_id_scope();
    return scope.empty() ? std::string() : folder_stem(scope, owner);
}

std::string make_temp_file_name(std::string_view suffix, bool remove_at_exit) {
    if (!g_handler_registered) {
        if (std::atexit(remove_temp_files) != 0) {
            print_internal_error("temp_files", __LINE__);
            report_error(MSG_UNKNOWN_ERROR, REPORT_FATAL);
        }
        g_handler_registered = true;
    }
    if (!g_folder.empty() && platform_getpid() != g_owner_pid) {
        // A forked child makes its own folder: the parent's goes when the parent ends.
        g_folder.clear();
        g_remove_list.clear();
        g_counter = 0;
    }
    if (g_folder.empty()) make_folder();
    if (get_opt_keep() && !g_keep_marked) mark_kept();

    std::string prefix = g_folder + "/ZUB." + std::to_string(platform_getpid()) + ".";
    std::string name;
    while (g_counter != 0xFFFFFFFFu) {
        name = prefix + std::to_string(g_counter++);
        name.append(suffix);
        int fd = fs_create_exclusive(name, 0600);
        if (fd >= 0) {
            fs_close(fd);
            if (remove_at_exit) g_remove_list.push_back(name);
            return name;
        }
        if (errno != EEXIST) cannot_create(name, errno);
    }
    report_error(MSG_CANNOT_CREATE_TEMP, REPORT_FATAL);
    fatal_stop();
}

std::string make_temp_suffix(std::string_view path, std::string_view ext) {
    std::string stem = copy_base_name_without_extension(path);
    for (char& c : stem) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
        if (!keep) c = '_';
    }
    std::string suffix = ".";
    suffix += stem;
    suffix.append(ext);
    return suffix;
}

void forget_temp_files() {
    if (platform_getpid() != g_owner_pid) return;
    for (const std::string& name : g_remove_list) fs_unlink(name);
    g_remove_list.clear();
}

void remove_temp_files() {
    if (g_folder.empty() || platform_getpid() != g_owner_pid) return;
    forget_temp_files();
    // Without -k the folder goes with whatever the tools run on its files
    // left in it; with -k it stays, marked, with the files that were kept.
    if (!get_opt_keep()) {
        fs_remove_tree(g_folder);
        return;
    }
    fs_unlink(g_keep_mark);
    if (!fs_rmdir(g_folder)) fs_create_empty_now(g_keep_mark.c_str());
}

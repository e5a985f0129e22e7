// Temporary files.
#include "temp_files.h"

#include <cerrno>
#include <cstdlib>
#include <deque>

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

uint32_t g_counter = 0;
bool g_handler_registered = false;
int g_owner_pid = 0;           // the process that made the folder; a forked child removes nothing
std::string g_folder;          // the private folder
std::deque<std::string> g_remove_list;

// TMP_DIRECTORY, TEMP, TMP, TMPDIR, else /tmp; empty values count as unset.
std::string base_directory() {
    const std::string& configured = cfg_get_value(PARAM_TMP_DIRECTORY);
    return configured.empty() ? platform_temp_directory() : configured;
}

[[noreturn]] void cannot_create(const std::string& name, int err) {
    report_fatal(MSG_CANNOT_CREATE, name, error_text(err));
}

// A terminating signal or a crash ends the process without its exit
// handlers: the folder goes here, unless -k keeps it. Runs in a signal handler.
void remove_folder_on_signal() {
    if (g_folder.empty() || platform_getpid() != g_owner_pid || get_opt_keep()) return;
    fs_remove_flat_dir_now(g_folder.c_str());
}

void make_folder() {
    std::string templ = cfg_join_path({base_directory(), "zub-XXXXXX"});
    if (!fs_make_private_dir(templ)) cannot_create(templ, errno);
    g_folder = templ;
    g_owner_pid = platform_getpid();
    signals_cleanup_on_termination(remove_folder_on_signal);
    set_crash_cleanup(remove_folder_on_signal);
}

}  // namespace

const std::string& temp_directory() { return g_folder; }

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

void remove_temp_files() {
    if (g_folder.empty() || platform_getpid() != g_owner_pid) return;
    for (const std::string& name : g_remove_list) fs_unlink(name);
    g_remove_list.clear();
    // Without -k the folder goes with whatever the tools run on its files
    // left in it; with -k it stays with the files that were kept.
    if (get_opt_keep()) fs_rmdir(g_folder);
    else fs_remove_tree(g_folder);
}

// The per-file pipeline.
#include "predrive.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "preerror.h"
#include "prefile.h"
#include "premerge.h"
#include "preopt.h"
#include "preparam.h"
#include "prepath.h"
#include "prerec.h"
#include "prerun.h"
#include "presym.h"
#include "pretemp.h"

namespace {

// Every non-empty value of a hook list, in order; a failing hook stops the run.
void run_hooks(int param, const SourceFileRecord& r, const std::string& file) {
    // Empty values are passed over, so a blank entry in the list runs nothing. Every hook gets the
    // compiler, the original source name and the file that the current step just produced.
    const std::vector<std::string> hooks = cfg_values(param);
    for (const std::string& hook : hooks)
        if (!hook.empty()) run_user_hook(hook, r.compiler, r.source, file);
}

// TEMPORARY until the instrumenter is in the tree: the preprocessed text
// becomes the instrumented text unchanged and the file's record gets no
// probe. `lines` is the number of the last line read.
MessageCode standin_instrument(const std::string& preprocessed, const std::string& instrumented,
                               uint32_t& lines) {
    // A failed open is not reported here: it is returned to the caller as message 22, with the
    // path and the errno text left as the pending message arguments.
    FILE* in = open_tracked_file(preprocessed, "rb");
    if (!in) {
        set_error_args(preprocessed, error_text(errno));
        return MSG_CANNOT_OPEN;
    }
    // The whole file is read into memory in 64 KiB chunks. fread returning 0 ends the loop both at
    // end of file and on error, so ferror is checked afterwards to tell the two apart.
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    bool failed = std::ferror(in) != 0;
    close_tracked_file(in);
    // The stream is closed before the read failure is reported, and the failure is fatal (message
    // 24).
    if (failed) {
        set_error_args(preprocessed, error_text(errno));
        report_error(MSG_CANNOT_READ, REPORT_FATAL);
    }
    // Counts newlines, plus one for a last line without a newline: "a\nb" gives 2, "a\nb\n" gives
    // 2, and an empty file gives 0.
    lines = 0;
    for (char c : text)
        if (c == '\n') ++lines;
    if (!text.empty() && text.back() != '\n') ++lines;
    write_text_file(text, instrumented);
    return MSG_NO_ERROR;
}

}  // namespace

// Takes one source record through the preprocessor, the after-cpp hooks, the symbol fragment,
// instrumentation, the after-instrumentation hooks and then, unless -no-comp, compilation and the
// after-compile hooks. Every error path shown here is fatal.
void process_source_file() {
    SourceFileRecord& r = g_source_records.at(src_get_current_index());
    // Both temporary names are built from the source name. The preprocessed one ends in .i, the
    // instrumented one keeps the source's extension, and the flag passed is cleared under -k.
    std::string preprocessed = make_temp_file_name(make_temp_suffix(r.source, ".i"), !get_opt_keep());
    std::string instrumented =
        make_temp_file_name(make_temp_suffix(r.source, find_extension(r.source)), !get_opt_keep());
    if (get_opt_verbose()) print_line_to_stderr(("zub: processing file " + r.source).c_str());
    std::string source_id = src_make_id(r.source);

    // C sources use the C preprocessor template and all other languages use the C++ one. An empty
    // template is fatal with message 20, which names the parameter.
    int templ_param = r.language == LANG_C ? PARAM_PREPROC_C : PARAM_PREPROC_CXX;
    const std::string templ = cfg_get_value(templ_param);
    if (templ.empty()) {
        set_error_args(param_def(static_cast<ParamIndex>(templ_param)).name, "");
        report_error(MSG_MISSING_DEFINITION, REPORT_FATAL);
    }
    run_preprocessor(r.source, preprocessed, r.compiler, templ, r.preproc_options);
    run_hooks(PARAM_RUN_AFTER_CPP, r, preprocessed);

    // The symbol fragment is opened before this file's text is produced and merged after it,
    // together with the number of lines read.
    symfile_open_fragment(source_id);
    uint32_t lines = 0;
    MessageCode result = standin_instrument(preprocessed, instrumented, lines);
    if (result != MSG_NO_ERROR) report_error(result, REPORT_FATAL);
    symfile_merge_fragment(source_id, lines);

    run_hooks(PARAM_RUN_AFTER_INSTR, r, instrumented);
    // Under -no-comp the file ends after the after-instrumentation hooks, so neither the compile
    // nor the after-compile hooks run.
    if (get_opt_no_comp()) return;
    compile_instrumented_file(instrumented, r.compiler, r.compile_options);
    run_hooks(PARAM_RUN_AFTER_COMP, r, instrumented);
}

// The symbol file names are prepared only when some source is to be instrumented. One
// process_source_file call follows each step of src_first and src_next. The final compile or link
// command, if there is one, runs after every file.
void process_all_files() {
    if (g_has_sources_to_instrument) symfile_init_names();
    for (const std::string* name = src_first(); name; name = src_next()) process_source_file();
    if (FinalCommand* final_command = get_final_command())
        run_final_command(final_command->program, final_command->args, final_command->is_link);
}

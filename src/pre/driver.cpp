// The per-file pipeline.
#include "driver.h"

#include <string>
#include <vector>

#include "final_text.h"
#include "preerror.h"
#include "merge.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "preparse.h"
#include "prepath.h"
#include "source_records.h"
#include "run_commands.h"
#include "symbol_file.h"
#include "token_stream.h"
#include "temp_files.h"
#include "tokens.h"

namespace {

std::string base_name_for_output() { return symfile_get_base_name(); }

std::string source_name_for_output() {
    const std::string* name = src_get_current_name();
    return name ? *name : std::string();
}

// Every non-empty value of a hook list, in order; a failing hook stops the run.
void run_hooks(int param, const SourceFileRecord& r, const std::string& file) {
    for (const std::string& hook : param_values(param))
        if (!hook.empty()) run_user_hook(hook, r.compiler, r.source, file);
}

// The compile: of the final text that the second preprocessor run makes of
// the instrumented file, as preprocessed text, or of the instrumented file.
void compile_source(SourceFileRecord& r, const std::string& instrumented) {
    if (r.preprocessed_option.empty()) {
        compile_instrumented_file(instrumented, r.compiler, r.compile_options, {});
        return;
    }
    std::string final_text = make_temp_file_name(make_temp_suffix(r.source, ".final.i"), !get_opt_keep());
    run_final_preprocessor(instrumented, final_text, r.compiler, cfg_get_value(PARAM_PREPROC_FINAL),
                           r.final_preproc_options);
    mend_final_text(final_text, instrumented, source_name_for_output());
    compile_instrumented_file(final_text, r.compiler, r.final_compile_options, r.preprocessed_option);
}

}  // namespace

void process_source_file() {
    SourceFileRecord& r = g_source_records.at(src_get_current_index());
    std::string preprocessed = make_temp_file_name(make_temp_suffix(r.source, ".i"), !get_opt_keep());
    std::string instrumented =
        make_temp_file_name(make_temp_suffix(r.source, find_extension(r.source)), !get_opt_keep());
    print_verbose("processing file ", r.source);
    std::string source_id = src_make_id(r.source);

    lang_set(r.language);
    int templ_param = lang_is_not_c() ? PARAM_PREPROC_CXX : PARAM_PREPROC_C;
    const std::string templ = cfg_get_value(templ_param);
    if (templ.empty()) report_fatal(MSG_MISSING_DEFINITION, param_def(static_cast<ParamIndex>(templ_param)).name, "");
    run_preprocessor(r.source, preprocessed, r.compiler, templ, r.preproc_options);
    run_hooks(PARAM_RUN_AFTER_CPP, r, preprocessed);

    symfile_open_fragment(source_id);
    out_begin_file(instrumented);
    MessageCode result = parse_preprocessed_file(preprocessed, r.source);
    if (result != MSG_NO_ERROR) report_error(result, REPORT_FATAL);
    // The merge settles the record's time stamp and checksum, which the
    // finished file carries; the line count is that of the last line read.
    symfile_merge_fragment(source_id, g_cur_line - 1);
    out_finish_file(source_id);

    run_hooks(PARAM_RUN_AFTER_INSTR, r, instrumented);
    // A failure until here takes the merged record back; the compile step
    // begins, and the record stays whatever follows.
    symfile_keep_record();
    if (get_opt_no_comp()) return;
    compile_source(r, instrumented);
    run_hooks(PARAM_RUN_AFTER_COMP, r, instrumented);
}

void process_all_files() {
    if (g_has_sources_to_instrument) symfile_init_names();
    // The head of every instrumented file names the symbol file and the source.
    output_hooks().symbol_file_base_name = base_name_for_output;
    output_hooks().source_name = source_name_for_output;
    // Every per-file state is reset when its file begins: the symbol record
    // by symfile_open_fragment, the output by out_begin_file, the reader and
    // the analyser by parse_preprocessed_file.
    for (const std::string* name = src_first(); name; name = src_next()) process_source_file();
    if (FinalCommand* final_command = get_final_command())
        run_final_command(final_command->program, final_command->args, final_command->is_link);
}

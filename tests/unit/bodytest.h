// A fixture for tests of the function probes and the statement walk: it
// reads a small C or C++ text as the declaration side would, hands every
// function body at file level to instrument_function, and collects the
// instrumented text and the symbol records.
//
// Its stand-in for the declaration parser knows only plain definitions: the
// name before the first "(" of a declaration is the display name, that
// group is the parameter list, and a "{" after it (or after `try`) is the
// body. Everything else is echoed.
#pragma once

#include <string>
#include <vector>

#include "counters.h"
#include "forked.h"
#include "function_heads.h"
#include "function_probes.h"
#include "options.h"
#include "preanal.h"
#include "preparse.h"
#include "readertest.h"
#include "rtdata.h"
#include "symbol_file.h"

// The source file's name as typed, for the banner, ZUB_FNBASE and the #line.
inline std::string g_typed_source_name = "f.c";

class BodyTest : public ReaderTest {
protected:
    std::string source = "/src/f.c";
    // Set by a test before walk(): what the declaration side would pass on.
    std::string display_name;      // in place of the name before "("
    bool function_template = false;
    std::string template_scope;  // the definitions are members of this class template

    void SetUp() override {
        ReaderTest::SetUp();
        g_opts = ZubOptions{};
        g_anal.cur_scope = nullptr;
    }

    // A new symbol fragment and the head's texts, as the driver opens them
    // before the per-file start (which open() makes).
    void start_file() {
        symfile_open_fragment(source);
        symfile_state().timestamp = 1700000001;
        output_hooks().source_name = [] { return g_typed_source_name; };
    }
    void TearDown() override {
        ReaderTest::TearDown();
        g_opts = ZubOptions{};
        output_hooks() = OutputHooks();
        g_typed_source_name = "f.c";
        skip_depth_reset();
        anal_reset_for_file();
    }

    // Reads the whole text, instrumenting every function body at file level.
    void walk(const std::string& text, Language language = LANG_C) {
        start_file();
        open(text, language);
        if (!template_scope.empty()) {
            g_anal.cur_scope = sym_define(template_scope, st_class, nullptr, nullptr);
            sym_set_class_template(g_anal.cur_scope, true);
        }
        TokenNode* first = nullptr;  // "(" of the first group of the declaration
        TokenNode* last = nullptr;   // its ")"
        std::string name;
        uint32_t name_line = 0, try_line = 0;
        int parens = 0;
        for (;;) {
            TokenCode code = tok_next();
            if (code == TOK_EOF) break;
            if (code == TOK_PRAGMA_LINE) {
                out_emit_directive_line(g_tok_text, false);
                continue;
            }
            out_emit_token(g_tok_text, code);
            if (code == TOK_LPAREN && parens++ == 0 && !first) first = out_get_tail();
            if (code == TOK_RPAREN && --parens == 0 && !last) last = out_get_tail();
            if ((code == TOK_IDENT || code == TOK_TYPE_NAME || code == KW_OPERATOR) && !first) {
                name = g_tok_text;
                name_line = g_cur_line;
            }
            if (code == KW_TRY && last) try_line = g_cur_line;
            if (code == KW_CONSTEXPR) g_anal.const_context = 1;
            if (code == TOK_LBRACE && parens == 0 && last) {
                g_anal.function_display_name = display_name.empty() ? name : display_name;
                g_anal.function_start_line = name_line;
                g_anal.no_value_return = 1;
                SymbolEntry* entry = sym_add_function(name, 0, g_cur_file, name_line, first, last, g_anal.cur_scope,
                                                      true, function_template);
                instrument_function(entry, try_line);
                code = TOK_SEMICOLON;
            }
            if (parens == 0 && (code == TOK_SEMICOLON || code == TOK_RBRACE)) {
                first = last = nullptr;
                try_line = 0;
                decl_clear_flags();
            }
        }
        out_end_line();
    }

    // The instrumented text after the head, without the module tail.
    std::string body_text() {
        std::string text = output();
        size_t tail = text.find("\nZUB_MODULE_TAIL(");
        return tail == std::string::npos ? text : text.substr(0, tail);
    }

    // walk() then body_text().
    std::string instrument(const std::string& text, Language language = LANG_C) {
        walk(text, language);
        return body_text();
    }

    // The record lines written so far.
    static std::vector<std::string> records() {
        std::vector<std::string> lines = forked::lines_of(symfile_state().fragment);
        return std::vector<std::string>(lines.begin() + 2, lines.end());
    }

    // Writes the instrumented file under `name` (the tail naming the source
    // identification `id`), compiles it with the test run-time (and `flags`)
    // and runs it; the counts of the data file, or a failure.
    testing::AssertionResult build_and_run(const std::string& compiler, const std::string& name,
                                           const std::string& id, testutil::RtFile* counts,
                                           const std::vector<std::string>& flags = {}) {
        config("DATAFILE=" + dir.file("run.dat"));
        out_finish_file(id);
        std::string source = dir.file(name);
        if (std::rename(dir.file("out.c").c_str(), source.c_str()) != 0) return testing::AssertionFailure() << name;
        std::string log;
        std::string rt = testutil::build_runtime(compiler, dir.path(), &log);
        if (rt.empty()) return testing::AssertionFailure() << log;
        std::vector<std::string> command{compiler, "-Wall", "-Werror", "-I", testutil::runtime_dir()};
        command.insert(command.end(), flags.begin(), flags.end());
        command.insert(command.end(), {source, rt, "-o", dir.file("prog")});
        testutil::RunResult b = testutil::run(command);
        if (b.status != 0) return testing::AssertionFailure() << b.out << b.err;
        testutil::RunOptions in_dir;
        in_dir.cwd = dir.path();
        testutil::RunResult r = testutil::run({dir.file("prog")}, in_dir);
        if (r.status != 0) return testing::AssertionFailure() << "status " << r.status << r.err;
        std::string why;
        std::vector<testutil::RtRun> runs = testutil::read_runtime_data(dir.file("run.dat"), &why);
        if (runs.size() != 1 || runs[0].files.size() != 1) return testing::AssertionFailure() << "data: " << why;
        *counts = runs[0].files[0];
        return testing::AssertionSuccess();
    }

    static void mode(bool decision, bool multicondition = false, bool inclusive = false, bool exclusive = false) {
        g_opts.mode.decision = decision;
        g_opts.mode.multicondition = multicondition;
        g_opts.mode.timing_inclusive = inclusive;
        g_opts.mode.timing_exclusive = exclusive;
    }
};

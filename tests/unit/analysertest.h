// A fixture for tests of the analyser's pieces: a preprocessed text is
// opened as the current file with a symbol fragment and an output list, the
// tokens before the piece under test are read and echoed as the caller
// would, and the test compares the instrumented text and the record lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "counters.h"
#include "forked.h"
#include "options.h"
#include "preanal.h"
#include "readertest.h"
#include "symbol_file.h"
#include "ternary_probes.h"

class AnalyserTest : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        g_opts = ZubOptions{};
    }

    void TearDown() override {
        g_opts = ZubOptions{};
        skip_depth_reset();
        ReaderTest::TearDown();
    }

    // The -i letters ("d", "m", ...); without a call the default mode.
    static void mode(const std::string& letters) {
        InstrumentationMode& m = g_opts.mode;
        m = InstrumentationMode{};
        m.decision = 0;
        for (char c : letters) {
            if (c == 'd') m.decision = 1;
            if (c == 'm') m.decision = m.multicondition = 1;
        }
    }

    // Opens the text as a new file (the per-file start clears the name
    // table, the counters and the suppression depth), at block level 1 and
    // with a fresh symbol fragment; then runs what on_open() asked for.
    void start(const std::string& input, Language language = LANG_CXX) {
        open(input, language);
        g_anal.block_level = 1;
        symfile_open_fragment("src.c");
        for (const std::function<void()>& step : open_steps_) step();
    }

    // A step for every later start(): name-table entries, the suppression
    // depth, flags that the per-file start clears.
    void on_open(std::function<void()> step) { open_steps_.push_back(std::move(step)); }
    void clear_open_steps() { open_steps_.clear(); }

    // Reads and echoes tokens up to and including the first whose text is `text`.
    static void echo_through(const std::string& text) {
        for (;;) {
            TokenCode code = tok_next();
            ASSERT_NE(code, TOK_EOF) << "no token " << text;
            out_emit_token(g_tok_text, code);
            if (g_tok_text == text) return;
        }
    }

    // Reads and echoes the rest of the input (a pragma line as the line it is).
    static void echo_rest() {
        for (TokenCode code; (code = tok_next()) != TOK_EOF;) {
            if (code == TOK_PRAGMA_LINE)
                out_emit_directive_line(g_tok_text, true);
            else
                out_emit_token(g_tok_text, code);
        }
    }

    // The record lines written so far (after the fragment's "@" line and header).
    static std::vector<std::string> records() {
        std::vector<std::string> lines = forked::lines_of(symfile_state().fragment);
        return std::vector<std::string>(lines.begin() + 2, lines.end());
    }

    // The output with its line ends as blanks-free text: the written file
    // after its head, without the newline that ends it.
    std::string text() {
        std::string out = output();
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

private:
    std::vector<std::function<void()>> open_steps_;
};

// "#line" records for the line markers that real compilers write: gcc's
// "# 0" start and "<command-line>", clang's "<built-in>" entries, nested
// headers, returns, and a generator's "#line" in the source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "forked.h"
#include "lexer.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "preparse.h"
#include "prepath.h"
#include "run_commands.h"
#include "token_stream.h"
#include "symbol_file.h"
#include "tokens.h"
#include "testutil.h"

namespace {

using testutil::TempDir;

// Reads a preprocessed file the way the token stream does, as far as line
// markers go, and writes a record for every token REC_<tag>_<line>.
void read_preprocessed(const std::string& path, const std::string& source) {
    std::ifstream in(path);
    std::regex marker(R"re(^#\s*(?:line\s+)?(\d+)\s+"([^"]*)\".*)re");
    std::regex tag(R"re(REC_(\w+?)_(\d+))re");
    uint32_t line = 1;
    g_cur_file = source;
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (std::regex_match(text, m, marker)) {
            g_directive_line = line;
            line = static_cast<uint32_t>(std::stoul(m[1]));
            ASSERT_TRUE(line_marker_name(text, g_cur_file)) << text;  // escapes undone
            src_update_input_flag(g_cur_file);
            symfile_write_record(0, REC_LINE_AT_FUNCTION, 0, line, 0, g_cur_file);
            continue;
        }
        for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
            std::string name = (*it)[1];
            symfile_write_record(0, name == "f" ? REC_FUNCTION : REC_BREAK, 0, line, 0,
                                 name + "_" + (*it)[2].str());
        }
        ++line;
    }
}

// Reads a preprocessed file through the instrumenter's own reader, which
// announces every line marker to the record writer, and writes a record for
// every identifier REC_<tag>_<line>.
void read_with_reader(const std::string& path, const std::string& source, const std::string& output) {
    std::regex tag(R"re(REC_(\w+?)_(\d+))re");
    lang_set(LANG_C);
    out_begin_file(output);
    parse_reset_for_file(source);
    if (lex_open_file(path) != MSG_NO_ERROR) std::_Exit(3);
    for (TokenCode code; (code = tok_next()) != TOK_EOF;) {
        std::smatch m;
        if (code != TOK_IDENT || !std::regex_match(g_tok_text, m, tag)) continue;
        std::string name = m[1];
        symfile_write_record(0, name == "f" ? REC_FUNCTION : REC_BREAK, 0, g_cur_line, 0, name + "_" + m[2].str());
    }
    lex_close_input();
    out_finish_file(source);
}

// Each "#line" record as "-> file:new line", each record as its tag; the tag's
// number must be the line the record carries.
void expect_records_under_their_files(const std::string& dir, const std::string& fragment) {

    std::string real = std::filesystem::canonical(dir).string();
    std::vector<std::string> seen;
    std::istringstream lines(fragment);
    std::regex line_record(R"re(^5[01] \d+ \d+ 0 0 #line (\d+) "(.*)"$)re");
    std::regex record(R"re(^(\d+) (\d+) 0 0 0 (\w+)_(\d+)$)re");
    std::string text;
    std::getline(lines, text);
    EXPECT_EQ(text, "@" + real + "/a.c");
    std::getline(lines, text);
    while (std::getline(lines, text)) {
        std::smatch m;
        if (std::regex_match(text, m, line_record)) {
            std::string file = m[2];
            EXPECT_EQ(file.rfind(real + "/", 0), 0u) << text;
            seen.push_back("-> " + file.substr(real.size() + 1) + ":" + m[1].str());
        } else if (std::regex_match(text, m, record)) {
            EXPECT_EQ(m[2], m[4]) << text;
            seen.push_back(m[3]);
        } else {
            ADD_FAILURE() << "unexpected line: " << text;
        }
    }
    std::vector<std::string> expected = {
        "-> a.h:1", "f",  "-> \xC3\xA7.h:1", "ch", "-> a.h:4", "ah", "-> a.c:2", "main", "-> sub/b.h:1", "bh",
        "-> a.c:5", "main", "-> p.y:10", "py", "-> a.c:30", "main",
    };
    EXPECT_EQ(seen, expected) << fragment;
}

class CompilerLineMarkers : public testing::TestWithParam<const char*> {};

TEST_P(CompilerLineMarkers, RecordsAreFiledUnderTheirFiles) {
    TempDir dir;
    auto put = [&](const char* name, const char* text) { testutil::write_file(dir.file(name), text); };
    put("a.c",
        "#include \"a.h\"\n"
        "int main(void)\n"
        "{ REC_main_3;\n"
        "#include \"sub/b.h\"\n"
        "  REC_main_5;\n"
        "#line 10 \"p.y\"\n"
        "  REC_py_10;\n"
        "#line 30 \"a.c\"\n"
        "  REC_main_30; return 0; }\n");
    // A name outside ASCII, which clang writes in octal escapes.
    put("a.h", "int fa(void);\nREC_f_2\n#include \"\xC3\xA7.h\"\nREC_ah_4\n");
    put("\xC3\xA7.h", "REC_ch_1\n\n#include \"a2.h\"\n");
    put("a2.h", "/* nothing recorded here */\n");
    std::filesystem::create_directory(dir.file("sub"));
    put("sub/b.h", "REC_bh_1;\n");

    testutil::RunOptions options;
    options.cwd = dir.path();
    testutil::RunResult cc = testutil::run({GetParam(), "-E", "a.c", "-o", "a.i"}, options);
    ASSERT_EQ(cc.status, 0) << cc.err;

    // The instrumenter's reader counts statements: its "#line" records carry the counts.
    for (bool real_reader : {false, true}) {
        SCOPED_TRACE(real_reader ? "the instrumenter's reader" : "line by line");
        forked::Result r = forked::run([&] {
            if (chdir(dir.path().c_str()) != 0) std::_Exit(2);
            path_set_style(posix_path_style());  // forget the parent's directory
            cfg_create_store();
            std::string id = src_make_id("a.c");
            symfile_open_fragment(id);
            if (real_reader) read_with_reader("a.i", "a.c", "a.out.c");
            else read_preprocessed("a.i", "a.c");
            std::fputs(symfile_state().fragment.c_str(), stdout);
        });
        ASSERT_EQ(r.status, 0) << r.err;
        expect_records_under_their_files(dir.path(), r.out);
    }
}

INSTANTIATE_TEST_SUITE_P(RealCompilers, CompilerLineMarkers, testing::Values("gcc", "clang"));

}  // namespace

// The declaration side on real code: the preprocessed <bits/stdc++.h> and
// the common glibc headers are read through the analyser, the echo keeps
// every token and line, and every function body written at declaration
// level is handed to the function probes exactly once. The oracle is clang:
// its AST dump of the same preprocessed file lists every function
// definition with the line of its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "memory.h"
#include "testutil.h"

namespace {

using testutil::read_file;
using testutil::run;
using testutil::RunResult;
using testutil::TempDir;

struct HeaderCase {
    const char* name;
    const char* compiler;  // preprocesses the source
    std::vector<std::string> options;
    const char* source;    // in tests/data/roundtrip
    const char* language;  // for zub_decls -x and the oracle's -x
};

std::ostream& operator<<(std::ostream& os, const HeaderCase& c) { return os << c.name; }

// Function definitions by file: the lines of their names (clang) or of
// their declarators (zub_decls), in order.
using Lines = std::map<std::string, std::vector<uint32_t>>;

// clang's text AST dump: a node per line, its depth given by the tree
// prefix, its source locations written relative to the one printed before
// ("file:line:col", "line:line:col", "col:col").
class AstDump {
public:
    // Definitions (a function node with a compound body) whose name stands
    // where their body is (an instantiation's name stands at the pattern),
    // that are neither implicit nor defaulted, and that are not inside
    // another function's body.
    Lines definitions(const std::string& dump) {
        Lines out;
        std::map<std::pair<std::string, std::pair<uint32_t, uint32_t>>, bool> seen;
        for (size_t at = 0; at < dump.size();) {
            size_t end = dump.find('\n', at);
            if (end == std::string::npos) end = dump.size();
            std::string_view line(dump.data() + at, end - at);
            at = end + 1;
            size_t depth = line.find_first_not_of("| `-");
            if (depth == std::string_view::npos) continue;
            size_t kind_end = depth;
            while (kind_end < line.size() && (std::isalnum(static_cast<unsigned char>(line[kind_end])) ||
                                              line[kind_end] == '_'))
                ++kind_end;
            Node node{depth, std::string(line.substr(depth, kind_end - depth)), {}, false, {}};
            if (is_function(node.kind)) node.text = line;
            read_locations(line, kind_end, node);
            while (!stack_.empty() && stack_.back().depth >= depth) stack_.pop_back();
            bool body = node.kind == "CompoundStmt" || node.kind == "CXXTryStmt";
            if (body && !stack_.empty() && is_function(stack_.back().kind) && stack_.back().has_loc &&
                !in_body() && !implicit_or_defaulted(stack_.back().text)) {
                const Loc& loc = stack_.back().loc;
                auto key = std::make_pair(loc.file, std::make_pair(loc.line, loc.col));
                if (!seen[key]) {
                    seen[key] = true;
                    out[loc.file].push_back(loc.line);
                }
            }
            stack_.push_back(std::move(node));
        }
        for (auto& [file, lines] : out) std::sort(lines.begin(), lines.end());
        return out;
    }

private:
    struct Loc {
        std::string file;
        uint32_t line = 0, col = 0;
    };
    struct Node {
        size_t depth;
        std::string kind;
        Loc loc;
        bool has_loc;
        std::string text;
    };
    std::vector<Node> stack_;
    std::string file_;
    uint32_t line_ = 0;

    static bool is_function(const std::string& kind) {
        return kind == "FunctionDecl" || kind == "CXXMethodDecl" || kind == "CXXConstructorDecl" ||
               kind == "CXXDestructorDecl" || kind == "CXXConversionDecl";
    }
    bool in_body() const {
        for (size_t i = 0; i + 1 < stack_.size(); ++i)
            if (stack_[i].kind == "CompoundStmt" || stack_[i].kind == "CXXTryStmt") return true;
        return false;
    }
    // The flags after the node's type.
    static bool implicit_or_defaulted(const std::string& text) {
        std::string flags = text.substr(text.rfind('\'') + 1);
        std::istringstream words(flags);
        for (std::string w; words >> w;)
            if (w == "implicit" || w == "default") return true;
        return text.find(" implicit ") != std::string::npos;
    }

    static uint32_t number(std::string_view s, size_t& i) {
        uint32_t n = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) n = n * 10 + (s[i++] - '0');
        return n;
    }

    // Every location of the line, in order, updating the last one printed;
    // a function's name location (the one after its range) when it lies
    // within its range.
    void read_locations(std::string_view s, size_t from, Node& node) {
        size_t range_open = s.find('<', from), range_close = std::string_view::npos;
        if (range_open != std::string_view::npos) range_close = s.find('>', range_open);
        std::vector<std::pair<size_t, Loc>> locs;
        size_t i = from;
        while (i < s.size()) {
            char c = s[i];
            if (c == '\'') {
                for (++i; i < s.size() && s[i] != '\''; ++i)
                    if (s[i] == '\\') ++i;
                ++i;
                continue;
            }
            if (c == ' ' || c == '<' || c == '>' || c == ',' || c == '(' || c == ')' || c == ':') {
                ++i;
                continue;
            }
            size_t start = i;
            while (i < s.size() && std::string_view(" <>,:'()").find(s[i]) == std::string_view::npos) ++i;
            if (i + 1 >= s.size() || s[i] != ':' || !std::isdigit(static_cast<unsigned char>(s[i + 1]))) continue;
            std::string_view word = s.substr(start, i - start);
            ++i;
            uint32_t a = number(s, i), b = 0;
            bool two = i + 1 < s.size() && s[i] == ':' && std::isdigit(static_cast<unsigned char>(s[i + 1]));
            if (two) {
                ++i;
                b = number(s, i);
            }
            if (word == "col") {
                locs.push_back({start, {file_, line_, a}});
            } else if (word == "line") {
                line_ = a;
                locs.push_back({start, {file_, line_, b}});
            } else if (two) {
                file_.assign(word);
                line_ = a;
                locs.push_back({start, {file_, line_, b}});
            }
        }
        node.has_loc = false;
        if (!is_function(node.kind) || range_close == std::string_view::npos) return;
        std::vector<Loc> range;
        for (auto& [at, loc] : locs) {
            if (at > range_open && at < range_close) range.push_back(loc);
            if (at > range_close) {
                node.loc = loc;
                node.has_loc = !range.empty() && range.front().file == loc.file && range.front().line <= loc.line &&
                               loc.line <= range.back().line;
                return;
            }
        }
    }
};

// zub_decls's list: file, declarator line, display name, ...
Lines handed_over(const std::string& list, std::vector<std::string>* names) {
    Lines out;
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string file, number, name;
        std::getline(fields, file, '\t');
        std::getline(fields, number, '\t');
        std::getline(fields, name, '\t');
        out[file].push_back(static_cast<uint32_t>(std::stoul(number)));
        names->push_back(name);
    }
    for (auto& [file, lines] : out) std::sort(lines.begin(), lines.end());
    return out;
}

// Matches each definition of the oracle with a hand-over that starts on
// its line or up to 12 lines before it (a declarator starts at its first
// qualifier, which may stand lines above the name, after a template head).
std::string compare(const Lines& oracle, const Lines& mine, size_t* matched) {
    std::ostringstream diff;
    *matched = 0;
    for (const auto& [file, want] : oracle) {
        std::vector<uint32_t> have = mine.count(file) ? mine.at(file) : std::vector<uint32_t>();
        std::vector<bool> used(have.size(), false);
        for (uint32_t line : want) {
            int best = -1;
            for (size_t i = 0; i < have.size(); ++i)
                if (!used[i] && have[i] <= line && line - have[i] <= 12 && (best < 0 || have[i] > have[best]))
                    best = static_cast<int>(i);
            if (best < 0)
                diff << "missing: " << file << ":" << line << "\n";
            else
                used[best] = true, ++*matched;
        }
        for (size_t i = 0; i < have.size(); ++i)
            if (!used[i]) diff << "extra: " << file << ":" << have[i] << "\n";
    }
    for (const auto& [file, have] : mine)
        if (!oracle.count(file))
            for (uint32_t line : have) diff << "extra: " << file << ":" << line << "\n";
    return diff.str();
}

// The text without blanks, line ends and directive lines: the reader keeps
// every line, but a name joined across lines has its line ends after it,
// and a line marker read while a name is joined goes out before the name.
// The "?\?" that the echo writes in a literal for "??" is "??".
std::string squeeze(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#")) continue;
        for (char c : line)
            if (c != ' ' && c != '\t') out += c;
    }
    return str_replace_all(out, "?\\?", "??");
}

class RealHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(RealHeaders, EveryDefinitionIsHandedOverOnce) {
    const HeaderCase& c = GetParam();
    TempDir dir;
    std::string source = std::string(ZUB_TEST_DATA) + "/roundtrip/" + c.source;
    std::string pre = dir.file("pre.i"), echo = dir.file("echo.i");
    std::vector<std::string> pp = {c.compiler};
    pp.insert(pp.end(), c.options.begin(), c.options.end());
    pp.insert(pp.end(), {"-E", source, "-o", pre});
    RunResult r = run(pp);
    ASSERT_EQ(r.status, 0) << r.err;

    RunResult decls = run({ZUB_DECLS_BINARY, "-x", c.language, pre, echo});
    ASSERT_EQ(decls.status, 0) << decls.err;
    // The echo holds the input's text, token for token, and its lines.
    std::string output = read_file(echo), input = read_file(pre);
    output = output.substr(output.find('\n', output.find("#line 1 \"")) + 1);
    EXPECT_TRUE(squeeze(output) == squeeze(input)) << "the echo differs from the input";
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), std::count(input.begin(), input.end(), '\n'));

    std::vector<std::string> ast = {"clang", "-x", std::string(c.language) == "c" ? "c" : "c++"};
    ast.insert(ast.end(), c.options.begin(), c.options.end());
    ast.insert(ast.end(), {"-fsyntax-only", "-Xclang", "-ast-dump", "-fno-color-diagnostics", pre});
    RunResult dump = run(ast);
    ASSERT_FALSE(dump.out.empty()) << dump.err;
    Lines oracle = AstDump().definitions(dump.out);

    std::vector<std::string> names;
    Lines mine = handed_over(decls.out, &names);
    size_t matched = 0;
    std::string diff = compare(oracle, mine, &matched);
    EXPECT_EQ(diff, "");
    EXPECT_GE(matched, std::string(c.language) == "c" ? 50u : 8000u);
    // No display name is empty or carries blanks at its ends.
    for (const std::string& name : names) {
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(name.front() != ' ' && name.back() != ' ') << "[" << name << "]";
    }
}

// The display names of a sample of libstdc++'s functions, from their source.
TEST(RealHeaderNames, SampleOfLibstdcxx) {
    TempDir dir;
    std::string source = std::string(ZUB_TEST_DATA) + "/roundtrip/stdcxx20.cpp";
    std::string pre = dir.file("pre.i");
    ASSERT_EQ(run({"g++", "-std=c++20", "-E", source, "-o", pre}).status, 0);
    RunResult decls = run({ZUB_DECLS_BINARY, "-x", "c++", pre, dir.file("echo.i")});
    ASSERT_EQ(decls.status, 0) << decls.err;
    std::vector<std::string> names;
    handed_over(decls.out, &names);
    for (const char* want :
         {"std::basic_string::_M_create", "std::vector::_M_realloc_insert", "std::vector::push_back",
          "std::__detail::_Prime_rehash_policy::_M_bkt_for_elements", "std::basic_ostream::operator_<<",
          "std::unique_ptr::~unique_ptr", "std::shared_ptr::shared_ptr", "std::_Rb_tree::_M_erase",
          "std::chrono::duration::count", "std::ranges::subrange::empty", "std::__shared_ptr::operator_bool",
          "std::bitset::reference::operator_bool", "std::optional::value", "std::char_traits<char>::length"})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
}

INSTANTIATE_TEST_SUITE_P(
    Compilers, RealHeaders,
    ::testing::Values(HeaderCase{"clangxx_cxx17", "clang++", {"-std=c++17"}, "stdcxx.cpp", "c++"},
                      HeaderCase{"clangxx_cxx20", "clang++", {"-std=c++20"}, "stdcxx20.cpp", "c++"},
                      HeaderCase{"gxx_cxx17", "g++", {"-std=c++17"}, "stdcxx.cpp", "c++"},
                      HeaderCase{"gcc_c", "gcc", {"-std=gnu17", "-O2", "-D_FORTIFY_SOURCE=2"}, "glibc.c", "c"},
                      HeaderCase{"clang_c", "clang", {"-std=gnu17", "-O2", "-D_FORTIFY_SOURCE=2"}, "glibc.c", "c"}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

}  // namespace

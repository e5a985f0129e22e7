// The command analysis: the choice of the command's section, the
// classification of its arguments, the source-file records with their object
// names and option lists, the final command, and the Borland library field.
#include <gtest/gtest.h>

#include "command.h"
#include "config_files.h"
#include "parameters.h"
#include "source_records.h"
#include "temp_files.h"
#include "testutil.h"

using Words = std::vector<std::string>;

namespace {

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_create_store();
        clear_command_records();
        g_opts = ZubOptions{};
        args_ = nullptr;
    }
    void TearDown() override {
        free_command_args(args_);
        clear_command_records();
        g_opts = ZubOptions{};
    }
    static void set(const char* line) { ASSERT_EQ(cfg_parse_assignment(line), MSG_NO_ERROR) << line; }
    // A cl-like section and a gcc-like one.
    static void cl_and_gcc_sections() {
        set("OPTCHARS=-/");
        cfg_select_section("cl");
        set("COMMAND=cl");
        set("TYPE=compiler_linker");
        set("EXT_C=c");
        set("EXT_CXX=cpp");
        set("OBJECT_EXTENSION=obj");
        set("OPT_COMPILE_ONLY=-c");
        set("OPT_COMP_OUT=-Fo");
        set("PARAMS=-Fo, -I");
        cfg_select_section("gcc");
        set("COMMAND=gcc");
        set("OPTCHARS=-");
        set("TYPE=compiler_linker");
        set("EXT_C=c");
        set("EXT_CXX=cpp");
        set("OBJECT_EXTENSION=o");
        set("OPT_COMPILE_ONLY=-c");
        set("OPT_COMP_OUT=-o");
        set("PARAMS=-o, -I, -D");
        set("PARAMS_SEPARATE=-o, -include");
        set("OPT_NO_COMPILE=-D");
        set("OPT_NO_LINK=-c");
        set("LIBRARY=-lzubrt");
    }
    CommandArg* command(const Words& words) {
        free_command_args(args_);
        args_ = nullptr;
        CommandArg* last = nullptr;
        for (const std::string& w : words) {
            CommandArg* a = new_command_arg(w);
            if (last) last->next = a;
            else args_ = a;
            last = a;
        }
        return args_;
    }
    // The command classified, with its records and final command built.
    CommandArg* build(const Words& words) {
        clear_command_records();
        CommandArg* cmd = command(words);
        classify_command_args(cmd);
        build_command_records(cmd);
        return cmd;
    }
    Words texts() const {
        Words out;
        for (const CommandArg* a = args_ ? args_->next : nullptr; a; a = a->next) out.push_back(a->text);
        return out;
    }
    CommandArg* args_ = nullptr;
};

TEST_F(CommandTest, SectionByCommandWord) {
    cl_and_gcc_sections();
    struct Case {
        const char* word;
        const char* section;
    } const cases[] = {
        {"cl", "cl"},          {"cl.exe", "cl"},           {"/opt/bin/cl", "cl"},   {"cl-orig", "cl"},
        {"cl-orig.exe", "cl"}, {"gcc-12.2.0", "gcc"},       {"/usr/bin/gcc", "gcc"}, {"gcc-", "gcc"},
    };
    for (const Case& c : cases) {
        select_command_section(command({c.word}));
        ASSERT_NE(param_current_section_name(), nullptr) << c.word;
        EXPECT_EQ(*param_current_section_name(), c.section) << c.word;
    }
}

TEST_F(CommandTest, UnknownWordsStop) {
    cl_and_gcc_sections();
    EXPECT_EXIT(select_command_section(command({"arm-none-eabi-gcc"})), testing::ExitedWithCode(1),
                "error 13: Erroneous command line, unknown command arm-none-eabi-gcc\n");
    EXPECT_EXIT(select_command_section(command({"-x"})), testing::ExitedWithCode(1), "unknown option -x\n");
    EXPECT_EXIT(select_command_section(command({"gcc-99.x"})), testing::ExitedWithCode(1), "unknown command gcc-99.x\n");
    EXPECT_EXIT(select_command_section(nullptr), testing::ExitedWithCode(1), "compiler command is missing");
    // Byte-exact here, and the shortening of ".exe" knows no other case.
    EXPECT_EXIT(select_command_section(command({"CL.EXE"})), testing::ExitedWithCode(1), "unknown command CL.EXE\n");
}

TEST_F(CommandTest, OptionValuesAndFileKinds) {
    cl_and_gcc_sections();
    set("PARAMS_OPTIONAL=-O");
    set("PARAMS_LIST=-l");
    set("PARAMS_LIST_SEPARATOR=,");
    cfg_select_section("gcc");
    set("EXT_CXX=cpp, %DEFAULT%");
    CommandArg* cmd = command({"gcc", "-I", "inc", "-Isrc", "-O", "x.C", "-l", "a,", "b", "-l", "c", "d.o", "",
                               "-include", "f.c", "e.cpp", "-c", "g.zz"});
    classify_command_args(cmd);
    struct Expect {
        const char* text;
        ArgKind kind;
        Words values;
        bool attached;
    } const expected[] = {
        {"-I", ARG_OPTION, {"inc"}, false}, {"-I", ARG_OPTION, {"src"}, true}, {"-O", ARG_OPTION, {}, false},
        {"x.C", ARG_CXX, {}, false},          {"-l", ARG_OPTION, {"a,", "b"}, false},
        {"-l", ARG_OPTION, {"c"}, false},   {"d.o", ARG_CXX, {}, false},    {"", ARG_OTHER, {}, false},
        {"-include", ARG_OPTION, {"f.c"}, false}, {"e.cpp", ARG_CXX, {}, false}, {"-c", ARG_OPTION, {}, false},
        {"g.zz", ARG_CXX, {}, false},
    };
    const CommandArg* a = cmd->next;
    for (const Expect& e : expected) {
        ASSERT_NE(a, nullptr) << e.text;
        EXPECT_EQ(a->text, e.text);
        EXPECT_EQ(a->kind, e.kind) << e.text;
        Words values;
        for (const OptValue& v : a->values) values.push_back(v.value);
        EXPECT_EQ(values, e.values) << e.text;
        if (!e.values.empty()) {
            EXPECT_EQ(a->attached != 0, e.attached) << e.text;
        }
        a = a->next;
    }
    EXPECT_EQ(a, nullptr);
    ASSERT_NE(get_compile_only_arg(), nullptr);
    EXPECT_EQ(get_compile_only_arg()->text, "-c");
}

// An empty list value has no last character: only a next argument that
// begins with a separator continues the list.
TEST_F(CommandTest, EmptyListValue) {
    cl_and_gcc_sections();
    cfg_select_section("gcc");
    set("PARAMS_LIST=-l");
    set("PARAMS_LIST_SEPARATOR=,");
    CommandArg* cmd = command({"gcc", "-l", "", ",x", "-l", "", "a.c"});
    classify_command_args(cmd);
    const CommandArg* a = cmd->next;
    ASSERT_EQ(a->values.size(), 2u);
    EXPECT_EQ(a->values[1].value, ",x");
    a = a->next;
    ASSERT_EQ(a->values.size(), 1u);
    EXPECT_EQ(a->values[0].value, "");
    EXPECT_EQ(a->next->kind, ARG_C);
}

TEST_F(CommandTest, SeparateValueMissingStops) {
    cl_and_gcc_sections();
    cfg_select_section("gcc");
    EXPECT_EXIT(classify_command_args(command({"gcc", "a.c", "-I"})), testing::ExitedWithCode(1),
                "argument missing for compiler option -I\n");
}

TEST_F(CommandTest, SymbolFileStemFromTheFirstFile) {
    cl_and_gcc_sections();
    cfg_select_section("gcc");
    g_opts.symbol_file = "out/-";
    classify_command_args(command({"gcc", "-c", "src/foo.c", "bar.c"}));
    EXPECT_EQ(g_opts.symbol_file, "out/MON-foo");
}

TEST_F(CommandTest, CompileOutputToAFolderAndAttachedOutputOption) {
    cl_and_gcc_sections();
    cfg_select_section("cl");
    // Added options come last; an empty one would be an empty word and is left out.
    set("OPT_ADD_COMPILE=-Zi, \"\", -O1");
    set("OPT_ADD_PREPROC=\"\", -DZUB");
    build({"cl", "-c", "-Foout/", "a.c", "-Iinc"});
    ASSERT_EQ(count_source_records(), 1u);
    const SourceFileRecord& r = get_source_record(0);
    EXPECT_EQ(r.object, "out/a.obj");
    EXPECT_EQ(r.compile_options, (Words{"-Iinc", "-Foout/a.obj", "-c", "-Zi", "-O1"}));
    EXPECT_EQ(r.preproc_options, (Words{"-Iinc", "-DZUB"}));
    EXPECT_EQ(r.language, LANG_C);
    EXPECT_EQ(get_final_command(), nullptr);
    EXPECT_TRUE(g_has_sources_to_instrument);
}

// The objects that a link compiles on the way are temporary files, as the
// compiler's own are: the current folder, and a file of the user's that has
// the same name, stay as they are.
TEST_F(CommandTest, CompileAndLinkCompilesToTemporaryObjectsAndLinksThem) {
    cl_and_gcc_sections();
    cfg_select_section("gcc");
    build({"gcc", "-DX=1", "-o", "prog", "a.c", "d1/u.cpp", "d2/u.cpp", "u.o", "lib.a"});
    ASSERT_EQ(count_source_records(), 3u);
    Words objects;
    for (size_t i = 0; i < 3; ++i) {
        const std::string& object = get_source_record(i).object;
        EXPECT_EQ(object.rfind(temp_directory() + "/ZUB.", 0), 0u) << object;
        EXPECT_TRUE(testutil::path_exists(object)) << object;
        objects.push_back(object);
    }
    EXPECT_TRUE(objects[0].ends_with(".a.o")) << objects[0];
    EXPECT_TRUE(objects[1].ends_with(".u.o")) << objects[1];
    EXPECT_TRUE(objects[2].ends_with(".u.o")) << objects[2];
    EXPECT_NE(objects[1], objects[2]);
    EXPECT_EQ(get_source_record(0).compile_options, (Words{"-o", objects[0], "-c"}));
    EXPECT_EQ(get_source_record(0).preproc_options, (Words{"-DX=1"}));
    EXPECT_EQ(get_source_record(1).language, LANG_CXX);
    const FinalCommand* f = get_final_command();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->is_link);
    EXPECT_EQ(f->program, "gcc");
    EXPECT_EQ(f->args, (Words{"-DX=1", "-o", "prog", objects[0], objects[1], objects[2], "u.o", "lib.a", "-lzubrt"}));

    // With DIFF_COMP_AND_LINK_OPTS "ON" the output option names the object
    // of the compile as well; two sources cannot share it.
    set("DIFF_COMP_AND_LINK_OPTS=ON");
    build({"gcc", "-o", "prog.o", "a.c"});
    ASSERT_EQ(count_source_records(), 1u);
    EXPECT_EQ(get_source_record(0).object, "prog.o");
    clear_command_records();
    CommandArg* cmd = command({"gcc", "-o", "prog.o", "a.c", "b.c"});
    classify_command_args(cmd);
    EXPECT_EXIT(build_command_records(cmd), testing::ExitedWithCode(1), "one output file for several source files");
}

TEST_F(CommandTest, CompileOnlyWithOtherFilesAndOneOutputForTwoSources) {
    cl_and_gcc_sections();
    cfg_select_section("gcc");
    set("EXCLUDE=/src/ext");
    CommandArg* cmd = command({"gcc", "-c", "a.c", "/src/ext/x.c"});
    classify_command_args(cmd);
    build_command_records(cmd);
    ASSERT_EQ(count_source_records(), 1u);
    const FinalCommand* f = get_final_command();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->is_link);
    EXPECT_EQ(f->args, (Words{"-c", "/src/ext/x.c"}));
    clear_command_records();
    cmd = command({"gcc", "-c", "-o", "x.o", "a.c", "b.c"});
    classify_command_args(cmd);
    EXPECT_EXIT(build_command_records(cmd), testing::ExitedWithCode(1),
                "error 13: Erroneous command line, one output file for several source files: x.o\n");
    // Without an output option each source gets the object the compiler
    // would write, even when two of them share it.
    build({"gcc", "-c", "d1/u.c", "d2/u.c"});
    ASSERT_EQ(count_source_records(), 2u);
    EXPECT_EQ(get_source_record(0).object, "u.o");
    EXPECT_EQ(get_source_record(1).object, "u.o");
}

// The preprocessor run writes the dependency file under the name, and with
// the target, that the compiler would have used; the user's own names stay.
TEST_F(CommandTest, DependencyOutputIsNamedAsTheCompilerWould) {
    cl_and_gcc_sections();
    cfg_select_section("gcc");
    set("PARAMS=-o, -I, -D, -MF, -MT, -MQ");
    set("PARAMS_OPTIONAL=\"-Wp,\"");
    struct Case {
        Words command;
        Words added;  // what the preprocessor options get after the user's own
    } const cases[] = {
        {{"-MD", "-c", "src/a.c"}, {"-MF", "a.d", "-MT", "a.o"}},
        {{"-MMD", "-c", "src/a.c", "-o", "obj/a.obj"}, {"-MF", "obj/a.d", "-MT", "obj/a.obj"}},
        {{"-MMD", "-c", "src/a.c", "-o", "obj/noext"}, {"-MF", "obj/noext.d", "-MT", "obj/noext"}},
        {{"-MD", "-o", "bin/prog", "src/a.c"}, {"-MF", "bin/prog.d", "-MT", "bin/prog"}},
        {{"-MD", "src/a.c"}, {"-MF", "a.d", "-MT", "a.o"}},
        {{"-MD", "-MF", "x.d", "-c", "src/a.c"}, {"-MT", "a.o"}},
        {{"-MD", "-MFx.d", "-MQ", "t", "-c", "src/a.c"}, {}},
        {{"-MD", "-MTt", "-c", "src/a.c", "-o", "obj/a.o"}, {"-MF", "obj/a.d"}},
        {{"-Wp,-MD,deps/a.d", "-c", "src/a.c", "-o", "obj/a.o"}, {"-MT", "obj/a.o"}},
        {{"-Wp,-MMD,deps/a.d,-MT,t", "-c", "src/a.c"}, {}},
        {{"--write-user-dependencies", "-c", "src/a.c", "-o", "obj/a.o"}, {"-MF", "obj/a.d", "-MT", "obj/a.o"}},
        {{"-c", "src/a.c", "-o", "obj/a.o", "-MF", "x.d"}, {}},
    };
    for (const Case& c : cases) {
        Words words = {"gcc"};
        words.insert(words.end(), c.command.begin(), c.command.end());
        CommandArg* cmd = build(words);
        ASSERT_EQ(count_source_records(), 1u);
        Words user;
        for (const CommandArg* a = cmd->next; a; a = a->next)
            if (a->kind == ARG_OPTION && a->text != "-c" && a->text != "-o") add_arg_to_list(user, a);
        Words expected = user;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(get_source_record(0).preproc_options, expected) << words[1];
    }
}

TEST_F(CommandTest, PassThroughAndLinkerType) {
    cl_and_gcc_sections();
    cfg_select_section("gcc");
    set("OPT_NO_ZUB=-E");
    for (const Words& words : {Words{"gcc", "-E", "a.c"}, Words{"gcc", "--version"}, Words{"gcc"}}) {
        clear_command_records();
        CommandArg* cmd = command(words);
        classify_command_args(cmd);
        ASSERT_TRUE(make_pass_through_command(cmd)) << words.size();
        EXPECT_EQ(get_final_command()->args, Words(words.begin() + 1, words.end()));
        EXPECT_FALSE(g_has_sources_to_instrument);
    }
    EXPECT_TRUE(get_final_command()->is_link);
    clear_command_records();
    set("TYPE=linker");
    // An empty library value adds no empty word to the link.
    set("LIBRARY=-lzubrt, \"\", -lm");
    CommandArg* cmd = command({"gcc", "-c", "a.c", "b.o"});
    classify_command_args(cmd);
    ASSERT_FALSE(make_pass_through_command(cmd));
    build_command_records(cmd);
    EXPECT_EQ(count_source_records(), 0u);
    EXPECT_EQ(get_final_command()->args, (Words{"a.c", "b.o", "-lzubrt", "-lm"}));
}

// A list value "OPTION VALUE" names the option with that first value only,
// written apart or attached; any other value names the option whatever it takes.
TEST_F(CommandTest, ListValueNamesAnOptionWithItsValue) {
    cl_and_gcc_sections();
    cfg_select_section("gcc");
    set("PARAMS=-o, -I, -D, -x");
    set("OPT_NO_ZUB=-x c-header, -E, -D NDEBUG");
    struct Case {
        Words args;
        bool passes;
    } const cases[] = {
        {{"-x", "c-header", "-c", "h.c"}, true},  {{"-xc-header", "-c", "h.c"}, true},
        {{"-c", "h.c", "-E"}, true},              {{"-DNDEBUG", "-c", "a.c"}, true},
        {{"-x", "c", "-c", "a.c"}, false},        {{"-x", "c-header-x", "-c", "a.c"}, false},
        {{"-I", "c-header", "-c", "a.c"}, false}, {{"-DNDEBUG=1", "-c", "a.c"}, false},
        {{"-x", "-c", "a.c"}, false},
    };
    for (const Case& c : cases) {
        clear_command_records();
        Words words = {"gcc"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        CommandArg* cmd = command(words);
        classify_command_args(cmd);
        EXPECT_EQ(make_pass_through_command(cmd), c.passes) << testing::PrintToString(c.args);
    }
    // The same rule in the lists that build the records.
    set("OPT_NO_PREPROC=-D NDEBUG");
    set("OPT_NO_COMPILE=-D, -x c");
    build({"gcc", "-DNDEBUG", "-DX", "-x", "c", "-x", "c++", "-c", "a.c"});
    ASSERT_EQ(count_source_records(), 1u);
    EXPECT_EQ(get_source_record(0).preproc_options, (Words{"-DX", "-x", "c", "-x", "c++"}));
    EXPECT_EQ(get_source_record(0).compile_options, (Words{"-x", "c++", "-o", "a.o", "-c"}));
}

// An option that passes words on to another tool (-Xclang) joins the next
// pair when its word is an option that takes the next argument: the lists see
// the passed-on option with its value as one option.
TEST_F(CommandTest, PairsOfAPassedOnOptionAndItsValueAreOneOption) {
    cl_and_gcc_sections();
    cfg_select_section("gcc");
    set("PARAMS=-o, -I, -D");
    set("PARAMS_SEPARATE=-o, -include-pch, -include, -Xclang, -Xlinker");
    CommandArg* cmd = command({"clang", "-Xclang", "-include-pch", "-Xclang", "p.pch",  // joined
                               "-Xclang", "-emit-pch",                                // takes nothing
                               "-Xclang", "-I", "-Xclang", "dir",                     // -I alone takes the next
                               "-Xclang", "-Iinc", "-Xclang", "x",                    // attached: two options
                               "-Xclang", "-include", "-Xlinker", "y",                // another option follows
                               "a.c", "-Xclang", "-include-pch"});                    // no next pair
    classify_command_args(cmd);
    struct Expect {
        const char* text;
        Words values;
    } const expected[] = {
        {"-Xclang", {"-include-pch", "-Xclang", "p.pch"}},
        {"-Xclang", {"-emit-pch"}},
        {"-Xclang", {"-I", "-Xclang", "dir"}},
        {"-Xclang", {"-Iinc"}},
        {"-Xclang", {"x"}},
        {"-Xclang", {"-include"}},
        {"-Xlinker", {"y"}},
        {"a.c", {}},
        {"-Xclang", {"-include-pch"}},
    };
    const CommandArg* a = cmd->next;
    for (const Expect& e : expected) {
        ASSERT_NE(a, nullptr) << e.text;
        EXPECT_EQ(a->text, e.text);
        Words values;
        for (const OptValue& v : a->values) values.push_back(v.value);
        EXPECT_EQ(values, e.values) << e.text;
        a = a->next;
    }
    EXPECT_EQ(a, nullptr);
}

// CMake's precompiled headers through the shipped configuration: the step
// that makes one runs unchanged; a source that uses one is preprocessed with
// the header's text and compiled with neither.
TEST_F(CommandTest, PrecompiledHeadersWithTheShippedConfiguration) {
    ASSERT_EQ(cfg_load_file(testutil::source_dir() + "/etc/zub.ini"), MSG_NO_ERROR);
    const Words deps = {"-MD", "-MT", "m.o", "-MF", "m.o.d"};
    const Words header_steps[] = {
        {"g++", "-Winvalid-pch", "-x", "c++-header", "-include", "/b/cmake_pch.hxx", "-o", "/b/cmake_pch.hxx.gch",
         "-c", "/b/cmake_pch.hxx.cxx"},
        {"gcc", "-xc-header", "-o", "h.h.gch", "-c", "h.h.c"},
        {"clang++", "-Winvalid-pch", "-fpch-instantiate-templates", "-Xclang", "-emit-pch", "-Xclang", "-include",
         "-Xclang", "/b/cmake_pch.hxx", "-x", "c++-header", "-o", "/b/cmake_pch.hxx.pch", "-c",
         "/b/cmake_pch.hxx.cxx"},
        {"clang", "-Xclang", "-emit-pch", "-o", "h.pch", "-c", "h.c"},
        {"clang++", "-x", "objective-c++-header", "-o", "h.pch", "-c", "h.mm"},
    };
    for (const Words& words : header_steps) {
        clear_command_records();
        CommandArg* cmd = command(words);
        select_command_section(cmd);
        classify_command_args(cmd);
        ASSERT_TRUE(make_pass_through_command(cmd)) << testing::PrintToString(words);
        EXPECT_EQ(get_final_command()->args, Words(words.begin() + 1, words.end()));
        EXPECT_FALSE(get_final_command()->is_link);
    }

    struct User {
        Words command;  // then the dependency options, "-o", "m.o", "-c" and the source
        Words preproc;  // then the dependency options
        Words compile;  // then "-om.o", "-c"
        Words language = {};  // the language option in force, last in both lists
    } const users[] = {
        {{"g++", "-Winvalid-pch", "-include", "/b/cmake_pch.hxx"},
         {"-Winvalid-pch", "-include", "/b/cmake_pch.hxx"},
         {"-Winvalid-pch"}},
        {{"clang++", "-Winvalid-pch", "-Xclang", "-include-pch", "-Xclang", "/b/cmake_pch.hxx.pch", "-Xclang",
          "-include", "-Xclang", "/b/cmake_pch.hxx"},
         {"-Winvalid-pch", "-Xclang", "-include", "-Xclang", "/b/cmake_pch.hxx"},
         {"-Winvalid-pch"}},
        // Preprocessing reads the text of the header that the file was made of.
        {{"clang", "-include-pch", "h.pch", "-O2"}, {"-include-pch", "h.pch", "-O2"}, {"-O2"}},
        // A language that is not a header's changes nothing.
        {{"g++", "-x", "c++"}, {}, {}, {"-x", "c++"}},
    };
    for (const User& u : users) {
        Words words = u.command;
        words.insert(words.end(), deps.begin(), deps.end());
        words.insert(words.end(), {"-o", "m.o", "-c", "/s/m.cpp"});
        clear_command_records();
        CommandArg* cmd = command(words);
        select_command_section(cmd);
        classify_command_args(cmd);
        ASSERT_FALSE(make_pass_through_command(cmd)) << words[0];
        build_command_records(cmd);
        ASSERT_EQ(count_source_records(), 1u) << words[0];
        Words preproc = u.preproc, compile = u.compile;
        preproc.insert(preproc.end(), deps.begin(), deps.end());
        compile.insert(compile.end(), {"-om.o", "-c"});
        preproc.insert(preproc.end(), u.language.begin(), u.language.end());
        compile.insert(compile.end(), u.language.begin(), u.language.end());
        EXPECT_EQ(get_source_record(0).preproc_options, preproc) << testing::PrintToString(u.command);
        EXPECT_EQ(get_source_record(0).compile_options, compile) << testing::PrintToString(u.command);
    }
}

// The option lists of the final text through the shipped configuration:
// the second run gets the compile's options but the output, -c and those of
// OPT_NO_PREPROC; the compile of its output leaves out the options of the
// preprocessor alone (added ones too, with a separate value) and gets the
// words that mark the text as preprocessed text of the source's language,
// which a language option names as well (-x c++ before a .c file); a
// command that holds one of those words itself, other than a language
// option, gets none of them.
TEST_F(CommandTest, TheFinalTextsOptionsWithTheShippedConfiguration) {
    ASSERT_EQ(cfg_load_file(testutil::source_dir() + "/etc/zub.ini"), MSG_NO_ERROR);
    param_select_default_section();
    set("OPT_ADD_COMPILE=-I/rt, -isystem, /sys, -DZUB_X, -O0");
    struct Case {
        Words command;  // then "-c" and the source
        const char* source;
        Words final_preproc;  // then the added options
        Words final_compile;  // then "-o<object>", "-c", "-O0"
        Words preprocessed;
        Words language = {};  // the language option in force, after the added options
    } const cases[] = {
        {{"gcc", "-Iinc", "-isystem", "sys", "-g3", "-Wall", "-DX=1", "-P"}, "a.c",
         {"-Iinc", "-isystem", "sys", "-Wall"}, {"-g3", "-Wall", "-P"}, {"-undef", "-x", "cpp-output"}},
        {{"g++", "-std=c++20", "-stdlib=libstdc++", "-C"}, "a.c", {"-std=c++20", "-stdlib=libstdc++", "-C"},
         {"-std=c++20"}, {"-undef", "-x", "c++-cpp-output"}},
        {{"clang", "-fobjc-exceptions"}, "a.m", {"-fobjc-exceptions"}, {"-fobjc-exceptions"},
         {"-undef", "-x", "objective-c-cpp-output"}},
        {{"clang++"}, "a.mm", {}, {}, {"-undef", "-x", "objective-c++-cpp-output"}},
        {{"gcc", "-x", "c++"}, "a.c", {}, {}, {"-undef", "-x", "c++-cpp-output"}, {"-x", "c++"}},
        {{"g++", "-xc"}, "a.c", {}, {}, {"-undef", "-x", "cpp-output"}, {"-xc"}},
        {{"clang", "--language", "objective-c++"}, "a.c", {}, {},
         {"-undef", "-x", "objective-c++-cpp-output"}, {"--language", "objective-c++"}},
        {{"clang", "-x", "objective-c"}, "a.mm", {}, {}, {"-undef", "-x", "objective-c-cpp-output"},
         {"-x", "objective-c"}},
        {{"gcc", "-undef"}, "a.c", {"-undef"}, {"-undef"}, {}},
    };
    for (const Case& c : cases) {
        Words words = c.command;
        words.insert(words.end(), {"-c", c.source});
        clear_command_records();
        CommandArg* cmd = command(words);
        select_command_section(cmd);
        classify_command_args(cmd);
        build_command_records(cmd);
        ASSERT_EQ(count_source_records(), 1u) << words[0];
        const SourceFileRecord& r = get_source_record(0);
        Words final_preproc = c.final_preproc, final_compile = c.final_compile;
        final_preproc.insert(final_preproc.end(), {"-I/rt", "-isystem", "/sys", "-DZUB_X", "-O0"});
        final_preproc.insert(final_preproc.end(), c.language.begin(), c.language.end());
        final_compile.insert(final_compile.end(), {"-o" + r.object, "-c", "-O0"});
        EXPECT_EQ(r.final_preproc_options, final_preproc) << testing::PrintToString(words);
        EXPECT_EQ(r.final_compile_options, final_compile) << testing::PrintToString(words);
        EXPECT_EQ(r.preprocessed_option, c.preprocessed) << testing::PrintToString(words);
    }
    // Without PREPROC_FINAL the compile reads the instrumented file itself.
    param_select_default_section();
    set("PREPROC_FINAL=");
    clear_command_records();
    CommandArg* cmd = command({"gcc", "-c", "a.c"});
    select_command_section(cmd);
    classify_command_args(cmd);
    build_command_records(cmd);
    EXPECT_EQ(get_source_record(0).preprocessed_option, Words{});
}

// A language option names the language of the files after it, up to the
// next one: each source is instrumented, preprocessed and compiled in the
// language in force for it; a file of a language zub does not instrument
// goes to the compiler as it is; the link gets the objects of instrumented
// sources and the LIBRARY values with no language in force, and every other
// file with the user's.
TEST_F(CommandTest, LanguageOptionsNameTheLanguageOfTheFilesAfterThem) {
    ASSERT_EQ(cfg_load_file(testutil::source_dir() + "/etc/zub.ini"), MSG_NO_ERROR);
    param_select_default_section();
    set("LIBRARY=/rt/zubrt.o");
    struct Source {
        const char* name;
        Language language;
        Words language_words;  // last in the preprocessor options and in the compile options
        const char* preprocessed;  // the value of -x in the compile of the final text
    };
    auto check = [&](const Words& words, const std::vector<Source>& sources, const Words& final_args) {
        clear_command_records();
        CommandArg* cmd = command(words);
        select_command_section(cmd);
        classify_command_args(cmd);
        build_command_records(cmd);
        ASSERT_EQ(count_source_records(), sources.size()) << testing::PrintToString(words);
        for (size_t i = 0; i < sources.size(); ++i) {
            const SourceFileRecord& r = get_source_record(i);
            const Source& s = sources[i];
            EXPECT_EQ(r.source, s.name);
            EXPECT_EQ(r.language, s.language) << s.name;
            for (const Words* list : {&r.preproc_options, &r.final_preproc_options, &r.compile_options}) {
                Words tail(list->end() - std::min(list->size(), s.language_words.size()), list->end());
                EXPECT_EQ(tail, s.language_words) << s.name << ": " << testing::PrintToString(*list);
                size_t languages = 0;
                for (const std::string& w : *list) languages += w.starts_with("-x") || w == "--language";
                EXPECT_EQ(languages, s.language_words.empty() ? 0u : 1u) << s.name << ": " << testing::PrintToString(*list);
            }
            EXPECT_EQ(r.preprocessed_option, (Words{"-undef", "-x", s.preprocessed})) << s.name;
        }
        Words expected = final_args;
        for (std::string& w : expected)
            if (w.starts_with("OBJ")) w = get_source_record(std::stoul(w.substr(3))).object;
        ASSERT_NE(get_final_command(), nullptr);
        EXPECT_EQ(get_final_command()->args, expected) << testing::PrintToString(words);
    };
    check({"gcc", "-c", "-x", "c++", "a.c", "-x", "none", "b.c", "-xc", "c.cpp", "-x", "assembler", "s.c"},
          {{"a.c", LANG_CXX, {"-x", "c++"}, "c++-cpp-output"},
           {"b.c", LANG_C, {}, "cpp-output"},
           {"c.cpp", LANG_C, {"-xc"}, "cpp-output"}},
          {"-c", "-x", "assembler", "s.c"});
    check({"g++", "-x", "objective-c++", "m.c", "-o", "prog", "-x", "none", "lib.o", "-x", "c", "d.c"},
          {{"m.c", LANG_OBJC, {"-x", "objective-c++"}, "objective-c++-cpp-output"},
           {"d.c", LANG_C, {"-x", "c"}, "cpp-output"}},
          {"OBJ0", "-o", "prog", "lib.o", "OBJ1", "/rt/zubrt.o"});
    check({"gcc", "-o", "prog", "-x", "c++", "a.c", "-x", "assembler-with-cpp", "s.c", "b.c", "-x", "c++", "c.c"},
          {{"a.c", LANG_CXX, {"-x", "c++"}, "c++-cpp-output"}, {"c.c", LANG_CXX, {"-x", "c++"}, "c++-cpp-output"}},
          {"-o", "prog", "OBJ0", "-x", "assembler-with-cpp", "s.c", "b.c", "-x", "none", "OBJ1", "/rt/zubrt.o"});
}

TEST_F(CommandTest, CompilerOptionFilesExpandInPlace) {
    cl_and_gcc_sections();
    cfg_select_section("gcc");
    set("OPTFILE=@, -f");
    set("PARAMS=-fPIC");
    testutil::TempDir dir;
    testutil::write_file(dir.file("one"), "-DA=\"x y\" @" + dir.file("two") + "\n");
    testutil::write_file(dir.file("two"), "-c 'it s'\n");
    testutil::write_file(dir.file("empty"), "");
    CommandArg* cmd = command({"gcc", "@" + dir.file("one"), "a.c", "-f", dir.file("empty"), "-fPIC", "-f"});
    expand_compiler_option_files(cmd);
    EXPECT_EQ(texts(), (Words{"-DA=x y", "-c", "it s", "a.c", "-fPIC", "-f"}));
}

TEST_F(CommandTest, OptionFileNamingItselfStops) {
    cl_and_gcc_sections();
    cfg_select_section("gcc");
    set("OPTFILE=@");
    testutil::TempDir dir;
    testutil::write_file(dir.file("loop"), "-c @" + dir.file("loop") + "\n");
    EXPECT_EXIT(expand_compiler_option_files(command({"gcc", "@" + dir.file("loop")})), testing::ExitedWithCode(1),
                "compiler option file names itself: ");
    // The same file twice, one after the other, is no loop.
    testutil::write_file(dir.file("plain"), "-O1\n");
    std::string at = "@" + dir.file("plain");
    expand_compiler_option_files(command({"gcc", at, at}));
    EXPECT_EQ(texts(), (Words{"-O1", "-O1"}));
}

TEST_F(CommandTest, BorlandLibrariesGoIntoTheFourthField) {
    set("LIBRARY=L1, L2");
    CommandArg* cmd = command({"tlink", "a.obj,p.exe,p.map,x.lib"});
    build_borland_command(cmd);
    EXPECT_EQ(get_final_command()->args, (Words{"a.obj,p.exe,p.map,", "L2", "L1", "x.lib"}));
    EXPECT_TRUE(get_final_command()->is_link);

    testutil::TempDir dir;
    testutil::write_file(dir.file("r.rsp"), "a.obj+\nb.obj\np.exe\np.map\nx.lib\n");
    clear_command_records();
    cmd = command({"tlink", "@" + dir.file("r.rsp")});
    build_borland_command(cmd);
    std::string arg = get_final_command()->args.at(0);
    ASSERT_EQ(arg[0], '@');
    EXPECT_EQ(testutil::read_file(arg.substr(1)), "a.obj+\nb.obj\np.exe\np.map\nL1 L2 x.lib\n");
    EXPECT_EQ(testutil::read_file(dir.file("r.rsp")), "a.obj+\nb.obj\np.exe\np.map\nx.lib\n");

    // The third field end is the last character: the libraries end the copy.
    testutil::write_file(dir.file("s.rsp"), "a.obj\np.exe\np.map\n");
    clear_command_records();
    cmd = command({"tlink", "@" + dir.file("s.rsp")});
    build_borland_command(cmd);
    arg = get_final_command()->args.at(0);
    EXPECT_EQ(testutil::read_file(arg.substr(1)), "a.obj\np.exe\np.map\nL1 L2 ");
}

}  // namespace

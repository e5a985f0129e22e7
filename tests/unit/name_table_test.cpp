// The per-file name table: entries by scope, typedef resolution, lookups
// outwards and through using-directives, base-class names, declarations
// found by their parameter lists, and qualified names.
#include <gtest/gtest.h>

#include "name_table.h"
#include "parameters.h"
#include "tokens.h"

namespace {

class NameTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_create_store();
        lang_set(LANG_CXX);
        sym_clear_table();
        params = toklist_create();
    }
    void TearDown() override {
        sym_clear_table();
        toklist_destroy(params);
    }

    TokenList* params = nullptr;

    // A parameter list as the output list holds it: tokens with their blank,
    // separated by inserted text that the comparison passes over.
    std::pair<TokenNode*, TokenNode*> list(std::vector<std::pair<TokenCode, std::string>> tokens) {
        TokenNode* first = nullptr;
        for (auto& [code, text] : tokens) {
            toklist_append(params, code, 0xFFFFFFFF, text + " ");
            if (!first) first = params->last;
            toklist_append(params, 0, 0xFFFFFFFF, "\n");
        }
        return {first, params->last->prev};
    }
};

// Names that end alike (a hash of the last 13 bytes would put them
// together) are kept apart, in any order of definition; so are the empty
// name and names that differ in a byte of 0x80 or above.
TEST_F(NameTableTest, NamesThatShareAChainAreKeptApart) {
    const std::vector<std::string> names = {"abcdefghijklm", "\xFF" "abcdefghijklm", "zzabcdefghijklm", "",
                                            "\xE9", "\x69", "global scope", "std"};
    std::vector<SymbolEntry*> classes, functions;
    for (size_t i = names.size(); i-- > 0;) {
        functions.push_back(sym_add_function(names[i], 0, "f.c", 1, nullptr, nullptr, nullptr, false, false));
        classes.push_back(sym_define(names[i], st_class, nullptr, nullptr));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        size_t at = names.size() - 1 - i;
        EXPECT_EQ(sym_lookup(names[i], nullptr, true), classes[at]) << i;
        EXPECT_EQ(sym_lookup_function(names[i], nullptr, true), functions[at]) << i;
        EXPECT_EQ(classes[at]->name, names[i]);
    }
    EXPECT_EQ(sym_lookup("abcdefghijkl", nullptr, true), nullptr);
}

// A file of many functions: the name index doubles several times, and
// after each doubling every name is found again (the one made twice with
// both of its entries, each in its own scope) and a name never made is not.
TEST_F(NameTableTest, EveryNameIsFoundAfterTheIndexGrows) {
    SymbolEntry* ns = sym_define("ns", st_namespace, nullptr, nullptr);
    std::vector<SymbolEntry*> functions;
    for (int i = 0; i < 40000; ++i) {
        std::string name = "f" + std::to_string(i);
        functions.push_back(sym_add_function(name, 0, "f.c", 1, nullptr, nullptr, nullptr, true, false));
        if (i % 997 == 0) sym_define(name, st_class, nullptr, ns);
        // Past each doubling, names made before it and the last one.
        if ((i & (i - 1)) == 0 || i == 39999) {
            for (int j = 0; j <= i; j += 1 + i / 64) {
                std::string made = "f" + std::to_string(j);
                ASSERT_EQ(sym_lookup_function(made, nullptr, true), functions[j]) << j << " after " << i;
                if (j % 997 == 0) {
                    ASSERT_NE(sym_lookup(made, ns, true), nullptr) << j;
                }
            }
            ASSERT_EQ(sym_lookup_function("f" + std::to_string(i + 1), nullptr, true), nullptr) << i;
        }
    }
    for (int j = 0; j < 40000; ++j) ASSERT_EQ(sym_lookup_function("f" + std::to_string(j), nullptr, true), functions[j]);
    EXPECT_EQ(sym_lookup("g1", nullptr, false), nullptr);
}

TEST_F(NameTableTest, DefineRedefineAndScopes) {
    SymbolEntry* ns = sym_define("N", st_namespace, nullptr, nullptr);
    SymbolEntry* s1 = sym_define("S", st_class, nullptr, nullptr);
    sym_add_base_class(nullptr, s1);
    EXPECT_EQ(sym_define("S", st_class, nullptr, nullptr), s1);  // same scope: one entry, bases emptied
    EXPECT_TRUE(s1->bases.empty());
    SymbolEntry* s2 = sym_define("S", st_class, nullptr, ns);
    EXPECT_NE(s2, s1);
    EXPECT_EQ(s1->next, s2);  // after the first among the entries of the name
    EXPECT_EQ(sym_lookup("S", ns, true), s2);
    EXPECT_EQ(sym_lookup("S", nullptr, true), s1);

    // typedef struct T T; adds nothing; with the class in another scope it is a typedef.
    SymbolEntry* t = sym_define("T", st_class, nullptr, nullptr);
    EXPECT_EQ(sym_define("T", st_typedef, t, nullptr), nullptr);
    EXPECT_EQ(sym_lookup("T", nullptr, true), t);
    SymbolEntry* td = sym_define("T", st_typedef, t, ns);
    ASSERT_NE(td, nullptr);
    EXPECT_EQ(td->target, t);
    // A typedef of a typedef keeps the final target; a typedef scope stands for its target.
    SymbolEntry* td2 = sym_define("U", st_typedef, td, nullptr);
    EXPECT_EQ(td2->target, t);
    SymbolEntry* inner = sym_define("In", st_class, nullptr, td2);
    EXPECT_EQ(inner->parent, t);
    EXPECT_EQ(sym_lookup("In", td2, true), inner);

    // A function and a class of one name and scope live side by side.
    SymbolEntry* fn = sym_add_function("S", 0, "a.c", 3, nullptr, nullptr, nullptr, false, false);
    EXPECT_EQ(sym_lookup("S", nullptr, true), s1);
    EXPECT_EQ(sym_lookup_function("S", nullptr, true), fn);
    sym_define("S", st_typedef, nullptr, nullptr);  // redefinition keeps its place before the function
    EXPECT_EQ(sym_lookup_function("S", nullptr, true), fn);
    EXPECT_EQ(s1->kind, st_typedef);
}

TEST_F(NameTableTest, LookupsOutwardsBasesAndUsing) {
    SymbolEntry* outer = sym_define("Outer", st_namespace, nullptr, nullptr);
    SymbolEntry* a = sym_define("A", st_class, nullptr, outer);
    SymbolEntry* b = sym_define("B", st_class, nullptr, outer);
    sym_add_base_class(a, b);
    EXPECT_EQ(sym_lookup("A", b, true), a);  // the injected name of the base
    EXPECT_EQ(sym_lookup("A", b, false), a);
    SymbolEntry* inner_a = sym_define("A", st_class, nullptr, b);
    EXPECT_EQ(sym_lookup("A", b, true), inner_a);
    SymbolEntry* global = sym_define("G", st_class, nullptr, nullptr);
    EXPECT_EQ(sym_lookup("G", b, false), global);
    EXPECT_EQ(sym_lookup("G", b, true), nullptr);

    SymbolEntry* f1 = sym_add_function("f", 0, "a.c", 1, nullptr, nullptr, outer, false, false);
    sym_add_function("f", 0, "a.c", 2, nullptr, nullptr, outer, false, false);
    EXPECT_EQ(sym_lookup_function("f", b, false), f1);  // the earlier, found outwards
    EXPECT_EQ(sym_lookup_function("f", b, true), nullptr);

    SymbolEntry* other = sym_define("Other", st_namespace, nullptr, nullptr);
    sym_define("hidden", st_class, nullptr, other);
    EXPECT_EQ(sym_lookup_global_using("A"), nullptr);
    sym_add_using("Outer", sym_get_global_scope());
    sym_add_using("Outer", sym_get_global_scope());
    sym_add_using("Third", sym_get_global_scope());
    EXPECT_EQ(sym_get_global_scope()->using_list, ";Outer;Third;");
    EXPECT_EQ(sym_lookup_global_using("B"), b);
    EXPECT_EQ(sym_lookup_global_using("f"), f1);
    EXPECT_EQ(sym_lookup_global_using("hidden"), nullptr);
    sym_add_using("Other", b);
    EXPECT_EQ(sym_lookup_scope_using("hidden", b), sym_lookup("hidden", other, true));
    EXPECT_TRUE(sym_using_list_has(";Outer;Third;", "Third"));
    EXPECT_FALSE(sym_using_list_has(";Outer;Third;", "Out"));
}

TEST_F(NameTableTest, ParameterListsAndDeclarations) {
    using P = std::vector<std::pair<TokenCode, std::string>>;
    auto xy = list(P{{TOK_LPAREN, "("}, {KW_INT, "int"}, {TOK_IDENT, "x"}, {TOK_COMMA, ","}, {KW_CHAR, "char"},
                     {TOK_STAR, "*"}, {TOK_IDENT, "y"}, {TOK_RPAREN, ")"}});
    auto ab_default = list(P{{TOK_LPAREN, "("}, {KW_INT, "int"}, {TOK_IDENT, "a"}, {TOK_COMMA, ","},
                             {KW_CHAR, "char"}, {TOK_STAR, "*"}, {TOK_IDENT, "b"}, {TOK_ASSIGN, "="},
                             {TOK_INT, "0"}, {TOK_RPAREN, ")"}});
    auto unnamed = list(P{{TOK_LPAREN, "("}, {KW_INT, "int"}, {TOK_COMMA, ","}, {KW_CHAR, "char"},
                          {TOK_STAR, "*"}, {TOK_RPAREN, ")"}});
    auto int_default = list(P{{TOK_LPAREN, "("}, {KW_INT, "int"}, {TOK_ASSIGN, "="}, {TOK_INT, "0"}, {TOK_RPAREN, ")"}});
    auto just_int = list(P{{TOK_LPAREN, "("}, {KW_INT, "int"}, {TOK_RPAREN, ")"}});
    auto two_ints = list(P{{TOK_LPAREN, "("}, {KW_INT, "int"}, {TOK_COMMA, ","}, {KW_INT, "int"}, {TOK_RPAREN, ")"}});
    auto ta = list(P{{TOK_LPAREN, "("}, {TOK_TYPE_NAME, "T"}, {TOK_IDENT, "a"}, {TOK_RPAREN, ")"}});
    auto ua = list(P{{TOK_LPAREN, "("}, {TOK_TYPE_NAME, "U"}, {TOK_IDENT, "a"}, {TOK_RPAREN, ")"}});
    auto eq = [](auto a, auto b) { return sym_params_equal(a.first, a.second, b.first, b.second); };
    EXPECT_TRUE(eq(xy, ab_default));
    EXPECT_TRUE(eq(xy, unnamed));
    EXPECT_TRUE(eq(int_default, just_int));
    EXPECT_FALSE(eq(ab_default, unnamed));
    EXPECT_FALSE(eq(ta, ua));
    EXPECT_FALSE(eq(just_int, two_ints));

    SymbolEntry* cls = sym_define("C", st_class, nullptr, nullptr);
    SymbolEntry* d1 = sym_add_function("g", 1, "a.c", 1, just_int.first, just_int.second, cls, false, false);
    EXPECT_EQ(sym_find_declaration("g", two_ints.first, two_ints.second, cls), d1);  // one: taken unseen
    SymbolEntry* d2 = sym_add_function("g", 1, "a.c", 2, two_ints.first, two_ints.second, cls, false, false);
    EXPECT_EQ(sym_find_declaration("g", two_ints.first, two_ints.second, cls), d2);
    EXPECT_EQ(sym_find_declaration("g", xy.first, xy.second, cls), nullptr);
    // At file scope every language but C compares even a single declaration.
    SymbolEntry* h = sym_add_function("h", 0, "a.c", 3, just_int.first, just_int.second, nullptr, false, false);
    EXPECT_EQ(sym_find_declaration("h", two_ints.first, two_ints.second, nullptr), nullptr);
    lang_set(LANG_C);
    EXPECT_EQ(sym_find_declaration("h", two_ints.first, two_ints.second, nullptr), h);
    uint32_t access = 9, line = 0;
    std::string file;
    TokenNode *pf = nullptr, *pl = nullptr;
    sym_get_function_info(d2, access, file, line, pf, pl);
    EXPECT_EQ(access, 1u);
    EXPECT_EQ(file, "a.c");
    EXPECT_EQ(line, 2u);
    EXPECT_EQ(pf, two_ints.first);
}

TEST_F(NameTableTest, QualifiedNamesAndTemplateFlags) {
    SymbolEntry* n = sym_define("N", st_namespace, nullptr, nullptr);
    SymbolEntry* c = sym_define("C", st_class, nullptr, n);
    SymbolEntry* m = sym_add_function("m", 1, "a.c", 1, nullptr, nullptr, c, true, true);
    EXPECT_EQ(sym_format_qualified_name(m), "N::C::m");
    std::string big(14995, 'b');
    SymbolEntry* deep = sym_define(big, st_class, nullptr, c);
    EXPECT_EQ(sym_format_qualified_name(deep), "C::" + big);  // "N::" would pass 15000 characters
    EXPECT_TRUE(sym_is_function_template(m));
    EXPECT_FALSE(sym_is_class_template(c, false));
    sym_set_class_template(c, true);
    SymbolEntry* alias = sym_define("Alias", st_typedef, c, nullptr);
    EXPECT_TRUE(sym_is_class_template(alias, true));
    EXPECT_FALSE(sym_is_class_template(alias, false));
    EXPECT_TRUE(sym_is_template_name(sym_define("var", st_template, nullptr, nullptr)));
    EXPECT_EQ(sym_get_parent(m), c);
    EXPECT_EQ(sym_get_parent(nullptr), nullptr);
}

}  // namespace

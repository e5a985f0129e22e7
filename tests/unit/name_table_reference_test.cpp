// The name table against a plain reference: 8192 chains of entries, each
// sorted by name (bytes unsigned; among entries of one name those that are no
// function first, then the functions, each in the order they were made), every
// new entry linked in by walking its chain from the head, every lookup walking
// the chain. Random sequences of definitions, functions, using-directives and
// base classes over names that share chains must give the same entry from
// every lookup, in every scope, as the table does.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "name_table.h"
#include "parameters.h"
#include "tokens.h"

namespace {

struct RefEntry {
    std::string name;
    SymbolKind kind = st_unknown;
    RefEntry* parent = nullptr;
    RefEntry* target = nullptr;
    std::vector<RefEntry*> bases;
    bool is_template = false;
    bool is_definition = false;
    std::string using_list;
};

// The chain a name hashes to: (h * 2) XOR byte, over signed bytes, in 13 bits.
uint32_t ref_bucket(const std::string& name) {
    uint32_t h = 0;
    for (char c : name) h = (h * 2) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h & 8191;
}

bool ref_sorts_before(const std::string& a, const std::string& b) {
    return std::string_view(a).compare(b) < 0;  // char_traits<char> compares bytes unsigned
}

struct RefTable {
    std::vector<std::vector<RefEntry*>> chains = std::vector<std::vector<RefEntry*>>(8192);
    std::deque<RefEntry> entries;

    static RefEntry* resolve(RefEntry* scope) {
        while (scope && scope->kind == st_typedef) scope = scope->target;
        return scope;
    }

    RefEntry* define(const std::string& name, SymbolKind kind, RefEntry* target, RefEntry* scope) {
        RefEntry* resolved = resolve(scope);
        if (kind == st_typedef && target && target->name == name && target->parent == scope) return nullptr;
        std::vector<RefEntry*>& chain = chains[ref_bucket(name)];
        size_t at = 0;
        while (at < chain.size() && ref_sorts_before(chain[at]->name, name)) ++at;
        while (at < chain.size() && chain[at]->name == name && chain[at]->kind != st_function &&
               chain[at]->parent != resolved)
            ++at;
        RefEntry* entry;
        if (at < chain.size() && chain[at]->name == name && chain[at]->kind != st_function) {
            entry = chain[at];
            if (entry->kind == st_class) entry->bases.clear();
            entry->kind = kind;
        } else {
            entry = &entries.emplace_back();
            entry->name = name;
            entry->kind = kind;
            entry->parent = resolved;
            chain.insert(chain.begin() + at, entry);
        }
        if (kind == st_class || kind == st_namespace) {
            entry->bases.clear();
            entry->is_template = false;
        } else if (kind == st_typedef) {
            entry->target = resolve(target);
        } else if (kind == st_template) {
            entry->target = nullptr;
        }
        return entry;
    }

    RefEntry* add_function(const std::string& name, RefEntry* scope, bool is_definition) {
        std::vector<RefEntry*>& chain = chains[ref_bucket(name)];
        size_t at = 0;
        while (at < chain.size() && !ref_sorts_before(name, chain[at]->name)) ++at;
        RefEntry* entry = &entries.emplace_back();
        entry->name = name;
        entry->kind = st_function;
        entry->parent = resolve(scope);
        entry->is_definition = is_definition;
        chain.insert(chain.begin() + at, entry);
        return entry;
    }

    RefEntry* find(const std::string& name, RefEntry* scope, bool functions) {
        for (RefEntry* e : chains[ref_bucket(name)])
            if (e->name == name && (e->kind == st_function) == functions && e->parent == scope) return e;
        return nullptr;
    }

    RefEntry* lookup(const std::string& name, RefEntry* scope, bool local_only) {
        RefEntry* resolved = resolve(scope);
        RefEntry* found = find(name, resolved, false);
        if (!found && !local_only && resolved) found = lookup(name, resolved->parent, false);
        if (!found && resolved && resolved->kind == st_class)
            for (RefEntry* base : resolved->bases)
                if (base && base->name == name) return base;
        return found;
    }

    RefEntry* lookup_function(const std::string& name, RefEntry* scope, bool local_only) {
        RefEntry* resolved = resolve(scope);
        if (RefEntry* found = find(name, resolved, true)) return found;
        if (local_only || !resolved) return nullptr;
        return lookup_function(name, resolved->parent, false);
    }

    RefEntry* lookup_in_using(const std::string& name, const std::string& list) {
        for (RefEntry* e : chains[ref_bucket(name)])
            if (e->name == name && e->parent && sym_using_list_has(list, e->parent->name)) return e;
        return nullptr;
    }

    RefEntry* lookup_scope_using(const std::string& name, RefEntry* scope) {
        RefEntry* resolved = resolve(scope);
        if (!resolved || resolved->using_list.empty()) return nullptr;
        return lookup_in_using(name, resolved->using_list);
    }

    RefEntry* global_scope() {
        RefEntry* global = lookup("global scope", nullptr, true);
        return global ? global : define("global scope", st_namespace, nullptr, nullptr);
    }

    RefEntry* lookup_global_using(const std::string& name) {
        RefEntry* global = global_scope();
        return global->using_list.empty() ? nullptr : lookup_in_using(name, global->using_list);
    }

    void add_using(const std::string& name, RefEntry* scope) {
        RefEntry* target = resolve(scope);
        if (!target) target = scope;
        if (!target) return;
        if (target->using_list.empty())
            target->using_list = ";" + name + ";";
        else if (!sym_using_list_has(target->using_list, name))
            target->using_list += name + ";";
    }

    // Whether a walk outwards from some entry, through parents and typedefs,
    // comes back to where it was: a scope that was redefined as a typedef
    // of an entry inside it. The lookups outwards would not end.
    bool walks_loop() const {
        for (const RefEntry& start : entries) {
            size_t steps = 0;
            for (const RefEntry* e = &start; e; e = e->kind == st_typedef ? e->target : e->parent)
                if (++steps > entries.size()) return true;
        }
        return false;
    }

    // Whether a typedef of the name would turn an entry that is a scope of
    // its target into a typedef of that target.
    bool typedef_would_loop(const std::string& name, RefEntry* target, RefEntry* scope) {
        RefEntry* redefined = find(name, resolve(scope), false);
        for (RefEntry* e = resolve(target); redefined && e; e = resolve(e->parent))
            if (e == redefined) return true;
        return false;
    }

    // Parameter lists are left out (every list equals every other), so the
    // first declaration in chain order is the one found.
    RefEntry* find_declaration(const std::string& name, RefEntry* scope, bool c_language) {
        RefEntry* resolved = resolve(scope);
        std::vector<RefEntry*> declarations;
        for (RefEntry* e : chains[ref_bucket(name)])
            if (e->name == name && e->kind == st_function && e->parent == resolved && !e->is_definition)
                declarations.push_back(e);
        if ((resolved || c_language) && declarations.size() == 1) return declarations[0];
        return declarations.empty() ? nullptr : declarations[0];
    }
};

class NameTableReferenceTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        cfg_create_store();
        sym_clear_table();
    }
    void TearDown() override { sym_clear_table(); }
};

// Names that end alike share a chain of the reference (its hash reads the
// last 13 bytes); names that sort before and after each other share one too.
std::vector<std::string> name_pool() {
    std::vector<std::string> names = {"", "a", "b", "ab", "ba", "S", "T", "std", "f", "g", "N", "global scope",
                                      "\xE9", "\x69", "abcdefghijklm", "\xFF" "abcdefghijklm", "zzabcdefghijklm",
                                      "Aabcdefghijklm", "operator()", "~S"};
    for (int i = 0; i < 40; ++i) names.push_back("n" + std::to_string(i * 7919 % 1000));
    return names;
}

TEST_P(NameTableReferenceTest, EveryLookupFindsWhatTheSortedChainsFind) {
    std::mt19937 random(static_cast<uint32_t>(GetParam()));
    bool c_language = GetParam() % 3 == 0;
    lang_set(c_language ? LANG_C : LANG_CXX);
    const std::vector<std::string> names = name_pool();
    RefTable ref;
    std::vector<std::pair<SymbolEntry*, RefEntry*>> made;  // every entry made, both sides
    std::map<const SymbolEntry*, RefEntry*> same;
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto name = [&] { return names[pick(names.size())]; };
    // A scope: none, or an entry made so far (a typedef or a function too).
    auto scope = [&]() -> std::pair<SymbolEntry*, RefEntry*> {
        if (made.empty() || pick(4) == 0) return {nullptr, nullptr};
        return made[pick(made.size())];
    };
    auto record = [&](SymbolEntry* real, RefEntry* reference) {
        ASSERT_EQ(real == nullptr, reference == nullptr);
        if (!real) return;
        auto [at, fresh] = same.emplace(real, reference);
        ASSERT_EQ(at->second, reference);
        if (fresh) made.emplace_back(real, reference);
    };
    auto check = [&](SymbolEntry* real, RefEntry* reference, const char* what, const std::string& n) {
        RefEntry* mapped = real ? same.at(real) : nullptr;
        EXPECT_EQ(mapped, reference) << what << " \"" << n << "\" after " << made.size() << " entries";
    };

    bool looped = false;  // the sequence made a scope a typedef of an entry inside it: its lookups stop
    for (int step = 0; step < 3000 && !looped && !HasFailure(); ++step) {
        std::string n = name();
        auto [real_scope, ref_scope] = scope();
        switch (pick(12)) {
        case 0:
        case 1:
        case 2: {
            const SymbolKind kinds[] = {st_class, st_namespace, st_typedef, st_template};
            SymbolKind kind = kinds[pick(4)];
            auto [real_target, ref_target] = scope();
            if (kind == st_typedef && ref.typedef_would_loop(n, ref_target, ref_scope)) kind = st_class;
            record(sym_define(n, kind, real_target, real_scope), ref.define(n, kind, ref_target, ref_scope));
            if (kind == st_typedef && ref.walks_loop()) looped = true;
            break;
        }
        case 3:
        case 4:
        case 5: {
            bool definition = pick(2) == 0;
            record(sym_add_function(n, 0, "a.c", 1, nullptr, nullptr, real_scope, definition, false),
                   ref.add_function(n, ref_scope, definition));
            break;
        }
        case 6: {
            sym_add_using(n, real_scope ? real_scope : sym_get_global_scope());
            ref.add_using(n, ref_scope ? ref_scope : ref.global_scope());
            record(sym_get_global_scope(), ref.global_scope());
            break;
        }
        case 7: {
            auto [real_base, ref_base] = scope();
            if (real_scope && real_scope->kind == st_class) {
                sym_add_base_class(real_base, real_scope);
                ref_scope->bases.push_back(ref_base);
            }
            break;
        }
        default: {
            bool local_only = pick(2) == 0;
            check(sym_lookup(n, real_scope, local_only), ref.lookup(n, ref_scope, local_only), "lookup", n);
            check(sym_lookup_function(n, real_scope, local_only), ref.lookup_function(n, ref_scope, local_only),
                  "function lookup", n);
            check(sym_lookup_scope_using(n, real_scope), ref.lookup_scope_using(n, ref_scope), "scope using", n);
            check(sym_find_declaration(n, nullptr, nullptr, real_scope),
                  ref.find_declaration(n, ref_scope, c_language), "declaration", n);
            SymbolEntry* real_global = sym_lookup_global_using(n);
            record(sym_get_global_scope(), ref.global_scope());
            check(real_global, ref.lookup_global_using(n), "global using", n);
            break;
        }
        }
    }
    if (looped) return;
    // At the end every name, in every scope made, both ways.
    for (const std::string& n : names) {
        for (size_t i = 0; i <= made.size() && !HasFailure(); ++i) {
            auto [real_scope, ref_scope] = i < made.size() ? made[i] : std::pair<SymbolEntry*, RefEntry*>{};
            check(sym_lookup(n, real_scope, false), ref.lookup(n, ref_scope, false), "lookup", n);
            check(sym_lookup_function(n, real_scope, true), ref.lookup_function(n, ref_scope, true),
                  "function lookup", n);
            check(sym_lookup_scope_using(n, real_scope), ref.lookup_scope_using(n, ref_scope), "scope using", n);
        }
    }
    EXPECT_GT(made.size(), 300u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, NameTableReferenceTest, ::testing::Range(1, 13));

}  // namespace

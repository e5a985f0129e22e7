// The per-file name table. Every name that has entries has one record
// (`SymbolName`), found through an index of the names (open addressing on a
// hash of the whole name); the record holds the name's entries in one list:
// the entries that are not functions first, then the functions, each in the
// order they were made. A lookup walks the entries of its name alone,
// comparing pointers, not text, and a new name, a new function or a new entry
// of a known name is linked in without walking any other name's entries.
#include "name_table.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

// A name that has entries (its text kept among the table's name texts), and
// the first and last of them.
struct SymbolName {
    std::string_view text;
    SymbolEntry* first = nullptr;
    SymbolEntry* last = nullptr;
};

namespace {

const char k_global_scope_name[] = "global scope";

SymbolEntry* g_global_scope = nullptr;  // cached "global scope" entry

// The index of the names: open addressing over a power-of-two table kept at
// most half full, each slot 32 bits of a name's hash (those that place it)
// and the number of its record (0 when free), 8 bytes: a file of many
// functions has as many names. A lookup reads the slots side by side and
// reads a record only where the hash matches.
struct NameSlot {
    uint32_t hash = 0;
    uint32_t name = 0;  // the record's number, counted from 1
};
constexpr size_t FIRST_NAME_SLOTS = 4096;
std::vector<NameSlot> g_name_slots;
// Records that stay where they are until the table is cleared, made in
// blocks of `BLOCK` (one allocation for many).
template <class T, size_t BLOCK>
struct StableStore {
    std::vector<std::unique_ptr<T[]>> blocks;
    size_t used = BLOCK;  // records taken from the last block
    size_t count = 0;

    // The record made `number`th, counted from 1.
    T& at(size_t number) {
        size_t i = number - 1;
        return blocks[i / BLOCK][i % BLOCK];
    }
    T& emplace_back() {
        if (used == BLOCK) {
            blocks.push_back(std::make_unique<T[]>(BLOCK));
            used = 0;
        }
        ++count;
        return blocks.back()[used++];
    }
    size_t size() const { return count; }
    void clear() {
        blocks.clear();
        used = BLOCK;
        count = 0;
    }
};
StableStore<SymbolName, 256> g_names;    // every name that has an entry
// The texts of the names, side by side in blocks that stay where they are
// until the table is cleared; a name too long for a block gets one of its own.
struct NameTexts {
    static constexpr size_t BLOCK = size_t(64) << 10;
    std::vector<std::unique_ptr<char[]>> blocks;
    char* next = nullptr;
    char* end = nullptr;

    std::string_view keep(std::string_view text) {
        size_t n = text.size();
        if (static_cast<size_t>(end - next) < n) {
            size_t size = std::max(BLOCK, n);
            blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            next = blocks.back().get();
            end = next + size;
        }
        char* at = next;
        if (n) std::memcpy(at, text.data(), n);
        next += n;
        return {at, n};
    }
    void clear() {
        blocks.clear();
        next = end = nullptr;
    }
};
NameTexts g_name_texts;
static_assert(sizeof(NameSlot) == 8, "a slot of the index takes 8 bytes");
static_assert(sizeof(SymbolName) == 32, "a name record takes 32 bytes");
StableStore<SymbolEntry, 256> g_entries;  // every entry
// The files that functions are defined or declared in, each kept while
// entries name it; the last one is shared by the entries after it.
std::deque<std::string> g_files;
// The using lists of the scopes, each kept while the table is: a list that
// grows is made anew (a scope names few namespaces).
std::deque<std::string> g_using_lists;

// The number of the file among the kept files.
uint32_t kept_file(std::string_view file) {
    if (g_files.empty() || g_files.back() != file) g_files.emplace_back(file);
    return static_cast<uint32_t>(g_files.size() - 1);
}

// One step of the hash: a word of the name mixed in.
inline uint64_t mix_word(uint64_t h, uint64_t word) {
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

inline uint64_t load_bytes(const char* p, size_t n) {
    uint64_t word = 0;
    std::memcpy(&word, p, n);
    return word;
}

// A hash of the name's length and bytes, eight at a time: the last word of a
// longer name overlaps the one before it, a shorter name is read in two
// overlapping halves, never reading outside the name.
uint64_t name_hash(std::string_view name) {
    const char* p = name.data();
    size_t n = name.size();
    uint64_t h = mix_word(0x9E3779B97F4A7C15ull, n);
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) h = mix_word(h, load_bytes(p + i, 8));
        return mix_word(h, load_bytes(p + n - 8, 8));
    }
    if (n >= 4) return mix_word(h, load_bytes(p, 4) | load_bytes(p + n - 4, 4) << 32);
    uint64_t word = 0;
    for (size_t i = 0; i < n; ++i) word |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return mix_word(h, word);
}

// The 32 bits of a name's hash that the index keeps and places it by.
uint32_t slot_hash(uint64_t hash) { return static_cast<uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> 32); }

// Where a name of that hash is looked for first in an index of mask + 1 slots.
size_t home_slot(uint32_t hash, size_t mask) { return hash & mask; }

// The slot that holds the name, or the free slot where it would go.
NameSlot& name_slot(std::string_view name, uint32_t hash) {
    size_t mask = g_name_slots.size() - 1;
    for (size_t i = home_slot(hash, mask);; i = (i + 1) & mask) {
        NameSlot& slot = g_name_slots[i];
        if (!slot.name || (slot.hash == hash && g_names.at(slot.name).text == name)) return slot;
    }
}

// Doubles the index (or makes it) and puts every name in again. The names
// differ from each other, so each goes to the first free slot from its
// hash's place; their texts are not read (each read a miss in the cache).
void grow_name_index() {
    std::vector<NameSlot> old(std::max(FIRST_NAME_SLOTS, g_name_slots.size() * 2));
    old.swap(g_name_slots);
    size_t mask = g_name_slots.size() - 1;
    for (const NameSlot& slot : old) {
        if (!slot.name) continue;
        size_t i = home_slot(slot.hash, mask);
        while (g_name_slots[i].name) i = (i + 1) & mask;
        g_name_slots[i] = slot;
    }
}

// The name's record, made when missing.
SymbolName* intern(const SymbolNameKey& key) {
    if ((g_names.size() + 1) * 2 > g_name_slots.size()) grow_name_index();
    std::string_view name = key.text;
    uint32_t hash = key.hash;
    NameSlot& slot = name_slot(name, hash);
    if (slot.name) return &g_names.at(slot.name);
    SymbolName* known = &g_names.emplace_back();
    known->text = g_name_texts.keep(name);
    slot.hash = hash;
    slot.name = static_cast<uint32_t>(g_names.size());
    return known;
}

// Puts a new entry of the name in at the link, which leads to an entry of
// the name or to the end of its list.
void link_in(SymbolEntry* entry, SymbolEntry** link, SymbolName* known) {
    entry->interned = known;
    entry->name = known->text;
    if (!*link) known->last = entry;
    entry->next = *link;
    *link = entry;
}

// A scope given as a typedef stands for what the typedef names.
SymbolEntry* resolve(SymbolEntry* scope) {
    while (scope && scope->kind == st_typedef) scope = scope->target;
    return scope;
}

const SymbolEntry* resolve(const SymbolEntry* scope) {
    while (scope && scope->kind == st_typedef) scope = scope->target;
    return scope;
}

// The first entry of that name (a function or not) whose parent is the scope.
// The functions of a name follow its other entries.
SymbolEntry* find_in_scope(const SymbolName* known, const SymbolEntry* scope, bool functions) {
    for (SymbolEntry* e = known->first; e; e = e->next) {
        if (e->kind == st_function && !functions) return nullptr;
        if ((e->kind == st_function) == functions && e->parent == scope) return e;
    }
    return nullptr;
}

// The entries of a name run in groups of one parent (the overloads of a
// function): each parent is looked for in the list once per group.
SymbolEntry* find_in_using_list(const SymbolName* known, std::string_view list) {
    if (!known) return nullptr;
    const SymbolEntry* not_listed = nullptr;
    for (SymbolEntry* e = known->first; e; e = e->next) {
        if (!e->parent || e->parent == not_listed) continue;
        if (sym_using_list_has(list, e->parent->name)) return e;
        not_listed = e->parent;
    }
    return nullptr;
}

// A parameter list read token by token from the output list, passing over
// inserted text and directive lines.
struct ParamCursor {
    TokenNode* cursor;
    TokenNode* position;
    TokenNode* last;
    uint32_t code = TOK_EOF;
    std::string_view text;

    ParamCursor(TokenNode* first, TokenNode* last_node) : cursor(first), position(first), last(last_node) {}

    static bool passed_over(const TokenNode* node) {
        uint32_t c = node->token.code;
        return c == 0 || c == TOK_PRAGMA_LINE || c == TOK_LINE_DIRECTIVE || c == TOK_DIRECTIVE;
    }

    uint32_t read() {
        if (!cursor) {
            code = TOK_EOF;
            text = {};
            position = last;
            return code;
        }
        code = cursor->token.code;
        text = cursor->token.text();
        position = cursor;
        if (cursor == last) {
            cursor = nullptr;
        } else {
            cursor = cursor->next;
            while (cursor && cursor != last && passed_over(cursor)) cursor = cursor->next;
        }
        return code;
    }

    bool at_end() const { return position == last; }

    // Reads on until a comma is read or the end is reached.
    void read_to_comma() {
        do read();
        while (code != TOK_COMMA && !at_end());
    }
};

bool is_separator(uint32_t code) { return code == TOK_COMMA || code == TOK_RPAREN; }

// Echoed tokens carry the blank that follows them; compare the tokens.
std::string_view token_of(std::string_view t) {
    if (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
}

}  // namespace

static_assert(sizeof(SymbolEntry) == 120, "an entry takes 120 bytes");

void sym_clear_table() {
    g_entries.clear();
    g_names.clear();
    g_name_texts.clear();
    g_files.clear();
    g_using_lists.clear();
    std::fill(g_name_slots.begin(), g_name_slots.end(), NameSlot{});
    g_global_scope = nullptr;
}

SymbolEntry* sym_define(std::string_view name, SymbolKind kind, SymbolEntry* target, SymbolEntry* scope) {
    SymbolEntry* resolved = resolve(scope);
    if (kind == st_typedef && target && target->name == name && target->parent == scope) return nullptr;

    SymbolName* known = intern(sym_name_key(name));
    SymbolEntry** link = &known->first;  // where a new entry goes: after the name's other entries that are no function
    SymbolEntry* entry = known->first;
    while (entry && entry->kind != st_function && entry->parent != resolved) {
        link = &entry->next;
        entry = entry->next;
    }
    if (entry && entry->kind != st_function) {
        if (entry->kind == st_class) entry->bases.clear();
        entry->kind = kind;
    } else {
        entry = &g_entries.emplace_back();
        entry->kind = kind;
        entry->parent = resolved;
        link_in(entry, link, known);
    }
    switch (kind) {
    case st_class:
    case st_namespace:
        entry->bases.clear();
        entry->is_template = false;
        break;
    case st_typedef:
        entry->target = resolve(target);
        break;
    case st_template:
        entry->target = nullptr;
        break;
    default:
        break;
    }
    return entry;
}

SymbolEntry* sym_add_function(std::string_view name, uint32_t access, std::string_view file, uint32_t line,
                              TokenNode* param_first, TokenNode* param_last, SymbolEntry* scope, bool is_definition,
                              bool is_template) {
    return sym_add_function(sym_name_key(name), access, file, line, param_first, param_last, scope, is_definition,
                            is_template);
}

SymbolEntry* sym_add_function(const SymbolNameKey& name, uint32_t access, std::string_view file, uint32_t line,
                              TokenNode* param_first, TokenNode* param_last, SymbolEntry* scope, bool is_definition,
                              bool is_template) {
    SymbolName* known = intern(name);
    SymbolEntry* entry = &g_entries.emplace_back();
    entry->kind = st_function;
    entry->parent = resolve(scope);
    entry->access = static_cast<uint8_t>(access);
    entry->file = kept_file(file);
    entry->line = line;
    entry->param_first = param_first;
    entry->param_last = param_last;
    entry->is_definition = is_definition;
    entry->is_template = is_template;
    link_in(entry, known->last ? &known->last->next : &known->first, known);
    return entry;
}

namespace {

SymbolEntry* lookup_from(const SymbolName* known, SymbolEntry* scope, bool local_only) {
    SymbolEntry* resolved = resolve(scope);
    SymbolEntry* found = find_in_scope(known, resolved, false);
    if (!found && !local_only && resolved) found = lookup_from(known, resolved->parent, false);
    if (!found && resolved && resolved->kind == st_class) {
        for (SymbolEntry* base : resolved->bases)
            if (base && base->interned == known) return base;
    }
    return found;
}

}  // namespace

SymbolNameKey sym_name_key(std::string_view name) { return {name, slot_hash(name_hash(name))}; }

namespace {

// The table's record of the name, none when no entry has it.
const SymbolName* find_name(const SymbolNameKey& key) {
    if (g_name_slots.empty()) return nullptr;
    uint32_t number = name_slot(key.text, key.hash).name;
    return number ? &g_names.at(number) : nullptr;
}

}  // namespace

// find_name's work, written out: forwarding through a SymbolNameKey costs
// the header's -i d 0.2 % more instructions on this hot path.
const SymbolName* sym_find_name(std::string_view name) {
    if (g_name_slots.empty()) return nullptr;
    uint32_t number = name_slot(name, slot_hash(name_hash(name))).name;
    return number ? &g_names.at(number) : nullptr;
}

void sym_prefetch_name(const SymbolNameKey& name) {
    if (g_name_slots.empty()) return;
    __builtin_prefetch(&g_name_slots[home_slot(name.hash, g_name_slots.size() - 1)]);
}

SymbolEntry* sym_lookup(std::string_view name, SymbolEntry* scope, bool local_only) {
    return sym_lookup_in(sym_find_name(name), scope, local_only);
}

SymbolEntry* sym_lookup_in(const SymbolName* name, SymbolEntry* scope, bool local_only) {
    if (!name) return nullptr;  // no entry of the name, base names included
    return lookup_from(name, scope, local_only);
}

SymbolEntry* sym_lookup_function(std::string_view name, SymbolEntry* scope, bool local_only) {
    return sym_lookup_function_in(sym_find_name(name), scope, local_only);
}

SymbolEntry* sym_lookup_function_in(const SymbolName* name, SymbolEntry* scope, bool local_only) {
    // The functions of a name stand last among its entries: a name whose last
    // entry is no function has none.
    if (!name || !name->last || name->last->kind != st_function) return nullptr;
    for (SymbolEntry* resolved = resolve(scope);; resolved = resolve(resolved->parent)) {
        if (SymbolEntry* found = find_in_scope(name, resolved, true)) return found;
        if (local_only || !resolved) return nullptr;
    }
}

SymbolEntry* sym_lookup_scope_using(std::string_view name, SymbolEntry* scope) {
    return sym_lookup_scope_using_in(sym_find_name(name), scope);
}

SymbolEntry* sym_lookup_scope_using_in(const SymbolName* name, SymbolEntry* scope) {
    SymbolEntry* resolved = resolve(scope);
    if (!resolved || resolved->using_list.empty()) return nullptr;
    return find_in_using_list(name, resolved->using_list);
}

SymbolEntry* sym_lookup_global_using(std::string_view name) {
    return sym_lookup_global_using_in(sym_find_name(name));
}

SymbolEntry* sym_lookup_global_using_in(const SymbolName* name) {
    SymbolEntry* global = sym_get_global_scope();
    if (global->using_list.empty()) return nullptr;
    return find_in_using_list(name, global->using_list);
}

SymbolEntry* sym_get_global_scope() {
    if (!g_global_scope) {
        g_global_scope = sym_lookup(k_global_scope_name, nullptr, true);
        if (!g_global_scope) g_global_scope = sym_define(k_global_scope_name, st_namespace, nullptr, nullptr);
    }
    return g_global_scope;
}

void sym_add_using(std::string_view namespace_name, SymbolEntry* scope) {
    SymbolEntry* target = resolve(scope);
    if (!target) target = scope;
    if (!target) return;
    if (sym_using_list_has(target->using_list, namespace_name)) return;
    std::string& list = g_using_lists.emplace_back(target->using_list.empty() ? ";" : target->using_list);
    list.append(namespace_name).append(";");
    target->using_list = list;
}

bool sym_using_list_has(std::string_view list, std::string_view name) {
    for (size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1))
        if (at > 0 && list[at - 1] == ';' && at + name.size() < list.size() && list[at + name.size()] == ';')
            return true;
    return false;
}

SymbolEntry* sym_find_declaration(std::string_view name, TokenNode* param_first, TokenNode* param_last,
                                  SymbolEntry* scope) {
    return sym_find_declaration(sym_name_key(name), param_first, param_last, scope);
}

SymbolEntry* sym_find_declaration(const SymbolNameKey& name, TokenNode* param_first, TokenNode* param_last,
                                  SymbolEntry* scope) {
    SymbolEntry* resolved = resolve(scope);
    const SymbolName* known = find_name(name);
    if (!known) return nullptr;
    auto is_declaration = [&](const SymbolEntry* e) {
        return e->kind == st_function && e->parent == resolved && !e->is_definition;
    };
    if (resolved || lang_is_c()) {
        int count = 0;
        SymbolEntry* only = nullptr;
        for (SymbolEntry* e = known->first; e; e = e->next)
            if (is_declaration(e)) {
                ++count;
                only = e;
            }
        if (count == 0) return nullptr;
        if (count == 1) return only;
    }
    for (SymbolEntry* e = known->first; e; e = e->next)
        if (is_declaration(e) && sym_params_equal(e->param_first, e->param_last, param_first, param_last)) return e;
    return nullptr;
}

bool sym_params_equal(TokenNode* a_first, TokenNode* a_last, TokenNode* b_first, TokenNode* b_last) {
    ParamCursor a(a_first, a_last), b(b_first, b_last);
    for (;;) {
        a.read();
        b.read();
        if (is_separator(a.code) && is_name(b.code)) {
            b.read();
        } else if (is_separator(b.code) && is_name(a.code)) {
            a.read();
        } else if (a.code == TOK_ASSIGN && is_separator(b.code)) {
            a.read_to_comma();
        } else if (b.code == TOK_ASSIGN && is_separator(a.code)) {
            b.read_to_comma();
        } else if (a.code == TOK_ASSIGN && is_name(b.code)) {
            a.read_to_comma();
            b.read();
        } else if (b.code == TOK_ASSIGN && is_name(a.code)) {
            b.read_to_comma();
            a.read();
        }
        if (a.code == b.code && token_of(a.text) == token_of(b.text)) {
            if (a.at_end() || b.at_end()) return true;
            continue;
        }
        if (!is_name(a.code) || !is_name(b.code)) return false;
        a.read();
        b.read();
        if (a.code == TOK_ASSIGN && is_separator(b.code))
            a.read_to_comma();
        else if (b.code == TOK_ASSIGN && is_separator(a.code))
            b.read_to_comma();
        bool both_commas = a.code == TOK_COMMA && b.code == TOK_COMMA;
        bool both_closers = a.code == TOK_RPAREN && b.code == TOK_RPAREN;
        if (!both_commas && !both_closers) return false;
        if (a.at_end() || b.at_end()) return true;
    }
}

std::string sym_format_qualified_name(const SymbolEntry* entry) {
    if (!entry) return std::string();
    std::string name(entry->name);
    for (const SymbolEntry* a = entry->parent; a; a = a->parent) {
        if (a->name.size() + 2 + name.size() > JOINED_TEXT_MAX) break;
        name.insert(0, "::").insert(0, a->name);
    }
    return name;
}

void sym_add_base_class(SymbolEntry* base, SymbolEntry* class_entry) {
    if (class_entry) class_entry->bases.push_back(base);
}

void sym_set_class_template(SymbolEntry* entry, bool flag) {
    if (entry) entry->is_template = flag;
}

bool sym_is_class_template(const SymbolEntry* entry, bool follow_typedefs) {
    if (follow_typedefs) entry = resolve(entry);
    return entry && entry->kind == st_class && entry->is_template;
}

bool sym_is_function_template(const SymbolEntry* entry) {
    return entry && entry->kind == st_function && entry->is_template;
}

bool sym_is_template_name(const SymbolEntry* entry) { return entry && entry->kind == st_template; }

SymbolEntry* sym_get_parent(const SymbolEntry* entry) { return entry ? entry->parent : nullptr; }

void sym_get_function_info(const SymbolEntry* entry, uint32_t& access, std::string& file, uint32_t& line,
                           TokenNode*& param_first, TokenNode*& param_last) {
    if (!entry) return;
    access = entry->access;
    file = g_files[entry->file];
    line = entry->line;
    param_first = entry->param_first;
    param_last = entry->param_last;
}

// The per-file name table: classes, typedefs, namespaces, templates and
// functions that the declaration parser meets, each with its scope. The
// token stream asks it whether a name is a type or a template.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tokens.h"

enum SymbolKind : uint32_t {
    st_simple_type = 0,
    st_class = 1,
    st_typedef = 2,
    st_namespace = 3,
    st_function = 4,
    st_enum = 5,
    st_other = 6,
    st_template = 7,
    st_unknown = 8,
};

struct SymbolName;

// An entry takes 120 bytes: a file of many small functions makes one for
// each, so the texts are views into what the table keeps (the name into its
// record, the using list and the file among the table's texts) and the
// small fields share words.
struct SymbolEntry {
    std::string_view name;                 // the text of its record
    const SymbolName* interned = nullptr;  // the table's record of the name, shared by every entry of it
    std::string_view using_list;  // ";N1;N2;" for the using-directives of this scope, empty for none
    SymbolEntry* parent = nullptr;  // enclosing class or namespace; none at file scope; never a typedef
    SymbolEntry* next = nullptr;    // next entry of the same name
    // st_typedef: the entry named, resolved through typedefs (none when unknown).
    SymbolEntry* target = nullptr;
    // st_class, st_namespace: base classes (none for a base that the table
    // does not know). st_class, st_namespace, st_function: template flag.
    std::vector<SymbolEntry*> bases;
    // st_function.
    TokenNode* param_first = nullptr;  // "(" of the parameter list in the output list
    TokenNode* param_last = nullptr;   // its last token
    SymbolKind kind = st_unknown;
    uint32_t line = 0;
    uint32_t file = 0;    // the number of its file among the files the table keeps
    uint8_t access = 0;   // 0 file scope, 1 public, 2 private, 3 protected
    bool is_template = false;
    bool is_definition = false;
};

// Frees every entry (the per-file start; the qualified names, which keep
// entries of the table, are reset right after it).
void sym_clear_table();
SymbolEntry* sym_define(std::string_view name, SymbolKind kind, SymbolEntry* target, SymbolEntry* scope);
// A name with its hash, worked out once for a name that the table is
// asked about more than once (a definition's name: its slot asked for
// ahead, its declaration looked for, its entry added).
struct SymbolNameKey {
    std::string_view text;
    uint32_t hash = 0;
};
SymbolNameKey sym_name_key(std::string_view name);
SymbolEntry* sym_add_function(std::string_view name, uint32_t access, std::string_view file, uint32_t line,
                              TokenNode* param_first, TokenNode* param_last, SymbolEntry* scope, bool is_definition,
                              bool is_template);
SymbolEntry* sym_add_function(const SymbolNameKey& name, uint32_t access, std::string_view file, uint32_t line,
                              TokenNode* param_first, TokenNode* param_last, SymbolEntry* scope, bool is_definition,
                              bool is_template);
// Asks for the index's slot of the name ahead of its lookup, so that the
// work in between hides the wait for memory (a file of many functions
// has an index far larger than the processor's caches).
void sym_prefetch_name(const SymbolNameKey& name);
SymbolEntry* sym_lookup(std::string_view name, SymbolEntry* scope, bool local_only);
SymbolEntry* sym_lookup_function(std::string_view name, SymbolEntry* scope, bool local_only);
SymbolEntry* sym_lookup_scope_using(std::string_view name, SymbolEntry* scope);
SymbolEntry* sym_lookup_global_using(std::string_view name);
// The table's record of a name, none when no entry has it; the lookups
// above with it, for a caller that looks one name up more than once.
const SymbolName* sym_find_name(std::string_view name);
SymbolEntry* sym_lookup_in(const SymbolName* name, SymbolEntry* scope, bool local_only);
SymbolEntry* sym_lookup_function_in(const SymbolName* name, SymbolEntry* scope, bool local_only);
SymbolEntry* sym_lookup_scope_using_in(const SymbolName* name, SymbolEntry* scope);
SymbolEntry* sym_lookup_global_using_in(const SymbolName* name);
SymbolEntry* sym_get_global_scope();
void sym_add_using(std::string_view namespace_name, SymbolEntry* scope);
bool sym_using_list_has(std::string_view list, std::string_view name);
SymbolEntry* sym_find_declaration(std::string_view name, TokenNode* param_first, TokenNode* param_last,
                                  SymbolEntry* scope);
SymbolEntry* sym_find_declaration(const SymbolNameKey& name, TokenNode* param_first, TokenNode* param_last,
                                  SymbolEntry* scope);
bool sym_params_equal(TokenNode* a_first, TokenNode* a_last, TokenNode* b_first, TokenNode* b_last);
// The entry's name after its ancestors' names, each followed by "::"; outer
// names that would take it past JOINED_TEXT_MAX characters are left out.
std::string sym_format_qualified_name(const SymbolEntry* entry);
void sym_add_base_class(SymbolEntry* base, SymbolEntry* class_entry);
void sym_set_class_template(SymbolEntry* entry, bool flag);
bool sym_is_class_template(const SymbolEntry* entry, bool follow_typedefs);
bool sym_is_function_template(const SymbolEntry* entry);
bool sym_is_template_name(const SymbolEntry* entry);
SymbolEntry* sym_get_parent(const SymbolEntry* entry);
void sym_get_function_info(const SymbolEntry* entry, uint32_t& access, std::string& file, uint32_t& line,
                           TokenNode*& param_first, TokenNode*& param_last);

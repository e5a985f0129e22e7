// Keyword tables: a base table for every file, extra words of the MICROSOFT
// and BORLAND dialects, the alternative operator spellings outside C, and a
// few words of C# and Java. The tables are merged once into one hash table
// that keeps each table's answer apart; each slot also holds the answer for
// the current file's language and dialect, worked out again when they
// change, so a lookup is one probe. The class table gives the keywords'
// classes (built-in type, tag, qualifier, storage class), read by code.
#include "keywords.h"

#include <cstdint>
#include <cstring>

namespace {

struct KeywordRow {
    const char* word;
    TokenCode code;
};

const KeywordRow k_base_table[] = {
    {"auto", KW_AUTO}, {"break", KW_BREAK}, {"case", KW_CASE}, {"char", KW_CHAR}, {"const", KW_CONST},
    {"continue", KW_CONTINUE}, {"default", KW_DEFAULT}, {"do", KW_DO}, {"double", KW_DOUBLE}, {"else", KW_ELSE},
    {"enum", KW_ENUM}, {"extern", KW_EXTERN}, {"float", KW_FLOAT}, {"for", KW_FOR}, {"goto", KW_GOTO},
    {"if", KW_IF}, {"int", KW_INT}, {"long", KW_LONG}, {"register", KW_REGISTER}, {"return", KW_RETURN},
    {"short", KW_SHORT}, {"signed", KW_SIGNED}, {"sizeof", KW_SIZEOF}, {"static", KW_STATIC},
    {"struct", KW_STRUCT}, {"switch", KW_SWITCH}, {"typedef", KW_TYPEDEF}, {"union", KW_UNION},
    {"unsigned", KW_UNSIGNED}, {"void", KW_VOID}, {"volatile", KW_VOLATILE}, {"while", KW_WHILE},
    {"asm", KW_ASM},
    {"class", KW_CLASS}, {"delete", KW_DELETE}, {"friend", KW_FRIEND}, {"inline", KW_INLINE}, {"new", KW_NEW},
    {"operator", KW_OPERATOR}, {"private", KW_PRIVATE}, {"protected", KW_PROTECTED}, {"public", KW_PUBLIC},
    {"this", KW_THIS}, {"virtual", KW_VIRTUAL}, {"template", KW_TEMPLATE}, {"try", KW_TRY},
    {"throw", KW_THROW}, {"catch", KW_CATCH}, {"bool", KW_BOOL}, {"const_cast", KW_CONST_CAST},
    {"dynamic_cast", KW_DYNAMIC_CAST}, {"explicit", KW_EXPLICIT}, {"false", KW_FALSE}, {"mutable", KW_MUTABLE},
    {"namespace", KW_NAMESPACE}, {"reinterpret_cast", KW_REINTERPRET_CAST}, {"static_cast", KW_STATIC_CAST},
    {"true", KW_TRUE}, {"typeid", KW_TYPEID}, {"typename", KW_TYPENAME}, {"using", KW_USING},
    {"wchar_t", KW_WCHAR_T}, {"alignas", KW_ALIGNAS}, {"alignof", KW_ALIGNOF}, {"char16_t", KW_CHAR16_T},
    {"char32_t", KW_CHAR32_T}, {"constexpr", KW_CONSTEXPR}, {"decltype", KW_DECLTYPE},
    {"noexcept", KW_NOEXCEPT},
    {"nullptr", KW_NULLPTR}, {"static_assert", KW_STATIC_ASSERT}, {"thread_local", KW_THREAD_LOCAL},
    {"__try", KW_SEH_TRY}, {"__except", KW_SEH_EXCEPT}, {"__finally", KW_FINALLY},
    {"__asm", KW_ASM}, {"_asm", KW_ASM}, {"__asm__", KW_ASM},
    {"__attribute__", KW_ATTRIBUTE}, {"__attribute", KW_ATTRIBUTE},
    {"__extension__", KW_EXTENSION},
    {"__volatile__", KW_VOLATILE}, {"__volatile", KW_VOLATILE},
    {"__restrict__", KW_RESTRICT}, {"__restrict", KW_RESTRICT},
    {"_declspec", KW_DECLSPEC}, {"__declspec", KW_DECLSPEC},
    {"@", TOK_AT_SIGN},
};

const KeywordRow k_microsoft_table[] = {
    {"cdecl", KW_MODIFIER}, {"far", KW_MODIFIER}, {"fortran", KW_MODIFIER}, {"huge", KW_MODIFIER},
    {"interrupt", KW_MODIFIER}, {"near", KW_MODIFIER}, {"pascal", KW_MODIFIER}, {"_cdecl", KW_MODIFIER},
    {"_export", KW_MODIFIER}, {"_far", KW_MODIFIER}, {"_fastcall", KW_MODIFIER}, {"_fortran", KW_MODIFIER},
    {"_huge", KW_MODIFIER}, {"_interrupt", KW_MODIFIER}, {"_loadds", KW_MODIFIER}, {"_near", KW_MODIFIER},
    {"_pascal", KW_MODIFIER}, {"_saveregs", KW_MODIFIER}, {"__cdecl", KW_MODIFIER}, {"__export", KW_MODIFIER},
    {"__far", KW_MODIFIER}, {"__fastcall", KW_MODIFIER}, {"__fortran", KW_MODIFIER}, {"__huge", KW_MODIFIER},
    {"__import", KW_MODIFIER}, {"__inline", KW_MODIFIER}, {"__interrupt", KW_MODIFIER},
    {"__loadds", KW_MODIFIER}, {"__near", KW_MODIFIER}, {"__pascal", KW_MODIFIER}, {"__saveregs", KW_MODIFIER},
    {"__stdcall", KW_MODIFIER}, {"__syscall", KW_MODIFIER}, {"_inline", KW_MODIFIER}, {"_stdcall", KW_MODIFIER},
    {"_far16", KW_MODIFIER}, {"_Seg16", KW_MODIFIER}, {"__far16", KW_MODIFIER}, {"__Seg16", KW_MODIFIER},
    {"_asm", KW_ASM}, {"__asm", KW_ASM},
    {"_based", KW_BASED}, {"__based", KW_BASED},
    {"_segment", KW_SEGMENT}, {"__segment", KW_SEGMENT},
    {"_single_inheritance", KW_INHERITANCE}, {"_multiple_inheritance", KW_INHERITANCE},
    {"_virtual_inheritance", KW_INHERITANCE}, {"__single_inheritance", KW_INHERITANCE},
    {"__multiple_inheritance", KW_INHERITANCE}, {"__virtual_inheritance", KW_INHERITANCE},
    {"_leave", KW_LEAVE}, {"__leave", KW_LEAVE},
    {"_int8", KW_INTN}, {"_int16", KW_INTN}, {"_int32", KW_INTN}, {"_int64", KW_INTN},
    {"__int8", KW_INTN}, {"__int16", KW_INTN}, {"__int32", KW_INTN}, {"__int64", KW_INTN},
    {"__pragma", KW_PRAGMA},
    {"__if_exists", KW_IF_EXISTS}, {"__if_not_exists", KW_IF_EXISTS},
};

const KeywordRow k_borland_table[] = {
    {"asm", KW_ASM}, {"_asm", KW_ASM}, {"__asm", KW_ASM},
    {"_seg", KW_SEGMENT}, {"__seg", KW_SEGMENT},
    {"cdecl", KW_MODIFIER}, {"far", KW_MODIFIER}, {"huge", KW_MODIFIER}, {"interrupt", KW_MODIFIER},
    {"near", KW_MODIFIER}, {"pascal", KW_MODIFIER}, {"_cdecl", KW_MODIFIER}, {"_far", KW_MODIFIER},
    {"_huge", KW_MODIFIER}, {"_interrupt", KW_MODIFIER}, {"_near", KW_MODIFIER}, {"_pascal", KW_MODIFIER},
    {"__cdecl", KW_MODIFIER}, {"__far", KW_MODIFIER}, {"__huge", KW_MODIFIER}, {"__interrupt", KW_MODIFIER},
    {"__near", KW_MODIFIER}, {"__pascal", KW_MODIFIER}, {"_export", KW_MODIFIER}, {"_fastcall", KW_MODIFIER},
    {"_import", KW_MODIFIER}, {"_loadds", KW_MODIFIER}, {"_saveregs", KW_MODIFIER}, {"__export", KW_MODIFIER},
    {"__fastcall", KW_MODIFIER}, {"__import", KW_MODIFIER}, {"__loadds", KW_MODIFIER},
    {"__saveregs", KW_MODIFIER}, {"_cs", KW_MODIFIER}, {"_ds", KW_MODIFIER}, {"_es", KW_MODIFIER},
    {"_ss", KW_MODIFIER}, {"__cs", KW_MODIFIER}, {"__ds", KW_MODIFIER}, {"__es", KW_MODIFIER},
    {"__ss", KW_MODIFIER}, {"_stdcall", KW_MODIFIER}, {"_syscall", KW_MODIFIER}, {"__stdcall", KW_MODIFIER},
    {"__syscall", KW_MODIFIER}, {"__rtti", KW_MODIFIER}, {"__thread", KW_MODIFIER}, {"_far16", KW_MODIFIER},
    {"__far16", KW_MODIFIER},
    {"_import", KW_MODIFIER}, {"__import", KW_MODIFIER}, {"_import", KW_MODIFIER}, {"__import", KW_MODIFIER},
    {"_stdcall", KW_MODIFIER}, {"_syscall", KW_MODIFIER}, {"__stdcall", KW_MODIFIER}, {"__syscall", KW_MODIFIER},
};

const KeywordRow k_alternative_table[] = {
    {"and", TOK_ANDAND}, {"and_eq", TOK_ASSIGN_OP}, {"bitand", TOK_AMP}, {"bitor", TOK_OPERATOR},
    {"compl", TOK_TILDE}, {"not", TOK_NOT}, {"not_eq", TOK_OPERATOR}, {"or", TOK_OROR},
    {"or_eq", TOK_ASSIGN_OP}, {"xor", TOK_OPERATOR}, {"xor_eq", TOK_ASSIGN_OP},
};

const KeywordRow k_csharp_table[] = {{"foreach", KW_FOREACH}};

const KeywordRow k_java_table[] = {{"finally", KW_FINALLY}, {"synchronized", KW_SYNCHRONIZED}};

enum { TABLE_BASE, TABLE_MICROSOFT, TABLE_BORLAND, TABLE_ALTERNATIVE, TABLE_CSHARP, TABLE_JAVA, TABLE_COUNT };

constexpr size_t MAX_WORD = 31;

// One slot per distinct word: the word, NUL-padded to 32 bytes so that it
// can be compared in whole machine words, the answer of each table
// (TOK_NONE where the table does not hold the word), and the answer for the
// language and dialect that the index was last resolved for.
struct Slot {
    char word[MAX_WORD + 1];
    uint32_t size;
    TokenCode codes[TABLE_COUNT];
    TokenCode answer;
};

constexpr size_t HASH_SLOTS = 512;  // a power of two, well above the number of distinct words

// Length and three characters: enough to spread the few hundred words, and
// cheap for the identifiers of every file, which are mostly no keyword.
inline uint32_t hash_word(const unsigned char* w, size_t n) {
    return static_cast<uint32_t>(n) * 97u + w[0] * 31u + w[n / 2] * 7u + w[n - 1];
}

inline uint64_t load8(const void* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t load4(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The n (1 to 31) bytes of `w` equal the slot's word, which is at least n
// bytes long: loads that overlap, never reading `w` outside its n bytes.
inline bool same_word(const unsigned char* w, size_t n, const char* k) {
    if (n >= 8) {
        if (load8(w) != load8(k) || load8(w + n - 8) != load8(k + n - 8)) return false;
        if (n > 16) return load8(w + 8) == load8(k + 8) && load8(w + n - 16) == load8(k + n - 16);
        return true;
    }
    if (n >= 4) return load4(w) == load4(k) && load4(w + n - 4) == load4(k + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (w[i] != static_cast<unsigned char>(k[i])) return false;
    return true;
}

struct KeywordIndex {
    Slot slots[HASH_SLOTS] = {};
    // Bit n: some word of length n starts (ends) with this byte.
    uint32_t lengths_by_first[256] = {};
    uint32_t lengths_by_last[256] = {};

    KeywordIndex() {
        for (Slot& slot : slots)
            for (TokenCode& code : slot.codes) code = TOK_NONE;
        add(TABLE_BASE, k_base_table, std::size(k_base_table));
        add(TABLE_MICROSOFT, k_microsoft_table, std::size(k_microsoft_table));
        add(TABLE_BORLAND, k_borland_table, std::size(k_borland_table));
        add(TABLE_ALTERNATIVE, k_alternative_table, std::size(k_alternative_table));
        add(TABLE_CSHARP, k_csharp_table, std::size(k_csharp_table));
        add(TABLE_JAVA, k_java_table, std::size(k_java_table));
    }

    // Rows are added in table order, so the last matching row of a table wins.
    void add(int table, const KeywordRow* rows, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            size_t n = std::strlen(rows[i].word);
            const unsigned char* w = reinterpret_cast<const unsigned char*>(rows[i].word);
            Slot* slot = find(w, n);
            if (!slot->size) {
                std::memcpy(slot->word, rows[i].word, n);
                slot->size = static_cast<uint32_t>(n);
            }
            slot->codes[table] = rows[i].code;
            lengths_by_first[w[0]] |= 1u << n;
            lengths_by_last[w[n - 1]] |= 1u << n;
        }
    }

    // The word's slot, or the empty slot where it would go (1 <= n <= 31).
    Slot* find(const unsigned char* w, size_t n) {
        for (uint32_t i = hash_word(w, n);; ++i) {
            Slot& slot = slots[i & (HASH_SLOTS - 1)];
            if (!slot.size || (slot.size == n && same_word(w, n, slot.word))) return &slot;
        }
    }

    // The language and dialect that the slots' answers hold (none yet).
    uint32_t resolved_for = UINT32_MAX;
};

// Built from the constant tables before main.
KeywordIndex g_index;

// The class table: each classed keyword once.
struct ClassRow {
    TokenCode code;
    uint32_t classes;
};

const ClassRow k_class_table[] = {
    {KW_CHAR, KC_BUILTIN_TYPE},     {KW_SHORT, KC_BUILTIN_TYPE},    {KW_INT, KC_BUILTIN_TYPE},
    {KW_LONG, KC_BUILTIN_TYPE},     {KW_SIGNED, KC_BUILTIN_TYPE},   {KW_UNSIGNED, KC_BUILTIN_TYPE},
    {KW_FLOAT, KC_BUILTIN_TYPE},    {KW_DOUBLE, KC_BUILTIN_TYPE},   {KW_VOID, KC_BUILTIN_TYPE},
    {KW_BOOL, KC_BUILTIN_TYPE},     {KW_WCHAR_T, KC_BUILTIN_TYPE},  {KW_CHAR16_T, KC_BUILTIN_TYPE},
    {KW_CHAR32_T, KC_BUILTIN_TYPE}, {KW_INTN, KC_BUILTIN_TYPE},
    {KW_ENUM, KC_TYPE_TAG},         {KW_STRUCT, KC_TYPE_TAG},       {KW_UNION, KC_TYPE_TAG},
    {KW_CLASS, KC_TYPE_TAG},
    {KW_CONST, KC_CV_QUALIFIER},    {KW_VOLATILE, KC_CV_QUALIFIER},
    {KW_AUTO, KC_STORAGE_CLASS},    {KW_EXTERN, KC_STORAGE_CLASS},  {KW_REGISTER, KC_STORAGE_CLASS},
    {KW_STATIC, KC_STORAGE_CLASS},  {KW_THREAD_LOCAL, KC_STORAGE_CLASS},
};

// The classes of every code (codes are below 2^CODE_BITS).
constexpr uint32_t CODE_LIMIT = uint32_t(1) << Token::CODE_BITS;

struct ClassIndex {
    uint8_t classes[CODE_LIMIT] = {};

    ClassIndex() {
        for (const ClassRow& row : k_class_table) classes[row.code] |= static_cast<uint8_t>(row.classes);
    }
};

const ClassIndex g_classes;

}  // namespace

namespace {

// The language and dialect of the current file, as one number.
uint32_t language_and_dialect() {
    uint32_t language = lang_is_c() ? 1 : lang_is_csharp() ? 2 : lang_is_java() ? 3 : 0;
    return language | static_cast<uint32_t>(dialect_get()) << 2;
}

// A word's answer in the current file: the base table's, else its
// dialect's, else (outside C) the alternative spelling's, else its
// language's own word; C has no C++ keyword.
TokenCode answer_in_current_file(const Slot& slot) {
    const TokenCode* codes = slot.codes;
    TokenCode answer = codes[TABLE_BASE];
    if (answer == TOK_NONE) {
        Dialect dialect = dialect_get();
        if (dialect == DIALECT_MICROSOFT)
            answer = codes[TABLE_MICROSOFT];
        else if (dialect == DIALECT_BORLAND)
            answer = codes[TABLE_BORLAND];
    }
    if (answer == TOK_NONE && lang_is_not_c()) answer = codes[TABLE_ALTERNATIVE];
    if (answer == TOK_NONE && lang_is_csharp()) answer = codes[TABLE_CSHARP];
    if (answer == TOK_NONE && lang_is_java()) answer = codes[TABLE_JAVA];
    if (lang_is_c() && ((answer >= KW_CLASS && answer <= KW_THREAD_LOCAL) || answer == KW_INHERITANCE))
        answer = TOK_NONE;
    return answer;
}

// Every slot's answer for the current language and dialect.
[[gnu::noinline]] void resolve_answers(uint32_t resolved_for) {
    for (Slot& slot : g_index.slots)
        if (slot.size) slot.answer = answer_in_current_file(slot);
    g_index.resolved_for = resolved_for;
}

}  // namespace

TokenCode tok_lookup_keyword(std::string_view word) {
    size_t n = word.size();
    const unsigned char* w = reinterpret_cast<const unsigned char*>(word.data());
    // Most identifiers are no keyword: their ends and length show it at once.
    if (n - 1 >= MAX_WORD || !((g_index.lengths_by_first[w[0]] & g_index.lengths_by_last[w[n - 1]]) >> n & 1u))
        return TOK_NONE;
    const Slot* slot = g_index.find(w, n);
    if (!slot->size) return TOK_NONE;
    uint32_t current = language_and_dialect();
    if (current != g_index.resolved_for) [[unlikely]]
        resolve_answers(current);
    return slot->answer;
}

uint32_t keyword_classes(uint32_t code) {
    return code < CODE_LIMIT ? g_classes.classes[code] : 0;
}

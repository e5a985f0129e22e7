// A string-keyed hash map with open addressing, and the path cache.
#include "hash_map.h"

#include <cstdlib>
#include <cstring>

#include "preerror.h"
#include "memory.h"

namespace {

// The table starts with 256 slots and doubles on each rehash, so its capacity is always 256 times
// a power of two.
constexpr int32_t k_initial_capacity = 256;
// A key is looked for only in the 8 slots that follow its hash; put and get share this limit, so
// an entry stored beyond it could never be found.
constexpr int32_t k_probe_limit = 8;

// Owns the keys and values put in it: free_path_cache releases both with mem_free.
HashMap* g_path_cache = nullptr;

// The reflected CRC-32 table, built at compile time.
struct CrcTable {
    uint32_t entry[256];
    constexpr CrcTable() : entry() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[i] = c;
        }
    }
};
constexpr CrcTable k_crc;

// The slot for an insertion of key: free, or holding an equal key; -1 when
// the map is half full or the probe limit is reached.
int32_t hashmap_find_slot(const HashMap* map, const char* key) {
    // The load stays under one half, even when the key is already present: at capacity 256, a put
    // that meets 128 entries doubles the table to 512 first.
    if (map->size >= map->capacity / 2) return -1;
    uint32_t slot = hashmap_hash_string(map, key);
    for (int32_t i = 0; i < k_probe_limit; ++i) {
        const HashSlot& s = map->slots[slot];
        // An equal key returns its own slot, so a put replaces the value without raising size.
        if (!s.in_use || std::strcmp(s.key, key) == 0) return static_cast<int32_t>(slot);
        slot = (slot + 1) % static_cast<uint32_t>(map->capacity);
    }
    return -1;
}

int32_t hashmap_rehash(HashMap* map);

int32_t hashmap_put_in(HashMap* map, const char* key, void* value) {
    int32_t slot;
    // Each failed search doubles the table and tries again, until a slot turns up or memory runs
    // out.
    while ((slot = hashmap_find_slot(map, key)) < 0) {
        int32_t rc = hashmap_rehash(map);
        if (rc != HASHMAP_OK) return rc;
    }
    HashSlot& s = map->slots[slot];
    if (!s.in_use) map->size++;
    s.key = key;
    s.value = value;
    s.in_use = 1;
    return HASHMAP_OK;
}

int32_t hashmap_rehash(HashMap* map) {
    // Doubling beyond INT32_MAX would overflow the capacity.
    if (map->capacity > INT32_MAX / 2) return HASHMAP_OUT_OF_MEMORY;
    int32_t new_capacity = map->capacity * 2;
    auto* slots = static_cast<HashSlot*>(std::calloc(static_cast<size_t>(new_capacity), sizeof(HashSlot)));
    if (!slots) return HASHMAP_OUT_OF_MEMORY;
    HashSlot* old = map->slots;
    int32_t old_capacity = map->capacity;
    map->slots = slots;
    map->capacity = new_capacity;
    // Size restarts at zero because hashmap_put_in counts each entry again as it moves.
    map->size = 0;
    for (int32_t i = 0; i < old_capacity; ++i) {
        // A full new array rehashes again from inside this call; the entries
        // already moved go with it.
        if (old[i].in_use && hashmap_put_in(map, old[i].key, old[i].value) != HASHMAP_OK) {
            std::free(map->slots);
            map->slots = old;
            map->capacity = old_capacity;
            map->size = 0;
            // The old array still holds every entry, so its in_use flags give the size back.
            for (int32_t k = 0; k < old_capacity; ++k) map->size += old[k].in_use;
            return HASHMAP_OUT_OF_MEMORY;
        }
    }
    // Keys and values move as pointers; only the slot array is released.
    std::free(old);
    return HASHMAP_OK;
}

// Returns 0 so that the iteration goes on over every entry.
int32_t free_cache_entry(void*, const char* key, void* value) {
    mem_free(const_cast<char*>(key));
    mem_free(value);
    return 0;
}

}  // namespace

uint32_t hashmap_hash_string(const HashMap* map, const char* key) {
    // CRC-32 starting from 0, with no final inversion, then mixed by shifts and multiplies and
    // reduced modulo the capacity; an empty key hashes to slot 0.
    uint32_t c = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p)
        c = (c >> 8) ^ k_crc.entry[(c ^ *p) & 0xFF];
    uint32_t k = c * 4097u;
    k ^= k >> 22;
    k *= 17u;
    k ^= k >> 9;
    k *= 1025u;
    k ^= k >> 2;
    k *= 129u;
    k ^= k >> 12;
    return ((k >> 3) * 0x9E3779B1u) % static_cast<uint32_t>(map->capacity);
}

HashMap* hashmap_new() {
    auto* map = static_cast<HashMap*>(std::malloc(sizeof(HashMap)));
    if (!map) return nullptr;
    map->slots = static_cast<HashSlot*>(std::calloc(k_initial_capacity, sizeof(HashSlot)));
    if (!map->slots) {
        std::free(map);
        return nullptr;
    }
    map->capacity = k_initial_capacity;
    map->size = 0;
    return map;
}

// A miss leaves *value null.
int32_t hashmap_get(HashMap* map, const char* key, void** value) {
    *value = nullptr;
    uint32_t slot = hashmap_hash_string(map, key);
    for (int32_t i = 0; i < k_probe_limit; ++i) {
        const HashSlot& s = map->slots[slot];
        if (s.in_use && std::strcmp(s.key, key) == 0) {
            *value = s.value;
            return HASHMAP_OK;
        }
        slot = (slot + 1) % static_cast<uint32_t>(map->capacity);
    }
    return HASHMAP_MISSING;
}

int32_t hashmap_put(HashMap* map, const char* key, void* value) { return hashmap_put_in(map, key, value); }

int32_t hashmap_iterate(HashMap* map, HashMapVisit visit, void* arg) {
    // A null or empty map gives HASHMAP_MISSING rather than OK; a nonzero return from the visitor
    // stops the walk and is passed back.
    if (!map || map->size == 0) return HASHMAP_MISSING;
    for (int32_t i = 0; i < map->capacity; ++i) {
        if (!map->slots[i].in_use) continue;
        int32_t rc = visit(arg, map->slots[i].key, map->slots[i].value);
        if (rc != 0) return rc;
    }
    return HASHMAP_OK;
}

// Frees only the table; keys and values stay with whoever put them.
void hashmap_free(HashMap* map) {
    if (!map) return;
    std::free(map->slots);
    std::free(map);
}

// A second call does nothing; failing to allocate is fatal.
void init_path_cache() {
    if (g_path_cache) return;
    g_path_cache = hashmap_new();
    if (!g_path_cache) report_error(MSG_OUT_OF_MEMORY, REPORT_FATAL);
}

void free_path_cache() {
    if (!g_path_cache) return;
    hashmap_iterate(g_path_cache, free_cache_entry, nullptr);
    hashmap_free(g_path_cache);
    g_path_cache = nullptr;
}

HashMap* path_cache() { return g_path_cache; }

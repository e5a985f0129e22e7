// A string-keyed hash map with open addressing, and its one instance, the
// path cache, which remembers the canonical form of every path text asked for.
#pragma once

#include <cstdint>

// Result codes of the map operations.
enum : int32_t {
    HASHMAP_OK = 0,
    HASHMAP_OUT_OF_MEMORY = -1,
    HASHMAP_FULL = -2,
    HASHMAP_MISSING = -3,
};

struct HashSlot {
    const char* key;
    int32_t in_use;  // 0 free, 1 used; a used slot never becomes free again
    void* value;
};

// The map stores the key and value pointers it is given and copies nothing.
struct HashMap {
    int32_t capacity;  // 256 at creation, doubled by each rehash
    int32_t size;      // slots in use
    HashSlot* slots;
};

// Called for every used slot; a non-zero answer stops the walk.
using HashMapVisit = int32_t (*)(void* arg, const char* key, void* value);

HashMap* hashmap_new();  // null when memory runs out
int32_t hashmap_get(HashMap* map, const char* key, void** value);
int32_t hashmap_put(HashMap* map, const char* key, void* value);
int32_t hashmap_iterate(HashMap* map, HashMapVisit visit, void* arg);
void hashmap_free(HashMap* map);

// The home slot of a key: a table CRC of its bytes, mixed, then spread over
// the capacity.
uint32_t hashmap_hash_string(const HashMap* map, const char* key);

// The path cache: path text exactly as given -> its canonical form.
void init_path_cache();
void free_path_cache();
HashMap* path_cache();  // null when there is none

// The hash map and the path cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hash_map.h"

namespace {

struct MapGuard {
    HashMap* map = hashmap_new();
    ~MapGuard() { hashmap_free(map); }
};

// Keys whose home slot in the map is `slot`: they collide with one another.
std::vector<std::string> colliding_keys(HashMap* map, uint32_t slot, size_t count) {
    std::vector<std::string> keys;
    for (int i = 0; keys.size() < count; ++i) {
        std::string key = "key" + std::to_string(i);
        if (hashmap_hash_string(map, key.c_str()) == slot) keys.push_back(key);
    }
    return keys;
}

void expect_all_found(HashMap* map, std::vector<std::string>& keys) {
    for (std::string& k : keys) {
        void* v = nullptr;
        ASSERT_EQ(hashmap_get(map, k.c_str(), &v), HASHMAP_OK) << k;
        EXPECT_EQ(v, &k) << k;
    }
}

// Every key put is found with its value, however many keys the map holds.
TEST(HashMap, EveryKeyIsFoundAsTheMapGrows) {
    MapGuard g;
    std::vector<std::string> keys;
    for (int i = 0; i < 5000; ++i) keys.push_back("path/" + std::to_string(i));
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(hashmap_put(g.map, keys[i].c_str(), &keys[i]), HASHMAP_OK);
        if (i == 127 || i == 128 || i == 4999) {
            EXPECT_EQ(g.map->size, static_cast<int32_t>(i + 1));
        }
    }
    expect_all_found(g.map, keys);
    void* v = &keys[0];
    EXPECT_EQ(hashmap_get(g.map, "path/5000", &v), HASHMAP_MISSING);
    EXPECT_EQ(v, nullptr);
}

// Keys that share their home slot, next to the end of the slots so that
// their probing wraps around, are kept apart, before and after the map
// grows because their run is full.
TEST(HashMap, CollidingKeysAreKeptApart) {
    for (uint32_t slot : {0u, 250u, 255u}) {
        MapGuard m;
        std::vector<std::string> keys = colliding_keys(m.map, slot, 12);
        for (std::string& k : keys) ASSERT_EQ(hashmap_put(m.map, k.c_str(), &k), HASHMAP_OK) << slot;
        EXPECT_EQ(m.map->size, 12);
        expect_all_found(m.map, keys);
        void* v = &keys[0];
        std::string other = colliding_keys(m.map, slot, 13).back();
        EXPECT_EQ(hashmap_get(m.map, other.c_str(), &v), HASHMAP_MISSING);
        EXPECT_EQ(v, nullptr);
    }
}

TEST(HashMap, PutReplacesTheValueOfAnEqualKey) {
    MapGuard g;
    int a = 1, b = 2;
    std::string k1 = "same", k2 = "same";
    hashmap_put(g.map, k1.c_str(), &a);
    hashmap_put(g.map, k2.c_str(), &b);
    EXPECT_EQ(g.map->size, 1);
    void* v;
    hashmap_get(g.map, "same", &v);
    EXPECT_EQ(v, &b);
}

TEST(HashMap, IterateVisitsEveryKeyOnceAndStopsOnRequest) {
    MapGuard g;
    auto never = [](void*, const char*, void*) -> int32_t {
        ADD_FAILURE() << "called on an empty map";
        return 0;
    };
    EXPECT_EQ(hashmap_iterate(g.map, never, nullptr), HASHMAP_MISSING);
    EXPECT_EQ(hashmap_iterate(nullptr, never, nullptr), HASHMAP_MISSING);

    std::vector<std::string> keys;
    for (int i = 0; i < 20; ++i) keys.push_back("k" + std::to_string(i));
    for (auto& k : keys) hashmap_put(g.map, k.c_str(), nullptr);
    std::vector<std::string> seen;
    auto collect = [](void* arg, const char* key, void*) -> int32_t {
        static_cast<std::vector<std::string>*>(arg)->push_back(key);
        return 0;
    };
    EXPECT_EQ(hashmap_iterate(g.map, collect, &seen), HASHMAP_OK);
    std::sort(seen.begin(), seen.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(seen, keys);

    int calls = 0;
    auto stop_at_third = [](void* arg, const char*, void*) -> int32_t { return ++*static_cast<int*>(arg) == 3 ? 7 : 0; };
    EXPECT_EQ(hashmap_iterate(g.map, stop_at_third, &calls), 7);
    EXPECT_EQ(calls, 3);
}

TEST(PathCache, CreatedOnceAndFreedWithItsEntries) {
    free_path_cache();  // nothing happens without a cache
    init_path_cache();
    HashMap* cache = path_cache();
    ASSERT_NE(cache, nullptr);
    init_path_cache();
    EXPECT_EQ(path_cache(), cache);
    free_path_cache();
    EXPECT_EQ(path_cache(), nullptr);
}

}  // namespace

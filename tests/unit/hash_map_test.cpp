// The hash map and the path cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hash_map.h"

namespace {

struct MapGuard {
    HashMap* map = hashmap_new();
    ~MapGuard() { hashmap_free(map); }
};

// Keys whose home slot in a map of the given capacity is slot.
std::vector<std::string> keys_with_home(HashMap* map, uint32_t slot, size_t count) {
    std::vector<std::string> keys;
    for (int i = 0; keys.size() < count; ++i) {
        std::string key = "key" + std::to_string(i);
        if (hashmap_hash_string(map, key.c_str()) == slot) keys.push_back(key);
    }
    return keys;
}

TEST(HashMap, HomeSlotsOfTheWorkedValues) {
    MapGuard g;
    EXPECT_EQ(hashmap_hash_string(g.map, "abc"), 212u);
    EXPECT_EQ(hashmap_hash_string(g.map, ""), 0u);
    g.map->capacity = 512;  // only the home slot is computed from it here
    EXPECT_EQ(hashmap_hash_string(g.map, "abc"), 468u);
    g.map->capacity = 256;
}

TEST(HashMap, GrowsAtHalfFullBeforeStoringThe129thKey) {
    MapGuard g;
    std::vector<std::string> keys;
    for (int i = 0; i < 129; ++i) keys.push_back("path/" + std::to_string(i));
    for (int i = 0; i < 128; ++i) ASSERT_EQ(hashmap_put(g.map, keys[i].c_str(), &keys[i]), HASHMAP_OK);
    EXPECT_EQ(g.map->capacity, 256);
    EXPECT_EQ(g.map->size, 128);
    ASSERT_EQ(hashmap_put(g.map, keys[128].c_str(), &keys[128]), HASHMAP_OK);
    EXPECT_EQ(g.map->capacity, 512);
    EXPECT_EQ(g.map->size, 129);
    for (std::string& k : keys) {
        void* v = nullptr;
        ASSERT_EQ(hashmap_get(g.map, k.c_str(), &v), HASHMAP_OK) << k;
        EXPECT_EQ(v, &k);
    }
}

TEST(HashMap, CollisionsProbeOnAndAFullProbeRangeDoublesTheMap) {
    MapGuard g;
    std::vector<std::string> keys = keys_with_home(g.map, 250, 9);
    int values[9];
    // Eight keys with one home slot fill it and the seven after it, wrapping past the end.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(hashmap_put(g.map, keys[i].c_str(), &values[i]), HASHMAP_OK);
    EXPECT_EQ(g.map->slots[250].key, keys[0].c_str());
    EXPECT_EQ(g.map->slots[251].key, keys[1].c_str());
    EXPECT_EQ(g.map->slots[1].key, keys[7].c_str());
    for (int i = 0; i < 8; ++i) {
        void* v = nullptr;
        EXPECT_EQ(hashmap_get(g.map, keys[i].c_str(), &v), HASHMAP_OK);
        EXPECT_EQ(v, &values[i]);
    }
    void* v = &values[0];
    EXPECT_EQ(hashmap_get(g.map, keys[8].c_str(), &v), HASHMAP_MISSING);
    EXPECT_EQ(v, nullptr);
    ASSERT_EQ(hashmap_put(g.map, keys[8].c_str(), &values[8]), HASHMAP_OK);
    EXPECT_EQ(g.map->capacity, 512);
    EXPECT_EQ(g.map->size, 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(hashmap_get(g.map, keys[i].c_str(), &v), HASHMAP_OK);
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

TEST(HashMap, IterateVisitsInSlotOrderAndStopsOnRequest) {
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
    std::vector<int32_t> seen;
    auto collect = [](void* arg, const char* key, void*) -> int32_t {
        auto* s = static_cast<std::pair<HashMap*, std::vector<int32_t>*>*>(arg);
        s->second->push_back(static_cast<int32_t>(hashmap_hash_string(s->first, key)));
        return 0;
    };
    std::pair<HashMap*, std::vector<int32_t>*> arg{g.map, &seen};
    EXPECT_EQ(hashmap_iterate(g.map, collect, &arg), HASHMAP_OK);
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));  // no collisions among these keys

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

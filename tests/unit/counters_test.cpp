// The counters of a source file and the suppression depth.
#include <gtest/gtest.h>

#include "counters.h"
#include "forked.h"

namespace {

class Counters : public testing::Test {
protected:
    void SetUp() override {
        ctr_reset();
        skip_depth_reset();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(Counters, IndicesStartAtZeroInEachArrayAndAgainInTheNextFile) {
    EXPECT_EQ(ctr_new_function(), 0);
    EXPECT_EQ(ctr_new_jump(), 0);
    EXPECT_EQ(ctr_new_jump(), 1);
    EXPECT_EQ(ctr_get_current_jump(), 1);  // the index just handed out
    EXPECT_EQ(ctr_new_decision(), 0);
    EXPECT_EQ(ctr_get_count_c(), 0u);
    ctr_add_conditions(3);
    ctr_add_conditions(0);
    EXPECT_EQ(ctr_get_count_c(), 3u);
    EXPECT_EQ(ctr_new_function(), 1);
    EXPECT_EQ(ctr_get_current_function(), 1);
    EXPECT_EQ(ctr_get_count_f(), 2u);
    EXPECT_EQ(ctr_get_count_j(), 2u);
    EXPECT_EQ(ctr_get_count_tf(), 1u);

    ctr_reset();  // the next source file
    EXPECT_EQ(ctr_get_count_f() + ctr_get_count_j() + ctr_get_count_tf() + ctr_get_count_c(), 0u);
    EXPECT_EQ(ctr_new_jump(), 0);
    EXPECT_EQ(ctr_new_function(), 0);
}

TEST_F(Counters, ConditionCountersStopAtTheirLimit) {
    forked::Result r = forked::run([] {
        ctr_add_conditions(0x7FFFFFFE);  // the largest count
        ctr_add_conditions(0);
        std::printf("%u\n", ctr_get_count_c());
        ctr_add_conditions(1);
        std::printf("not reached\n");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "2147483646\n");
    EXPECT_NE(r.err.find("Counter limit reached (condition counters)"), std::string::npos) << r.err;
}

TEST_F(Counters, SkipRegionsNestAndOnlyTheOutermostStartsFromZero) {
    EXPECT_FALSE(skip_depth_is_active());
    EXPECT_TRUE(skip_depth_enter());
    EXPECT_FALSE(skip_depth_enter());
    EXPECT_TRUE(skip_depth_leave());
    EXPECT_TRUE(skip_depth_is_active());
    EXPECT_TRUE(skip_depth_leave());
    EXPECT_FALSE(skip_depth_is_active());
    // An end without a region changes nothing and says so.
    EXPECT_FALSE(skip_depth_leave());
    EXPECT_FALSE(skip_depth_is_active());
    EXPECT_TRUE(skip_depth_enter());  // the depth never went below 0
    EXPECT_TRUE(skip_depth_is_active());
}

TEST_F(Counters, AStrayEndInACopiedBodyCannotSwitchLaterRegionsOff) {
    // A copied body inside a skip region: its stray end closes the region,
    // the copied body still keeps probes off, and its end leaves nothing.
    skip_depth_raise();
    EXPECT_FALSE(skip_depth_leave());  // no region open: a mismatched end
    EXPECT_TRUE(skip_depth_is_active());
    skip_depth_lower();
    EXPECT_FALSE(skip_depth_is_active());
    EXPECT_TRUE(skip_depth_enter());
    EXPECT_TRUE(skip_depth_is_active());  // a later region still switches probes off
    skip_depth_lower();                   // a stray lowering cannot close a region either
    EXPECT_TRUE(skip_depth_is_active());

    // A region around a copied body: enter answers for the whole depth.
    skip_depth_reset();
    skip_depth_raise();
    EXPECT_FALSE(skip_depth_enter());
    EXPECT_TRUE(skip_depth_in_region());
    skip_depth_lower();
    EXPECT_TRUE(skip_depth_is_active());
    EXPECT_TRUE(skip_depth_leave());
    EXPECT_FALSE(skip_depth_in_region());
    EXPECT_FALSE(skip_depth_is_active());
}

TEST_F(Counters, SetPutsTheRaiseBackAndClearRestoresTheWholeDepth) {
    skip_depth_enter();
    int32_t old = skip_depth_set(1);  // an Objective-C method outside @implementation
    EXPECT_EQ(old, 0);
    EXPECT_TRUE(skip_depth_is_active());
    skip_depth_set(old);
    EXPECT_TRUE(skip_depth_is_active());  // the region is still open
    skip_depth_leave();
    EXPECT_FALSE(skip_depth_is_active());

    skip_depth_enter();
    skip_depth_raise();
    SkipDepth saved = skip_depth_clear();
    EXPECT_FALSE(skip_depth_is_active());
    skip_depth_restore(saved);
    EXPECT_TRUE(skip_depth_leave());
    EXPECT_TRUE(skip_depth_is_active());
    skip_depth_lower();
    EXPECT_FALSE(skip_depth_is_active());
}

}  // namespace

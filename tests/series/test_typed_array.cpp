// Typed arrays: growth, 1-based addressing, removal and copies.
#include "series/typed_array.h"
#include "tests/support/runtime_env.h"

using namespace zel;

// Exercises typed_array as a growable store of 32-bit items: make(0) gives a 4-byte unit,
// append_ptr grows it from empty past a thousand items, pick_ptr and poke_ptr address items from
// 1, remove_ptr drops only the first equal item, and copy gives an array that later pokes and
// clear on the source leave unchanged.
TEST(TypedArray, WordsGrowFromNothing) {
    Node a = typed_array::make(0);
    EXPECT_EQ(memory::series_of(a)->unit(), 4);
    EXPECT_EQ(typed_array::length_q(a), 0);
    for (uint32_t i = 1; i <= 1000; i++) typed_array::append_ptr(a, i * 3);
    EXPECT_EQ(typed_array::length_q(a), 1000);
    for (int32_t i = 1; i <= 1000; i++) ASSERT_EQ(typed_array::pick_ptr(a, i), uint32_t(i) * 3);
    typed_array::poke_ptr(a, 500, 7);
    EXPECT_EQ(typed_array::pick_ptr(a, 500), 7u);
}

TEST(TypedArray, RemoveTakesTheFirstEqualItem) {
    Node empty = typed_array::make(4);
    EXPECT_EQ(typed_array::remove_ptr(empty, 0), -1);

    Node a = typed_array::make(4);
    for (uint32_t v : {4u, 8u, 15u, 16u, 8u}) typed_array::append_ptr(a, v);
    EXPECT_EQ(typed_array::remove_ptr(a, 99), -1);
    EXPECT_EQ(typed_array::length_q(a), 5);
    // The answers match the removed item's byte offset at the time of removal: the first 8 is at
    // 0-based index 1, so 1 × 4 = 4; once it is gone, the second 8 has moved from index 4 to index
    // 3, so 3 × 4 = 12.
    EXPECT_EQ(typed_array::remove_ptr(a, 8), 4);  // the first of the two
    EXPECT_EQ(typed_array::remove_ptr(a, 8), 12);  // then the last item
    const uint32_t expected[] = {4, 15, 16};
    ASSERT_EQ(typed_array::length_q(a), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(typed_array::pick_ptr(a, i + 1), expected[i]);
}

TEST(TypedArray, ClearAndCopy) {
    Node a = typed_array::make(0);
    for (uint32_t i = 1; i <= 3; i++) typed_array::append_ptr(a, i);
    Node b = typed_array::copy(a);
    typed_array::poke_ptr(a, 1, 100);
    EXPECT_EQ(typed_array::pick_ptr(b, 1), 1u);
    EXPECT_EQ(typed_array::length_q(b), 3);
    typed_array::clear(a);
    EXPECT_EQ(typed_array::length_q(a), 0);
    EXPECT_EQ(typed_array::length_q(b), 3);
}

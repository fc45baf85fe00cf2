// Tests of the header list: order, links, counts, and that every node and
// block is released exactly once (the sanitizer build catches leaks and
// double frees).
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "pfh/pfh.h"

namespace {

pfh_node* make_node(std::int32_t key, bool with_data = true) {
    auto* n = static_cast<pfh_node*>(std::malloc(sizeof(pfh_node)));
    *n = pfh_node{};
    n->key = key;
    n->data = with_data ? std::malloc(16) : nullptr;
    return n;
}

class ListTest : public testing::Test {
  protected:
    ListTest() { head_ = pfh_node{}; }
    ~ListTest() override { pfh_list_free(&head_); }

    pfh_node* add(std::int32_t key, bool with_data = true) {
        pfh_node* n = make_node(key, with_data);
        pfh_list_insert_after(n, pfh_list_find_place(&head_, n));
        ++head_.count;
        return n;
    }

    // The keys from the head on, checking every link on the way.
    std::vector<std::int32_t> keys() const {
        std::vector<std::int32_t> k;
        const pfh_node* prev = &head_;
        for (const pfh_node* n = head_.next; n != nullptr; n = n->next) {
            EXPECT_EQ(n->prev, prev);
            k.push_back(n->key);
            prev = n;
        }
        EXPECT_EQ(static_cast<std::size_t>(head_.count), k.size());
        return k;
    }

    pfh_node head_;
};

TEST_F(ListTest, FindPlaceOnAnEmptyListIsTheHead) {
    pfh_node* n = make_node(1);
    EXPECT_EQ(pfh_list_find_place(&head_, n), &head_);
    std::free(n->data);
    std::free(n);
}

TEST_F(ListTest, DescendingOrderEqualKeysNewestFirst) {
    pfh_node* five = add(5);
    pfh_node* three_a = add(3);
    add(1);
    pfh_node* three_b = add(3);
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{5, 3, 3, 1}));
    EXPECT_EQ(five->next, three_b);  // the newer 3 goes in front of the older
    EXPECT_EQ(three_b->next, three_a);

    pfh_node probe{};
    probe.key = 3;
    EXPECT_EQ(pfh_list_find_place(&head_, &probe), five);
    probe.key = 7;
    EXPECT_EQ(pfh_list_find_place(&head_, &probe), &head_);
    probe.key = 0;
    EXPECT_EQ(pfh_list_find_place(&head_, &probe)->key, 1);
    EXPECT_EQ(pfh_list_find_place(&head_, &probe)->next, nullptr);
    // Searching from a node compares only the nodes after it.
    EXPECT_EQ(pfh_list_find_place(three_a, &probe)->key, 1);
}

TEST_F(ListTest, KeysCompareAsSignedNumbers) {
    add(0);
    add(-1);
    add(static_cast<std::int32_t>(0x80000000u));
    add(0x7FFFFFFF);
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{0x7FFFFFFF, 0, -1, INT32_MIN}));
}

TEST_F(ListTest, RemoveAtBothEndsAndInTheMiddle) {
    pfh_node* first = add(9);
    pfh_node* middle = add(5, false);  // no block: released alone
    pfh_node* last = add(1);
    add(3);
    pfh_list_remove(last, &head_);
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{9, 5, 3}));
    pfh_list_remove(first, &head_);
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{5, 3}));
    EXPECT_EQ(head_.next, middle);
    EXPECT_EQ(middle->prev, &head_);
    pfh_list_remove(middle, &head_);
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{3}));
}

TEST_F(ListTest, RemoveNullChangesNothing) {
    add(1);
    pfh_list_remove(nullptr, &head_);
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{1}));
}

TEST_F(ListTest, FreeLeavesTheHeadAsItWas) {
    for (std::int32_t k : {4, 8, 2, 6}) add(k);
    pfh_node* first = head_.next;
    pfh_list_free(&head_);
    EXPECT_EQ(head_.next, first);  // not cleared: the caller does that
    EXPECT_EQ(head_.count, 4);
    head_.next = nullptr;
    head_.count = 0;
    pfh_list_free(&head_);  // an empty list releases nothing
    add(1);
    EXPECT_EQ(keys(), (std::vector<std::int32_t>{1}));
}

}  // namespace

/*
 * Exercises a doubly linked list and the object header its records share, using the addresses of
 * plain ints as items wherever only identity matters. expectConsistent checks the links after
 * removals, and makeCounted builds heap records whose destroy function bumps a counter owned by
 * the test, so a missed or repeated destruction shows up as a number. A list is emptied by
 * list_Remove or list_DestroyItems before list_Free, or else it is handed whole to obj_Destroy,
 * which takes the items along.
 */
#include "kernel/services/list.h"

#include <gtest/gtest.h>

#include "kernel/services/memory.h"

namespace {

// A typed record that counts how often it was destroyed.
struct Counted : ObjectHeader {
    int* destroyed = nullptr;
};

int counted_Destroy(Counted* c) {
    // The counter is reached through the record, so it is bumped before the delete, and it has to
    // outlive the record.
    ++*c->destroyed;
    delete c;
    return 0;
}

Counted* makeCounted(int* counter) {
    auto* c = new Counted;
    c->destroyed = counter;
    // The thunk fits the typed function into the header's destroy slot. A record without one is
    // only unlinked by list_DestroyItems.
    c->destroy = obj_DestroyThunk<Counted, &counted_Destroy>;
    return c;
}

// An empty list needs both ends null. The loop stops at the last node because its body reads
// through n->next.
void expectConsistent(const List* list) {
    if (!list->head) {
        EXPECT_EQ(list->tail, nullptr);
        return;
    }
    EXPECT_EQ(list->head->prev, nullptr);
    EXPECT_EQ(list->tail->next, nullptr);
    for (const ListNode* n = list->head; n->next; n = n->next)
        EXPECT_EQ(n->next->prev, n);
}

int a, b, c, d;

}  // namespace

TEST(List, AppendCountGetAtIndexOf) {
    List* list = list_Create();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind, OBJ_LIST);
    EXPECT_EQ(list_Append(&a, list), 1);
    EXPECT_EQ(list_Append(&b, list), 1);
    EXPECT_EQ(list_Append(&a, list), 1);  // the same item twice gives two nodes
    EXPECT_EQ(list_Append(nullptr, list), 0);
    EXPECT_EQ(list_Append(&a, nullptr), 0);
    EXPECT_EQ(list_Count(list), 3);
    EXPECT_EQ(list_GetAt(list, 0), &a);
    EXPECT_EQ(list_GetAt(list, 1), &b);
    EXPECT_EQ(list_GetAt(list, 3), nullptr);
    EXPECT_EQ(list_GetAt(list, -1), nullptr);
    EXPECT_EQ(list_IndexOf(list, &a), 0);
    EXPECT_EQ(list_IndexOf(list, &c), -1);
    EXPECT_EQ(list_IndexOf(nullptr, &a), -1);

    EXPECT_EQ(list_Remove(&a, list), 1);  // the node nearer the head goes
    EXPECT_EQ(list_GetAt(list, 0), &b);
    EXPECT_EQ(list_GetAt(list, 1), &a);
    EXPECT_EQ(list_Remove(&c, list), 0);
    expectConsistent(list);
    // The head's item is found at the head, so each pass drops one node and the loop ends even
    // with duplicates.
    while (list->head)
        list_Remove(list->head->item, list);
    list_Free(list);
}

TEST(List, RemovingTailAndOnlyNode) {
    List* list = list_Create();
    list_Append(&a, list);
    list_Append(&b, list);
    EXPECT_EQ(list_Remove(&b, list), 1);
    // Removing the last node has to move tail back to its predecessor.
    EXPECT_EQ(list->tail->item, &a);
    expectConsistent(list);
    EXPECT_EQ(list_Remove(&a, list), 1);
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    EXPECT_EQ(list_Remove(&a, list), 0);
    list_Free(list);
}

// Unlinking must relink the successor's prev: removing a middle node and then the one that
// followed it walks only live nodes (ASan reports the freed one otherwise).
TEST(List, UnlinkRelinksSuccessor) {
    List* list = list_Create();
    for (int* p : {&a, &b, &c, &d})
        list_Append(p, list);
    EXPECT_EQ(list_Remove(&b, list), 1);
    EXPECT_EQ(list->head->next->prev, list->head);
    EXPECT_EQ(list_Remove(&c, list), 1);
    EXPECT_EQ(list_Remove(&a, list), 1);  // head removal after the middle ones
    expectConsistent(list);
    ASSERT_EQ(list_Count(list), 1);
    EXPECT_EQ(list->head->item, &d);
    EXPECT_EQ(list->head->prev, nullptr);
    list_Remove(&d, list);
    list_Free(list);
}

TEST(List, DestroyItemsDestroysEachItemOnce) {
    int first = 0, shared = 0;
    List* list = list_Create();
    Counted* one = makeCounted(&first);
    Counted* twice = makeCounted(&shared);
    // It lives on the stack, so the list must unlink it without freeing it.
    ObjectHeader plain;  // no destroy function: only removed
    list_Append(one, list);
    list_Append(twice, list);
    list_Append(&plain, list);
    // The same record now sits in two nodes. Destroying once per node would delete it twice, so
    // its other node must go too.
    list_Append(twice, list);
    EXPECT_EQ(list_DestroyItems(list), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(list_Count(list), 0);
    EXPECT_EQ(list->tail, nullptr);
    list_Free(list);
}

TEST(List, DestroyThroughHeader) {
    int destroyed = 0;
    List* list = list_Create();
    list_Append(makeCounted(&destroyed), list);
    // The list goes through its own header here, so no list_Free follows.
    EXPECT_EQ(obj_Destroy(list), 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(list_Destroy(nullptr), 0);
}

TEST(ObjectHeader, NameAndDestroy) {
    ObjectHeader plain;
    EXPECT_EQ(obj_Destroy(nullptr), 1);
    // A header without a destroy function answers 1, as null does, while a destroy that ran
    // answers 0 above.
    EXPECT_EQ(obj_Destroy(&plain), 1);
    EXPECT_EQ(obj_GetName(nullptr), nullptr);
    EXPECT_EQ(obj_SetName(nullptr, "x"), 0);
    EXPECT_EQ(obj_SetName(&plain, "first"), 0);
    EXPECT_STREQ(obj_GetName(&plain), "first");
    obj_SetName(&plain, "second");
    EXPECT_STREQ(obj_GetName(&plain), "second");
    obj_SetName(&plain, nullptr);
    EXPECT_EQ(obj_GetName(&plain), nullptr);
}

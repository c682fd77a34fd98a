#include "kernel/services/list.h"

#include <new>
#include <unordered_set>

#include "kernel/services/memory.h"
#include "kernel/services/str.h"

namespace {

ListNode* findNode(const List* list, const void* item) {
    for (ListNode* n = list ? list->head : nullptr; n; n = n->next)
        if (n->item == item) return n;
    return nullptr;
}

}  // namespace

ListNode* list_NewNode(void* item) {
    void* block = mem_Alloc(sizeof(ListNode));
    if (!block) return nullptr;
    ListNode* node = new (block) ListNode;
    node->item = item;
    return node;
}

void list_FreeNode(ListNode* node) {
    mem_Free(node);
}

void list_LinkNode(ListNode* node, List* list) {
    if (!node || !list) return;
    node->next = nullptr;
    node->prev = list->tail;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
}

void list_UnlinkNode(ListNode* node, List* list) {
    if (!node || !list) return;
    if (node == list->head) {
        list->head = node->next;
        // Without a new head the chain is empty, so the tail must go too, or the next append would
        // link behind a removed node.
        if (!list->head) list->tail = nullptr;
    } else if (node->prev) {
        node->prev->next = node->next;
        if (node == list->tail) list->tail = node->prev;
    }
    // The successor must forget the node too, or the next removal walks a freed pointer.
    if (node->next) node->next->prev = node->prev;
    node->next = nullptr;
    node->prev = nullptr;
}

List* list_Create() {
    void* block = mem_Alloc(sizeof(List));
    if (!block) return nullptr;
    List* list = new (block) List;
    list->kind = OBJ_LIST;
    // Lets a list be an item of another list, whose list_DestroyItems then tears it down through
    // this pointer.
    list->destroy = obj_DestroyThunk<List, &list_Destroy>;
    return list;
}

int list_Append(void* item, List* list) {
    if (!item || !list) return 0;
    ListNode* node = list_NewNode(item);
    if (!node) return 0;
    list_LinkNode(node, list);
    return 1;
}

int list_Remove(void* item, List* list) {
    ListNode* node = findNode(list, item);
    if (!node) return 0;
    list_UnlinkNode(node, list);
    list_FreeNode(node);
    return 1;
}

int list_Count(const List* list) {
    int n = 0;
    for (const ListNode* node = list ? list->head : nullptr; node; node = node->next)
        ++n;
    return n;
}

void* list_GetAt(const List* list, int n) {
    if (n < 0) return nullptr;
    // The index counts down along the chain: for n = 2 the nodes see 2, 1 and 0, and the third
    // answers.
    for (const ListNode* node = list ? list->head : nullptr; node; node = node->next)
        if (n-- == 0) return node->item;
    return nullptr;
}

int list_IndexOf(const List* list, const void* item) {
    int i = 0;
    for (const ListNode* node = list ? list->head : nullptr; node; node = node->next, ++i)
        if (node->item == item) return i;
    return -1;
}

int list_DestroyItems(List* list) {
    if (!list) return 0;
    // An item held by several nodes is destroyed once, at its first node. The items already
    // destroyed are remembered in a set, so a long list is not searched again for each item.
    std::unordered_set<const void*> destroyed;
    while (ListNode* node = list->head) {
        void* item = node->item;
        list_UnlinkNode(node, list);
        list_FreeNode(node);
        bool again = false;
        try {
            again = !destroyed.insert(item).second;
        } catch (const std::bad_alloc&) {
            // No room to remember it: drop its other nodes now instead.
            while (list_Remove(item, list)) {
            }
        }
        if (again) continue;
        ObjectHeader* header = obj_Header(item);
        if (header->destroy) header->destroy(item);
    }
    return 0;
}

int list_Destroy(List* list) {
    if (!list) return 0;
    list_DestroyItems(list);
    list_Free(list);
    return 0;
}

// Releases the name and the record only; nodes still linked stay allocated, so list_Destroy
// empties the list first.
int list_Free(List* list) {
    if (!list) return 0;
    str_Free(list->name);
    list->~List();
    mem_Free(list);
    return 0;
}

// The general-purpose container: a doubly linked list of untyped item pointers, itself a
// typed record. Items are not owned except through list_DestroyItems / list_Destroy.
#pragma once

#include "kernel/services/object.h"

struct ListNode {
    ListNode* next = nullptr;  // toward the tail
    ListNode* prev = nullptr;  // toward the head
    void* item = nullptr;
};

struct List : ObjectHeader {
    ListNode* head = nullptr;
    ListNode* tail = nullptr;
};

List* list_Create();
int list_Append(void* item, List* list);
int list_Remove(void* item, List* list);
int list_Count(const List* list);
void* list_GetAt(const List* list, int n);
int list_IndexOf(const List* list, const void* item);
int list_DestroyItems(List* list);
int list_Destroy(List* list);
int list_Free(List* list);

ListNode* list_NewNode(void* item);
void list_FreeNode(ListNode* node);
void list_LinkNode(ListNode* node, List* list);
void list_UnlinkNode(ListNode* node, List* list);

// The record functions every document type has in the same shape (Init, Create, Destroy), as
// templates the types' own functions call: a type writes only what is its own.
#pragma once

#include <new>
#include <type_traits>

#include "documents/document.h"
#include "kernel/services/object.h"

// A type's Init: the record reset to a fresh one of the type, with its kind and its destroy
// slot. 0, or -1 for null.
template <typename T, int Kind, int (*Destroy)(T*)>
int doc_InitType(T* doc) {
    if (!doc) return -1;
    *doc = T{};
    doc->kind = Kind;
    doc->destroy = obj_DestroyThunk<T, Destroy>;
    return 0;
}

// A type's Create: a new record made ready by the type's Init and SetSlots; null when memory
// runs out.
template <typename T, int (*Init)(T*), int (*SetSlots)(T*)>
Document* doc_CreateType() {
    T* doc = new (std::nothrow) T;
    if (!doc) return nullptr;
    Init(doc);
    SetSlots(doc);
    return doc;
}

// A type's Destroy: closes the stream, frees what only the type owns (release, when given),
// then the base and the record. 0.
template <typename T>
int doc_DestroyType(T* doc, std::type_identity_t<void (*)(T*)> release = nullptr) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    if (release) release(doc);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

// The release of a type whose own resource is the reader's canvas in that member.
template <typename T, Canvas* T::*Image>
void doc_ReleaseOwnCanvas(T* doc) {
    doc_ReleaseCanvas(doc, &(doc->*Image));
}

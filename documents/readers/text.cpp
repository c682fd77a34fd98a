/*
 * Creates, sets up and destroys a document without a load function; textdoc_Create must call
 * textdoc_Init before textdoc_SetSlots, because the former overwrites the whole object, including
 * the type code the latter sets.
 */
#include "documents/readers/text.h"

#include <new>

int textdoc_Init(TextDocument* doc) {
    if (!doc) return -1;
    *doc = TextDocument{};
    doc->kind = OBJ_DOC_TEXT;
    doc->destroy = obj_DestroyThunk<TextDocument, &textdoc_Destroy>;
    return 0;
}

int textdoc_SetSlots(TextDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_ASCII;
    return 0;
}

int textdoc_Destroy(TextDocument* doc) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

Document* textdoc_Create() {
    TextDocument* doc = new (std::nothrow) TextDocument;
    if (!doc) return nullptr;
    textdoc_Init(doc);
    textdoc_SetSlots(doc);
    return doc;
}

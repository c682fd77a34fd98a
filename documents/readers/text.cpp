/*
 * Plugs the text type's init, slot and destroy functions into the shared document templates.
 */
#include "documents/readers/text.h"

#include "documents/document_type.h"

int textdoc_Init(TextDocument* doc) {
    return doc_InitType<TextDocument, OBJ_DOC_TEXT, textdoc_Destroy>(doc);
}

int textdoc_SetSlots(TextDocument* doc) {
    if (!doc) return -1;
    // A document made for FT_TEXT reports this code too.
    doc->typeCode = FT_ASCII;
    return 0;
}

int textdoc_Destroy(TextDocument* doc) {
    return doc_DestroyType(doc);
}

Document* textdoc_Create() {
    return doc_CreateType<TextDocument, textdoc_Init, textdoc_SetSlots>();
}

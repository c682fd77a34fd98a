/*
 * Gives the document factory the creator of CGM documents for FT_CGM and a fallback that passes on
 * the type code.
 */
#include "cgm/document_types.h"

#include "cgm/cgm_document.h"
#include "cgm/converted_document.h"
#include "documents/document.h"

namespace {

Document* createCgm(int) {
    return cgmdoc_Create();
}

Document* createConverted(int typeCode) {
    return conv_Create(typeCode);
}

}  // namespace

void cgm_RegisterDocumentTypes() {
    doc_RegisterType(FT_CGM, createCgm);
    doc_RegisterFallback(createConverted);
}

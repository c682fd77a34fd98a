// Run-time class information: the class records, their module's class list and dynamic
// creation.
#include <cstring>

#include "afx.h"

namespace {

// The module's class list: every class whose record was made in this module.
CRuntimeClass* classList = nullptr;

}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF,
                                       nullptr,   nullptr,         nullptr};
static const AFX_CLASSINIT initCObject(&CObject::classCObject);

CRuntimeClass* PASCAL CObject::GetThisClass() {
    return &CObject::classCObject;
}

CRuntimeClass* CObject::GetRuntimeClass() const {
    return &CObject::classCObject;
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) {
    pNewClass->m_pNextClass = classList;
    classList = pNewClass;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == pBaseClass) return TRUE;
    return FALSE;
}

CObject* CRuntimeClass::CreateObject() {
    if (!m_pfnConstruct) return nullptr;
    void* p = ::operator new(static_cast<size_t>(m_nObjectSize), std::nothrow);
    if (!p) return nullptr;
    m_pfnConstruct(p);
    // The object begins with its CObject part (single inheritance from CObject).
    return std::launder(static_cast<CObject*>(p));
}

CRuntimeClass* PASCAL CRuntimeClass::FromName(LPCSTR lpszClassName) {
    if (!lpszClassName) return nullptr;
    for (CRuntimeClass* c = classList; c; c = c->m_pNextClass)
        if (std::strcmp(c->m_lpszClassName, lpszClassName) == 0) return c;
    return nullptr;
}

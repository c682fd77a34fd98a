// The root of the class library: objects with run-time class information and dynamic creation,
// the module's list of classes, and a small string class.
#pragma once

#include <windows.h>

#include <cassert>
#include <new>
#include <string>

#define AFXAPI
#define AFX_CDECL
#define afx_msg

#define ASSERT(f) assert(f)
#ifdef NDEBUG
#define VERIFY(f) ((void)(f))
#else
#define VERIFY(f) assert(f)
#endif

class CObject;

// What the class library knows of a class at run time. Classes declared with DECLARE_DYNCREATE
// can be made from it (`m_pfnConstruct` builds an object in place); every class made with
// IMPLEMENT_DYNAMIC or IMPLEMENT_DYNCREATE is put on its module's class list while the module is
// loaded.
struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;  // 0xFFFF: not serialisable
    void(PASCAL* m_pfnConstruct)(void* p);
    CRuntimeClass* m_pBaseClass;
    CRuntimeClass* m_pNextClass;

    // A new object of the class (null when it cannot be made dynamically or memory is out);
    // deleted with delete.
    CObject* CreateObject();
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    // The class of that name on the module's class list, or null.
    static CRuntimeClass* PASCAL FromName(LPCSTR lpszClassName);
};

// Puts a class on the module's class list (made by IMPLEMENT_DYNAMIC at load time).
struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)              \
  public:                                        \
    static CRuntimeClass class##class_name;      \
    static CRuntimeClass* PASCAL GetThisClass(); \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static void PASCAL Construct(void* p);

#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnConstruct)          \
    CRuntimeClass class_name::class##class_name = {                                             \
        #class_name, sizeof(class_name), wSchema, pfnConstruct, RUNTIME_CLASS(base_class_name), \
        nullptr};                                                                               \
    static const AFX_CLASSINIT _init_##class_name(&class_name::class##class_name);              \
    CRuntimeClass* PASCAL class_name::GetThisClass() {                                          \
        return &class_name::class##class_name;                                                  \
    }                                                                                           \
    CRuntimeClass* class_name::GetRuntimeClass() const {                                        \
        return &class_name::class##class_name;                                                  \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name) \
    void PASCAL class_name::Construct(void* p) {         \
        new (p) class_name;                              \
    }                                                    \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::Construct)

class CObject {
  public:
    static CRuntimeClass classCObject;
    static CRuntimeClass* PASCAL GetThisClass();
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

  protected:
    CObject() = default;
};

// Text of single-byte characters.
class CString {
  public:
    CString() = default;
    CString(LPCSTR psz) : m_text(psz ? psz : "") {}
    CString(LPCSTR pch, int nLength) : m_text(pch ? pch : "", pch && nLength > 0 ? nLength : 0) {}
    CString& operator=(LPCSTR psz) {
        m_text = psz ? psz : "";
        return *this;
    }
    CString& operator+=(LPCSTR psz) {
        m_text += psz ? psz : "";
        return *this;
    }
    operator LPCSTR() const { return m_text.c_str(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty() ? TRUE : FALSE; }
    void Empty() { m_text.clear(); }
    friend bool operator==(const CString& a, LPCSTR b) { return a.m_text == (b ? b : ""); }

  private:
    std::string m_text;
};

// Run-time class information and dynamic creation.
#include <afx.h>
#include <gtest/gtest.h>

// At namespace scope, as classes with run-time class records are in a program.
class CShape : public CObject {
    DECLARE_DYNCREATE(CShape)
  public:
    int sides = 3;
};

class CSquare : public CShape {
    DECLARE_DYNCREATE(CSquare)
  public:
    CSquare() { sides = 4; }
    // Makes the object larger than a CShape, so the size check below cannot pass with the base's
    // size.
    double extra = 0;
};

// Has a class record but no way to create objects, and sits on a separate branch from CShape.
class CFixed : public CObject {
    DECLARE_DYNAMIC(CFixed)
};

IMPLEMENT_DYNCREATE(CShape, CObject)
IMPLEMENT_DYNCREATE(CSquare, CShape)
IMPLEMENT_DYNAMIC(CFixed, CObject)

TEST(RuntimeClass, KindsFollowTheBaseChain) {
    CSquare square;
    CShape shape;
    struct Case {
        const CObject* object;
        const CRuntimeClass* cls;
        bool kind;
    } cases[] = {
        {&square, RUNTIME_CLASS(CSquare), true}, {&square, RUNTIME_CLASS(CShape), true},
        {&square, RUNTIME_CLASS(CObject), true}, {&shape, RUNTIME_CLASS(CSquare), false},
        {&shape, RUNTIME_CLASS(CFixed), false},  {&shape, RUNTIME_CLASS(CShape), true},
    };
    // IsKindOf climbs from the object's own class towards CObject, so a square is a CShape but a
    // shape is no CSquare.
    for (const Case& c : cases)
        EXPECT_EQ(c.object->IsKindOf(c.cls) != FALSE, c.kind) << c.cls->m_lpszClassName;
    EXPECT_EQ(square.GetRuntimeClass(), RUNTIME_CLASS(CSquare));
    EXPECT_STREQ(RUNTIME_CLASS(CSquare)->m_lpszClassName, "CSquare");
    EXPECT_EQ(RUNTIME_CLASS(CSquare)->m_nObjectSize, static_cast<int>(sizeof(CSquare)));
    // 0xFFFF is the schema of a class that is not declared serializable.
    EXPECT_EQ(RUNTIME_CLASS(CSquare)->m_wSchema, 0xFFFFu);
    EXPECT_EQ(RUNTIME_CLASS(CSquare)->m_pBaseClass, RUNTIME_CLASS(CShape));
}

TEST(RuntimeClass, DynamicCreationAndTheClassList) {
    CObject* made = RUNTIME_CLASS(CSquare)->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CSquare)));
    // 4 rather than 3 shows that the constructor of CSquare ran, not just that of its base.
    EXPECT_EQ(static_cast<CSquare*>(made)->sides, 4);
    // Deleting through the base pointer relies on CObject's virtual destructor.
    delete made;
    EXPECT_EQ(RUNTIME_CLASS(CFixed)->CreateObject(), nullptr);  // not dynamically creatable

    EXPECT_EQ(CRuntimeClass::FromName("CShape"), RUNTIME_CLASS(CShape));
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), RUNTIME_CLASS(CObject));
    // An unknown name gives null, not an error.
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
}

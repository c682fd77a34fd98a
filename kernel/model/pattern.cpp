/*
 * Creates, shares and compares reference-counted patterns. A record starts with one reference,
 * pat_AddRef and pat_Release move that count, and the release that brings it to zero also gives up
 * the record's own references to its images.
 */
#include "kernel/model/pattern.h"

#include <new>

#include "kernel/services/memory.h"

Pattern* pat_Alloc() {
    void* memory = mem_Alloc(sizeof(Pattern));
    if (!memory) return nullptr;
    auto* pattern = new (memory) Pattern{};
    pattern->destroy = obj_DestroyThunk<Pattern, &pat_Release>;
    return pattern;
}

Pattern* pat_New(Canvas* image, const Point& widthVector, const Point& heightVector) {
    Pattern* pattern = pat_Alloc();
    if (!pattern) return nullptr;
    pattern->cellImage = image;
    if (image) canvas_AddRef(image);
    pattern->widthVector = widthVector;
    pattern->heightVector = heightVector;
    return pattern;
}

int pat_AddRef(Pattern* pattern) {
    if (pattern) ++pattern->refCount;
    return 0;
}

int pat_Release(Pattern* pattern) {
    if (!pattern) return 0;
    // After pat_New and one pat_AddRef the count is 2: the first release leaves 1 and stops here,
    // the second reaches 0 and goes on to free.
    if (--pattern->refCount > 0) return 0;
    if (pattern->cellImage) canvas_Release(pattern->cellImage);
    if (pattern->cachedImage) canvas_Release(pattern->cachedImage);
    pattern->~Pattern();
    mem_Free(pattern);
    return 0;
}

int pat_Equals(const Pattern* a, const Pattern* b) {
    if (!a || !b) return 0;
    return a->cellImage == b->cellImage && a->widthVector.x == b->widthVector.x &&
           a->widthVector.y == b->widthVector.y && a->heightVector.x == b->heightVector.x &&
           a->heightVector.y == b->heightVector.y;
}

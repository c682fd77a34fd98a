/*
 * Copies, extends and moves arrays of points, with a matching copy for integer arrays. New arrays
 * come from mem_AllocArray with a limit of kMaxPoints elements and are filled only once the
 * allocation has succeeded.
 */
#include "kernel/model/point.h"

#include <cstdint>

#include "kernel/services/memory.h"

namespace {

// Point counts are i32, so no array of points is ever larger than this.
constexpr std::int64_t kMaxPoints = INT32_MAX;

}  // namespace

Point* geom_CopyPoints(const Point* points, std::int32_t n) {
    if (!points || n <= 0) return nullptr;
    auto* copy = static_cast<Point*>(
        mem_AllocArray(static_cast<std::size_t>(n), sizeof(Point), kMaxPoints * sizeof(Point)));
    if (!copy) return nullptr;
    for (std::int32_t i = 0; i < n; ++i)
        copy[i] = points[i];
    return copy;
}

Point* geom_AppendPoints(Point* array, std::int32_t count, const Point* points, std::int32_t n,
                         std::int32_t* newCount) {
    // Callers write `a = geom_AppendPoints(a, ...)`: nothing to add must not lose the array.
    if (n <= 0) {
        if (newCount) *newCount = count;
        return array;
    }
    if (!points) return nullptr;
    // A null array counts as empty whatever count says, and a negative count is taken as 0. The
    // sum is made in 64 bits, so 2147483647 old points plus 1 new give 2147483648 and are refused
    // below instead of wrapping.
    const std::int64_t old = array ? (count > 0 ? count : 0) : 0;
    const std::int64_t total = old + n;
    if (total > kMaxPoints) return nullptr;
    auto* grown = static_cast<Point*>(
        mem_AllocArray(static_cast<std::size_t>(total), sizeof(Point), kMaxPoints * sizeof(Point)));
    if (!grown) return nullptr;
    for (std::int64_t i = 0; i < old; ++i)
        grown[i] = array[i];
    for (std::int32_t i = 0; i < n; ++i)
        grown[old + i] = points[i];
    // Freed only after both loops, so points may lie inside array itself, and the failure returns
    // above leave the old array intact.
    mem_Free(array);
    if (newCount) *newCount = static_cast<std::int32_t>(total);
    return grown;
}

std::int32_t* geom_CopyInts(const std::int32_t* values, std::int32_t n) {
    if (!values || n <= 0) return nullptr;
    auto* copy = static_cast<std::int32_t*>(mem_AllocArray(
        static_cast<std::size_t>(n), sizeof(std::int32_t), kMaxPoints * sizeof(std::int32_t)));
    if (!copy) return nullptr;
    for (std::int32_t i = 0; i < n; ++i)
        copy[i] = values[i];
    return copy;
}

int geom_TranslateQuad(Point* quad, double dx, double dy) {
    if (!quad) return 0;
    for (int i = 0; i < 4; ++i) {
        quad[i].x += dx;
        quad[i].y += dy;
    }
    return 0;
}

// Small numeric helpers the layers share: doubles and wide integers held inside the int range
// (coordinates and sizes from files and deep zooms pass it), and the quarter turns that
// rotations are limited to. Inline, as the drivers call them for every point.
#pragma once

#include <climits>
#include <cstdint>

// Toward zero, held inside the int range; NaN gives 0.
constexpr int num_TruncToInt(double v) {
    if (v != v) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Held inside the int range.
constexpr int num_ClampToInt(std::int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// 0, 90, 180 or 270 degrees: the rotations a view, a device or a canvas takes.
constexpr bool num_IsQuarterTurn(int degrees) {
    return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

// 90 or 270 degrees: width and height change places.
constexpr bool num_ExchangesAxes(int degrees) {
    return degrees == 90 || degrees == 270;
}

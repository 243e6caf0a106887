/*
 * smoothstep is the quintic fade 6t^5 - 15t^4 + 10t^3, taking 0 to 0 and 1 to 1 with flat ends;
 * the smooth blend fades both coordinates first.
 */
#include "Core/MathUtil.h"

float smoothstep(float t) {
    float u = (t * t) * t;
    return (((6.0f * u) * t) * t - t * (15.0f * u)) + 10.0f * u;
}

float interpolate2D(float a, float b, float c, float d, float x, float y) {
    return ((x * y) * d + (y * (1.0f - x)) * c) + (x * (1.0f - y)) * b + ((1.0f - x) * (1.0f - y)) * a;
}

float interpolate2DSmooth(float a, float b, float c, float d, float x, float y) {
    return interpolate2D(a, b, c, d, smoothstep(x), smoothstep(y));
}

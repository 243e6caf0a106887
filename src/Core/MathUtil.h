#pragma once
// Fades and blends of the world generator's noise and height grids. The
// arithmetic order is fixed so that results match bit for bit everywhere.

float smoothstep(float t);
// Bilinear blend of the corners a (0,0), b (1,0), c (0,1), d (1,1).
float interpolate2D(float a, float b, float c, float d, float x, float y);
float interpolate2DSmooth(float a, float b, float c, float d, float x, float y);

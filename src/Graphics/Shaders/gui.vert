#version 450
// One GUI quad. The rectangle and texture transforms only scale and move the
// unit square, so each is kept as (scale x, scale y, offset x, offset y).
layout(push_constant) uniform uRectInfo {
    vec4 rectMatrix;
    vec4 texMatrix;
    vec4 color;
} rectInfo;

layout(location = 0) out vec2 outTexCoords;
layout(location = 1) out vec4 outColor;

const vec2 corners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1), vec2(0, 1));

void main() {
    vec2 p = corners[gl_VertexIndex];
    gl_Position = vec4(p * rectInfo.rectMatrix.xy + rectInfo.rectMatrix.zw, 0.0, 1.0);
    outTexCoords = p * rectInfo.texMatrix.xy + rectInfo.texMatrix.zw;
    outColor = rectInfo.color;
}

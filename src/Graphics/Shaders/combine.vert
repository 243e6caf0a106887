#version 450
layout(location = 0) out vec2 outPos;

const vec2 corners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1), vec2(0, 1));

void main() {
    vec2 p = corners[gl_VertexIndex];
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
    outPos = p;
}

// The per-frame uniform block of the world and light shaders.
layout(set = 0, binding = 0) uniform uFrameData {
    mat4 proj;
    mat4 view;
    vec3 ambientColor;
    float solarAngle;
    float fogStartZ;
    float playerZ;
} frame;

#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameData.glsl"

layout(push_constant) uniform uModelData {
    mat4 matrix;
} model;

layout(location = 0) in vec3 attrPos;
layout(location = 1) in vec3 attrColor;
layout(location = 2) in float attrRadius;

layout(location = 0) out vec3 passPos;
layout(location = 1) out vec3 passColor;
layout(location = 2) out vec2 passTexCoords;
layout(location = 3) out float passAttenuation;

const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(1, -1), vec2(1, 1), vec2(-1, 1));

void main() {
    vec2 q = corners[gl_VertexIndex];
    vec4 world = model.matrix * vec4(attrPos, 1.0);
    vec4 centre = frame.view * world;
    float fogDist = length(world) - frame.fogStartZ;
    float fogFactor = max(exp(0.1 * fogDist) - 1.0, 0.0);
    vec4 s;
    if (centre.z + attrRadius > -0.1) {
        // The light's square reaches the eye plane (a light beside or behind
        // the camera): projected, its corners would pass through w <= 0 and
        // come out mirrored or undefined. It covers the whole screen instead;
        // the fragment shader's falloff keeps its reach.
        s = vec4(q, 0.3, 1.0);
    } else {
        // A square of half-size radius facing the camera.
        s = frame.proj * (centre + vec4(q * attrRadius, 0.0, 0.0));
        s /= s.w;
        s.z = 0.3;
    }
    gl_Position = s;
    passPos = world.xyz;
    passColor = attrColor;
    passTexCoords = (s.xy + 1.0) * 0.5;
    passAttenuation = 0.8 + fogFactor;
}

#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameData.glsl"

layout(push_constant) uniform uModelData {
    mat4 matrix;
    vec2 texOffset;
} model;

layout(location = 0) in vec3 attrPos;
layout(location = 1) in vec2 attrTexCoords;
layout(location = 2) in vec3 attrNormal;
layout(location = 3) in vec3 attrUVec;
layout(location = 4) in vec3 attrVVec;

layout(location = 0) out vec2 passTexCoords;
layout(location = 1) out vec3 passNormal;
layout(location = 2) out vec3 passPos;
layout(location = 3) out vec3 passUVec;
layout(location = 4) out vec3 passVVec;

void main() {
    vec4 world = model.matrix * vec4(attrPos, 1.0);
    gl_Position = frame.proj * frame.view * world;
    passPos = world.xyz;
    passNormal = (model.matrix * vec4(attrNormal, 0.0)).xyz;
    passUVec = (model.matrix * vec4(attrUVec, 0.0)).xyz;
    passVVec = (model.matrix * vec4(attrVVec, 0.0)).xyz;
    passTexCoords = attrTexCoords;
}

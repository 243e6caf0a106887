#version 450
#extension GL_GOOGLE_include_directive : require
#include "FrameData.glsl"

layout(push_constant) uniform uModelData {
    layout(offset = 64) vec2 texOffset;
} model;

layout(set = 1, binding = 0) uniform sampler2D uColorSampler;
layout(set = 1, binding = 1) uniform sampler2D uNormalSampler;
layout(set = 1, binding = 2) uniform sampler2D uLightmapSampler;
layout(set = 1, binding = 3) uniform sampler2D uSpecularSampler;

layout(location = 0) in vec2 passTexCoords;
layout(location = 1) in vec3 passNormal;
layout(location = 2) in vec3 passPos;
layout(location = 3) in vec3 passUVec;
layout(location = 4) in vec3 passVVec;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outPosSpecular;
layout(location = 3) out vec4 outLight;

float getFogFactor(float density, float fogDist) {
    return clamp(exp(density * fogDist) - 1.0, 0.0, 1.0);
}

void main() {
    vec2 uv = passTexCoords + model.texOffset;
    vec4 color = texture(uColorSampler, uv);
    if (color.a < 0.1) discard;

    float fogDist = length(passPos) - frame.fogStartZ;
    float fogFactor = getFogFactor(0.1, fogDist);
    color = mix(color, vec4(1.0), fogFactor);

    vec3 n = normalize(texture(uNormalSampler, uv).xyz * 2.0 - 1.0);
    vec3 normal = n.x * normalize(passUVec) + n.y * normalize(passVVec) + n.z * normalize(passNormal);
    float specular = texture(uSpecularSampler, uv).g;

    float z = passPos.z + frame.playerZ;
    float d = max(0.0, -z);
    float ambientFactor = d < 0.0001 ? 1.0 : 1.0 / (0.05 * d * d);
    ambientFactor = clamp(ambientFactor, 0.3, 1.0);

    float a = frame.solarAngle;
    vec3 lightDir = vec3(cos(a), sin(a) * 0.002908876, sin(a) * 0.99999577);
    vec3 viewDir = normalize(-passPos);
    vec3 reflectDir = reflect(-normalize(lightDir), normal);
    float directional = max(0.0, dot(normal, normalize(lightDir))) +
                        specular * pow(max(dot(viewDir, reflectDir), 0.0), 256.0);

    vec3 ambientLight = frame.ambientColor * min(1.0, max(0.0, directional) + 0.5 * ambientFactor);
    ambientLight = max(ambientLight, vec3(0.005, 0.005, 0.007));
    vec3 light = ambientLight + texture(uLightmapSampler, uv).rgb;
    light = mix(light, frame.ambientColor * ambientFactor, fogFactor);

    outColor = color;
    outNormal = vec4(normal, 1.0);
    outPosSpecular = vec4(passPos, specular);
    outLight = vec4(light, 1.0);
}

#version 450
layout(set = 0, binding = 1) uniform samplerCube uSampler;

layout(location = 0) in vec3 passTexCoords;
layout(location = 1) in vec3 passColor;
layout(location = 2) in vec3 passDirection;
layout(location = 3) in float passPlayerZ;
layout(location = 4) in float passFarZ;

layout(location = 0) out vec4 outColor;

float getFogFactor(float density, float fogDist) {
    return clamp(exp(density * fogDist) - 1.0, 0.0, 1.0);
}

void main() {
    vec3 dir = normalize(passDirection);
    float fogFactor = getFogFactor(0.7, 1.0 - dir.z);
    float z = dir.z * passFarZ + passPlayerZ;
    float d = max(0.0, -z);
    float factor = d < 0.001 ? 1.0 : clamp(1.0 / (0.8 * d * d), 0.0, 1.0);
    vec3 color = passColor + texture(uSampler, passTexCoords).rgb;
    color = mix(color, passColor * factor, fogFactor);
    outColor = vec4(color, 1.0);
}

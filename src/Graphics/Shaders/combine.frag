#version 450
layout(set = 0, binding = 0) uniform sampler2D uColorSampler;
layout(set = 0, binding = 1) uniform sampler2D uLightSampler;

layout(location = 0) in vec2 inPos;
layout(location = 0) out vec4 outFinalColor;

void main() {
    vec4 color = texture(uColorSampler, inPos);
    vec4 light = texture(uLightSampler, inPos);
    if (color.a < 0.9) discard;
    outFinalColor = vec4(color.rgb * light.rgb, 1.0);
}

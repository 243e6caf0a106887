#version 450
layout(set = 1, binding = 0) uniform sampler2D uNormalSampler;
layout(set = 1, binding = 1) uniform sampler2D uPosSpecSampler;

layout(location = 0) in vec3 passPos;
layout(location = 1) in vec3 passColor;
layout(location = 2) in vec2 passTexCoords;
layout(location = 3) in float passAttenuation;

layout(location = 0) out vec4 outLight;

void main() {
    vec3 normal = texture(uNormalSampler, passTexCoords).xyz;
    vec4 ps = texture(uPosSpecSampler, passTexCoords);
    vec3 pos = ps.xyz;
    float specular = ps.w;

    vec3 viewDir = normalize(-pos);
    vec3 reflectDir = reflect(normalize(pos - passPos), normal);
    vec3 ray = passPos - pos;
    float directedIntensity = max(0.0, dot(normalize(ray), normal)) + 0.7;

    vec3 color = passColor * clamp(directedIntensity / (passAttenuation * dot(ray, ray)), 0.0, 1.0);
    color += vec3(specular * pow(max(dot(viewDir, reflectDir), 0.0), 256.0) / (passAttenuation * length(ray)));
    outLight = vec4(color, 0.0);
}

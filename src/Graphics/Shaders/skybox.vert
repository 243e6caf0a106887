#version 450
layout(set = 0, binding = 0) uniform uSkyboxData {
    mat4 proj;
    mat4 view;
    mat4 model;
    vec3 color;
    float playerZ;
    float farZ;
} sky;

layout(location = 0) out vec3 passTexCoords;
layout(location = 1) out vec3 passColor;
layout(location = 2) out vec3 passDirection;
layout(location = 3) out float passPlayerZ;
layout(location = 4) out float passFarZ;

const vec3 corners[8] = vec3[](vec3(-1, 1, -1), vec3(-1, -1, -1), vec3(1, -1, -1), vec3(1, 1, -1),
                               vec3(-1, -1, 1), vec3(-1, 1, 1), vec3(1, -1, 1), vec3(1, 1, 1));

void main() {
    vec3 c = corners[gl_VertexIndex];
    gl_Position = sky.proj * sky.view * vec4(c, 1.0);
    passTexCoords = (sky.model * vec4(c, 1.0)).yxz;
    passDirection = c;
    passColor = sky.color;
    passPlayerZ = sky.playerZ;
    passFarZ = sky.farZ;
}

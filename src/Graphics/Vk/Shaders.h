#pragma once
// The ten shaders as SPIR-V 1.0, compiled from src/Graphics/Shaders at build
// time: spirv_<stage>_<name> with its size in bytes spirv_size_<stage>_<name>.
#include <cstdint>

#define KB_DECLARE_SHADER(name)          \
    extern const uint32_t spirv_##name[]; \
    extern const uint64_t spirv_size_##name;

KB_DECLARE_SHADER(vert_gui)
KB_DECLARE_SHADER(frag_gui)
KB_DECLARE_SHADER(vert_combine)
KB_DECLARE_SHADER(frag_combine)
KB_DECLARE_SHADER(vert_world)
KB_DECLARE_SHADER(frag_world)
KB_DECLARE_SHADER(vert_skybox)
KB_DECLARE_SHADER(frag_skybox)
KB_DECLARE_SHADER(vert_light)
KB_DECLARE_SHADER(frag_light)

#undef KB_DECLARE_SHADER

# Compiles the GLSL shaders to SPIR-V 1.0 at build time and embeds them as
# word arrays spirv_<stage>_<name> with byte sizes spirv_size_<stage>_<name>.
find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)

function(kb_embed_shaders out_var)
  set(shader_dir ${CMAKE_SOURCE_DIR}/src/Graphics/Shaders)
  set(gen_dir ${CMAKE_BINARY_DIR}/generated/shaders)
  file(MAKE_DIRECTORY ${gen_dir})
  file(GLOB includes ${shader_dir}/*.glsl)
  set(headers "")
  set(body "// Generated: the compiled shaders.\n#include \"Graphics/Vk/Shaders.h\"\n\n")
  foreach(name gui combine world skybox light)
    foreach(stage vert frag)
      set(symbol spirv_${stage}_${name})
      set(header ${gen_dir}/${symbol}.h)
      add_custom_command(
        OUTPUT ${header}
        COMMAND ${GLSLANG_VALIDATOR} -V --target-env vulkan1.0 --quiet --vn ${symbol}
                -o ${header} ${shader_dir}/${name}.${stage}
        DEPENDS ${shader_dir}/${name}.${stage} ${includes}
        COMMENT "Compiling shader ${name}.${stage}"
        VERBATIM)
      list(APPEND headers ${header})
      string(APPEND body "#include \"${symbol}.h\"\nconst uint64_t spirv_size_${stage}_${name} = sizeof(${symbol});\n")
    endforeach()
  endforeach()
  set(source ${gen_dir}/Shaders.cpp)
  file(CONFIGURE OUTPUT ${source}.in CONTENT "${body}")
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source}.in ${source}
    DEPENDS ${headers} ${source}.in
    VERBATIM)
  set(${out_var} ${source} PARENT_SCOPE)
endfunction()

# One libFuzzer program per file of targets/ (fuzz_<file name>), built when
# KB_FUZZ is on. A new target is one more file there; nothing to add here.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KB_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ (scripts/fuzz.sh does)")
endif()
file(GLOB KB_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/targets/*.cpp)
foreach(source ${KB_FUZZ_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(fuzz_${name} ${source} ${CMAKE_CURRENT_LIST_DIR}/FuzzTarget.cpp)
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
  target_compile_definitions(fuzz_${name} PRIVATE KB_FUZZ_ENTRY)
  target_link_libraries(fuzz_${name} PRIVATE kettlebrim_simulation)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endforeach()

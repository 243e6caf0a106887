
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/Core/Clock.cpp" "CMakeFiles/kettlebrim.dir/src/Core/Clock.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Core/Clock.cpp.o.d"
  "/work/main/src/Core/Console.cpp" "CMakeFiles/kettlebrim.dir/src/Core/Console.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Core/Console.cpp.o.d"
  "/work/main/src/Core/Format.cpp" "CMakeFiles/kettlebrim.dir/src/Core/Format.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Core/Format.cpp.o.d"
  "/work/main/src/Core/Log.cpp" "CMakeFiles/kettlebrim.dir/src/Core/Log.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Core/Log.cpp.o.d"
  "/work/main/src/Core/MathUtil.cpp" "CMakeFiles/kettlebrim.dir/src/Core/MathUtil.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Core/MathUtil.cpp.o.d"
  "/work/main/src/Core/Program.cpp" "CMakeFiles/kettlebrim.dir/src/Core/Program.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Core/Program.cpp.o.d"
  "/work/main/src/Core/SHA256.cpp" "CMakeFiles/kettlebrim.dir/src/Core/SHA256.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Core/SHA256.cpp.o.d"
  "/work/main/src/Core/Settings.cpp" "CMakeFiles/kettlebrim.dir/src/Core/Settings.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Core/Settings.cpp.o.d"
  "/work/main/src/Core/Startup.cpp" "CMakeFiles/kettlebrim.dir/src/Core/Startup.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Core/Startup.cpp.o.d"
  "/work/main/src/Core/Version.cpp" "CMakeFiles/kettlebrim.dir/src/Core/Version.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Core/Version.cpp.o.d"
  "/work/main/src/Core/WorkerPool.cpp" "CMakeFiles/kettlebrim.dir/src/Core/WorkerPool.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Core/WorkerPool.cpp.o.d"
  "/work/main/src/Net/ServerLoop.cpp" "CMakeFiles/kettlebrim.dir/src/Net/ServerLoop.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Net/ServerLoop.cpp.o.d"
  "/work/main/src/Server/ServerProgram.cpp" "CMakeFiles/kettlebrim.dir/src/Server/ServerProgram.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/Server/ServerProgram.cpp.o.d"
  "/work/main/src/World/GeneratorNode.cpp" "CMakeFiles/kettlebrim.dir/src/World/GeneratorNode.cpp.o" "gcc" "CMakeFiles/kettlebrim.dir/src/World/GeneratorNode.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")

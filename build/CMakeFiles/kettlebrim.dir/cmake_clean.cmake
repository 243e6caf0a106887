file(REMOVE_RECURSE
  "CMakeFiles/kettlebrim.dir/src/Core/Clock.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Core/Clock.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/Core/Console.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Core/Console.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/Core/Format.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Core/Format.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/Core/Log.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Core/Log.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/Core/MathUtil.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Core/MathUtil.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/Core/Program.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Core/Program.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/Core/SHA256.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Core/SHA256.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/Core/Settings.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Core/Settings.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/Core/Startup.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Core/Startup.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/Core/Version.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Core/Version.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/Core/WorkerPool.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Core/WorkerPool.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/Net/ServerLoop.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Net/ServerLoop.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/Server/ServerProgram.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/Server/ServerProgram.cpp.o.d"
  "CMakeFiles/kettlebrim.dir/src/World/GeneratorNode.cpp.o"
  "CMakeFiles/kettlebrim.dir/src/World/GeneratorNode.cpp.o.d"
  "libkettlebrim.a"
  "libkettlebrim.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kettlebrim.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

file(REMOVE_RECURSE
  "CMakeFiles/kettlebrim-bench.dir/bench/BenchMain.cpp.o"
  "CMakeFiles/kettlebrim-bench.dir/bench/BenchMain.cpp.o.d"
  "CMakeFiles/kettlebrim-bench.dir/bench/CoreBench.cpp.o"
  "CMakeFiles/kettlebrim-bench.dir/bench/CoreBench.cpp.o.d"
  "kettlebrim-bench"
  "kettlebrim-bench.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kettlebrim-bench.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

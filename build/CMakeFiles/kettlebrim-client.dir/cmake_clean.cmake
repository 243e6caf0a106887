file(REMOVE_RECURSE
  "CMakeFiles/kettlebrim-client.dir/src/Core/ClientMain.cpp.o"
  "CMakeFiles/kettlebrim-client.dir/src/Core/ClientMain.cpp.o.d"
  "kettlebrim-client"
  "kettlebrim-client.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kettlebrim-client.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

file(REMOVE_RECURSE
  "CMakeFiles/kettlebrim-server.dir/src/Server/ServerMain.cpp.o"
  "CMakeFiles/kettlebrim-server.dir/src/Server/ServerMain.cpp.o.d"
  "kettlebrim-server"
  "kettlebrim-server.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/kettlebrim-server.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

file(REMOVE_RECURSE
  "CMakeFiles/zeilomat.dir/app/main.cpp.o"
  "CMakeFiles/zeilomat.dir/app/main.cpp.o.d"
  "zeilomat"
  "zeilomat.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/zeilomat.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

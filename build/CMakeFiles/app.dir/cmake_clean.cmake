file(REMOVE_RECURSE
  "CMakeFiles/app.dir/app/Unit1.cpp.o"
  "CMakeFiles/app.dir/app/Unit1.cpp.o.d"
  "CMakeFiles/app.dir/app/command_line.cpp.o"
  "CMakeFiles/app.dir/app/command_line.cpp.o.d"
  "CMakeFiles/app.dir/app/form_log.cpp.o"
  "CMakeFiles/app.dir/app/form_log.cpp.o.d"
  "libapp.a"
  "libapp.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/app.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

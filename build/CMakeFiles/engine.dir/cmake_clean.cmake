file(REMOVE_RECURSE
  "CMakeFiles/engine.dir/engine/backup_path.cpp.o"
  "CMakeFiles/engine.dir/engine/backup_path.cpp.o.d"
  "CMakeFiles/engine.dir/engine/change_list.cpp.o"
  "CMakeFiles/engine.dir/engine/change_list.cpp.o.d"
  "CMakeFiles/engine.dir/engine/change_run.cpp.o"
  "CMakeFiles/engine.dir/engine/change_run.cpp.o.d"
  "CMakeFiles/engine.dir/engine/key_lookup.cpp.o"
  "CMakeFiles/engine.dir/engine/key_lookup.cpp.o.d"
  "CMakeFiles/engine.dir/engine/line_file.cpp.o"
  "CMakeFiles/engine.dir/engine/line_file.cpp.o.d"
  "CMakeFiles/engine.dir/engine/set_key.cpp.o"
  "CMakeFiles/engine.dir/engine/set_key.cpp.o.d"
  "libengine.a"
  "libengine.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/engine.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

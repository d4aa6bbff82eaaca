
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/engine/backup_path.cpp" "CMakeFiles/engine.dir/engine/backup_path.cpp.o" "gcc" "CMakeFiles/engine.dir/engine/backup_path.cpp.o.d"
  "/work/main/engine/change_list.cpp" "CMakeFiles/engine.dir/engine/change_list.cpp.o" "gcc" "CMakeFiles/engine.dir/engine/change_list.cpp.o.d"
  "/work/main/engine/change_run.cpp" "CMakeFiles/engine.dir/engine/change_run.cpp.o" "gcc" "CMakeFiles/engine.dir/engine/change_run.cpp.o.d"
  "/work/main/engine/key_lookup.cpp" "CMakeFiles/engine.dir/engine/key_lookup.cpp.o" "gcc" "CMakeFiles/engine.dir/engine/key_lookup.cpp.o.d"
  "/work/main/engine/line_file.cpp" "CMakeFiles/engine.dir/engine/line_file.cpp.o" "gcc" "CMakeFiles/engine.dir/engine/line_file.cpp.o.d"
  "/work/main/engine/set_key.cpp" "CMakeFiles/engine.dir/engine/set_key.cpp.o" "gcc" "CMakeFiles/engine.dir/engine/set_key.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/CMakeFiles/platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")

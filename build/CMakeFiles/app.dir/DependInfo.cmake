
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/app/Unit1.cpp" "CMakeFiles/app.dir/app/Unit1.cpp.o" "gcc" "CMakeFiles/app.dir/app/Unit1.cpp.o.d"
  "/work/main/app/command_line.cpp" "CMakeFiles/app.dir/app/command_line.cpp.o" "gcc" "CMakeFiles/app.dir/app/command_line.cpp.o.d"
  "/work/main/app/form_log.cpp" "CMakeFiles/app.dir/app/form_log.cpp.o" "gcc" "CMakeFiles/app.dir/app/form_log.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/CMakeFiles/engine.dir/DependInfo.cmake"
  "/work/main/build/CMakeFiles/platform.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")

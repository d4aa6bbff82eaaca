
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/platform/display_text.cpp" "CMakeFiles/platform.dir/platform/display_text.cpp.o" "gcc" "CMakeFiles/platform.dir/platform/display_text.cpp.o.d"
  "/work/main/platform/file_system.cpp" "CMakeFiles/platform.dir/platform/file_system.cpp.o" "gcc" "CMakeFiles/platform.dir/platform/file_system.cpp.o.d"
  "/work/main/platform/headless/headless_toolkit.cpp" "CMakeFiles/platform.dir/platform/headless/headless_toolkit.cpp.o" "gcc" "CMakeFiles/platform.dir/platform/headless/headless_toolkit.cpp.o.d"
  "/work/main/platform/path.cpp" "CMakeFiles/platform.dir/platform/path.cpp.o" "gcc" "CMakeFiles/platform.dir/platform/path.cpp.o.d"
  "/work/main/platform/posix/current_directory.cpp" "CMakeFiles/platform.dir/platform/posix/current_directory.cpp.o" "gcc" "CMakeFiles/platform.dir/platform/posix/current_directory.cpp.o.d"
  "/work/main/platform/posix/posix_clock.cpp" "CMakeFiles/platform.dir/platform/posix/posix_clock.cpp.o" "gcc" "CMakeFiles/platform.dir/platform/posix/posix_clock.cpp.o.d"
  "/work/main/platform/posix/posix_file_system.cpp" "CMakeFiles/platform.dir/platform/posix/posix_file_system.cpp.o" "gcc" "CMakeFiles/platform.dir/platform/posix/posix_file_system.cpp.o.d"
  "/work/main/platform/widgets.cpp" "CMakeFiles/platform.dir/platform/widgets.cpp.o" "gcc" "CMakeFiles/platform.dir/platform/widgets.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")

file(REMOVE_RECURSE
  "CMakeFiles/platform.dir/platform/display_text.cpp.o"
  "CMakeFiles/platform.dir/platform/display_text.cpp.o.d"
  "CMakeFiles/platform.dir/platform/file_system.cpp.o"
  "CMakeFiles/platform.dir/platform/file_system.cpp.o.d"
  "CMakeFiles/platform.dir/platform/headless/headless_toolkit.cpp.o"
  "CMakeFiles/platform.dir/platform/headless/headless_toolkit.cpp.o.d"
  "CMakeFiles/platform.dir/platform/path.cpp.o"
  "CMakeFiles/platform.dir/platform/path.cpp.o.d"
  "CMakeFiles/platform.dir/platform/posix/current_directory.cpp.o"
  "CMakeFiles/platform.dir/platform/posix/current_directory.cpp.o.d"
  "CMakeFiles/platform.dir/platform/posix/posix_clock.cpp.o"
  "CMakeFiles/platform.dir/platform/posix/posix_clock.cpp.o.d"
  "CMakeFiles/platform.dir/platform/posix/posix_file_system.cpp.o"
  "CMakeFiles/platform.dir/platform/posix/posix_file_system.cpp.o.d"
  "CMakeFiles/platform.dir/platform/widgets.cpp.o"
  "CMakeFiles/platform.dir/platform/widgets.cpp.o.d"
  "libplatform.a"
  "libplatform.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/platform.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

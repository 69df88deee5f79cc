# The C and C++ compilers, looked for before they are enabled, so that a
# machine without one hears in one line what to install, not CMake's
# paragraphs on a compiler it could not find (the Python package's build
# ends on that line too).
include(CheckLanguage)
foreach(language IN ITEMS CXX C)
  check_language(${language})
  if(NOT CMAKE_${language}_COMPILER)
    if(language STREQUAL "CXX")
      set(tovi_wanted "a C++20 compiler (Debian: apt-get install g++; or set CXX to one)")
    else()
      set(tovi_wanted "a C compiler (Debian: apt-get install gcc; or set CC to one)")
    endif()
    message(FATAL_ERROR "tovi needs ${tovi_wanted}, and found none.")
  endif()
endforeach()
enable_language(C)
enable_language(CXX)

# libzint, the barcode library: Debian ships no pkg-config file or CMake package for it,
# and zint.h names no version, so the version is asked of the library itself
# (ZBarcode_Version(): 21101 for 2.11.1, a digit more for a test build, 211019).
#
#   find_package(Zint 2.11 REQUIRED)   gives Zint::Zint and Zint_VERSION
include(FindPackageHandleStandardArgs)

find_path(ZINT_INCLUDE_DIR zint.h)
find_library(ZINT_LIBRARY zint)

if(ZINT_INCLUDE_DIR AND ZINT_LIBRARY AND NOT Zint_VERSION)
  set(source ${CMAKE_BINARY_DIR}/CMakeFiles/zint-version.cpp)
  file(WRITE ${source} "#include <zint.h>\n#include <cstdio>\nint main() { std::printf(\"%d\", ZBarcode_Version()); }\n")
  try_run(run_result compile_result ${CMAKE_BINARY_DIR}/CMakeFiles/zint-version ${source}
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${ZINT_INCLUDE_DIR}"
    LINK_LIBRARIES ${ZINT_LIBRARY}
    RUN_OUTPUT_VARIABLE number)
  if(compile_result AND run_result EQUAL 0 AND number MATCHES "^[0-9]+$")
    if(number GREATER_EQUAL 100000)
      math(EXPR number "${number} / 10")
    endif()
    math(EXPR major "${number} / 10000")
    math(EXPR minor "${number} / 100 % 100")
    math(EXPR release "${number} % 100")
    set(Zint_VERSION "${major}.${minor}.${release}" CACHE INTERNAL "the version of libzint")
  endif()
endif()

find_package_handle_standard_args(Zint
  REQUIRED_VARS ZINT_LIBRARY ZINT_INCLUDE_DIR Zint_VERSION
  VERSION_VAR Zint_VERSION)

if(Zint_FOUND AND NOT TARGET Zint::Zint)
  add_library(Zint::Zint UNKNOWN IMPORTED)
  set_target_properties(Zint::Zint PROPERTIES
    IMPORTED_LOCATION ${ZINT_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${ZINT_INCLUDE_DIR})
endif()
mark_as_advanced(ZINT_INCLUDE_DIR ZINT_LIBRARY)

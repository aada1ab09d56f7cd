# The libraries of the Windows build: zlib from Debian's mingw package, RE2, libsodium and
# libxlsxwriter built by windows/deps.sh and qpdf with its libjpeg by windows/deps-qpdf.sh into
# FORMIQA_WINDOWS_DEPS, nlohmann-json's headers shared with the Linux build.
set(deps $ENV{FORMIQA_WINDOWS_DEPS})
if(NOT deps)
  set(deps $ENV{HOME}/.cache/formiqa-windows-deps)
endif()
if(NOT EXISTS ${deps}/lib/libre2.a OR NOT EXISTS ${deps}/lib/libsodium.a OR NOT EXISTS ${deps}/lib/libxlsxwriter.a)
  message(FATAL_ERROR "RE2, libsodium or libxlsxwriter for Windows is missing in ${deps}: run windows/deps.sh (make setup does)")
endif()

# Only nlohmann's own folder of /usr/include: the rest of it is the Linux system's.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/json-include)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/json-include/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${CMAKE_BINARY_DIR}/json-include)

add_library(PkgConfig::RE2 STATIC IMPORTED)
set_target_properties(PkgConfig::RE2 PROPERTIES IMPORTED_LOCATION ${deps}/lib/libre2.a
                      INTERFACE_INCLUDE_DIRECTORIES ${deps}/include)
add_library(PkgConfig::SODIUM STATIC IMPORTED)
set_target_properties(PkgConfig::SODIUM PROPERTIES IMPORTED_LOCATION ${deps}/lib/libsodium.a
                      INTERFACE_INCLUDE_DIRECTORIES ${deps}/include INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)

add_library(PkgConfig::XLSXWRITER STATIC IMPORTED)
set_target_properties(PkgConfig::XLSXWRITER PROPERTIES IMPORTED_LOCATION ${deps}/lib/libxlsxwriter.a
                      INTERFACE_INCLUDE_DIRECTORIES ${deps}/include)

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

if(NOT EXISTS ${deps}/lib/libqpdf.a OR NOT EXISTS ${deps}/lib/libjpeg.a)
  message(FATAL_ERROR "qpdf for Windows is missing in ${deps}: run windows/deps-qpdf.sh (make setup does)")
endif()
add_library(PkgConfig::QPDF STATIC IMPORTED)
set_target_properties(PkgConfig::QPDF PROPERTIES IMPORTED_LOCATION ${deps}/lib/libqpdf.a
                      INTERFACE_INCLUDE_DIRECTORIES ${deps}/include
                      INTERFACE_LINK_LIBRARIES "${deps}/lib/libjpeg.a;ZLIB::ZLIB;advapi32")

# UTF-16 Windows calls (the W functions), Windows 10's API, and POSIX's localtime_r in mingw's headers.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                        _POSIX_THREAD_SAFE_FUNCTIONS)
# One program with no DLLs beside it.
add_link_options(-static)
link_libraries(shell32 ole32 crypt32 advapi32 user32)

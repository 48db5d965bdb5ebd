# Irrlicht 1.8 ships neither a CMake config nor a pkg-config file.
find_path(IRRLICHT_INCLUDE_DIR irrlicht.h PATH_SUFFIXES irrlicht REQUIRED)
find_library(IRRLICHT_LIBRARY NAMES Irrlicht REQUIRED)
if(NOT TARGET Irrlicht::Irrlicht)
  add_library(Irrlicht::Irrlicht UNKNOWN IMPORTED)
  set_target_properties(Irrlicht::Irrlicht PROPERTIES
    IMPORTED_LOCATION ${IRRLICHT_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${IRRLICHT_INCLUDE_DIR}
    # Irrlicht's headers are not warning-clean; keep them out of our warnings.
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${IRRLICHT_INCLUDE_DIR})
endif()
# Its headers alone, for code that reaches the library at run time
# (engine/EngineLibrary.h) or not at all.
if(NOT TARGET Irrlicht::Headers)
  add_library(Irrlicht::Headers INTERFACE IMPORTED)
  set_target_properties(Irrlicht::Headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${IRRLICHT_INCLUDE_DIR}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${IRRLICHT_INCLUDE_DIR})
endif()
# The name the library is loaded by at run time: its soname (libIrrlicht.so.1.8
# for the file libIrrlicht.so.1.8.5), else the file itself.
get_filename_component(IRRLICHT_REAL_LIBRARY ${IRRLICHT_LIBRARY} REALPATH)
get_filename_component(IRRLICHT_FILE_NAME ${IRRLICHT_REAL_LIBRARY} NAME)
if(IRRLICHT_FILE_NAME MATCHES "^(.*\\.so\\.[0-9]+\\.[0-9]+)")
  set(IRRLICHT_SONAME ${CMAKE_MATCH_1})
else()
  set(IRRLICHT_SONAME ${IRRLICHT_REAL_LIBRARY})
endif()

# stb's image loader and writer (Debian's libstb-dev), compiled into the
# core for the textures an export converts to PNG.
find_path(STB_INCLUDE_DIR stb/stb_image.h REQUIRED)

find_package(Freetype REQUIRED)
find_package(assimp 5.2 REQUIRED)
find_package(Threads REQUIRED)
find_package(X11 REQUIRED)
if(HALVEX_TESTS)
  find_package(GTest REQUIRED)
endif()
if(HALVEX_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

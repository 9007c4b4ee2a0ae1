# Some of the system libraries the layers link, each as korvan::<name>: the shared library
# everywhere, except in a program whose KORVAN_STATIC_SYSTEM_LIBRARIES property is true, which
# links the same library from its static archive. The game does: at its start the dynamic loader
# opened, mapped and relocated OpenSSL's libcrypto, FreeType and fontconfig with brotli, and the
# image and sound codecs, a good part of its way to its first frame; from the archives it takes
# only the objects it calls, relocated with the program. ICU, zlib, zstd and expat stay shared:
# the software adapter's driver loads them as it starts in any case (its LLVM and libxml2 need
# them), so a copy of theirs in the game would only be loaded twice. The archives come with
# Debian's -dev packages that the build installs anyway (libssl-dev, libfreetype-dev with
# libbrotli-dev, libfontconfig-dev, libpng-dev, libjpeg62-turbo-dev, libgif-dev, libopus-dev).
#
# Compile flags (include folders, definitions) always come from the shared library's target;
# only the link line differs. The choice is read from the program being linked
# ($<TARGET_PROPERTY:...> in a link interface names the program at its head).

option(KORVAN_STATIC_GAME_LIBRARIES "Link the game's system libraries from their static archives" ON)

set(korvan_missing_archives "")

# korvan_system_library(<name> <shared target> ARCHIVES <archive names...> [LIBS <extra libraries...>])
function(korvan_system_library name shared)
  cmake_parse_arguments(ARG "" "" "ARCHIVES;LIBS" ${ARGN})
  set(archives "")
  foreach(archive IN LISTS ARG_ARCHIVES)
    string(MAKE_C_IDENTIFIER "KORVAN_ARCHIVE_${archive}" variable)
    find_library(${variable} NAMES lib${archive}.a)
    if(NOT ${variable})
      set(korvan_missing_archives "${korvan_missing_archives} lib${archive}.a" PARENT_SCOPE)
      set(archives "")
      break()
    endif()
    list(APPEND archives ${${variable}})
  endforeach()
  add_library(korvan_system_${name} INTERFACE)
  add_library(korvan::${name} ALIAS korvan_system_${name})
  target_include_directories(korvan_system_${name} SYSTEM INTERFACE
                             $<TARGET_PROPERTY:${shared},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(korvan_system_${name} INTERFACE
                             $<TARGET_PROPERTY:${shared},INTERFACE_COMPILE_DEFINITIONS>)
  if(archives AND KORVAN_STATIC_GAME_LIBRARIES)
    set(static $<BOOL:$<TARGET_PROPERTY:KORVAN_STATIC_SYSTEM_LIBRARIES>>)
    target_link_libraries(korvan_system_${name} INTERFACE
                          "$<${static}:${archives};${ARG_LIBS}>" "$<$<NOT:${static}>:${shared}>")
  else()
    target_link_libraries(korvan_system_${name} INTERFACE ${shared})
  endif()
endfunction()

korvan_system_library(crypto OpenSSL::Crypto ARCHIVES crypto LIBS ${CMAKE_DL_LIBS} Threads::Threads)
korvan_system_library(freetype PkgConfig::FREETYPE ARCHIVES freetype png16 brotlidec brotlicommon
                      LIBS PkgConfig::ZLIB m)
korvan_system_library(fontconfig PkgConfig::FONTCONFIG ARCHIVES fontconfig freetype png16 brotlidec brotlicommon
                      LIBS expat PkgConfig::ZLIB m)
korvan_system_library(jpeg PkgConfig::JPEG ARCHIVES jpeg)
korvan_system_library(png PkgConfig::PNG ARCHIVES png16 LIBS PkgConfig::ZLIB m)
korvan_system_library(gif PkgConfig::GIF ARCHIVES gif)
korvan_system_library(opus PkgConfig::OPUS ARCHIVES opus LIBS m)

if(KORVAN_STATIC_GAME_LIBRARIES AND korvan_missing_archives)
  message(WARNING "Static archives not found (${korvan_missing_archives} ): the game links those "
                  "libraries' shared versions and starts more slowly. scripts/install-deps.sh installs them.")
endif()

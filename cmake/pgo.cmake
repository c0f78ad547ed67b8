# Profile-guided optimisation of the programs a user runs (GCC).
#
# The emulation is branchy code whose hot paths a compiler cannot guess, so
# the build measures them: a tree of its own (pgo/gen inside this one) builds
# slideshow and mxm instrumented, cmake/pgo_train.cmake runs them on inputs
# the build makes itself (the show headless and recorded, busy XMs rendered),
# and this tree compiles the same sources with the counts. Same code, same
# output; only the layout and inlining follow the measured paths.
#
# Each object waits on a stamp of its own that changes only when its counts
# do, so an edit recompiles what it touched and what it changed the counts
# of, not the whole tree.

# The libraries and executables whose code runs in the training; the front
# ends' modules (window, codecs) and the tests are compiled as before.
set(PGO_TARGETS machine assets program player_host formats host_common host_front_core host_song slideshow mxm)

set(PGO_ACTIVE OFF)
if(SLIDESHOW_PGO AND NOT SLIDESHOW_PGO_GENERATE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND NOT SLIDESHOW_SANITIZE AND NOT SLIDESHOW_FUZZ AND NOT EMSCRIPTEN AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(PGO_ACTIVE ON)
endif()

set(PGO_DIR ${CMAKE_BINARY_DIR}/pgo)
set(PGO_PROFILE_DIR ${PGO_DIR}/profile)
set(PGO_STAMP_DIR ${PGO_DIR}/stamps)

include(${CMAKE_SOURCE_DIR}/cmake/pgo_names.cmake)

# The instrumented tree: counters written under SLIDESHOW_PGO_GENERATE, named
# by the object's place in this tree (-fprofile-prefix-path) so that the
# optimised tree finds them under its own objects' names. Atomic updates: the
# recorders convert and write on threads of their own.
function(pgo_generate_flags)
  foreach(target ${PGO_TARGETS})
    target_compile_options(${target} PRIVATE -fprofile-generate=${SLIDESHOW_PGO_GENERATE}
                           -fprofile-prefix-path=${CMAKE_BINARY_DIR} -fprofile-update=prefer-atomic)
  endforeach()
endfunction()

# The optimised tree. Functions the training never ran are not taken as
# cold (-fprofile-partial-training), so the window and the video recorder
# keep today's code. A profile that does not fit its source (none should:
# both trees compile the same sources) is a warning, never a failed build.
function(pgo_use_flags)
  set(flags -fprofile-use=${PGO_PROFILE_DIR} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
            -fprofile-partial-training -Wno-missing-profile -Wno-error=coverage-mismatch)
  set(stamps)
  foreach(target ${PGO_TARGETS})
    target_compile_options(${target} PRIVATE ${flags})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      # Link-time optimisation compiles the program again at the link.
      target_link_options(${target} PRIVATE ${flags})
    endif()
    add_dependencies(${target} pgo-profile)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      pgo_stamp_name(stamp ${path} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
      set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${PGO_STAMP_DIR}/${stamp})
      list(APPEND stamps ${PGO_STAMP_DIR}/${stamp})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES stamps)
  string(REPLACE ";" "\n" stamp_list "${stamps}")
  file(WRITE ${PGO_DIR}/stamps.txt "${stamp_list}\n")

  # Always run: the inner build finds what changed; the training reruns only
  # when an instrumented program did, and a stamp is rewritten only when its
  # counts differ.
  add_custom_target(pgo-profile
    COMMAND ${CMAKE_COMMAND}
            -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DPGO_DIR=${PGO_DIR}
            -DGENERATOR=${CMAKE_GENERATOR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
            -DCXX=${CMAKE_CXX_COMPILER} -DCXX_VERSION=${CMAKE_CXX_COMPILER_VERSION} -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
            "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}" "-DCXX_FLAGS_CONFIG=${CMAKE_CXX_FLAGS_${PGO_CONFIG}}"
            -DLTO=${SLIDESHOW_LTO} -DSONG_CAPACITY=${SLIDESHOW_SONG_CAPACITY}
            -P ${CMAKE_SOURCE_DIR}/cmake/pgo_train.cmake
    BYPRODUCTS ${stamps}
    COMMENT "Profiling slideshow and mxm on their training runs"
    USES_TERMINAL VERBATIM)
endfunction()

function(pgo_setup)
  if(SLIDESHOW_PGO_GENERATE)
    pgo_generate_flags()
  elseif(PGO_ACTIVE)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" PGO_CONFIG)
    pgo_use_flags()
  endif()
endfunction()

# Makes the profile for the optimised build (cmake/pgo.cmake), at build time:
#   cmake -DSOURCE_DIR=... -DPGO_DIR=... -DGENERATOR=... -DMAKE_PROGRAM=... -DCXX=...
#         -DCXX_VERSION=... -DBUILD_TYPE=... -DCXX_FLAGS=... -DCXX_FLAGS_CONFIG=... -DLTO=... -DSONG_CAPACITY=...
#         -P pgo_train.cmake
# Brings the instrumented tree PGO_DIR/gen up to date, runs its programs on
# the training inputs when one of them changed, and copies the counts that
# differ into PGO_DIR/profile, rewriting the stamps (PGO_DIR/stamps) of
# their sources.
include(${CMAKE_CURRENT_LIST_DIR}/pgo_names.cmake)

set(gen ${PGO_DIR}/gen)
set(counts ${PGO_DIR}/counts)
set(profile ${PGO_DIR}/profile)
set(stamps ${PGO_DIR}/stamps)
set(run ${PGO_DIR}/run)
set(trained ${PGO_DIR}/trained)

# The instrumented tree is configured as this one, so that every object is
# compiled alike up to the counters; again only when a setting changed.
string(TOUPPER "${BUILD_TYPE}" config)
set(settings
  -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}"
  "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_CXX_FLAGS_${config}=${CXX_FLAGS_CONFIG}"
  "-DSLIDESHOW_LTO=${LTO}" "-DSLIDESHOW_SONG_CAPACITY=${SONG_CAPACITY}"
  -DSLIDESHOW_TESTS=OFF -DSLIDESHOW_BENCH=OFF -DSLIDESHOW_PGO=OFF "-DSLIDESHOW_PGO_GENERATE=${counts}")
string(REPLACE ";" "\n" settings_text "${settings}")
set(old_settings "")
if(EXISTS ${gen}/pgo-settings.txt)
  file(READ ${gen}/pgo-settings.txt old_settings)
endif()
if(NOT EXISTS ${gen}/CMakeCache.txt OR NOT old_settings STREQUAL settings_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${gen} ${settings}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE ${gen}/pgo-settings.txt "${settings_text}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${gen} --target slideshow mxm make-bench-song
                COMMAND_ERROR_IS_FATAL ANY)

set(slideshow ${gen}/host/slideshow)
set(mxm ${gen}/tools/mxm/mxm)
set(make_song ${gen}/bench/make-bench-song)
set(retrain FALSE)
foreach(input ${slideshow} ${mxm} ${make_song} ${CMAKE_CURRENT_LIST_FILE})
  if(NOT EXISTS ${trained} OR ${input} IS_NEWER_THAN ${trained})
    set(retrain TRUE)
  endif()
endforeach()

# The counts include pointers' low bits (for the alignment of copies); with
# the address space laid out alike in every run they are the same from one
# training to the next, and so are the objects built from them.
find_program(SETARCH setarch)
set(fixed_layout)
if(SETARCH)
  execute_process(COMMAND ${SETARCH} --addr-no-randomize true RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    set(fixed_layout ${SETARCH} --addr-no-randomize)
  endif()
endif()

# train(COMMAND...): one run; a failing program fails the build.
function(train)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ULTRASND ${fixed_layout} ${ARGN}
                  WORKING_DIRECTORY ${run} OUTPUT_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "Training run failed (${result}): ${command}")
  endif()
endfunction()

if(retrain)
  message(STATUS "Training the instrumented slideshow and mxm")
  file(REMOVE_RECURSE ${counts} ${run})
  file(MAKE_DIRECTORY ${run})
  # What users run most, on inputs the build has: the show headless, its
  # sound recorded with and without the card, songs of 8 and 32 channels
  # imported from XM (the 32 above the card's 14-voice rate, so converted),
  # and one of them as an MXM module.
  train(${slideshow} --headless)
  train(${slideshow} --record show.wav)
  train(${slideshow} --no-gus --record nogus.wav)
  train(${make_song} busy8.xm 8 8)
  train(${make_song} busy32.xm 32 2)
  train(${mxm} render busy8.xm -o busy8.wav)
  train(${mxm} render busy32.xm -o busy32.wav)
  train(${mxm} import busy8.xm -o busy8.mxm)
  train(${mxm} render busy8.mxm -o busy8-mxm.wav)
  file(REMOVE_RECURSE ${run})
endif()

# counts_digest(OUT FILE): the digest of an object's counts and its
# functions' checksums. Left out: the order in which functions first ran
# (for their layout), which depends on the threads' timing, and the file's
# compile stamp, which the optimised build does not read. A training that
# measured the same paths leaves the stamps, the profile and the objects as
# they were.
string(REGEX MATCH "^[0-9]+" cxx_major "${CXX_VERSION}")
find_program(GCOV_DUMP NAMES gcov-dump-${cxx_major} gcov-dump)
function(counts_digest out file)
  if(GCOV_DUMP)
    execute_process(COMMAND ${GCOV_DUMP} -l ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE result ERROR_QUIET)
    if(result EQUAL 0)
      string(REGEX REPLACE "time_profiler [0-9]+ counts\n[^\n]*\n" "" dump "${dump}")
      string(REGEX REPLACE ":(stamp|checksum) [0-9]+\n" ":\n" dump "${dump}")
      string(SHA256 digest "${dump}")
      set(${out} ${digest} PARENT_SCOPE)
      return()
    endif()
  endif()
  file(SHA256 ${file} digest)
  set(${out} ${digest} PARENT_SCOPE)
endfunction()

# update_stamp(FILE TEXT): writes a stamp only when it changes, so that its
# objects are compiled again only then; TRUE in stamp_changed when it did.
function(update_stamp file text)
  set(stamp_changed FALSE PARENT_SCOPE)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
  set(stamp_changed TRUE PARENT_SCOPE)
endfunction()

# Each source's stamp holds the digests of its objects' counts ("none" when
# no program that was run contains it); its counts go into the profile when
# the stamp changes. Stamps are read again after a training, or when one is
# missing (a clean of this tree removes them).
file(STRINGS ${PGO_DIR}/stamps.txt expected)
set(stamp_missing FALSE)
foreach(file ${expected})
  if(NOT EXISTS ${file})
    set(stamp_missing TRUE)
  endif()
endforeach()
if(retrain OR stamp_missing)
  file(MAKE_DIRECTORY ${profile})
  file(READ ${gen}/compile_commands.json commands)
  string(JSON n LENGTH "${commands}")
  math(EXPR last "${n} - 1")
  set(stamp_names)
  foreach(i RANGE ${last})
    string(JSON source GET "${commands}" ${i} file)
    string(JSON command GET "${commands}" ${i} command)
    if(NOT command MATCHES " -o ([^ ]+)")
      continue()
    endif()
    pgo_counts_name(name ${CMAKE_MATCH_1})
    pgo_stamp_name(stamp ${source} ${SOURCE_DIR} ${gen})
    set(digest none)
    if(EXISTS ${counts}/${name})
      counts_digest(digest ${counts}/${name})
    endif()
    if(NOT DEFINED "digests_${stamp}")
      list(APPEND stamp_names ${stamp})
      set("digests_${stamp}" "")
      set("names_${stamp}" "")
    endif()
    string(APPEND "digests_${stamp}" "${digest}\n")
    list(APPEND "names_${stamp}" ${name})
  endforeach()
  foreach(stamp ${stamp_names})
    update_stamp(${stamps}/${stamp} "${digests_${stamp}}")
    if(stamp_changed)
      foreach(name ${names_${stamp}})
        if(EXISTS ${counts}/${name})
          file(COPY_FILE ${counts}/${name} ${profile}/${name})
        else()
          file(REMOVE ${profile}/${name})
        endif()
      endforeach()
    endif()
  endforeach()
  file(TOUCH ${trained})
endif()
# A stamp the optimised tree expects of a source the instrumented one does
# not compile (none yet) still exists, so the build never misses a file.
foreach(file ${expected})
  if(NOT EXISTS ${file})
    update_stamp(${file} "none\n")
  endif()
endforeach()

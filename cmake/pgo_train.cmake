# Makes the profile for the optimised build (cmake/pgo.cmake), at build time:
#   cmake -DSOURCE_DIR=... -DPGO_DIR=... -DGENERATOR=... -DMAKE_PROGRAM=... -DCXX=...
#         -DBUILD_TYPE=... -DCXX_FLAGS=... -DCXX_FLAGS_CONFIG=... -DLTO=... -DSONG_CAPACITY=...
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

# train(COMMAND...): one run; a failing program fails the build.
function(train)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ULTRASND ${ARGN}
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

# Each source's stamp holds the digest of its objects' counts ("none" when
# no program that was run contains it), rewritten only when that changes.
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
  set(object ${CMAKE_MATCH_1})
  pgo_counts_name(name ${object})
  pgo_stamp_name(stamp ${source} ${SOURCE_DIR} ${gen})
  set(digest none)
  if(EXISTS ${counts}/${name})
    file(COPY_FILE ${counts}/${name} ${profile}/${name} ONLY_IF_DIFFERENT)
    file(SHA256 ${counts}/${name} digest)
  else()
    file(REMOVE ${profile}/${name})
  endif()
  if(NOT DEFINED "digest_${stamp}")
    list(APPEND stamp_names ${stamp})
    set("digest_${stamp}" "")
  endif()
  string(APPEND "digest_${stamp}" "${digest}\n")
endforeach()
# update_stamp(FILE TEXT): writes only a changed stamp, so that its objects
# are compiled again only then.
function(update_stamp file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()
foreach(stamp ${stamp_names})
  update_stamp(${stamps}/${stamp} "${digest_${stamp}}")
endforeach()
# A stamp the optimised tree expects of a source the instrumented one does
# not compile (none yet) still exists, so the build never misses a file.
file(STRINGS ${PGO_DIR}/stamps.txt expected)
foreach(file ${expected})
  if(NOT EXISTS ${file})
    update_stamp(${file} "none\n")
  endif()
endforeach()
file(TOUCH ${trained})

# Names shared by the optimised tree (cmake/pgo.cmake) and the training
# script (cmake/pgo_train.cmake).

# pgo_stamp_name(OUT SOURCE SOURCE_DIR BINARY_DIR): a source's stamp, as a
# path under the stamps' folder, the same in both trees (generated sources by
# their place in their build tree).
function(pgo_stamp_name out source source_dir binary_dir)
  cmake_path(IS_PREFIX binary_dir "${source}" NORMALIZE in_build)
  if(in_build)
    file(RELATIVE_PATH rel ${binary_dir} ${source})
    set(rel "build/${rel}")
  else()
    file(RELATIVE_PATH rel ${source_dir} ${source})
  endif()
  set(${out} "${rel}.stamp" PARENT_SCOPE)
endfunction()

# pgo_counts_name(OUT OBJECT): GCC's file of counts for an object given
# relative to the build tree (-fprofile-prefix-path): the path without its
# last extension, "/" as "#".
function(pgo_counts_name out object)
  string(REGEX REPLACE "\\.[^./]*$" "" stem "${object}")
  string(REPLACE "/" "#" stem "${stem}")
  set(${out} "${stem}.gcda" PARENT_SCOPE)
endfunction()

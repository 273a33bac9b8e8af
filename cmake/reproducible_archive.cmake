# Run by cpack once it has made a release archive, .tar.gz or .zip
# (CPACK_POST_BUILD_SCRIPTS). cpack's archive takes each file's owner from
# the disk and lists the files in whatever order their folder returns them,
# so the same commit would give different archives on different machines,
# or for different users. The same staged folder is packed again: names in
# order, no owner but root, writable by the owner only, every time the last
# commit's (SOURCE_DATE_EPOCH, set by cpack_options.cmake). A tarball by GNU
# tar, with gzip -n storing no name or time of its own; a zip by Info-ZIP,
# its files named one by one in order and no extra attributes (-X: no owner
# or time of the disk's), so each keeps only its mode and its time as the
# local time of a zip, of the time zone that cpack_options.cmake sets.
get_filename_component(staging "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
set(epoch "$ENV{SOURCE_DATE_EPOCH}")

# run COMMAND...: runs it in the staging folder, or stops cpack.
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${staging}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${status}")
  endif()
endfunction()

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  if(archive MATCHES "[.]tar[.]gz$")
    execute_process(
      COMMAND tar -C "${staging}" --sort=name --format=gnu --owner=0 --group=0
              --numeric-owner "--mtime=@${epoch}"
              --mode=u+rwX,go+rX,go-w -cf - "${top}"
      COMMAND gzip -9n
      OUTPUT_FILE "${archive}"
      RESULTS_VARIABLE statuses)
    if(NOT statuses STREQUAL "0;0")
      message(FATAL_ERROR "packing ${archive} again failed: ${statuses}")
    endif()
  elseif(archive MATCHES "[.]zip$")
    # (file(GLOB) sorts what it finds.)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${staging}"
         "${staging}/${top}/*")
    run(chmod -R u+rwX,go+rX,go-w "${top}")
    run(touch -h "--date=@${epoch}" ${files})
    file(REMOVE "${archive}")
    run(zip -q -X -D -9 "${archive}" ${files})
  endif()
endforeach()

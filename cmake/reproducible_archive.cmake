# Run by cpack once it has made the release archive (CPACK_POST_BUILD_SCRIPTS).
# cpack's archive takes each file's owner from the disk and lists the files
# in whatever order their folder returns them, so the same commit would give
# different archives on different machines. GNU tar packs the same staged
# folder again: names in order, owned by root, writable by the owner only,
# every time the last commit's (SOURCE_DATE_EPOCH, set by
# cpack_options.cmake); gzip -n stores no name or time of its own.
get_filename_component(staging "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND tar -C "${staging}" --sort=name --format=gnu --owner=0 --group=0
            --numeric-owner "--mtime=@$ENV{SOURCE_DATE_EPOCH}"
            --mode=u+rwX,go+rX,go-w -cf - "${top}"
    COMMAND gzip -9n
    OUTPUT_FILE "${archive}"
    RESULTS_VARIABLE statuses)
  if(NOT statuses STREQUAL "0;0")
    message(FATAL_ERROR "packing ${archive} again failed: ${statuses}")
  endif()
endforeach()

# Run by cpack once it has staged the files, before it packs them
# (CPACK_PRE_BUILD_SCRIPTS). NSIS stores the files in the order it meets
# them, and cpack would have it take the staged folder whole, in whatever
# order that folder returns them (and list the uninstaller's deletes in that
# order too), so the same commit would give different installers on
# different machines. Each file is named here instead, in order, for
# cmake/NSIS.template.in.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE
     "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
set(install "")
set(delete "")
set(out "$INSTDIR")  # where the template's section starts
foreach(file IN LISTS files)  # (file(GLOB) sorts what it finds.)
  get_filename_component(folder "$INSTDIR/${file}" DIRECTORY)
  string(REPLACE "/" "\\" folder "${folder}")
  string(REPLACE "/" "\\" file "${file}")
  if(NOT folder STREQUAL out)
    string(APPEND install "  SetOutPath \"${folder}\"\n")
    set(out "${folder}")
  endif()
  string(APPEND install "  File \"\${INST_DIR}\\${file}\"\n")
  string(APPEND delete "  Delete \"$INSTDIR\\${file}\"\n")
endforeach()
string(APPEND install "  SetOutPath \"$INSTDIR\"")
set(CPACK_NSIS_FULL_INSTALL "${install}")
set(CPACK_NSIS_DELETE_FILES "${delete}")

# The quiz in a web page: the program compiled to WebAssembly by emscripten
# and shown by web/index.html as the page's own text. The site, in
# build/web/site/, is index.html, qav.js (the program, its WebAssembly
# inside: a page opened as a file may fetch nothing), the page's script and
# style, and what makes it installable and work offline; `cpack` puts the
# same files in qav-1.0-web.zip.
set(QAV_WEB_MEMORY_MIB 32 CACHE STRING
    "Most memory the program in the page may use, in MiB")
math(EXPR memory_cap "${QAV_WEB_MEMORY_MIB} * 1024 * 1024")
set(console ${PROJECT_SOURCE_DIR}/src/console)
set(host_libraries ${console}/platform_web.js ${console}/symbols_web.js)

target_link_options(qav PRIVATE
  # A factory the page calls, again for every new start. Its WebAssembly
  # is compiled off the main thread, from the bytes that qav.js holds
  # (web/single_file.js, below).
  -sMODULARIZE -sEXPORT_NAME=qav_program
  -sENVIRONMENT=web,node -sFILESYSTEM=0
  # A read waits for the page without blocking it: the program's stack is
  # unwound and rewound around the wait.
  -sASYNCIFY -sASYNCIFY_IMPORTS=[qav_read,qav_exit]
  # Memory grows up to the cap, and then malloc says no: the program stops
  # with 203, as on every system.
  -sALLOW_MEMORY_GROWTH -sMAXIMUM_MEMORY=${memory_cap}
  -sINITIAL_MEMORY=1048576 -sTOTAL_STACK=65536
  -sMALLOC=emmalloc -sABORTING_MALLOC=0
  # Routine names for the report: the name section, and emscripten's reader
  # of it.
  --profiling-funcs -sUSE_OFFSET_CONVERTER
  # binaryen would inline every function that has one caller, run_quiz into
  # main among them, and the trace would lose their frames.
  -sBINARYEN_EXTRA_PASSES=-ocimfs=0
  "SHELL:--js-library ${console}/platform_web.js"
  "SHELL:--js-library ${console}/symbols_web.js")
set_target_properties(qav PROPERTIES LINK_DEPENDS "${host_libraries}")
# emscripten's linker runs on node and needs Debian's acorn, which a node that
# is not Debian's own finds only through NODE_PATH (the preset sets it): kept
# for every later build, from the preset or not.
set(QAV_NODE_PATH "$ENV{NODE_PATH}" CACHE PATH
    "Where node finds the acorn that emscripten needs")
if(QAV_NODE_PATH)
  set_target_properties(qav PROPERTIES CXX_LINKER_LAUNCHER
                        "${CMAKE_COMMAND};-E;env;NODE_PATH=${QAV_NODE_PATH}")
endif()

# The tools the page is tested and measured with, from npm, at the versions
# pinned in web/package.json and its lock (puppeteer-core, which drives
# Chromium and Firefox, selenium-webdriver, which drives WebKit, axe-core,
# which checks the page's accessibility, Lighthouse), installed by `npm ci`
# in the build folder; npm's notice of a newer npm left out, and npm's
# cache in the build folder too: nothing of a build is read from or left in
# HOME.
set(web ${PROJECT_SOURCE_DIR}/web)
set(npm ${CMAKE_BINARY_DIR}/npm)
file(MAKE_DIRECTORY ${npm})
find_program(QAV_NPM npm REQUIRED)
find_program(QAV_NODE NAMES node nodejs REQUIRED)
# qav.js made one file, the WebAssembly that the linker put beside it
# inside, for the page (which may fetch nothing) and for node alike.
add_custom_command(TARGET qav POST_BUILD
  COMMAND ${QAV_NODE} ${web}/single_file.js $<TARGET_FILE:qav>
          $<TARGET_FILE_DIR:qav>/qav.wasm $<TARGET_FILE:qav>
  VERBATIM)
set_property(TARGET qav APPEND PROPERTY LINK_DEPENDS ${web}/single_file.js)
add_custom_command(
  OUTPUT ${npm}/installed
  COMMAND ${CMAKE_COMMAND} -E copy ${web}/package.json ${web}/package-lock.json
          ${npm}
  COMMAND ${QAV_NPM} ci --no-audit --no-fund --no-update-notifier
          --loglevel=error --cache=${npm}/cache
  COMMAND ${CMAKE_COMMAND} -E touch ${npm}/installed
  DEPENDS ${web}/package.json ${web}/package-lock.json
  WORKING_DIRECTORY ${npm}
  COMMENT "Installing the browser tools (npm ci)"
  VERBATIM)
add_custom_target(browser_tools ALL DEPENDS ${npm}/installed)

# The site: a folder of its own, build/web/site/, holding exactly what
# is published and what the zip holds: the page, the program, the manifest
# and the service worker (its cache named after the files it keeps), and the
# licence. Made afresh each time, so nothing else is left in it. index.html
# holds the program's first screen, written by the program itself, so that
# question 1 shows as soon as the page does (web/first_screen.js).
set(site ${CMAKE_BINARY_DIR}/site)
set(page_sources ${web}/qav_page.js ${web}/manifest.webmanifest
    ${web}/icon.svg)
# The files the offline copy keeps: every one made below but the licence.
set(kept index.html ${page_sources} qav.js)
list(TRANSFORM kept REPLACE "^.*/" "")
list(TRANSFORM kept PREPEND ${site}/)
set(site_files ${kept} ${site}/sw.js ${site}/LICENSE)
set(write_service_worker ${PROJECT_SOURCE_DIR}/cmake/write_service_worker.cmake)
add_custom_command(
  OUTPUT ${site_files}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${site}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${site}
  COMMAND ${CMAKE_COMMAND} -E copy ${page_sources} $<TARGET_FILE:qav>
          ${PROJECT_SOURCE_DIR}/LICENSE ${site}
  COMMAND ${QAV_NODE} ${web}/first_screen.js $<TARGET_FILE:qav>
          ${web}/index.html ${site}/index.html
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${web}/sw.js.in -DOUTPUT=${site}/sw.js
          "-DFILES=${kept}" -P ${write_service_worker}
  DEPENDS ${page_sources} ${web}/index.html ${web}/first_screen.js
          ${web}/sw.js.in ${write_service_worker} qav
          ${PROJECT_SOURCE_DIR}/LICENSE
  VERBATIM)
add_custom_target(site ALL DEPENDS ${site_files})

# `cpack` makes qav-1.0-web.zip: the site's files in a folder of its own;
# every time in it the last commit's.
install(FILES ${site_files} DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake.in
               ${CMAKE_BINARY_DIR}/cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_options.cmake)
set(CPACK_PACKAGE_NAME qav)
set(CPACK_PACKAGE_VENDOR "qav developers")
set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME web)
# Packed again, the same on any machine.
set(CPACK_POST_BUILD_SCRIPTS
    ${PROJECT_SOURCE_DIR}/cmake/reproducible_archive.cmake)
include(CPack)

# The browser engines the page is tested and measured in, each Debian's
# own: Chromium (Blink), Firefox ESR (Gecko) and WebKitGTK (the engine of
# Safari), the last through its WebDriver and MiniBrowser on an X server of
# its own (Xvfb). tests/web/engines.js finds them in the environment that
# QAV_BROWSER_ENVIRONMENT holds, for a test's ENVIRONMENT property.

# qav_find_browser(VARIABLE PACKAGE NAME [find_program options...])
function(qav_find_browser variable package name)
  find_program(${variable} ${name} ${ARGN})
  if(NOT ${variable})
    message(FATAL_ERROR "${name} is missing: the page is tested with it; "
                        "install Debian's ${package}")
  endif()
endfunction()
qav_find_browser(QAV_CHROMIUM chromium chromium)
qav_find_browser(QAV_FIREFOX firefox-esr firefox-esr)
qav_find_browser(QAV_WEBKIT_DRIVER webkit2gtk-driver WebKitWebDriver)
qav_find_browser(QAV_XVFB xvfb Xvfb)
# MiniBrowser, which WebKitWebDriver starts, lives with WebKitGTK's library
# in the folder for the machine's architecture.
file(GLOB webkit_folders /usr/lib/*/webkit2gtk-4.1)
qav_find_browser(QAV_MINIBROWSER libwebkit2gtk-4.1-0 MiniBrowser
                 PATHS ${webkit_folders} NO_DEFAULT_PATH)
set(QAV_BROWSER_ENVIRONMENT
    QAV_CHROMIUM=${QAV_CHROMIUM} QAV_FIREFOX=${QAV_FIREFOX}
    QAV_WEBKIT_DRIVER=${QAV_WEBKIT_DRIVER} QAV_XVFB=${QAV_XVFB}
    QAV_MINIBROWSER=${QAV_MINIBROWSER})

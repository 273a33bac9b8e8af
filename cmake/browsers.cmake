# The browser engines the page is tested and measured in, each Debian's
# own: Chromium (Blink), Firefox ESR (Gecko) and WebKitGTK (the engine of
# Safari), the last through its WebDriver and MiniBrowser on an X server of
# its own (Xvfb). tests/web/engines.js finds them in the environment that
# QAV_BROWSER_ENVIRONMENT holds, for a test's ENVIRONMENT property.

set(what "the page's tests")
require_program(QAV_CHROMIUM chromium chromium "${what} in Chromium")
require_program(QAV_FIREFOX firefox-esr firefox-esr "${what} in Firefox")
require_program(QAV_WEBKIT_DRIVER WebKitWebDriver webkit2gtk-driver
                "${what} in WebKit")
require_program(QAV_XVFB Xvfb xvfb "${what} in WebKit")
# MiniBrowser, which WebKitWebDriver starts, lives with WebKitGTK's library
# in the folder for the machine's architecture.
file(GLOB webkit_folders /usr/lib/*/webkit2gtk-4.1)
require_program(QAV_MINIBROWSER MiniBrowser libwebkit2gtk-4.1-0
                "${what} in WebKit" PATHS ${webkit_folders} NO_DEFAULT_PATH)
set(QAV_BROWSER_ENVIRONMENT
    QAV_CHROMIUM=${QAV_CHROMIUM} QAV_FIREFOX=${QAV_FIREFOX}
    QAV_WEBKIT_DRIVER=${QAV_WEBKIT_DRIVER} QAV_XVFB=${QAV_XVFB}
    QAV_MINIBROWSER=${QAV_MINIBROWSER})

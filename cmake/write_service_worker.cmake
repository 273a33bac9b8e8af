# Writes the service worker with its cache named after the site's files:
#   cmake -DTEMPLATE=sw.js.in -DOUTPUT=sw.js -DFILES="a;b;..." -P write_service_worker.cmake
# Any change to any of them is a new release to a browser that kept them.
set(hashes "")
set(names "")
foreach(file IN LISTS FILES)
  file(SHA256 "${file}" hash)
  string(APPEND hashes "${hash}")
  get_filename_component(name "${file}" NAME)
  list(APPEND names "'${name}'")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 QAV_SITE_VERSION)
list(JOIN names ", " QAV_SITE_FILES)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)

# Writes the site's service worker (SITE_DIR/hanread-offline.js from TEMPLATE) with the
# list of the site's files (FILES, names in SITE_DIR separated by commas) and a version made of their
# contents, so that any change to the site gives a new version.
string(REPLACE "," ";" FILES "${FILES}")
set(digests "")
set(names "")
foreach(name IN LISTS FILES)
  file(SHA256 ${SITE_DIR}/${name} digest)
  string(APPEND digests ${digest})
  list(APPEND names "'${name}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 HANREAD_SITE_VERSION)
list(JOIN names ", " HANREAD_SITE_FILES)
configure_file(${TEMPLATE} ${SITE_DIR}/hanread-offline.js @ONLY)

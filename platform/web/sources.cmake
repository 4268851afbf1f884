# The web display back-end (the page of the browser edition): sources added to the
# platform library.
list(APPEND PLATFORM_SOURCES
  web/web_backend.cpp
  web/web_document_source.cpp
  web/web_printable_text.cpp
  web/web_replace_file.cpp
  web/web_user_state_dirs.cpp
  web/web_wide_character.cpp
)

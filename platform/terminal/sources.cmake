# The terminal display back-end: sources and libraries added to the platform library.
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET chafa)
pkg_check_modules(TERMKEY REQUIRED IMPORTED_TARGET termkey)
list(APPEND PLATFORM_SOURCES
  terminal/terminal_backend.cpp
  terminal/terminal_keys.cpp
  terminal/terminal_picture.cpp
  terminal/terminal_session.cpp
)
list(APPEND PLATFORM_LIBRARIES PkgConfig::CHAFA PkgConfig::TERMKEY)

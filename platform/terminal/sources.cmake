# The terminal display back-end: sources and libraries added to the platform library.
hanread_static_package(CHAFA chafa)
# termkey.pc does not name the library it is built on.
hanread_static_package(TERMKEY termkey unibilium)
list(APPEND PLATFORM_SOURCES
  terminal/terminal_backend.cpp
  terminal/terminal_keys.cpp
  terminal/terminal_picture.cpp
  terminal/terminal_session.cpp
)
list(APPEND PLATFORM_LIBRARIES Static::CHAFA Static::TERMKEY)

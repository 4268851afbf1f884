# The terminal display back-end: sources and libraries added to the platform library.
list(APPEND PLATFORM_SOURCES terminal/terminal_backend.cpp)

# The sdl display back-end: sources and libraries added to the platform library.
list(APPEND PLATFORM_SOURCES sdl/sdl_backend.cpp)

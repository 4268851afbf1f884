// Process-wide set-up of the platform layer.
#pragma once

// Reads and checks the environment (HANREAD_VIDEO, HANREAD_KEYS, HANREAD_SNAPSHOTS,
// HANREAD_PALETTE, ...), chooses the display back-end, installs the signal handlers
// and replaces argv[0] by the absolute path of the running executable with symbolic
// links resolved. On bad settings it prints a message on stderr and exits with
// status 2, before any file is opened.
void platform_start(int argc, char** argv);

// The running executable's absolute path, links resolved; "" when it cannot be told.
const char* platform_executable_path();

// Set by SIGINT, SIGTERM and SIGHUP; the keyboard stand-in then delivers ESC.
bool platform_quit_requested();

// Readable once a quit signal has arrived (a byte is written to it): back-ends that
// wait on descriptors poll it beside their own, so no signal is missed between a test
// of platform_quit_requested() and a blocking wait. -1 before platform_start.
int platform_quit_fd();

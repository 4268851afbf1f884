// Directories a run may keep its files in: whether one can be written, and the
// user's own state directory, made when it is first needed.
#pragma once

// True when this process may create files in directory ("" is the current one).
bool directory_writable(const char* directory);

// Creates directory and any missing parent; the new ones are private to the user
// (mode 0700). Returns 0, or the errno value of the step that failed.
int make_private_directories(const char* directory);

// The user's state directory by the base-directory rules ($XDG_STATE_HOME, else
// ~/.local/state), an absolute path kept for the whole run; null when there is none.
const char* user_state_directory();

// The user's cache directory likewise ($XDG_CACHE_HOME, else ~/.cache).
const char* user_cache_directory();

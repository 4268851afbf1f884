// What the pager draws, on its own: for measuring it.
#pragma once

// Draws a prompt line as / draws its first one (over the page's last line, and on the
// status line of a back-end that has one); the page's frame is kept to be put back.
void pager_show_prompt_line(const char* utf8);

// STRTOOL: letter-case changes in place, ASCII letters only.
#pragma once

void str_upper(char* s);
void str_lower(char* s);

// The line chat: sysop and caller type into one shared conversation, each in its own colour,
// wrapped at 78 columns, with the word substitutions of WORDWRAP.CFG. Entered by F1 and F2.
#pragma once

#include <cstdint>

// mode 2 shows CHATSTA1 at the start, any other mode CHATSTAR. Returns when the sysop ends it.
void LineChat(uint8_t mode);

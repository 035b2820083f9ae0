// The split chat: the sysop's text in the upper half of the screen, the caller's in the lower half,
// each placed with absolute cursor moves inside the frame of the SPLIT display file. Entered by F3.
#pragma once

// Returns when the sysop ends it with ESC or F1.
void SplitChat();

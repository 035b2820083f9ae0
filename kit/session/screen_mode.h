// The local screen's text mode and its clear-and-redraw, shared by the emulator's clear-screen,
// the colour printer's @CLS@, the sysop keys and the shutdown.
#pragma once

void ApplyTextMode();
void ResetLocalScreen();

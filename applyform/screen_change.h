// Every change of screen in applyform: the old screen fades to black, the
// new one is drawn while the palette is dark, then it fades in.
#pragma once

// Fade out, clear the screen with the current background, draw_next, fade in.
void ChangeScreenWithFades(void (*draw_next)());

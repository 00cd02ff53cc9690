// The shell to DOS: the command interpreter runs on the real terminal, and
// the editor's screen comes back as it was.
#pragma once

namespace packedit {

// The interpreter D and F10 run: the program COMSPEC names; without one (unset
// or empty), the sysop's SHELL; without that too, /bin/sh.
const char* CommandInterpreter();

// Saves the 4000 bytes of text video memory, clears the screen, runs the
// command interpreter with an empty command tail and waits for it, then puts
// the saved screen back. A program that cannot start: nothing is reported.
// Cursor position, colour and shape are not restored.
void ShellToDos();

}  // namespace packedit

// The shell to DOS: the command interpreter named by COMSPEC runs on the
// real terminal, and the editor's screen comes back as it was.
#pragma once

namespace packedit {

// Saves the 4000 bytes of text video memory, clears the screen, runs the
// program named by COMSPEC with an empty command tail and waits for it, then
// puts the saved screen back. No COMSPEC, or a program that cannot start:
// nothing is reported. Cursor position, colour and shape are not restored.
void ShellToDos();

}  // namespace packedit

// The applyform program: title line, title screen, position menu and on to
// a form or the credits. It ends through platform::Exit with code 0.
#pragma once

// The program body as platform::RunProgram runs it; takes no arguments.
int ApplyformMain(int argc, char** argv);

// Every piece of applyform's global state back to how a fresh start finds it.
void ResetApplyform();

// The two texts of the title line, written where the program was started.
constexpr const char* kTitleLineText = "|CR|07qUORbEX AppLiCaTioN |15- |07Coded By|15: ";
constexpr const char* kTitleAuthorText = "|15Zyphrax |15.|07qUORBEX|15.|07mAZEFiRE|15.|07sKORN|15.|07lUMENA";

// The main routine's steps, after the platform's start-up (the QApplication):
// the guard, the splash while the databases open, the main form and the
// message loop, then the shut-down. Returns the exit code.
#pragma once

int RunProgram();

#pragma once
// The client's reader of the "[SISTEMA]" lines a server sends: game over,
// players out or gone, the match clock, chat, the orders to the client and
// the commands the server forwards to the client's command language. What
// the lines change lives in SysLines, ScoreRows and NetCmdQueue
// (ShellApi/HudTables.h), which the head-up display and the game read.
//
// The lines are network input: the body is cut to 255 characters, every
// field to its buffer, every number is checked against the table it
// indexes, and a line that breaks a rule changes nothing.

constexpr int kSystemLineBodyMax = 255;

// A command forwarded by the server is queued only when the command
// language allows it on a client (Cmd_QueuedLineAllowed): a server must not
// be able to start, open or write anything on a client.

// The whole received text, beginning with "[SISTEMA]"; always returns 1.
int Console_ParseSystemLine(const char* line);

#pragma once
// SIGINT and SIGTERM. From Plat_Init to Plat_Shutdown a signal is only
// noted; the next message pump (or Plat_PollSignal) takes it, posts the quit
// message and calls the program's hook, if it set one.

// What the program does once a signal's quit message is posted, called from
// the pump or poll that takes the signal: a program whose waits and long
// steps do not all return to its frame loop at once leaves from there. Null
// (the default, and after Plat_Shutdown) leaves the quit message to be taken.
typedef void (*PlatSignalHook)(void);
void Plat_SetSignalHook(PlatSignalHook hook);

// For work that runs long without pumping messages: takes a waiting signal
// as the pump would. Returns 1 when one was taken; otherwise costs the read
// of one flag.
int Plat_PollSignal(void);

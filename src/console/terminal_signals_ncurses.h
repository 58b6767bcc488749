// The signal side of the terminal session: what happens to the terminal
// when the program is interrupted, killed, crashes, is stopped or resized.
//
// Signals that end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT and the
// crash signals) give the terminal back from inside the handler, with only
// async-signal-safe work: the bytes that leave the full-screen mode, saved
// beforehand, and the terminal modes saved before the session began. Then
// the signal is raised again with its default action, so the exit status
// tells what happened. Ctrl+Z, SIGCONT and SIGWINCH are only noted here and
// acted on by the session the next time it draws or reads a key; a byte on
// eventFd() wakes a session that waits for keys.
//
// A program that must outlive its sessions (the resident copy) hands the
// handlers a hook of its own: it may keep the program going after an ending
// signal, and it is told of a crash before the program ends.
#pragma once

#include <string_view>

namespace selfdoc {

struct PendingSignals {
  bool resized = false;
  bool suspend = false;
  bool continued = false;
  bool ended = false;  // an ending signal the hook took: the session ends, the program goes on
};

// Called inside the handler of an ending or crash signal, after the
// terminal has been given back; async-signal-safe work only. For SIGINT,
// SIGTERM, SIGHUP and SIGQUIT, true keeps the program going: the session
// then ends at its next look (key waits answer Esc) and the handler stays.
// A crash signal takes its default action whatever the hook says.
using SignalHook = bool (*)(int signalNumber);
// Null (the default): every such signal ends the program.
void setSignalHook(SignalHook hook);
// What a hook's true does, for a program's own handler of a signal that
// came while no session ran: the session running or started next ends at
// its next look. Async-signal-safe.
void requestSessionEnd();

// Saves the modes of the terminal at ttyFd and installs the handlers. False
// when the wake-up pipe cannot be made.
bool installTerminalSignals(int ttyFd);
// Puts back the handlers that were there before.
void removeTerminalSignals();
// What the handlers write to the terminal on an abrupt way out.
void setEmergencyReset(std::string_view bytes);
// False while the session has given the terminal back (stopped by Ctrl+Z):
// a signal then ends the program without touching the terminal.
void setTerminalTaken(bool taken);
// The read end of the wake-up pipe, to poll together with the input.
int terminalEventFd();
// True when a signal waits to be taken; no system call, for hot paths.
bool signalsPending();
PendingSignals takePendingSignals();
// Stops the program as Ctrl+Z would have (the session has already given the
// terminal back) and returns once it is continued.
void stopUntilContinued();

}  // namespace selfdoc

// The pop-up client: what the hot key's tmux pop-up runs. It hands its
// terminal to the resident copy and waits until the copy says the pop-up is
// over; closing is then tmux's part (display-popup -E closes the pop-up when
// the client ends).
#pragma once

namespace selfdoc {

// Connects to the copy at `socketPath`, checks that it runs as this user,
// passes standard input (the pop-up's terminal) along with the variables of
// handedVariables, and returns once the copy answers "ended" or "busy" or
// goes away. Ctrl+C, Ctrl+\ and Ctrl+Z typed in the pop-up are the viewer's
// keys, not signals that would end the client under the viewer. Returns the
// exit status: 0, or 1 when standard input is no terminal.
int runPopUpClient(const char* socketPath);

}  // namespace selfdoc

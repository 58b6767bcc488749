// The pop-up client: what the hot key's tmux pop-up runs. It hands its
// terminal to the resident copy and waits until the copy says the pop-up is
// over; closing is then tmux's part (display-popup -E closes the pop-up when
// the client ends).
//
// The pop-up's terminal is the client's, not the copy's: the client is what
// tmux sends SIGWINCH to, and it passes every change of size on to the copy.
// And it is the one that can see that the copy does not answer: a copy that
// has not taken the pop-up within answerWaitMs, or that leaves typed keys
// unread for that long and then does not answer a ping either, is stopped
// or hung. The client then says so in the pop-up, for noticeMs or until a
// key, has tmux close the pop-up and ends, so the user is never left in a
// pop-up no key closes.
#pragma once

namespace selfdoc {

constexpr int answerWaitMs = 2000;
constexpr int noticeMs = 3000;
constexpr const char* noAnswerText = "The resident copy does not answer (it may be stopped or hung).";

// Connects to the copy at `socketPath`, checks that it runs as this user,
// passes standard input (the pop-up's terminal) along with the variables of
// handedVariables, and returns once the copy answers "ended" or "busy",
// goes away, or does not answer. Ctrl+C, Ctrl+\ and Ctrl+Z typed in the
// pop-up are the viewer's keys, not signals that would end the client under
// the viewer. Returns the exit status: 0, or 1 when standard input is no
// terminal.
int runPopUpClient(const char* socketPath);

}  // namespace selfdoc

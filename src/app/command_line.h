// SPDX-License-Identifier: MIT
#ifndef DORIX_COMMAND_LINE_H
#define DORIX_COMMAND_LINE_H

// What the command line asks of a device start, decided before anything on the device is
// touched: a mistyped option or a second start by hand must not disturb a running interface.
namespace startup
{

// Held by the running interface for its whole life.
constexpr const char *instanceLockPath = "/run/dorix.lock";

enum class Invocation {
    Run,     // a device start: Qt's own options only
    Help,    // --help: usage on standard output
    Version, // --version
    Refused, // an option neither dorix nor Qt takes: usage on standard error
};

// Looks at the arguments after the program name ("--check-page" is dispatched before this);
// `refused`, if given, receives the first argument refused or nullptr.
Invocation parseArguments(int argc, char *const argv[], const char **refused = nullptr);

// Answers a Help, Version or Refused invocation; returns the exit status (0, 0 or 2).
int answer(Invocation invocation, const char *program, const char *rejected);

// Takes the single-instance lock at `path` and keeps it until the process ends. False, with one
// line on standard error and in the log, when another process holds it. A lock that cannot be
// set up at all (no /run) costs one log line and lets the interface start: the screen matters
// more than the check.
bool takeInstanceLock(const char *path = instanceLockPath);

// Everything above in order, for the top of main(): returns -1 to go on with the device start,
// or the exit status to end with.
int handleCommandLine(int argc, char *const argv[]);

} // namespace startup

#endif

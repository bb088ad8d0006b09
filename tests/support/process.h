// Runs a command-line tool as a real process (found on PATH), for tests that compare against one.
#pragma once

#include <string>
#include <vector>

// Runs args[0] with args, standard input from /dev/null, and waits for it. Returns its exit
// status (-1 when it could not be started or did not exit normally); its standard output goes
// into output when that is given, its standard error is passed through.
int runProcess(const std::vector<std::string> &args, std::string *output = nullptr);

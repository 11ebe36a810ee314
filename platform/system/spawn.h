#pragma once
// Starting a program that lives on by itself (an installer): an argument
// vector and no shell, a session of its own, no descriptors of ours, and a
// reaper so it never stays a zombie.
#include <string>
#include <vector>

namespace wk {

// Starts program with argv[0] = program, then args; its working folder is
// workDir (for the child only; empty keeps ours). 0 when it was started,
// else the negated errno of the failed start (no such file, not
// executable, bad format, ...).
int StartDetachedProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir);

}  // namespace wk

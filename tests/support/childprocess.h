// Runs a piece of a test in a child process, for what must not hang the test or must run beside it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

// Forks; the child runs work and exits with its result. Returns the child's exit status once it
// ends, or nothing (after killing it) when it has not ended within the limit.
std::optional<int> runInChild(const std::function<int()>& work, std::chrono::milliseconds limit);

// A started child, waited for later.
class ChildProcess {
public:
  explicit ChildProcess(const std::function<int()>& work);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // The exit status; -1 when it did not exit normally.
  int wait();

private:
  int pid_ = -1;
};

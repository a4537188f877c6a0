/*
 * Runs a function in a forked child and turns its end into an exit status, either polling against
 * a limit or through an object that owns the child.
 */
#include "childprocess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

int startChild(const std::function<int()>& work) {
  const pid_t pid = ::fork();
  // _exit() keeps the child from running the parent's exit handlers and flushing its copied stdio
  // buffers.
  if (pid == 0) ::_exit(work());
  return pid;
}

int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

std::optional<int> runInChild(const std::function<int()>& work, std::chrono::milliseconds limit) {
  const pid_t pid = startChild(work);
  if (pid < 0) return std::nullopt;
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return statusOf(status);
}

ChildProcess::ChildProcess(const std::function<int()>& work) : pid_(startChild(work)) {}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

int ChildProcess::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Forgets the reaped child, so the destructor cannot signal a reused process number.
  pid_ = -1;
  return statusOf(status);
}

// Deadlines for what a test runs in its own process: a call into the code under test that
// could block (on another program's lock, say) and a child process it forks. Without one,
// a test that blocks sits until CTest's timeout and then says nothing of why.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace testlog {

// Gives what `call` returns, made on a thread of its own. When it has not returned after
// `deadline`, the process cannot go on (the blocked call holds the test's objects): it
// says that `what` blocked, runs `beforeExit` (to end the programs the test started) and
// exits with a failure at once.
template <typename Call>
std::invoke_result_t<Call> WithinDeadline(std::chrono::milliseconds deadline, const char* what,
                                          Call&& call,
                                          const std::function<void()>& beforeExit = {}) {
  std::packaged_task<std::invoke_result_t<Call>()> task(std::forward<Call>(call));
  auto result = task.get_future();
  std::thread worker(std::move(task));
  if (result.wait_for(deadline) != std::future_status::ready) {
    std::fprintf(stderr,
                 "%s had not returned after %lld ms: it is blocked, waiting for what never comes\n",
                 what, static_cast<long long>(deadline.count()));
    std::fflush(stderr);
    if (beforeExit) beforeExit();
    std::_Exit(EXIT_FAILURE);
  }
  worker.join();
  return result.get();
}

// Waits for the child process `child` to end, at most `deadline`; the status as waitpid
// gives it, or nothing when the child was still running then (it is killed and reaped).
inline std::optional<int> AwaitChild(pid_t child, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= end) break;
    ::usleep(2000);  // the child's end is a state only waitpid shows
  }
  ::kill(child, SIGKILL);
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return std::nullopt;
}

}  // namespace testlog

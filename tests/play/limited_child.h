// Runs a piece of a test in a child process under time and memory limits,
// so code that hangs or balloons fails the test instead of the machine.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define KVO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVO_TEST_ASAN 1
#endif
#endif

namespace playtest {

struct ChildRun {
  bool exited = false;  // ended by itself (not killed by the limits)
  int code = -1;        // its exit code
  long peakKb = 0;      // its peak resident memory
};

// Runs `body` in a child: `seconds` of CPU and wall time, `memoryBytes` of
// address space on top of what the test already has. The exit code is body's.
inline ChildRun RunLimited(int seconds, size_t memoryBytes, const std::function<int()> &body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
#ifndef KVO_TEST_ASAN
    rlimit now{};
    getrlimit(RLIMIT_AS, &now);
    // The address space in use now, from /proc, plus the allowance.
    size_t used = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
      unsigned long pages = 0;
      if (std::fscanf(f, "%lu", &pages) == 1) used = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
      std::fclose(f);
    }
    rlimit mem{used + memoryBytes, used + memoryBytes};
    setrlimit(RLIMIT_AS, &mem);
#else
    (void)memoryBytes;
#endif
    rlimit cpu{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds)};
    setrlimit(RLIMIT_CPU, &cpu);
    alarm(static_cast<unsigned>(seconds));  // a loader blocked in a read uses no CPU
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    std::fflush(nullptr);
    _exit(code);
  }
  ChildRun run;
  if (child < 0) return run;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.exited = WIFEXITED(status);
  run.code = run.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
  run.peakKb = usage.ru_maxrss;
  return run;
}

#define EXPECT_CHILD_OK(run)                                                        \
  do {                                                                              \
    const playtest::ChildRun r_ = (run);                                                    \
    EXPECT_TRUE(r_.exited) << "killed by signal " << -r_.code << " (time or memory)"; \
    EXPECT_EQ(r_.code, 0);                                                          \
  } while (0)

}  // namespace playtest

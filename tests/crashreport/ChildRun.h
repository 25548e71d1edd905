#pragma once
// Runs a crash-reporter fixture as a child process that writes its report
// to a log file, and gives back its exit status, the report and its console
// output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TextFiles.h"

struct TChildRun {
  int Status = 0;
  pid_t Pid = 0;  // when the runner knows it
  std::string Log, Out;
  // Whether the console output has this whole line.
  bool Says(const std::string& line) const { return ("\n" + Out).find("\n" + line + "\n") != std::string::npos; }
};

// `command` is the shell command without the log file, which is passed last.
// The files are named after `name` and this process: several test runs may
// share the temporary folder.
inline TChildRun RunReportingChild(const std::string& command, const std::string& name) {
  const std::string stem = ::testing::TempDir() + name + "-" + std::to_string(::getpid());
  const std::string log = stem + ".dlf", out = stem + ".out";
  std::remove(log.c_str());
  TChildRun run;
  run.Status = std::system(("exec " + command + " '" + log + "' >'" + out + "' 2>&1").c_str());
  run.Log = ReadFile(log);
  run.Out = ReadFile(out);
  std::remove(log.c_str());
  std::remove(out.c_str());
  return run;
}

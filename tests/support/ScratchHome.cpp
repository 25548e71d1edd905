// Gives the test process, and every process it starts, a home folder and
// XDG folders of its own in the temporary folder, set before any static
// initialiser of the libraries under test reads them: what a test leaves
// (a report archive saved to the documents folder, settings, state,
// caches) never reaches the user's own home. The folder goes when the
// process that made it ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Plain storage: the removal runs after the static objects are destroyed.
char ScratchHomeFolder[4096];
pid_t ScratchHomeOwner = 0;

void RemoveScratchHome() {
  // A forked child that exits leaves its parent's home alone.
  if (::getpid() != ScratchHomeOwner) return;
  std::error_code error;
  std::filesystem::remove_all(ScratchHomeFolder, error);
}

__attribute__((constructor(101))) void MakeScratchHome() {
  // A test program that runs itself again (a death test, a test in another
  // namespace) shares the home of the run that started it, which removes it.
  const char* home = std::getenv("HOME");
  const char* scratch = std::getenv("QUILL_SCRATCH_HOME");
  if (home && scratch && std::strcmp(home, scratch) == 0) return;
  std::string folder = ::testing::TempDir() + "QuillHome-XXXXXX";
  if (!::mkdtemp(folder.data())) {
    std::perror(("cannot make a home folder for the tests in " + ::testing::TempDir()).c_str());
    std::abort();
  }
  if (folder.size() >= sizeof ScratchHomeFolder) std::abort();
  folder.copy(ScratchHomeFolder, folder.size());
  ScratchHomeOwner = ::getpid();
  ::setenv("HOME", folder.c_str(), 1);
  ::setenv("QUILL_SCRATCH_HOME", folder.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (folder + "/.local/share").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (folder + "/.local/state").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (folder + "/.cache").c_str(), 1);
  std::atexit(RemoveScratchHome);
}

}  // namespace

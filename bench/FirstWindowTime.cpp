// Times a program's first windows under an X server: it listens for
// windows being mapped on the root window, then starts the program (so no
// map can be missed), and prints the milliseconds from the program's start
// to the first top-level window mapped (the splash here) and to the next
// other one (the main window). Windows that bypass the window manager
// (menus, tooltips, progress strips) do not count. The second is -1 when
// none comes within the wait.
// The program is then ended (SIGTERM, then SIGKILL) with its process group.
//   FirstWindowTime <seconds to wait> <program> [arguments...]
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: FirstWindowTime <seconds> <program> [arguments...]\n");
    return 2;
  }
  const double wait = std::atof(argv[1]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double times[2] = {-1, -1};
  int seen = 0;
  Window first = 0;
  const int fd = ConnectionNumber(display);
  while (seen < 2) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (elapsed > wait) break;
    if (!XPending(display)) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 20);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify || event.xmap.override_redirect) continue;
    if (seen == 1 && event.xmap.window == first) continue;
    first = event.xmap.window;
    times[seen++] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  std::printf("%.1f %.1f\n", times[0], times[1]);
  std::fflush(stdout);
  kill(-child, SIGTERM);
  for (int i = 0; i < 100 && waitpid(child, nullptr, WNOHANG) == 0; ++i) usleep(20000);
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  return times[0] < 0 ? 1 : 0;
}

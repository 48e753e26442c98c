// Starts a program and watches the X display as a user would, printing in milliseconds from its
// start: when its window is mapped, when the window first shows anything but the empty screen
// behind it (its first frame: Qt's windows have no background of their own), and when it has settled: unchanged for the
// quiet time, with the probed pixels (if any) of the given colours.
//   screen_settle [--quiet MS] [--timeout MS] [--probe X Y RRGGBB]... -- PROGRAM [ARG]...
// Output, one line each: "mapped MS", "frame MS", "settled MS" (the moment of the last change
// before the quiet time), or "timeout". The program is ended (SIGTERM) after that, and the tool
// waits until its window has gone. The program gets the moment of its start (CLOCK_MONOTONIC, in
// ms) in ORVANE_TRACE_START_MS, so its own start-up marks count from the same moment.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Probe {
  int x, y;
  unsigned long rgb;
};

struct Geometry {
  Window window = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
};

// The largest viewable top-level window (Qt also maps none or tiny helper windows).
Geometry shownWindow(Display* display) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  Geometry best;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return best;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, children[i], &a)) continue;
    if (a.map_state != IsViewable || a.c_class != InputOutput || a.width < 100 || a.height < 100) continue;
    if (unsigned(a.width) * unsigned(a.height) > best.width * best.height)
      best = {children[i], a.x, a.y, unsigned(a.width), unsigned(a.height)};
  }
  if (children) XFree(children);
  return best;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  double quiet = 100, timeout = 20000;
  std::vector<Probe> probes;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg == "--quiet" && i + 1 < argc) {
      quiet = std::atof(argv[++i]);
    } else if (arg == "--timeout" && i + 1 < argc) {
      timeout = std::atof(argv[++i]);
    } else if (arg == "--probe" && i + 3 < argc) {
      probes.push_back({std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::strtoul(argv[i + 3], nullptr, 16)});
      i += 3;
    } else {
      std::fprintf(stderr, "screen_settle: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: screen_settle [--quiet MS] [--timeout MS] [--probe X Y RRGGBB]... -- PROGRAM\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  // A window may go away between finding it and reading it.
  XSetErrorHandler(ignoreErrors);

  // The empty screen's colour, which a mapped window shows until it draws.
  XImage* empty = XGetImage(display, DefaultRootWindow(display), 0, 0, 1, 1, AllPlanes, ZPixmap);
  const unsigned long blank = empty ? XGetPixel(empty, 0, 0) & 0xffffff : 0;
  if (empty) XDestroyImage(empty);
  const double start = nowMs();
  const pid_t child = fork();
  if (child == 0) {
    // The program's own start-up marks count from this moment, as the figures here do.
    setenv("ORVANE_TRACE_START_MS", std::to_string(static_cast<long long>(start)).c_str(), 1);
    execvp(argv[i + 1], argv + i + 1);
    _exit(127);
  }
  double mapped = -1, frame = -1, settled = -1, changed = -1;
  std::vector<char> last;
  while (nowMs() - start < timeout) {
    const Geometry shown = shownWindow(display);
    if (!shown.window) {
      usleep(2000);
      continue;
    }
    if (mapped < 0) mapped = nowMs() - start;
    XImage* image = XGetImage(display, shown.window, 0, 0, shown.width, shown.height, AllPlanes, ZPixmap);
    const double at = nowMs() - start;
    if (!image) continue;
    const std::size_t size = std::size_t(image->bytes_per_line) * image->height;
    if (last.size() != size || std::memcmp(last.data(), image->data, size) != 0) {
      last.assign(image->data, image->data + size);
      changed = at;
      if (frame < 0) {
        for (int y = 0; y < image->height && frame < 0; y += 3)
          for (int x = 0; x < image->width; x += 3)
            if ((XGetPixel(image, x, y) & 0xffffff) != blank) {
              frame = at;
              break;
            }
      }
    } else if (frame >= 0 && at - changed >= quiet) {
      bool match = true;
      for (const Probe& p : probes)
        match = match && p.x < image->width && p.y < image->height && (XGetPixel(image, p.x, p.y) & 0xffffff) == p.rgb;
      if (match) settled = changed;
    }
    XDestroyImage(image);
    if (settled >= 0) break;
    usleep(3000);
  }
  if (mapped >= 0) std::printf("mapped %.0f\n", mapped);
  if (frame >= 0) std::printf("frame %.0f\n", frame);
  if (settled >= 0)
    std::printf("settled %.0f\n", settled);
  else
    std::printf("timeout\n");
  std::fflush(stdout);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  for (int tries = 0; tries < 500 && shownWindow(display).window; ++tries) usleep(10000);
  XCloseDisplay(display);
  return settled >= 0 ? 0 : 3;
}

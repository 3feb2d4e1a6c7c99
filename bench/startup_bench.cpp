// Start-up of Vantolo next to a bare Qt Widgets window: the time from launch
// until the program's main window is mapped on the X display, and the main
// process's resident memory once it has idled.
//
//   vantolo_bench_startup [--runs N] [--idle SECONDS] [--vantolo PATH] [--bare PATH]
//
// Runs on the current X display; on a machine without one, under xvfb-run.
// The two programs are launched alternately, N times each, after one launch
// of each that only warms the disk cache. The map is seen as an X event
// (MapNotify of a window whose _NET_WM_PID is the launched process), not by
// polling, so the figures carry no polling delay.
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int runs = 10;
    int idleSeconds = 5;
    std::string vantolo = VANTOLO_PROGRAM;
    std::string bare = BARE_WINDOW_PROGRAM;
};

struct XDisplay {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t pidAtom = 0;
};

struct Sample {
    double mappedMs = -1;
    double rssMB = -1;
};

bool parseOptions(int argc, char *argv[], Options *options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--runs" && hasValue)
            options->runs = std::atoi(argv[++i]);
        else if (arg == "--idle" && hasValue)
            options->idleSeconds = std::atoi(argv[++i]);
        else if (arg == "--vantolo" && hasValue)
            options->vantolo = argv[++i];
        else if (arg == "--bare" && hasValue)
            options->bare = argv[++i];
        else
            return false;
    }
    return options->runs > 0 && options->idleSeconds >= 0;
}

std::optional<XDisplay> openDisplay()
{
    XDisplay display;
    int screenNumber = 0;
    display.connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(display.connection))
        return std::nullopt;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(display.connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    display.root = screens.data->root;

    // Every window mapped as a child of the root (a top-level window, or the
    // frame a window manager puts around one) is reported to us.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(display.connection, display.root, XCB_CW_EVENT_MASK, &mask);

    const char name[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        display.connection, xcb_intern_atom(display.connection, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return std::nullopt;
    display.pidAtom = atom->atom;
    std::free(atom);
    xcb_flush(display.connection);
    return display;
}

std::optional<uint32_t> windowPid(const XDisplay &display, xcb_window_t window)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        display.connection,
        xcb_get_property(display.connection, 0, window, display.pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<uint32_t> pid;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        pid = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return pid;
}

// The window itself, or under a window manager the client inside its frame.
bool belongsTo(const XDisplay &display, xcb_window_t window, pid_t pid, int depth)
{
    if (windowPid(display, window) == static_cast<uint32_t>(pid))
        return true;
    if (depth == 0)
        return false;
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(display.connection, xcb_query_tree(display.connection, window), nullptr);
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    bool found = false;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = belongsTo(display, children[i], pid, depth - 1);
    std::free(tree);
    return found;
}

void drainEvents(const XDisplay &display)
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(display.connection))
        std::free(event);
}

pid_t launch(const std::string &program)
{
    // Its own process group, so that stopping it also reaches the browser
    // engine's helper processes.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &files, &attributes, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Milliseconds from `start` until a window of `pid` is mapped; -1 when the
// process ends first or nothing is mapped within the timeout.
double waitForMappedWindow(const XDisplay &display, pid_t pid, Clock::time_point start)
{
    const auto deadline = start + std::chrono::seconds(60);
    const int fd = xcb_get_file_descriptor(display.connection);
    while (Clock::now() < deadline && !xcb_connection_has_error(display.connection)) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(display.connection)) {
            const Clock::time_point seen = Clock::now();
            bool mapped = false;
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
                mapped = !map->override_redirect && belongsTo(display, map->window, pid, 2);
            }
            std::free(event);
            if (mapped)
                return std::chrono::duration<double, std::milli>(seen - start).count();
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return -1;
        pollfd readable{fd, POLLIN, 0};
        poll(&readable, 1, 100);
    }
    return -1;
}

// VmRSS, in MB (10^6 bytes).
double residentMB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) * 1024.0 / 1e6;
    }
    return -1;
}

void stop(pid_t pid)
{
    kill(-pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    bool reaped = false;
    while (Clock::now() < deadline) {
        if (!reaped && waitpid(pid, &status, WNOHANG) == pid)
            reaped = true;
        if (reaped && kill(-pid, 0) != 0)
            return;   // the whole group is gone
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    if (!reaped)
        waitpid(pid, &status, 0);
}

std::optional<Sample> measure(const XDisplay &display, const std::string &program, int idleSeconds)
{
    drainEvents(display);
    const Clock::time_point start = Clock::now();
    const pid_t pid = launch(program);
    if (pid < 0)
        return std::nullopt;
    Sample sample;
    sample.mappedMs = waitForMappedWindow(display, pid, start);
    if (sample.mappedMs >= 0) {
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        sample.rssMB = residentMB(pid);
    }
    stop(pid);
    // Let the helpers' exit and the X server settle before the next launch.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (sample.mappedMs < 0)
        return std::nullopt;
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: %s [--runs N] [--idle SECONDS] [--vantolo PATH] [--bare PATH]\n", argv[0]);
        return 2;
    }
    std::optional<XDisplay> display = openDisplay();
    if (!display) {
        std::fprintf(stderr, "No X display: run under a desktop or with xvfb-run.\n");
        return 2;
    }
    // Chromium refuses its sandbox as root, as scripts/run.sh knows.
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);

    struct Program {
        const char *name;
        std::string path;
        std::vector<double> mapped;
        std::vector<double> rss;
    };
    Program programs[] = {{"vantolo", options.vantolo, {}, {}}, {"bare window", options.bare, {}, {}}};

    for (Program &program : programs) {
        if (!measure(*display, program.path, 0)) {
            std::fprintf(stderr, "%s (%s) showed no window.\n", program.name, program.path.c_str());
            return 2;
        }
    }
    for (int run = 0; run < options.runs; ++run) {
        // Alternate which one goes first, so that neither always follows the other.
        for (int k = 0; k < 2; ++k) {
            Program &program = programs[(run + k) % 2];
            const std::optional<Sample> sample = measure(*display, program.path, options.idleSeconds);
            if (!sample) {
                std::fprintf(stderr, "run %d: %s showed no window.\n", run + 1, program.name);
                return 2;
            }
            program.mapped.push_back(sample->mappedMs);
            program.rss.push_back(sample->rssMB);
            std::printf("run %2d  %-11s  mapped after %7.1f ms  RSS %6.1f MB\n", run + 1, program.name,
                        sample->mappedMs, sample->rssMB);
            std::fflush(stdout);
        }
    }

    const double vantoloMapped = median(programs[0].mapped);
    const double bareMapped = median(programs[1].mapped);
    const double ratio = vantoloMapped / bareMapped;
    const double vantoloRss = median(programs[0].rss);
    std::printf("\nMedians of %d runs:\n", options.runs);
    std::printf("  window mapped: vantolo %.0f ms, bare window %.0f ms, ratio %.2f (goal: at most 1.1)\n",
                vantoloMapped, bareMapped, ratio);
    std::printf("  main process RSS after %d s idle: vantolo %.0f MB (goal: under 200), bare window %.0f MB\n",
                options.idleSeconds, vantoloRss, median(programs[1].rss));
    return ratio <= 1.1 && vantoloRss < 200 ? 0 : 1;
}

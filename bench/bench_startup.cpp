// Start-up figures, on an X display: from starting a program to its window
// being mapped, and for Quorvane to its first query reaching the search
// server when the query is typed the moment the window appears.
//
//   bench_startup RUNS QUORVANE BARE BARE_WITH_TEXT BARE_WITH_ENGINE FIXTURE_SERVER
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

pid_t Spawn(const std::vector<std::string> &args, int stdoutFd = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Waits for a top-level window to be mapped; the display watches the root.
std::optional<Window> AwaitMap(Display *display, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    const int fd = ConnectionNumber(display);
    while (Clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect)
                return event.xmap.window;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 5);
    }
    return std::nullopt;
}

void Type(Display *display, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(display, sym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
}

// Reads lines from the server until one names the search path.
bool AwaitRequest(int fd, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    std::string seen;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen.append(buffer, std::size_t(n));
        if (seen.find("/s?wd=") != std::string::npos)
            return true;
    }
    return false;
}

struct Figures {
    std::vector<double> map;
    std::vector<double> query;
};

void Print(const char *name, std::vector<double> values, double floor)
{
    if (values.empty()) {
        std::printf("%-44s %10s\n", name, "failed");
        return;
    }
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    std::printf("%-44s %10.1f %10.1f %10.1f", name, median, values.front(), values.back());
    if (floor > 0)
        std::printf(" %8.2fx", median / floor);
    std::printf("\n");
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s RUNS QUORVANE BARE BARE_WITH_TEXT BARE_WITH_ENGINE FIXTURE_SERVER\n",
                     argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::string quorvane = argv[2], bare = argv[3], bareText = argv[4], bareEngine = argv[5],
                      server = argv[6];

    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display: run under Xvfb (bench/startup.sh)\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    int serverOut[2];
    if (pipe(serverOut) != 0)
        return 1;
    const pid_t serverPid = Spawn({server}, serverOut[1]);
    close(serverOut[1]);
    char portLine[32] = {};
    for (std::size_t got = 0; got < sizeof portLine - 1 && !std::strchr(portLine, '\n');) {
        const ssize_t n = read(serverOut[0], portLine + got, 1);
        if (n <= 0)
            return 1;
        got += std::size_t(n);
    }
    const std::string port = std::to_string(std::atoi(portLine));

    Figures bareFigures, bareTextFigures, bareEngineFigures, quorvaneFigures;
    for (int run = 0; run < runs; ++run) {
        // Interleaved, so a slow moment of the machine hits every program alike.
        for (auto [program, figures] : {std::pair{&bare, &bareFigures}, std::pair{&bareText, &bareTextFigures},
                                        std::pair{&bareEngine, &bareEngineFigures},
                                        std::pair{&quorvane, &quorvaneFigures}}) {
            const bool isQuorvane = program == &quorvane;
            std::vector<std::string> args{*program};
            if (isQuorvane)
                args = {*program, "--webEngineArgs", "--host-resolver-rules=MAP www.baidu.com 127.0.0.1:" + port,
                        "--ignore-certificate-errors"};
            XSync(display, True);
            const auto start = Clock::now();
            const pid_t pid = Spawn(args);
            const std::optional<Window> window = AwaitMap(display, std::chrono::seconds(30));
            if (window) {
                figures->map.push_back(Millis(Clock::now() - start));
                if (isQuorvane) {
                    XSetInputFocus(display, *window, RevertToParent, CurrentTime);
                    for (const char digit : std::string("13800138000"))
                        Type(display, XK_0 + (digit - '0'));
                    Type(display, XK_Tab);
                    Type(display, XK_space);
                    XFlush(display);
                    if (AwaitRequest(serverOut[0], std::chrono::seconds(30)))
                        figures->query.push_back(Millis(Clock::now() - start));
                }
            }
            Stop(pid);
        }
    }
    Stop(serverPid);

    const double floor = Median(bareFigures.map);
    std::printf("%d runs each, milliseconds from start   %10s %10s %10s %9s\n", runs, "median", "min", "max",
                "vs floor");
    Print("bare Qt window: mapped (floor)", bareFigures.map, 0);
    Print("bare Qt window with one CJK label: mapped", bareTextFigures.map, floor);
    Print("bare Qt window linking WebEngine: mapped", bareEngineFigures.map, floor);
    Print("Quorvane: window mapped", quorvaneFigures.map, floor);
    Print("Quorvane: query typed at map reaches server", quorvaneFigures.query, floor);
    XCloseDisplay(display);
    return 0;
}

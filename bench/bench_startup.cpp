// Start-up figures, on an X display: from starting a program to its window
// being mapped, and for Quorvane to its first query reaching the search
// server when the query is typed the moment the window appears. Quorvane
// runs as built, with the browser its loader picks, and then with each
// binding built named by QUORVANE_BROWSER.
//
//   bench_startup RUNS QUORVANE BARE BARE_WITH_TEXT FIXTURE_SERVER
#include "BrowserModules.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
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

// The bindings built, as the window's loader names them.
std::vector<std::string> Bindings()
{
    std::vector<std::string> bindings;
    const std::string modules = kBrowserModules;
    for (std::size_t from = 0; from < modules.size();) {
        const std::size_t end = std::min(modules.find(',', from), modules.size());
        const std::string module = modules.substr(from, end - from);
        bindings.push_back(module.substr(module.find('-') + 1));
        from = end + 1;
    }
    return bindings;
}

// This process's environment with QUORVANE_BROWSER set to the binding, or
// removed when there is none.
std::vector<std::string> EnvironmentFor(const std::string &binding)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "QUORVANE_BROWSER=", 17) != 0)
            environment.emplace_back(*entry);
    }
    if (!binding.empty())
        environment.push_back("QUORVANE_BROWSER=" + binding);
    return environment;
}

// Starts the program in a process group of its own, so Stop() ends every
// process it started.
pid_t Spawn(const std::vector<std::string> &args, int stdoutFd = -1,
            const std::vector<std::string> &environment = EnvironmentFor({}))
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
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
    std::vector<char *> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string &e : environment)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Ends the program and whatever it started, and waits until all of it is
// gone, so no run starts beside the remains of the last one.
void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        if (!ended)
            usleep(20000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    kill(-pid, SIGKILL);
    for (int i = 0; i < 250 && kill(-pid, 0) == 0; ++i)
        usleep(20000);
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
    std::vector<double> afterMap; // the query's way to the server, from the map
};

void Print(const char *name, std::vector<double> values, double floor)
{
    if (values.empty()) {
        std::printf("%-70s %10s\n", name, "failed");
        return;
    }
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    std::printf("%-70s %10.1f %10.1f %10.1f", name, median, values.front(), values.back());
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

// The engine switches that point the search host at the fixture server, as
// the server itself gives them.
std::vector<std::string> EngineSwitches(const std::string &server, const std::string &port)
{
    std::vector<std::string> switches;
    int out[2];
    if (pipe(out) != 0)
        return switches;
    // Its own arguments, not a shell's line: a path with spaces stays one.
    const pid_t pid = Spawn({server, "--switches", port}, out[1]);
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return switches;
    }
    FILE *lines = fdopen(out[0], "r");
    char line[512];
    while (lines && std::fgets(line, sizeof line, lines)) {
        std::string word(line);
        if (!word.empty() && word.back() == '\n')
            word.pop_back();
        switches.push_back(word);
    }
    if (lines)
        std::fclose(lines);
    else
        close(out[0]);
    waitpid(pid, nullptr, 0);
    return switches;
}

// A whole positive number, or nothing.
std::optional<long> PositiveNumber(const char *text)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || (*end != '\0' && *end != '\n') || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s RUNS QUORVANE BARE BARE_WITH_TEXT FIXTURE_SERVER\n", argv[0]);
        return 2;
    }
    const std::optional<long> runCount = PositiveNumber(argv[1]);
    if (!runCount) {
        std::fprintf(stderr, "RUNS must be a positive number, not %s\n", argv[1]);
        return 2;
    }
    const int runs = int(*runCount);
    const std::string quorvane = argv[2], bare = argv[3], bareText = argv[4], server = argv[5];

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
    const std::optional<long> portNumber = PositiveNumber(portLine);
    if (!portNumber)
        return 1;
    const std::string port = std::to_string(*portNumber);

    // What runs: the two bare windows, then Quorvane as built ("" leaves the
    // choice to its loader) and with each binding named.
    struct Program {
        std::string name;
        std::vector<std::string> args;
        bool isQuorvane = false;
        std::string binding; // QUORVANE_BROWSER; empty for the loader's pick
        Figures figures;
    };
    std::vector<Program> programs = {
        {"bare Qt window", {bare}, false, {}, {}},
        {"bare Qt window with one CJK label", {bareText}, false, {}, {}},
    };
    std::vector<std::string> quorvaneArgs = {quorvane, "--webEngineArgs"};
    for (const std::string &word : EngineSwitches(server, port))
        quorvaneArgs.push_back(word);
    quorvaneArgs.push_back("--log-level=3");
    programs.push_back({"Quorvane as built", quorvaneArgs, true, {}, {}});
    const std::vector<std::string> bindings = Bindings();
    for (const std::string &binding : bindings)
        programs.push_back({"Quorvane, QUORVANE_BROWSER=" + binding, quorvaneArgs, true, binding, {}});

    for (int run = 0; run < runs; ++run) {
        // Interleaved, so a slow moment of the machine hits every program alike.
        for (Program &program : programs) {
            XSync(display, True);
            const auto start = Clock::now();
            const pid_t pid = Spawn(program.args, -1, EnvironmentFor(program.binding));
            const std::optional<Window> window = AwaitMap(display, std::chrono::seconds(30));
            if (window) {
                program.figures.map.push_back(Millis(Clock::now() - start));
                if (program.isQuorvane) {
                    XSetInputFocus(display, *window, RevertToParent, CurrentTime);
                    for (const char digit : std::string("13800138000"))
                        Type(display, XK_0 + (digit - '0'));
                    Type(display, XK_Tab);
                    Type(display, XK_space);
                    XFlush(display);
                    if (AwaitRequest(serverOut[0], std::chrono::seconds(30))) {
                        program.figures.query.push_back(Millis(Clock::now() - start));
                        program.figures.afterMap.push_back(program.figures.query.back() - program.figures.map.back());
                    }
                }
            }
            Stop(pid);
        }
    }
    Stop(serverPid);

    const double floor = Median(programs[0].figures.map);
    std::printf("%d runs each, milliseconds from start                          %10s %10s %10s %9s\n", runs, "median", "min",
                "max", "vs floor");
    Print("bare Qt window: mapped (floor)", programs[0].figures.map, 0);
    for (const Program &program : programs) {
        if (&program == &programs[0])
            continue;
        Print((program.name + ": mapped").c_str(), program.figures.map, floor);
        if (program.isQuorvane) {
            Print((program.name + ": query typed at map reaches server").c_str(), program.figures.query, floor);
            Print((program.name + ":   of which after the map").c_str(), program.figures.afterMap, 0);
        }
    }

    // The goals, from the figures of this one run.
    std::printf("\nGoals (medians)\n");
    const double label = Median(programs[1].figures.map), mapped = Median(programs[2].figures.map);
    if (label > 0 && mapped > 0)
        std::printf("  %-60s %8.2f   (goal <= 1.15) %s\n", "Quorvane as built mapped / CJK-label window mapped",
                    mapped / label, mapped / label <= 1.15 ? "met" : "MISSED");
    const auto queryOf = [&](const std::string &binding) {
        for (const Program &program : programs) {
            if (program.binding == binding)
                return Median(program.figures.query);
        }
        return 0.0;
    };
    const double chromium = queryOf("chromium"), webengine = queryOf("webengine");
    for (const Program &program : programs) {
        if (program.binding == "chromium" && !program.figures.afterMap.empty()) {
            const double afterMap = Median(program.figures.afterMap);
            std::printf("  %-60s %8.1f   (goal <= 300) %s\n", "Chromium: query typed at map to server, ms after the map",
                        afterMap, afterMap <= 300 ? "met" : "MISSED");
        }
    }
    if (chromium > 0 && webengine > 0)
        std::printf("  %-60s %+8.1f   (goal <= 0: Chromium no later) %s\n",
                    "query at map to server, Chromium - WebEngine, ms", chromium - webengine,
                    chromium <= webengine ? "met" : "MISSED");
    else
        std::printf("  %-60s %8s   (goal <= 0: Chromium no later)\n", "query at map to server, Chromium - WebEngine, ms",
                    "n/a");
    XCloseDisplay(display);
    return 0;
}

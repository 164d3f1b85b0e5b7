#pragma once
// What the benchmarks share about running a peer: a program started as posix_spawn takes it,
// its first output line, and the text rg is given (the content alone, one record a line).
#include "store/storetable.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace bench {

// A program's arguments and environment (this process's and extraEnv) as posix_spawn takes them.
struct CommandLine {
    std::vector<std::string> envStore;
    std::vector<char *> args, env;

    CommandLine(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv)
        : envStore(extraEnv)
    {
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        for (char **e = environ; *e; ++e)
            env.push_back(*e);
        for (auto &e : envStore)
            env.push_back(e.data());
        env.push_back(nullptr);
    }
};

struct Output {
    double ms = -1;        // -1: it could not be started
    std::string firstLine; // "0" when it printed nothing (rg, when nothing matched)
};

// Runs a program with extra environment, reading its output; its standard error is dropped.
inline Output runForOutput(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv)
{
    Output result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    CommandLine line(argv, extraEnv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, line.args[0], &actions, nullptr, line.args.data(), line.env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    if (rc == 0)
        waitpid(pid, &status, 0);
    if (rc == 0)
        result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result.firstLine = out.substr(0, out.find('\n'));
    if (result.firstLine.empty())
        result.firstLine = "0";
    return result;
}

// The content of each record on a line of its own, CR and LF made blanks: the same bytes the
// program searches, for rg.
inline void writeContentLines(const morvessa::StoreTable &table, const std::string &path)
{
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        line.assign(table.content.at(r));
        for (char &c : line)
            if (c == '\r' || c == '\n')
                c = ' ';
        out << line << '\n';
    }
}

} // namespace bench

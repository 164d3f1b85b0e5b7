#pragma once
// A program run as a whole process while its memory, and that of the processes it starts,
// is sampled: what the benchmarks that report memory share.
#include "peer.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Anonymous and shared resident memory of a process, and its whole resident size, in kB.
struct Memory {
    long keep = 0; // RssAnon + RssShmem: what the system cannot drop
    long all = 0;  // VmRSS, with mapped files
};

inline Memory memoryOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    Memory m;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        words >> key >> value;
        if (key == "RssAnon:" || key == "RssShmem:")
            m.keep += value;
        else if (key == "VmRSS:")
            m.all = value;
    }
    return m;
}

inline std::vector<pid_t> childrenOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> out;
    pid_t c;
    while (in >> c)
        out.push_back(c);
    return out;
}

struct Run {
    double ms = -1;
    Memory peak; // of the process tree, summed over its processes at each sample
    bool ok = false;
};

// Runs a program (output thrown away) with extra environment, sampling the memory of it
// and its children every millisecond.
inline Run runProcess(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv = {},
                      bool showErrors = false)
{
    CommandLine line(argv, extraEnv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!showErrors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, line.args[0], &actions, nullptr, line.args.data(), line.env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    int status = 0;
    for (;;) {
        Memory sum = memoryOf(pid);
        for (pid_t c : childrenOf(pid)) {
            const Memory m = memoryOf(c);
            sum.keep += m.keep;
            sum.all += m.all;
        }
        run.peak.keep = std::max(run.peak.keep, sum.keep);
        run.peak.all = std::max(run.peak.all, sum.all);
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    return run;
}

} // namespace bench

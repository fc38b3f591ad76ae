// A child process of a benchmark with its standard output on a pipe (its
// standard error to /dev/null), the lines it prints, its memory and its
// processor time; stopped with SIGTERM and waited for when it goes, and
// reaped when it is found ended.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// The folder of the running benchmark, where the programs it starts lie.
inline std::string ProgramFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return "./";
    std::string folder(path, static_cast<size_t>(n));
    return folder.substr(0, folder.rfind('/') + 1);
}

// A child process with its standard output on a pipe.
class CChild {
public:
    CChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The given variables take the place of the same names in this
        // process's environment.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(extraEnv.begin(), extraEnv.end(),
                             [&name](const std::string& extra) { return extra.rfind(name, 0) == 0; }))
                env.push_back(entry);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
    }
    ~CChild()
    {
        Stop();
        if (m_out >= 0)
            close(m_out);
    }

    // Reads the output until a line starts with prefix; false at the end of
    // the output or after timeoutMs.
    bool WaitForLine(const char* prefix, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (size_t at; (at = m_buffer.find('\n')) != std::string::npos;) {
                const std::string line = m_buffer.substr(0, at);
                m_buffer.erase(0, at + 1);
                if (line.rfind(prefix, 0) == 0) {
                    m_line = line;
                    return true;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{m_out, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = read(m_out, chunk, sizeof(chunk));
            if (n <= 0)
                return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    // A field of /proc/<pid>/status in MB ("VmRSS", "VmHWM").
    double MemoryMb(const char* field) const
    {
        FILE* f = fopen(("/proc/" + std::to_string(m_pid) + "/status").c_str(), "r");
        if (!f)
            return 0;
        char line[256];
        double kb = 0;
        while (fgets(line, sizeof(line), f))
            if (strncmp(line, field, strlen(field)) == 0 && line[strlen(field)] == ':')
                kb = atof(line + strlen(field) + 1);
        fclose(f);
        return kb / 1024.0;
    }
    // Processor time of the process so far, user + system, in seconds.
    double CpuSeconds() const
    {
        FILE* f = fopen(("/proc/" + std::to_string(m_pid) + "/stat").c_str(), "r");
        if (!f)
            return 0;
        char line[1024];
        const bool read = fgets(line, sizeof(line), f) != nullptr;
        fclose(f);
        const char* after = read ? strrchr(line, ')') : nullptr;
        unsigned long user = 0, system = 0;
        // Fields after the name: state (3) ... utime (14), stime (15).
        if (!after || sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
            return 0;
        return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // Whether the child still runs. One that ended is reaped here: until it
    // is, a child that ended is a zombie that kill(pid, 0) still finds.
    bool Running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        const pid_t reaped = waitpid(m_pid, &status, WNOHANG);
        if (reaped == 0)
            return true;
        m_pid = -1; // ended and reaped (or no child of this process any more)
        return false;
    }
    int Wait()
    {
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid)
            m_pid = -1;
        return status;
    }
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        Wait();
    }
    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The line WaitForLine found.
    const std::string& Line() const { return m_line; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    std::string m_line;
};

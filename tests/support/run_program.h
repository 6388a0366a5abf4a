// Runs a program of the system or of the build and waits for it, or starts
// it to run beside the test: the arguments go to it as they are (no shell),
// with extra environment variables, its output streams into files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace kestrovan::test {

struct TProgramRun {
    std::string program;                 // a path, or a name found on PATH
    std::vector<std::string> arguments;  // after the program's name
    std::vector<std::string> environment;  // "NAME=value", added to this process's environment
    std::string output = "/dev/null";    // where its standard output goes
    std::string errors = "/dev/null";    // and its standard error
};

// Starts the program without waiting for it: its process id, or -1 when it
// could not be started.
inline pid_t StartProgram(const TProgramRun& run) {
    std::vector<std::string> args = run.arguments;
    std::vector<char*> argv;
    std::string program = run.program;
    argv.push_back(program.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = run.environment;
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, run.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program.c_str(), &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    return failed != 0 ? -1 : pid;
}

// Waits for a started program: its exit status, 128 + the signal when a
// signal ended it, or -1.
inline int WaitForProgram(pid_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// The exit status, 128 + the signal when a signal ended it, or -1 when it
// could not be started.
inline int RunProgram(const TProgramRun& run) { return WaitForProgram(StartProgram(run)); }

}  // namespace kestrovan::test

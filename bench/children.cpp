/*
 * Forks a command, looked up through PATH, and reaps it with wait4, which hands back that one
 * child's exit status and resource usage together.
 */
#include "children.h"

#include <QElapsedTimer>
#include <QFile>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace benchkit {

pid_t startChild(const QStringList &command, bool quiet)
{
    std::vector<QByteArray> bytes;
    for (const QString &argument : command)
        bytes.push_back(QFile::encodeName(argument));
    // These pointers borrow the buffers held in bytes, which must therefore be complete before the
    // first pointer is taken.
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (quiet) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

ChildRun runChild(const QStringList &command)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = startChild(command, true);
    ChildRun ran;
    if (pid < 0)
        return ran;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ran.seconds = double(timer.nsecsElapsed()) / 1e9;
    // Linux counts ru_maxrss in KiB.
    ran.peakMiB = double(usage.ru_maxrss) / 1024.0;
    ran.faults = double(usage.ru_minflt + usage.ru_majflt);
    // A child ended by signal 9 gives 137; one whose command could not be executed gives 127.
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ran;
}

} // namespace benchkit

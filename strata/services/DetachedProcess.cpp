#include "strata/services/DetachedProcess.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace strata
{

bool startDetachedProcess (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    // Everything the children use is made before forking: past the fork only plain system calls.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.toRawUTF8()));
    argv.push_back (nullptr);

    // Closed without a byte by a successful exec (close-on-exec); a failed one writes a byte first.
    int report[2];
    if (pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const pid_t middle = fork();
    if (middle < 0)
    {
        close (report[0]);
        close (report[1]);
        return false;
    }

    if (middle == 0)
    {
        // The middle child only starts the program and leaves at once, so the program is adopted by
        // init, which reaps it when it ends.
        close (report[0]);
        const pid_t program = fork();
        if (program == 0)
        {
            setsid();
            const int null = open ("/dev/null", O_RDWR);
            if (null >= 0)
            {
                dup2 (null, STDIN_FILENO);
                dup2 (null, STDOUT_FILENO);
                dup2 (null, STDERR_FILENO);
            }
            // The host's own files (sockets, devices, project files) stay with the host. Kernels
            // before 5.11 lack the one call; there every possible descriptor is marked instead.
            if (close_range (3, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
            {
                rlimit limit{};
                const rlim_t end = getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                       ? std::min<rlim_t> (limit.rlim_cur, 1 << 16)
                                       : 1 << 16;
                for (int descriptor = 3; descriptor < (int)end; ++descriptor)
                    fcntl (descriptor, F_SETFD, FD_CLOEXEC);
            }
            execvp (argv[0], argv.data());
            const char failed = 1;
            [[maybe_unused]] const auto written = write (report[1], &failed, 1);
            _exit (127);
        }
        if (program < 0)
        {
            const char failed = 1;
            [[maybe_unused]] const auto written = write (report[1], &failed, 1);
        }
        _exit (0);
    }

    close (report[1]);
    int status = 0;
    while (waitpid (middle, &status, 0) < 0 && errno == EINTR)
    {
    }

    char failed = 0;
    ssize_t got;
    do
        got = read (report[0], &failed, 1);
    while (got < 0 && errno == EINTR);
    close (report[0]);
    return got == 0;
}

} // namespace strata

// A compiled program for the desktop services' tests to start: it writes what it was started
// with to the file named by TENMADO_RECORD, as their script does ($0, the argument count, each
// argument, the working folder), so a test sees that a real executable ran, and how; and last,
// the file descriptors it was given.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string given = "descriptors:";
    for (int fd = 0; fd < 1024; ++fd) {
        if (fcntl(fd, F_GETFD) != -1)
            given += " " + std::to_string(fd);
    }
    const char* record = std::getenv("TENMADO_RECORD");
    if (!record)
        return 1;
    const std::string part = std::string(record) + ".part";
    FILE* out = std::fopen(part.c_str(), "w");
    if (!out)
        return 1;
    std::fprintf(out, "%s\n%d\n", argv[0], argc - 1);
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    char folder[PATH_MAX];
    std::fprintf(out, "%s\n%s\n", getcwd(folder, sizeof folder) ? folder : "", given.c_str());
    const bool written = std::fclose(out) == 0;
    return written && std::rename(part.c_str(), record) == 0 ? 0 : 1;
}

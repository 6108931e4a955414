#include <cstdio>
#include <cstring>

// Program entry. Only the version query exists so far; the rest of the command line
// and the window come with the application shell.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("murrel-quindle %s\n", MQ_VERSION);
        return 0;
    }
    std::fprintf(stderr, "murrel-quindle: could not start: the window is not available in this build\n");
    return 1;
}

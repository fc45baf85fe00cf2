/* outside_reading.c: a program outside the project that reads a file as the
 * pfhtools programs do, through libpfhreading: prints how many headers the
 * walk gives, its reports and its status. */
#include <fcntl.h>
#include <pfh/reading.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    struct pfh_event e;
    unsigned long headers = 0;
    pfh_walker* w;
    int fd;
    if (argc != 2 || (fd = open(argv[1], O_RDONLY)) < 0) return 2;
    w = pfh_walker_new(fd, NULL);
    close(fd);
    if (w == NULL) return 2;
    while (pfh_walker_next(w, &e) != PFH_EVENT_END) {
        if (e.kind == PFH_EVENT_HEADER) ++headers;
        if (e.text[0] != '\0') printf("%s\n", e.text);
    }
    printf("%lu headers, status %d\n", headers, pfh_walker_status(w));
    pfh_walker_free(w);
    return 0;
}

/* c_reading_test.c: the C interface of the reading used from C99, over the
 * shared library. Each fixture is walked from a regular file and through a
 * pipe, and its events, written out one to a field, are compared with what
 * the tools report of it; single files made by the writer are checked.
 * Prints one line per failed check; the status is the number of them. */
#define _POSIX_C_SOURCE 200809L /* fileno, pipe */

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "pfh/pfh.h"
#include "pfh/reading.h"

/* Counted up by expect and returned by main, so 0 means that all comparisons held. */
static int failures;

static void expect(const char* what, const char* got, const char* want) {
    if (strcmp(got, want) != 0) {
        printf("failed: %s\n  got:  %s\n  want: %s\n", what, got, want);
        ++failures;
    }
}

/* A file holding `n` bytes, at its start. */
static FILE* file_of(const char* bytes, size_t n) {
    /* A temporary file vanishes when closed, so nothing needs to be removed. The flush matters
       because the readers use the descriptor below the stream and would not see bytes still in its
       buffer. */
    FILE* f = tmpfile();
    if (f == NULL || fwrite(bytes, 1, n, f) != n || fflush(f) != 0) {
        perror("tmpfile");
        /* Status 99 marks a failure to set up a fixture, apart from the count of failed checks. */
        exit(99);
    }
    /* Writing left the offset at the end of the data. pfh_check_single does not rewind, so it
       would otherwise find nothing to read. */
    rewind(f);
    return f;
}

/* Indexed by the event's kind, so the order of the names must follow the values of the PFH_EVENT
   constants. */
static const char* kEventNames[] = {"end",        "header",       "skipped", "cut_off",  "too_long", "runs_over",
                                    "read_error", "size_differs", "not_pfh", "bad_item", "stopped",  "empty"};

/* The walk of `fd` in short: "kind K|EVENT OFFSET LENGTH[: TEXT]|...|status S". */
static void walk(int fd, const struct pfh_walk_options* options, char* out, size_t size) {
    /* The caller keeps fd and closes it; the walker has its own duplicate. */
    pfh_walker* w = pfh_walker_new(fd, options);
    struct pfh_event e;
    size_t at;
    if (w == NULL) {
        snprintf(out, size, "no walker");
        return;
    }
    /* The kind is asked for before the first step, so the line shows how the input was classified
       rather than what the walk found. */
    at = (size_t)snprintf(out, size, "kind %d", pfh_walker_kind(w));
    /* The test comes after the body so that the closing event is written out as well. A read error
       ends the walk too, since no end event need follow it. */
    do {
        pfh_walker_next(w, &e);
        at += (size_t)snprintf(out + at, size - at, "|%s", kEventNames[e.kind]);
        if (e.kind != PFH_EVENT_END) {
            at += (size_t)snprintf(out + at, size - at, " %llu %llu", (unsigned long long)e.offset,
                                   (unsigned long long)e.length);
        }
        if (e.text[0] != '\0') at += (size_t)snprintf(out + at, size - at, ": %s", e.text);
        /* Just the first offset of the list is shown. An item 0 with data gives a runs_over event
           with an empty list, and then no bracket is written. */
        if (e.kind == PFH_EVENT_RUNS_OVER && e.over_count > 0) {
            at += (size_t)snprintf(out + at, size - at, " [%llu]", (unsigned long long)e.over[0]);
        }
    } while (e.kind != PFH_EVENT_END && e.kind != PFH_EVENT_READ_ERROR && at < size);
    /* The status is read after the last event, when it can take in all that the walk met. */
    snprintf(out + at, size - at, "|status %d", pfh_walker_status(w));
    pfh_walker_free(w);
}

/* The header of 12 bytes: item 1 (file number 1), the terminator. */
#define H "\xAA\x55\x01\x00\x04\x01\x00\x00\x00\x00\x00\x00"

struct walk_case {
    const char* what;
    const char* bytes;
    /* The length is given apart from the bytes because they hold zeros, at which strlen would
       stop. */
    size_t size;
    const char* from_file;
    const char* from_pipe; /* NULL: as from the file */
};

/* Offsets follow from the lengths: in "bytes between headers" the first header takes 0 to 11, the
   three stray bytes 12 to 14, and the next header starts at 15, 27 bytes in all. In "an item 0
   with data" the first header has 9 bytes: two of magic, four for the item at offset 2, three for
   the terminator. */
static const struct walk_case kWalks[] = {
    {"two headers", H H, 24, "kind 3|header 0 12|header 12 12|end|status 0", NULL},
    {"bytes between headers", H "xyz" H, 27,
     "kind 3|header 0 12|skipped 12 3: skipped 3 bytes at offset 12|header 15 12|end|status 1", NULL},
    {"a stray byte in front", "x" H H, 25,
     "kind 3|skipped 0 1: skipped 1 byte at offset 0|header 1 12|header 13 12|end|status 1", NULL},
    {"an item 0 with data", "\xAA\x55\x00\x00\x01Z\x00\x00\x00" H, 21,
     "kind 3|header 0 9|runs_over 0 0: header at offset 0: an item 0 with data at offset 2, before the "
     "terminator|header 9 12|end|status 1",
     NULL},
    {"the end cut off", H H "\xAA\x55\x01\x00\x04\x01", 30,
     "kind 3|header 0 12|header 12 12|cut_off 24 6: header cut off at offset 24|end|status 1", NULL},
    {"one header and a body", H "body", 16,
     "kind 2|header 0 12|size_differs 0 0: a single PFH file, DAMAGED (file size missing)|end|status 1", NULL},
    {"no header at all", "abc", 3, "kind 1|not_pfh 0 0: not a PFH file (no header at its start)|end|status 1", NULL},
    {"empty", "", 0, "kind 0|empty 0 0: not a PFH file (empty)|end|status 1", NULL},
};

static void walks(void) {
    size_t i;
    char got[1024], what[128];
    for (i = 0; i < sizeof kWalks / sizeof kWalks[0]; ++i) {
        const struct walk_case* c = &kWalks[i];
        FILE* f = file_of(c->bytes, c->size);
        int p[2];
        /* Null options, so the kind is found from the bytes and the default limit holds. */
        walk(fileno(f), NULL, got, sizeof got);
        snprintf(what, sizeof what, "%s, from a file", c->what);
        expect(what, got, c->from_file);
        fclose(f);
        /* The bytes are written before anyone reads, which works because these fixtures are far
           smaller than a pipe's buffer; a large one would block here. */
        if (pipe(p) != 0 || write(p[1], c->bytes, c->size) != (ssize_t)c->size) {
            perror("pipe");
            exit(99);
        }
        /* The writing end must be closed before the walk, or the reader would wait for more bytes
           and not meet the end of the input. */
        close(p[1]);
        walk(p[0], NULL, got, sizeof got);
        close(p[0]);
        snprintf(what, sizeof what, "%s, through a pipe", c->what);
        /* A null from_pipe means that seekable and unseekable input must give the same events. */
        expect(what, got, c->from_pipe != NULL ? c->from_pipe : c->from_file);
    }
}

static void options(void) {
    /* The fields are the kind to assume, the way of reading and the input limit, where 0 asks for
       the default. The same 16 bytes are taken for a damaged single file in kWalks; forced to a
       directory, the four bytes of "body" become a skipped stretch. */
    static const struct pfh_walk_options directory = {PFH_AS_DIRECTORY, PFH_READ_SALVAGE, 0};
    /* Salvage finds the header at offset 15 in these bytes, as kWalks shows. Reading by steps does
       not resume there, so all that follows the first header is skipped: 27 - 12 = 15 bytes. */
    static const struct pfh_walk_options step = {PFH_AS_FOUND, PFH_READ_STEP, 0};
    char got[1024];
    FILE* f = file_of(H "body", 16);
    walk(fileno(f), &directory, got, sizeof got);
    expect("--as-directory", got, "kind 3|header 0 12|skipped 12 4: skipped 4 bytes at offset 12|end|status 1");
    fclose(f);
    f = file_of(H "xyz" H, 27);
    walk(fileno(f), &step, got, sizeof got);
    expect("--step", got, "kind 3|header 0 12|skipped 12 15: skipped 15 bytes at offset 12|end|status 1");
    fclose(f);
}

/* A pipe longer than --max-input: read up to it, then stopped. */
static void limits(void) {
    /* The limit of 30 falls inside the third of three 12-byte headers: two fit in 24 bytes and 6
       bytes of the third are left, hence the cut off header and then the stop. Status 2 sets this
       apart from damage, which gives 1. */
    static const struct pfh_walk_options small = {PFH_AS_FOUND, PFH_READ_SALVAGE, 30};
    char got[1024];
    int p[2];
    if (pipe(p) != 0 || write(p[1], H H H, 36) != 36) {
        perror("pipe");
        exit(99);
    }
    close(p[1]);
    walk(p[0], &small, got, sizeof got);
    close(p[0]);
    expect("--max-input=30 through a pipe", got,
           "kind 3|header 0 12|header 12 12|cut_off 24 6: header cut off at offset 24|stopped 30 0: read stopped at 30 "
           "bytes (--max-input)|end|status 2");
}

static void refusals(void) {
    /* Opening a folder for reading succeeds, so the refusal has to come from pfh_walker_new. */
    const int folder = open(".", O_RDONLY);
    /* Cleared first, so that a value left by an earlier call cannot pass for the expected one. */
    errno = 0;
    /* The two strings given to expect always differ; it is called here just to print and count the
       failure. */
    if (pfh_walker_new(folder, NULL) != NULL || errno != EISDIR) expect("a folder", "a walker", "EISDIR");
    close(folder);
    errno = 0;
    if (pfh_walker_new(-1, NULL) != NULL || errno != EBADF) expect("no descriptor", "a walker", "EBADF");
}

/* A single PFH file made by the writer, finished, with `body`. */
static FILE* single_file(const char* body, int damage) {
    pfh_fields fields;
    FILE* f = tmpfile();
    /* Clears the struct before the two fields are set, since a local struct starts with
       indeterminate values. */
    pfh_clear_fields(&fields);
    fields.file_number = 0x1234;
    fields.title = "test";
    /* The order matters: the header is finished after the body is written, so that what it stores
       can agree with the body. */
    if (f == NULL || pfh_write_header(&fields, f) != 0 || fputs(body, f) < 0 || pfh_finish_header(f) != 0) {
        perror("single file");
        exit(99);
    }
    /* The last byte of the body, a newline, becomes '!' after the header was finished. The length
       stays the same, so the file size check still passes, while the byte sum grows by 0x21 - 0x0A
       = 23 and the body checksum fails. */
    if (damage) {
        fseek(f, -1, SEEK_END);
        fputc('!', f);
    }
    fflush(f);
    rewind(f);
    return f;
}

/* The check of `f` in short: "STATUS VERDICT|REASON|HEADER FOUND|FIRST CHECK". */
static void checked(const char* what, FILE* f, const char* want) {
    struct pfh_check_result r;
    char got[256];
    const size_t n = strlen(want);
    if (pfh_check_single(fileno(f), &r) != 0) exit(99);
    /* Without a header the checks were not filled in, so the first name is null and "-" is printed
       in its place. */
    snprintf(got, sizeof got, "%d %s|%s|%d|%s %d", r.status, r.verdict, r.reason, r.header_found,
             r.checks[0].name != NULL ? r.checks[0].name : "-", r.checks[0].ok);
    /* A want ending in "*" is a prefix. */
    if (want[n - 1] == '*' && strlen(got) >= n - 1) {
        /* Cuts the result to the length of the prefix and ends it in "*", so that a plain
           comparison will do. This leaves out the checksum values, which the test does not fix. */
        got[n - 1] = '*';
        got[n] = '\0';
    }
    expect(what, got, want);
    /* The strings of r are freed here, so got had to be written before. The stream is closed too:
       callers hand over f. */
    pfh_check_release(&r);
    fclose(f);
}

static void checks(void) {
    checked("an intact single file", single_file("73 de the file server\r\n", 0), "0 intact||1|file size 1");
    checked("a changed body byte", single_file("73 de the file server\r\n", 1), "1 DAMAGED (body checksum: *");
    checked("an empty file", file_of("", 0), "1 empty|empty|0|- 0");
    checked("no header", file_of("abc", 3), "1 not a PFH file|not a PFH file|0|- 0");
}

int main(void) {
    walks();
    options();
    limits();
    refusals();
    checks();
    return failures;
}

/* pfh_reading.h (installed as <pfh/reading.h>): the reading of the tools,
 * from C.
 *
 * The library libpfhreading.so.1 reads a file as pfhls, pfhdump and
 * pfhextract read it: a walker tells the input's kind, then hands out its
 * headers in file order, every stretch that is not one, and the reports
 * about the file, each with its offset, its length and the words a tool
 * prints after "PROG: FILE: "; a check gives a single PFH file's verdict
 * as `pfhdump --check --as-single` says it. The rule of the reading (the
 * kind, salvage, headers cut off or running over others) is stated in full
 * in docs/pfh-format.md; the functions are listed in pfh_reading(3).
 *
 * The header is C99 and C++. Functions never print. Texts and bytes that a
 * function hands out belong to the object they came from and stay valid as
 * that object's page says; nothing is for the caller to free but the
 * objects themselves, with their own functions. Text from files is handed
 * out as the file holds it, never escaped. */
#ifndef PFH_READING_H_
#define PFH_READING_H_

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The kind of an input, as the walker tells it before the first event. */
enum pfh_input_kind {
    PFH_INPUT_EMPTY = 0,    /* no bytes at all */
    PFH_INPUT_NOT_PFH = 1,  /* no header at its start */
    PFH_INPUT_SINGLE = 2,   /* one header, then the file's body */
    PFH_INPUT_DIRECTORY = 3 /* headers back to back */
};

/* What the walker is told of the input (the tools' --as-single,
 * --as-directory, --step and --max-input). Zero for the tools' defaults. */
enum pfh_as { PFH_AS_FOUND = 0, PFH_AS_SINGLE = 1, PFH_AS_DIRECTORY = 2 };
enum pfh_reading_way { PFH_READ_SALVAGE = 0, PFH_READ_STEP = 1 };
struct pfh_walk_options {
    int as;             /* enum pfh_as */
    int reading;        /* enum pfh_reading_way */
    uint64_t max_input; /* the most bytes read of a pipe or device (--max-input); 0: 4 GiB */
};

/* The events of a walk, in file order. */
enum pfh_event_kind {
    PFH_EVENT_END = 0,          /* the input has ended; nothing more comes */
    PFH_EVENT_HEADER = 1,       /* a header: `length` bytes at `data`, at `offset` */
    PFH_EVENT_SKIPPED = 2,      /* `length` bytes at `offset` that are not a header */
    PFH_EVENT_CUT_OFF = 3,      /* a header at `offset` that the input's end cuts off */
    PFH_EVENT_TOO_LONG = 4,     /* stepping: a magic at `offset` with no header end near it (the walk ends) */
    PFH_EVENT_RUNS_OVER = 5,    /* the header at `offset` (the event before) is damaged: it runs over the
                                   headers at `over`, or holds an item 0 with data at `stray_at`, or both */
    PFH_EVENT_READ_ERROR = 6,   /* a read error, its number in `error`; nothing more comes */
    PFH_EVENT_SIZE_DIFFERS = 7, /* the single PFH file's size is not its length (after its header) */
    PFH_EVENT_NOT_PFH = 8,      /* no header found in the input */
    PFH_EVENT_BAD_ITEM = 9,     /* the header at `offset` (the event before) holds an item of a length its
                                   kind does not accept, or a second item of an id held once */
    PFH_EVENT_STOPPED = 10,     /* a pipe or device read up to its limit (`offset`) goes on; nothing more comes */
    PFH_EVENT_EMPTY = 11        /* the input holds no byte */
};

struct pfh_event {
    int kind;        /* enum pfh_event_kind */
    uint64_t offset; /* from the input's start */
    uint64_t length;
    const uint8_t* data;  /* HEADER: its bytes */
    const uint64_t* over; /* RUNS_OVER: the offsets of the headers it ran over, `over_count` of them */
    size_t over_count;
    int stray; /* RUNS_OVER: 1 when the header holds an item 0 with data, at `stray_at` */
    uint64_t stray_at;
    int error;        /* READ_ERROR: the error number */
    const char* text; /* the words after "PROG: FILE: "; "" for HEADER and END */
};

typedef struct pfh_walker pfh_walker;

/* A walker over the file open at descriptor `fd` (which it duplicates: the
 * caller keeps and closes its own), with `options` (NULL: the defaults).
 * A file that can seek is read from its start; a pipe or a device from
 * where it stands, and copied into a temporary file where its kind needs
 * it, as the tools do. Tells the kind at once. Returns NULL, with errno
 * set, when memory or the descriptor's duplicate cannot be had, or when
 * `fd` is a folder (EISDIR). */
pfh_walker* pfh_walker_new(int fd, const struct pfh_walk_options* options);
/* The kind told (enum pfh_input_kind). */
int pfh_walker_kind(const pfh_walker* walker);
/* The next event, into *event; returns its kind. The pointers of *event
 * are valid until the next call or pfh_walker_free. After END or
 * READ_ERROR, END for ever. */
int pfh_walker_next(pfh_walker* walker, struct pfh_event* event);
/* The tools' exit status for the input so far (final after END or
 * READ_ERROR): 0 read whole, 1 damage found or no PFH file, 2 a read error
 * or the input stopped at its limit. */
int pfh_walker_status(const pfh_walker* walker);
void pfh_walker_free(pfh_walker* walker);

/* One check of a single PFH file: the item's value and the one computed. */
struct pfh_check_value {
    const char* name; /* "file size", "body offset", "body checksum", "header checksum" */
    int present;      /* the item is there with enough data bytes */
    int64_t stored;   /* its value (file size: signed), when present */
    uint64_t computed;
    int ok;
};

struct pfh_check_result {
    int status; /* 0 intact; 1 damaged, empty or not a PFH file; 2 a read error */
    int error;  /* status 2: the error number */
    int header_found;
    uint64_t file_length;
    const uint8_t* header; /* the header's bytes, `header_length` of them (NULL when none) */
    size_t header_length;
    int64_t stray_at; /* the offset of an item 0 with data in the header, or -1 */
    struct pfh_check_value checks[4];
    const char* verdict; /* after "FILE: ": "intact", "DAMAGED (reason)", "empty", "not a PFH file" */
    const char* reason;  /* the reason alone, "" when intact */
    void* internal;      /* the block that holds the above, for pfh_check_release */
};

/* Reads the file at `fd` from where it stands to its end as one PFH file
 * and checks it, as `pfhdump --check --as-single` does. Returns 0 with
 * *result filled, or -1 with errno set when memory cannot be had; release
 * *result with pfh_check_release. */
int pfh_check_single(int fd, struct pfh_check_result* result);
void pfh_check_release(struct pfh_check_result* result);

#ifdef __cplusplus
}
#endif

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#endif /* PFH_READING_H_ */

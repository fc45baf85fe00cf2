/* layout.c: the layout of the records and the values of the constants that
 * the Python module mirrors (python/pfh/_library.py), as the C compiler
 * sees them, one to a line, for layout_test.py:
 *   record NAME SIZE
 *   field NAME OFFSET SIZE     (each field of the record above, in order)
 *   constant NAME VALUE */
#include <stddef.h>
#include <stdio.h>

#include "pfh/pfh.h"
#include "pfh/reading.h"

/* Prints the sizes, offsets and constant values that the compiler itself uses, so the numbers
   include whatever padding and alignment this build has. The macros do the work, and main() runs
   straight through them, writing to standard output. A field line does not name its record, so a
   FIELD call moved behind another RECORD would be counted to the wrong one. */
#define RECORD(type) printf("record %s %zu\n", #type, sizeof(type))
/* The null pointer is never followed: sizeof looks only at the type of its operand, which gives a
   field's size without an object at hand. An array counts in full, so a char[13] at offset 4 would
   print 4 and 13. */
#define FIELD(type, name) printf("field %s %zu %zu\n", #name, offsetof(type, name), sizeof(((type*)0)->name))
/* The # operator takes its argument unexpanded, so the name is printed even when it is a macro,
   while (name) gives its value. The cast makes the value match %ld whatever integer type the
   constant has. */
#define CONSTANT(name) printf("constant %s %ld\n", #name, (long)(name))

int main(void) {
    RECORD(pfh_fields);
    FIELD(pfh_fields, file_number);
    FIELD(pfh_fields, file_name);
    FIELD(pfh_fields, file_extension);
    FIELD(pfh_fields, file_size);
    FIELD(pfh_fields, create_date);
    FIELD(pfh_fields, last_modified);
    FIELD(pfh_fields, upload_time);
    FIELD(pfh_fields, file_type);
    FIELD(pfh_fields, body_checksum);
    FIELD(pfh_fields, header_checksum);
    FIELD(pfh_fields, body_offset);
    FIELD(pfh_fields, source);
    FIELD(pfh_fields, destination);
    FIELD(pfh_fields, expiry_time);
    FIELD(pfh_fields, priority);
    FIELD(pfh_fields, compression_type);
    FIELD(pfh_fields, mbl_message_type);
    FIELD(pfh_fields, bid);
    FIELD(pfh_fields, title);
    FIELD(pfh_fields, keywords);
    FIELD(pfh_fields, body_description);
    FIELD(pfh_fields, compression_info);
    FIELD(pfh_fields, user_filename);

    /* #type keeps the argument as written, so the word struct is printed too. This line has one
       word more than the one for pfh_fields, and the size is the last word in both. */
    RECORD(struct pfh_walk_options);
    FIELD(struct pfh_walk_options, as);
    FIELD(struct pfh_walk_options, reading);
    FIELD(struct pfh_walk_options, max_input);

    RECORD(struct pfh_event);
    FIELD(struct pfh_event, kind);
    FIELD(struct pfh_event, offset);
    FIELD(struct pfh_event, length);
    FIELD(struct pfh_event, data);
    FIELD(struct pfh_event, over);
    FIELD(struct pfh_event, over_count);
    FIELD(struct pfh_event, stray);
    FIELD(struct pfh_event, stray_at);
    FIELD(struct pfh_event, error);
    FIELD(struct pfh_event, text);

    RECORD(struct pfh_check_value);
    FIELD(struct pfh_check_value, name);
    FIELD(struct pfh_check_value, present);
    FIELD(struct pfh_check_value, stored);
    FIELD(struct pfh_check_value, computed);
    FIELD(struct pfh_check_value, ok);

    RECORD(struct pfh_check_result);
    FIELD(struct pfh_check_result, status);
    FIELD(struct pfh_check_result, error);
    FIELD(struct pfh_check_result, header_found);
    FIELD(struct pfh_check_result, file_length);
    FIELD(struct pfh_check_result, header);
    FIELD(struct pfh_check_result, header_length);
    FIELD(struct pfh_check_result, stray_at);
    FIELD(struct pfh_check_result, checks);
    FIELD(struct pfh_check_result, verdict);
    FIELD(struct pfh_check_result, reason);
    FIELD(struct pfh_check_result, internal);

    CONSTANT(PFH_MAX_HEADER);
    CONSTANT(PFH_TEXT_SIZE);
    CONSTANT(PFH_INPUT_EMPTY);
    CONSTANT(PFH_INPUT_NOT_PFH);
    CONSTANT(PFH_INPUT_SINGLE);
    CONSTANT(PFH_INPUT_DIRECTORY);
    CONSTANT(PFH_AS_FOUND);
    CONSTANT(PFH_AS_SINGLE);
    CONSTANT(PFH_AS_DIRECTORY);
    CONSTANT(PFH_READ_SALVAGE);
    CONSTANT(PFH_READ_STEP);
    CONSTANT(PFH_EVENT_END);
    CONSTANT(PFH_EVENT_HEADER);
    CONSTANT(PFH_EVENT_SKIPPED);
    CONSTANT(PFH_EVENT_CUT_OFF);
    CONSTANT(PFH_EVENT_TOO_LONG);
    CONSTANT(PFH_EVENT_RUNS_OVER);
    CONSTANT(PFH_EVENT_READ_ERROR);
    CONSTANT(PFH_EVENT_SIZE_DIFFERS);
    CONSTANT(PFH_EVENT_NOT_PFH);
    CONSTANT(PFH_EVENT_BAD_ITEM);
    CONSTANT(PFH_EVENT_STOPPED);
    CONSTANT(PFH_EVENT_EMPTY);
    return 0;
}

/* c_test.c: the library used from C99. Builds a header with the writer,
 * reads it back with the stream reader and looks at it with the item
 * functions and the table, keeps nodes in the list, and compares the layout
 * of every record with what the C++ compiler made of it (c_layout.cc).
 * Prints one line per failed check; the status is the number of them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pfh/c_layout.h"
#include "pfh/pfh.h"

/* The array's size is unknown in this file, so its length has to come as the separate count below. */
extern const size_t pfh_cxx_layout[];
extern const size_t pfh_cxx_layout_count;

static int failures;

/* A failed check does not stop the test, so a caller that goes on to use a pointer must test it
   again itself, as write_then_read does with f and h. */
static void check(int ok, const char* what) {
    if (!ok) {
        printf("failed: %s\n", what);
        ++failures;
    }
}

static void layout(void) {
    /* Each macro ends its figures with a comma, which an initializer list allows after its last
       value. All figures are constant expressions, as a static array in C requires. */
    static const size_t c_layout[] = {PFH_LAYOUT_FIGURES};
    const size_t count = sizeof c_layout / sizeof c_layout[0];
    size_t i;
    check(count == pfh_cxx_layout_count, "C and C++ list the same layout figures");
    /* The loop stops at the shorter list, so a difference in count is reported above without
       reading past the end of either array. */
    for (i = 0; i < count && i < pfh_cxx_layout_count; ++i) {
        if (c_layout[i] != pfh_cxx_layout[i]) {
            printf("failed: layout figure %zu is %zu in C, %zu in C++\n", i, c_layout[i], pfh_cxx_layout[i]);
            ++failures;
        }
    }
    check(sizeof(pfh_item_kind) == 2, "an item kind is a 16-bit value");
}

static void constants(void) {
    char text[PFH_TEXT_SIZE];
    unsigned char block[PFH_MAX_BLOCK];
    check(sizeof text == 256 && sizeof block == 32767, "the buffer sizes");
    check(PFH_MAX_HEADER == 32512 && PFH_DUMP_LIMIT == 85, "the limits");
    check(PFH_ITEM_END == 0 && PFH_ITEM_FILE_NUMBER == 1 && PFH_ITEM_UPLOAD_TIME == 18 && PFH_ITEM_TITLE == 34 &&
              PFH_ITEM_USER_FILENAME == 38,
          "item ids");
    check(PFH_KIND_HEX32 == 0 && PFH_KIND_DEC8 == 8, "item kinds");
}

/* Every row of the table names an item whose text the kind decides. */
static void table(void) {
    const pfh_item_row* row;
    int rows = 0, texts = 0;
    /* The row with id 0xFFFF ends the table and is not counted in rows. */
    for (row = pfh_item_table; row->id != 0xFFFF; ++row) {
        const pfh_item_kind kind = row->kind;
        ++rows;
        switch (kind) {
            case PFH_KIND_TEXT: ++texts; break;
            default: break;
        }
        /* This compares pointers, not texts: the lookup must return the row's own string. Two rows
           with one id but different names would fail here. */
        check(pfh_item_name(row->id) == row->name, "pfh_item_name gives the row's name");
    }
    check(rows == 29 && texts == 12, "29 rows, 12 of them text");
    check(strcmp(pfh_item_name(PFH_ITEM_TITLE), "title") == 0, "the title's name");
    check(pfh_item_name(12) == NULL, "an unknown id has no name");
}

static void write_then_read(void) {
    pfh_fields fields;
    FILE* f = tmpfile();
    uint8_t* h;
    const uint8_t* first;
    uint8_t* title;
    int16_t length = 0;
    uint32_t number = 0;
    uint8_t size[4];
    char text[PFH_TEXT_SIZE];
    /* The record holds the address of this value, so the variable must still exist when the header
       is written. */
    const uint8_t priority = 3;

    check(f != NULL, "a temporary file");
    if (f == NULL) return;
    check(pfh_clear_fields(&fields) == 0, "pfh_clear_fields");
    fields.file_number = 0x1234;
    fields.file_name = "NAME";
    fields.title = "from C";
    fields.priority = &priority;
    check(pfh_write_header(&fields, f) == 0, "pfh_write_header");
    /* A stream that was written must be repositioned before it is read; this also brings the
       reader to the header's first byte. */
    rewind(f);
    h = pfh_next_header(f, &length);
    check(h != NULL && length == 135, "pfh_next_header reads the 135-byte header");
    if (h != NULL) {
        /* A const header gives a non-const item reference, as strchr does. */
        first = h + 2;
        /* pfh_find_item takes the first item, behind the two bytes that open the header, and
           returns the address of the found item's length byte. The data follows it, so "from C"
           gives *title 6 and its text at title + 1. */
        title = pfh_find_item(PFH_ITEM_TITLE, first);
        check(title != NULL && *title == 6, "the title item");
        if (title != NULL) {
            pfh_item_text(PFH_ITEM_TITLE, *title, title + 1, text);
            check(strcmp(text, "from C") == 0, "the title's text");
            title[1] = 'F';
        }
        check(pfh_file_number(h, &number) == 0 && number == 0x1234, "pfh_file_number");
        check(pfh_get_item(PFH_ITEM_FILE_SIZE, h, 4, size) == 0, "pfh_get_item");
        /* The item holds four bytes and so does size, so asking for five must be refused before
           anything is copied. */
        check(pfh_get_item(PFH_ITEM_FILE_SIZE, h, 5, size) == -2, "pfh_get_item of too many bytes");
        /* No bid was set in the fields, so the writer left that item out, and an update does not
           add it. */
        check(pfh_put_item(PFH_ITEM_BID, h, 1, "x") == -1, "pfh_put_item of a missing item");
        /* The terminator is an item with id 0 and length 0, so its length byte is the header's
           last byte: h + 134 of 135. */
        check(pfh_find_item(PFH_ITEM_END, first) == h + length - 1, "the terminator item");
        check(pfh_header_length(h, (size_t)length) == length, "pfh_header_length of the whole header");
        check(pfh_header_length(h, (size_t)length - 1) == -1, "pfh_header_length of a cut header");
        free(h);
    }
    check(pfh_next_header(f, &length) == NULL && feof(f), "the end of the stream");
    fclose(f);
}

static void list(void) {
    pfh_node head;
    const int32_t keys[] = {3, 7, 5};
    const pfh_node* n;
    int32_t previous = 100;
    size_t i;
    /* The head is a node too, but holds no entry: next leads to the first entry and count is the
       number of entries. */
    memset(&head, 0, sizeof head);
    for (i = 0; i < 3; ++i) {
        pfh_node* node = calloc(1, sizeof *node);
        if (node == NULL) return;
        node->key = keys[i];
        node->data = malloc(8);
        pfh_list_insert_after(node, pfh_list_find_place(&head, node));
        /* Insertion leaves the count to the caller, while pfh_list_remove lowers it itself: 3
           here, then 2 after the removal below. */
        ++head.count;
    }
    for (n = head.next; n != NULL; n = n->next) {
        /* Keys 3, 7, 5 must come out as 7, 5, 3. The starting value 100 lies above them all, so
           the first comparison holds too. */
        check(n->key < previous, "the list is in descending order");
        previous = n->key;
    }
    /* This takes out the node with key 7, which leaves 5 in front. */
    pfh_list_remove(head.next, &head);
    check(head.count == 2 && head.next->key == 5, "pfh_list_remove");
    pfh_list_free(&head);
}

int main(void) {
    layout();
    constants();
    table();
    write_then_read();
    list();
    return failures;
}

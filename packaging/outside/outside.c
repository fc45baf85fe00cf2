/* A C program outside the project that uses the installed PFH library: reads
 * a directory file of headers back to back into memory, walks it with
 * pfh_header_length and prints how many headers it holds and the first
 * one's title. Bytes that are no header are stepped over one at a time.
 * Usage: outside_c FILE */
#include <pfh/pfh.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    FILE* f;
    uint8_t* data = NULL;
    size_t size = 0, at = 0, chunk;
    long headers = 0, skipped = 0;
    char title[PFH_TEXT_SIZE] = "";

    if (argc != 2 || (f = fopen(argv[1], "rb")) == NULL) return 2;
    do {
        uint8_t* grown = realloc(data, size + 65536);
        if (grown == NULL) return 2;
        data = grown;
        chunk = fread(data + size, 1, 65536, f);
        size += chunk;
    } while (chunk > 0);
    if (ferror(f) || fclose(f) != 0) return 2;

    while (at < size) {
        const int32_t length = pfh_header_length(data + at, size - at);
        if (length < 0) {
            ++skipped;
            ++at;
            continue;
        }
        if (headers++ == 0) {
            const uint8_t* item = pfh_find_item(PFH_ITEM_TITLE, data + at + 2);
            if (item != NULL) pfh_item_text(PFH_ITEM_TITLE, *item, item + 1, title);
        }
        at += (size_t)length;
    }
    printf("%ld headers, %ld bytes skipped; the first: %s\n", headers, skipped, title);
    free(data);
    return 0;
}

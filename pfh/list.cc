// list.cc: the header list, a doubly linked list kept in descending order of
// a signed 32-bit key. The list owns its nodes and their data blocks, which
// come from malloc and are released with free.
#include <cstdlib>

#include "pfh/pfh.h"

pfh_node* pfh_c::pfh_list_find_place(const pfh_node* start, const pfh_node* node) {
    const pfh_node* p = start;
    while (p->next != nullptr && p->next->key > node->key) p = p->next;
    return const_cast<pfh_node*>(p);
}

void pfh_list_insert_after(pfh_node* node, pfh_node* place) {
    node->next = place->next;
    if (node->next != nullptr) node->next->prev = node;
    place->next = node;
    node->prev = place;
}

void pfh_list_remove(pfh_node* node, pfh_node* head) {
    if (node == nullptr) return;
    node->prev->next = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    std::free(node->data);
    std::free(node);
    --head->count;
}

void pfh_list_free(pfh_node* head) {
    pfh_node* node = head->next;
    while (node != nullptr) {
        pfh_node* next = node->next;
        std::free(node->data);
        std::free(node);
        node = next;
    }
}

// Cell of the singly linked list used throughout the front end.
#pragma once

struct ListCell {
    ListCell *next;   // next cell, null at the end
    int count;        // number of lists that hold this cell
    void *data;       // the item
};

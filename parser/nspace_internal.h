// Shared between the files of the namespace module.
#pragma once

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the files see.
enum : int {
    NSPACE_IE_lookup_not_namespace = 21,
    NSPACE_IE_search_not_namespace = 32,
    NSPACE_IE_search_list_changed = 47,
    NSPACE_IE_insert_not_namespace = 58,
    NSPACE_IE_enter_not_namespace = 63,
    NSPACE_IE_apply_not_namespace = 104,
    NSPACE_IE_apply_no_level = 107,
    NSPACE_IE_apply_list_changed = 118,
};

// The module's assertion routine: an internal error of module "nspace".
[[noreturn]] void nspace_assert(int number);

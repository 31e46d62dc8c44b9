// The storage-class attribute table, one byte per class code: each class
// gets the bits of its own kind, so an entry that has slipped to a
// neighbouring code is caught.
#include <gtest/gtest.h>

#include <set>

#include "include/symbol.h"

namespace {

TEST(StorageClassAttributes, EachClassHasTheBitsOfItsKind)
{
    // Objects in the stack frame of a function.
    const std::set<int> stack = {sc_auto, sc_register, sc_parameter, sc_regpar,
                                 sc_fastpar, sc_shadowreg, sc_bprel, sc_stack};
    // Objects and functions with a static address.
    const std::set<int> static_addr = {sc_none, sc_static, sc_extern, sc_global, sc_comdat,
                                       sc_const, sc_member, sc_locstat, sc_public, sc_comdef};
    // Usable as objects, neither on the stack nor at a static address.
    const std::set<int> other_variables = {sc_reserved3, sc_pseudo, sc_field, sc_inline,
                                           sc_sinline, sc_einline, sc_overload};
    for (int c = 0; c <= sc_max; c++) {
        uint8_t want = 0;
        if (stack.count(c))
            want = SCA_variable | SCA_stack;
        else if (static_addr.count(c))
            want = SCA_variable | SCA_static_addr;
        else if (other_variables.count(c))
            want = SCA_variable;
        EXPECT_EQ(sclass_attributes[c], want) << "class " << c;
    }
}

}  // namespace

// C++ names and helpers.
#pragma once

extern int cpp_default_sclass;   // storage class of a file-scope declaration without one

void cpp_startup();

// Placement of the prolog and the epilogs on the blocks of the function
// being compiled.
#pragma once

// Marks the entry block as carrying the prolog and every returning block
// as carrying an epilog; no block lies outside the prolog.
void cod5_place_prolog_epilog();
void cod5_plain_placement();

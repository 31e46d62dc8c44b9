/* Feeds sizeof of the function-name macros into case labels and the return value. */
static int fg(int c)
{
    switch (c) { case sizeof(__FUNC__): case 3: break; }
    switch (c) { case sizeof(__FUNCTION__): case 3: break; }
    switch (c) { case sizeof(__PRETTY_FUNCTION__): case 3: break; }
    return sizeof(__FUNC__) + sizeof(__FUNCTION__);
}

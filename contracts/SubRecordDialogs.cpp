/*
 * Holds the four dialog hooks and calls one only when it is set.
 */
#include "SubRecordDialogs.h"

namespace SubRecordDialogs {
Hook Plan;
Hook Fact;
Hook Vary;
Hook Exec;

void open(const Hook& hook, const Request& request)
{
    if (hook)
        hook(request);
}
}

/*
 * Holds the single process-wide Session, created on first call.
 */
#include "shell/Session.h"

namespace sp {

Session& session()
{
    static Session s;
    return s;
}

} // namespace sp

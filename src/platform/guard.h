// A system-wide named lock with the semantics of a named mutex: taking it and
// learning that it is held are one atomic operation, it is never stale after a
// crash, and an instance that found it held keeps a hold on the name until it
// closes its handle or ends.
#pragma once

#include <QString>

namespace platform {

using Handle = int;

inline constexpr int ERROR_ALREADY_EXISTS = 183;

// Creates (and owns) the named lock, or opens it when another process holds
// it; lastError() then tells ERROR_ALREADY_EXISTS. Returns 0 on failure.
Handle createNamedMutex(const QString &name);
int lastError();
void closeHandle(Handle handle);

// Where the lock files live: $XDG_RUNTIME_DIR when it is a directory of the
// user's that nobody else may write into, else a private directory (which
// also takes the lock when it cannot be made in the runtime directory).
QString lockDirectory();

} // namespace platform

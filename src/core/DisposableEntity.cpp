/*
 * Guards the release hooks with a flag, so a repeated Dispose does nothing more.
 */
#include "core/DisposableEntity.h"

void DisposableEntity::Dispose() {
    if (!_disposed) {
        DisposeManagedObjects();
        DisposeUnmanagedObjects();
        // Set last: if a hook throws, a later Dispose starts over.
        _disposed = true;
    }
    _releaseOnDestructionSuppressed = true;
}

void DisposableEntity::ReleaseOnDestruction() {
    if (_releaseOnDestructionSuppressed || _disposed)
        return;
    DisposeUnmanagedObjects();
    _disposed = true;
}

#pragma once

// The release pattern of services that hold resources. Dispose releases the managed members
// first, then the unmanaged ones, once. An entity destroyed without Dispose releases only its
// unmanaged members: a C++ base destructor cannot reach the derived overrides, so each concrete
// subclass calls ReleaseOnDestruction() in its own destructor.
class DisposableEntity {
  public:
    virtual ~DisposableEntity() = default;
    DisposableEntity() = default;
    DisposableEntity(const DisposableEntity&) = delete;
    DisposableEntity& operator=(const DisposableEntity&) = delete;

    virtual void Dispose();
    bool Disposed() const { return _disposed; }

  protected:
    virtual void DisposeUnmanagedObjects() {}
    virtual void DisposeManagedObjects() {}
    // The release at reclamation: unmanaged members only, and only when Dispose never ran.
    void ReleaseOnDestruction();

  private:
    bool _disposed = false;
    bool _releaseOnDestructionSuppressed = false;
};

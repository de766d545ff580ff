// Owning the client's interfaces: status objects, reference-counted objects,
// parameter-block builders, transactions and attachments, each ended or
// released on every path. For the Firebird layer's own files only.
#pragma once

#include <firebird/Interface.h>

#include <utility>

namespace vorn::firebird {

using Firebird::FbException;
using Firebird::IMaster;
using Firebird::IStatus;
using Firebird::ThrowStatusWrapper;

// One status object for one piece of work. The wrapper throws FbException,
// which holds a copy of the status, so the original can go with this scope.
class Status {
  public:
    explicit Status(IMaster* master) : raw_(master->getStatus()), wrapper_(raw_) {}
    ~Status() { raw_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    ThrowStatusWrapper* Wrapper() { return &wrapper_; }

  private:
    IStatus* raw_;
    ThrowStatusWrapper wrapper_;
};

// Owns one reference of a reference-counted interface. Calls that end an
// object (commit, close, free, detach) release it themselves when they
// succeed; Take() hands the reference over to such a call.
template <class Interface> class Ref {
  public:
    explicit Ref(Interface* pointer = nullptr) : pointer_(pointer) {}
    ~Ref() {
        if (pointer_)
            pointer_->release();
    }
    Ref(Ref&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref& operator=(Ref&&) = delete;

    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    void Reset(Interface* pointer) {
        if (pointer_)
            pointer_->release();
        pointer_ = pointer;
    }
    // For a call that releases the object when it succeeds: the reference is
    // dropped only after that success, so a failure still releases it here.
    template <class Call> void ReleaseThrough(Call&& call) {
        call(pointer_);
        pointer_ = nullptr;
    }

  private:
    Interface* pointer_;
};

// Owns a parameter-block builder (disposable, not reference-counted).
class Builder {
  public:
    explicit Builder(Firebird::IXpbBuilder* builder) : builder_(builder) {}
    ~Builder() { builder_->dispose(); }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    Firebird::IXpbBuilder* operator->() const { return builder_; }

  private:
    Firebird::IXpbBuilder* builder_;
};

// Closes an object with a call that releases it when it succeeds (rollback,
// detach) and cannot throw. When that call fails the object is of no more use
// either (a connection the server has already lost cannot be detached
// cleanly, but it is gone all the same), so only the reference is dropped.
template <class Interface, class Close>
void CloseOrDrop(IMaster* master, Interface* object, Close close) {
    IStatus* const raw = master->getStatus();
    Firebird::CheckStatusWrapper status(raw);
    close(object, &status);
    if (status.getState() & IStatus::STATE_ERRORS)
        object->release();
    raw->dispose();
}

// A transaction that is rolled back unless it was committed.
class Transaction {
  public:
    Transaction(IMaster* master, Firebird::ITransaction* transaction)
        : master_(master), transaction_(transaction) {}
    ~Transaction() {
        if (transaction_)
            CloseOrDrop(master_, transaction_,
                        [](Firebird::ITransaction* open, Firebird::CheckStatusWrapper* status) {
                            open->rollback(status);
                        });
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Firebird::ITransaction* get() const { return transaction_; }
    // Hands the still open transaction to the caller, who ends it.
    [[nodiscard]] Firebird::ITransaction* Leave() { return std::exchange(transaction_, nullptr); }

  private:
    IMaster* master_;
    Firebird::ITransaction* transaction_;
};

} // namespace vorn::firebird

/*
 * Mirrors the keyring in known_ so that the core's synchronous Retrieve and Store can answer at
 * once while QtKeychain jobs run asynchronously. Prefetch sets ready_ once its last read ends.
 * Store updates known_ at once and starts a write or delete job, which stays in pending_ until its
 * handler calls Finished. written_ and read_ keep a late read from overwriting a newer write, and
 * let a failed write restore what the keyring still holds. WhenIdle waits, for a bounded time,
 * until pending_ empties.
 */
#include "ports/keychain_secrets.h"

#include <QTimer>
#include <qt6keychain/keychain.h>

namespace tolvanix::qt {

KeychainSecrets::KeychainSecrets(QString service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {}

void KeychainSecrets::Prefetch(const std::vector<std::string>& names, std::function<void()> done) {
    // Shared by every read's handler: whichever read ends last brings the count to zero and runs
    // finish, once.
    auto remaining = std::make_shared<std::size_t>(names.size());
    auto finish = std::make_shared<std::function<void()>>([this, done = std::move(done)] {
        ready_ = true;
        if (done) done();
    });
    // With no names, no job would ever finish, so Prefetch ends at once.
    if (names.empty()) {
        (*finish)();
        return;
    }
    for (const std::string& name : names) {
        auto* job = new QKeychain::ReadPasswordJob(service_, this);
        job->setKey(QString::fromStdString(name));
        connect(job, &QKeychain::Job::finished, this,
                [this, name, remaining, finish](QKeychain::Job* j) {
                    auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
                    const QKeychain::Error error = read->error();
                    // EntryNotFound is a normal answer: the name holds nothing, and it is kept as
                    // an empty string.
                    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) {
                        available_ = false;  // no service, or it refused us
                    } else {
                        read_[name] = error == QKeychain::NoError ? read->textData().toStdString()
                                                                  : std::string();
                        // A write of this run holds a newer one.
                        if (!written_.count(name)) known_[name] = read_[name];
                    }
                    if (--*remaining == 0) (*finish)();
                });
        job->start();
    }
}

std::optional<std::string> KeychainSecrets::Retrieve(const std::string& name,
                                                     const std::string& stored) {
    // Anything else in the file is another system's protected form.
    if (!ready_ || !available_ || !stored.empty()) return std::nullopt;
    // A name that no read or write has touched counts as empty.
    const auto it = known_.find(name);
    return it == known_.end() ? std::string() : it->second;
}

std::optional<std::string> KeychainSecrets::Store(const std::string& name,
                                                  const std::string& secret) {
    if (!available_) return std::nullopt;
    const auto it = known_.find(name);
    // The keyring already holds this value, so no job starts, and the file gets the empty string.
    if (it != known_.end() && it->second == secret) return std::string();
    const QString key = QString::fromStdString(name);
    QKeychain::Job* job;
    // An empty secret deletes the entry rather than writing an empty one.
    if (secret.empty()) {
        job = new QKeychain::DeletePasswordJob(service_, this);
    } else {
        auto* write = new QKeychain::WritePasswordJob(service_, this);
        write->setTextData(QString::fromStdString(secret));
        job = write;
    }
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, name, key](QKeychain::Job* j) {
        const bool kept = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
        if (kept) {
            available_ = true;  // whatever a read said before
        } else {
            qWarning("tolvanix: the password %s was not saved in the keyring: %s",
                     qPrintable(key), qPrintable(j->errorString()));
            // The keyring still holds what it held: what a read found, if
            // one ended, else unknown.
            written_.erase(name);
            const auto read = read_.find(name);
            if (read != read_.end())
                known_[name] = read->second;
            else
                known_.erase(name);
        }
        if (onStoreEnded) onStoreEnded(name, kept);
        Finished(name);
    });
    // A multiset: two writes of one name count twice, and Finished erases one copy, so Busy stays
    // true until both end.
    pending_.insert(name);
    written_.insert(name);
    // Set before the job ends, so Retrieve and a repeated Store see the new value at once; the
    // failure branch puts back the old one.
    known_[name] = secret;
    job->start();
    return std::string();
}

void KeychainSecrets::Finished(const std::string& name) {
    const auto it = pending_.find(name);
    if (it != pending_.end()) pending_.erase(it);
    // exchange empties onIdle_ before the call, so the timer's later shot finds nothing to run.
    if (pending_.empty() && onIdle_) std::exchange(onIdle_, nullptr)();
}

std::vector<std::string> KeychainSecrets::Pending() const {
    return {pending_.begin(), pending_.end()};
}

void KeychainSecrets::WhenIdle(int timeoutMs, std::function<void()> done) {
    if (pending_.empty()) {
        done();
        return;
    }
    onIdle_ = std::move(done);
    // A keyring that never answers must not keep the program alive.
    QTimer::singleShot(timeoutMs, this, [this] {
        // Runs done only if the writes have not ended by now; otherwise Finished already ran it
        // and left onIdle_ empty.
        if (onIdle_) std::exchange(onIdle_, nullptr)();
    });
}

}  // namespace tolvanix::qt

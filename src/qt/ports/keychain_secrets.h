// Passwords in the desktop's secret service (GNOME Keyring, KWallet)
// through QtKeychain. The settings file stores nothing for them.
//
// The keyring answers asynchronously while the core asks synchronously, so
// the secrets are read ahead (Prefetch); until they are, Ready() says no and
// the window waits for them. A write ends later, and onStoreEnded tells
// how. The program waits for WhenIdle before it ends, a bounded time: a
// keyring that never answers must not hold the close.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "ports.h"

namespace QKeychain {
class Job;
}

namespace tolvanix::qt {

class KeychainSecrets : public QObject, public SecretStore {
    Q_OBJECT
public:
    explicit KeychainSecrets(QString service, QObject* parent = nullptr);

    // Reads the secrets under `names`; `done` runs when every read has ended.
    void Prefetch(const std::vector<std::string>& names, std::function<void()> done);

    bool Available() override { return available_; }
    bool Ready() override { return ready_; }
    std::optional<std::string> Store(const std::string& name, const std::string& secret) override;
    std::optional<std::string> Retrieve(const std::string& name, const std::string& stored) override;

    // Runs `done` once no write is pending, or after `timeoutMs` at most.
    void WhenIdle(int timeoutMs, std::function<void()> done);
    bool Busy() const { return !pending_.empty(); }
    // The names whose writes have not ended.
    std::vector<std::string> Pending() const;

    // A write ended: kept, or refused (the user cancelled the keyring's
    // question, or the keyring failed). From the event loop.
    std::function<void(const std::string& name, bool kept)> onStoreEnded;

private:
    void Finished(const std::string& name);

    QString service_;
    // Taken to be there until a read says otherwise: a password typed
    // before the reads end is still offered to it.
    bool available_ = true;
    bool ready_ = false;  // every read of Prefetch has ended
    std::map<std::string, std::string> known_;  // what the keyring holds
    std::multiset<std::string> pending_;         // names of the writes on their way
    std::set<std::string> written_;              // names written in this run
    std::map<std::string, std::string> read_;    // what Prefetch found, by name
    std::function<void()> onIdle_;
};

}  // namespace tolvanix::qt

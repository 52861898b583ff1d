// Passwords in the desktop's secret service (GNOME Keyring, KWallet)
// through QtKeychain. The settings file stores nothing for them.
//
// The keyring answers asynchronously while the core asks synchronously, so
// the secrets are read before start-up (Prefetch); a write ends later, and
// onStoreEnded tells how. The program waits for WhenIdle before it ends, a
// bounded time: a keyring that never answers must not hold the close.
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
    bool available_ = false;
    std::map<std::string, std::string> known_;  // what the keyring holds
    std::multiset<std::string> pending_;         // names of the writes on their way
    std::function<void()> onIdle_;
};

}  // namespace tolvanix::qt

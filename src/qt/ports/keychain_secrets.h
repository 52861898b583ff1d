// Passwords in the desktop's secret service (GNOME Keyring, KWallet)
// through QtKeychain. The settings file stores nothing for them.
//
// The keyring answers asynchronously while the core asks synchronously, so
// the secrets are read before start-up (Prefetch) and written after the
// close steps (the program waits for WhenIdle before it ends).
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>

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
    bool Busy() const { return pending_ > 0; }

private:
    void Finished();

    QString service_;
    bool available_ = false;
    std::map<std::string, std::string> known_;  // what the keyring holds
    int pending_ = 0;
    std::function<void()> onIdle_;
};

}  // namespace tolvanix::qt

// The Secret Service through qtkeychain. No insecure fallback: without a vault there is no
// stored session, and the caller is told so.
#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>
#include <QLibrary>

#include "session_store_vault.h"

namespace orvane {
namespace {

const QString kService = QStringLiteral("Orvane Lumetra");

template <typename JobType>
JobType* newJob(const QString& key) {
  auto* job = new JobType(kService);  // deletes itself after finished()
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

// Describes a failed job by its code and the backend's text; never includes the secret.
VaultError failure(const char* what, const QKeychain::Job& job) {
  return VaultError(QStringLiteral("%1 (error %2: %3)")
                        .arg(QString::fromLatin1(what))
                        .arg(static_cast<int>(job.error()))
                        .arg(job.errorString())
                        .toStdString());
}

// The job is connected before it starts, and read before control returns to the event loop,
// which is where its deleteLater() takes effect.
template <typename JobType>
QCoro::Task<JobType*> run(JobType* job) {
  auto finished = qCoro(static_cast<QKeychain::Job*>(job), &QKeychain::Job::finished);
  job->start();
  co_await std::move(finished);
  co_return job;
}

// Free coroutines taking their arguments by value: nothing depends on the vault object after
// the first wait.
QCoro::Task<std::optional<QString>> readEntry(QString key) {
  auto* job = co_await run(newJob<QKeychain::ReadPasswordJob>(key));
  switch (job->error()) {
    case QKeychain::NoError:
      co_return job->textData();
    case QKeychain::EntryNotFound:
      co_return std::nullopt;
    default:
      throw failure("The credential vault could not be read", *job);
  }
}

QCoro::Task<> writeEntry(QString key, QString value) {
  auto* job = newJob<QKeychain::WritePasswordJob>(key);
  job->setTextData(value);
  job = co_await run(job);
  if (job->error() != QKeychain::NoError) throw failure("The credential vault could not be written", *job);
}

QCoro::Task<> removeEntry(QString key) {
  auto* job = co_await run(newJob<QKeychain::DeletePasswordJob>(key));
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
    throw failure("The credential vault entry could not be deleted", *job);
}

class SecretServiceVault final : public Vault {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override { return readEntry(std::move(key)); }
  QCoro::Task<> write(QString key, QString value) override { return writeEntry(std::move(key), std::move(value)); }
  QCoro::Task<> remove(QString key) override { return removeEntry(std::move(key)); }
};

}  // namespace

std::shared_ptr<Vault> systemVault() { return std::make_shared<SecretServiceVault>(); }

// The keyring library loads libsecret on its first job, on the interface thread.
void preloadSystemVault() { QLibrary(QStringLiteral("secret-1"), 0).load(); }

}  // namespace orvane

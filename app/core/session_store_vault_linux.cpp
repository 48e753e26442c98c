// The Secret Service through qtkeychain. No insecure fallback: without a vault there is no
// stored session, and the caller is told so.
#include <qt6keychain/keychain.h>

#include <QCoro/QCoroDBus>
#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLibrary>
#include <QMap>
#include <QObject>
#include <optional>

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

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kSecretsService = QStringLiteral("org.freedesktop.Secret.Service");
const QString kSecretsPrompt = QStringLiteral("org.freedesktop.Secret.Prompt");
// Long enough for a busy keyring daemon; the unlock prompt itself waits for the user, unbounded.
constexpr int kSecretsCallMs = 10000;

// Hands on the Completed signal of one unlock prompt.
class PromptWatch final : public QObject {
  Q_OBJECT
 public:
  bool listen(QDBusConnection& bus, const QString& prompt) {
    return bus.connect(kSecrets, prompt, kSecretsPrompt, QStringLiteral("Completed"), this,
                       SLOT(completed(QDBusMessage)));
  }
 signals:
  void done(bool dismissed);
 public slots:
  void completed(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    emit done(args.isEmpty() || args.first().toBool());
  }
};

struct EntryPaths {
  QList<QDBusObjectPath> unlocked, locked;
};

// Where the Secret Service keeps the entry, asked without prompting; none when it cannot say.
QCoro::Task<std::optional<EntryPaths>> searchEntry(QDBusConnection bus, QString key) {
  qDBusRegisterMetaType<QMap<QString, QString>>();
  QDBusMessage search =
      QDBusMessage::createMethodCall(kSecrets, kSecretsPath, kSecretsService, QStringLiteral("SearchItems"));
  // The attributes the keyring library files its entries under.
  const QMap<QString, QString> attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), kService}};
  search << QVariant::fromValue(attributes);
  QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> found =
      co_await bus.asyncCall(search, kSecretsCallMs);
  if (found.isError()) co_return std::nullopt;
  co_return EntryPaths{found.argumentAt<0>(), found.argumentAt<1>()};
}

// The keyring library reads an item whose unlock prompt the user dismissed as no item at all,
// which would drop the kept session without a word. So a locked entry is unlocked here first,
// through the Secret Service itself, where a dismissed prompt can be told apart. Anything this
// cannot find out (no bus, no service, another backend) is left to the keyring library.
QCoro::Task<> unlockEntry(QString key) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return;
  const std::optional<EntryPaths> found = co_await searchEntry(bus, key);
  if (!found || found->locked.isEmpty()) co_return;

  QDBusMessage unlock =
      QDBusMessage::createMethodCall(kSecrets, kSecretsPath, kSecretsService, QStringLiteral("Unlock"));
  unlock << QVariant::fromValue(found->locked);
  QDBusPendingReply<QList<QDBusObjectPath>, QDBusObjectPath> unlocking = co_await bus.asyncCall(unlock, kSecretsCallMs);
  if (unlocking.isError()) co_return;
  const QString prompt = unlocking.argumentAt<1>().path();
  if (prompt.isEmpty() || prompt == QLatin1String("/")) co_return;

  PromptWatch watch;
  if (!watch.listen(bus, prompt)) co_return;
  auto completed = qCoro(&watch, &PromptWatch::done);
  QDBusMessage show = QDBusMessage::createMethodCall(kSecrets, prompt, kSecretsPrompt, QStringLiteral("Prompt"));
  show << QString();
  QDBusPendingReply<> shown = co_await bus.asyncCall(show, kSecretsCallMs);
  if (shown.isError()) co_return;
  const std::optional<bool> dismissed = co_await std::move(completed);
  if (dismissed && *dismissed) throw VaultLocked("The credential vault stayed locked: its unlock was dismissed");
}

// Asks the Secret Service where the entry is, which never prompts, and reads it only when it is
// unlocked. A locked entry, or anything this cannot find out, is left to a read.
QCoro::Task<VaultPeek> peekEntry(QString key) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return VaultPeek{};
  const std::optional<EntryPaths> found = co_await searchEntry(bus, key);
  if (!found || !found->locked.isEmpty()) co_return VaultPeek{};
  if (found->unlocked.isEmpty()) co_return VaultPeek{VaultPeek::State::absent, std::nullopt};
  auto* job = co_await run(newJob<QKeychain::ReadPasswordJob>(key));
  switch (job->error()) {
    case QKeychain::NoError:
      co_return VaultPeek{VaultPeek::State::found, job->textData()};
    case QKeychain::EntryNotFound:
      co_return VaultPeek{VaultPeek::State::absent, std::nullopt};
    default:
      co_return VaultPeek{};
  }
}

// Free coroutines taking their arguments by value: nothing depends on the vault object after
// the first wait.
QCoro::Task<std::optional<QString>> readEntry(QString key) {
  co_await unlockEntry(key);
  auto* job = co_await run(newJob<QKeychain::ReadPasswordJob>(key));
  switch (job->error()) {
    case QKeychain::NoError:
      co_return job->textData();
    case QKeychain::EntryNotFound:
      co_return std::nullopt;
    case QKeychain::AccessDeniedByUser:
      throw VaultLocked("The credential vault stayed locked: the user declined access");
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
  QCoro::Task<VaultPeek> peek(QString key) override { return peekEntry(std::move(key)); }
  QCoro::Task<std::optional<QString>> read(QString key) override { return readEntry(std::move(key)); }
  QCoro::Task<> write(QString key, QString value) override { return writeEntry(std::move(key), std::move(value)); }
  QCoro::Task<> remove(QString key) override { return removeEntry(std::move(key)); }
};

}  // namespace

std::shared_ptr<Vault> systemVault() { return std::make_shared<SecretServiceVault>(); }

// The keyring library loads libsecret on its first job, on the interface thread.
void preloadSystemVault() { QLibrary(QStringLiteral("secret-1"), 0).load(); }

}  // namespace orvane

#include "session_store_vault_linux.moc"

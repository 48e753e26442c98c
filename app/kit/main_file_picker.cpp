/*
 * Asks the user for one existing file and gives back its path, or no value when nothing was
 * chosen. pickFile sets the dialog up, and chosenFile waits for it and disposes of it.
 */
#include "main_file_picker.h"

#include <QFileDialog>
#include <QPointer>

#include "refresh_confirm.h"

namespace orvane {
namespace {
// Takes only the dialog: no class-type parameter lives in the coroutine frame.
QCoro::Task<std::optional<QString>> chosenFile(QFileDialog* dialog) {
  // The parent may destroy the dialog during the wait; the guard is then null and the dialog is
  // not touched again.
  QPointer<QFileDialog> guard(dialog);
  const bool accepted = co_await showDialog(dialog);
  if (!guard) co_return std::nullopt;
  const QStringList files = guard->selectedFiles();
  // Comes after the selection is read and before the result is judged, so a cancelled dialog is
  // disposed of too.
  guard->deleteLater();
  if (!accepted || files.isEmpty()) co_return std::nullopt;
  co_return files.first();
}
}  // namespace

QCoro::Task<std::optional<QString>> DialogFilePicker::pickFile(QWidget* parent, QString filterLabel,
                                                               QStringList extensions) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName("filePicker");
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  QStringList patterns;
  // "png" and "jpg" under the label "Images" give "Images (*.png *.jpg)".
  for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
  dialog->setNameFilter(filterLabel + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
  return chosenFile(dialog);
}

}  // namespace orvane

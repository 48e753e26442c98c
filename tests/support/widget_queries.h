#pragma once
// Finding what a user would see: shown children by name and the open yes/no dialog.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <vector>

namespace orvane::test {

template <typename T = QWidget>
std::vector<T*> shownChildren(QWidget* root, const char* name) {
  std::vector<T*> out;
  for (T* w : root->findChildren<T*>(name))
    if (w->isVisibleTo(root)) out.push_back(w);
  return out;
}

// The one shown child of that name; null when there is none or more than one.
template <typename T = QWidget>
T* shownChild(QWidget* root, const char* name) {
  auto all = shownChildren<T>(root, name);
  return all.size() == 1 ? all.front() : nullptr;
}

inline std::vector<QString> texts(QWidget* root, const char* name) {
  std::vector<QString> out;
  for (QLabel* label : shownChildren<QLabel>(root, name)) out.push_back(label->text());
  return out;
}

// The open dialog of that name among the top-level windows, if any.
inline QDialog* openDialog(const char* name = "confirmDialog") {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(widget); d && d->objectName() == name && d->isVisible()) return d;
  return nullptr;
}

}  // namespace orvane::test

#pragma once
// What a form does when it saves, as LoadingPage does it for loads: busy on and the message line
// cleared, one request, on a failure the form's own sentence with the focus back on the button,
// and busy off only by what ends the save: the failure, or the reload or close after a success.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <concepts>
#include <exception>
#include <functional>
#include <optional>

#include "api.h"
#include "api_json.h"

class QWidget;

namespace orvane {

// The sentence a form shows for a failed request: one for every failure, or one chosen by it.
class SaveFailure {
 public:
  SaveFailure(QString sentence)
      : choose_([sentence = std::move(sentence)](const std::exception_ptr&) { return sentence; }) {}
  template <class Choose>
  requires std::invocable<const Choose&, const std::exception_ptr&> SaveFailure(Choose choose)
      : choose_(std::move(choose)) {}
  QString operator()(const std::exception_ptr& failure) const { return choose_(failure); }

 private:
  std::function<QString(const std::exception_ptr&)> choose_;
};

// The path of a save's request, or how to make it when making it may fail (an id that is no path
// segment), which fails the save.
class SavePath {
 public:
  SavePath(QString path) : make_([path = std::move(path)] { return path; }) {}
  template <class Make>
  requires std::invocable<const Make&> SavePath(Make make) : make_(std::move(make)) {}
  QString operator()() const { return make_(); }

 private:
  std::function<QString()> make_;
};

// The busy flag and the message line of one form, and its saves. A child of the form: results
// that arrive for a form that is gone, or no longer shown, are dropped.
class FormSave : public QObject {
  Q_OBJECT
 public:
  // render brings the form in line with busy() and message(); shown, when given, tells whether the
  // form still takes results (a page taken off the navigator is not deleted at once).
  FormSave(QWidget* form, std::function<void()> render, std::function<bool()> shown = {});

  bool busy() const { return busy_; }
  const QString& message() const { return message_; }
  // A message of the form's own (a check, a file that could not be read), or none; renders.
  void setMessage(const QString& message);
  // The answer of the last request that went through.
  const std::optional<Json>& answer() const { return answer_; }

  // Starts a save: busy on, the message cleared, rendered. False while one runs.
  bool begin();
  // One request of the running save. True when it went through while the form takes results: busy stays on until
  // finish(), or the form closes. Otherwise false; a failure the form still takes ends the save with its sentence
  // (fail()).
  QCoro::Task<bool> send(Api& api, SavePath path, std::optional<Json> body, SaveFailure failure,
                         QPointer<QWidget> focus);
  // The same for work of another kind than a request.
  QCoro::Task<bool> run(QCoro::Task<> work, SaveFailure failure, QPointer<QWidget> focus);
  // Ends the running save with sentence: busy off, rendered, and the focus to the button that
  // started it (it lost the focus while disabled).
  void fail(const QString& sentence, QWidget* focus);
  // Ends a save that went through: busy off, rendered.
  void finish();

 private:
  bool takesResults() const;

  QPointer<QWidget> form_;
  std::function<void()> render_;
  std::function<bool()> shown_;
  bool busy_ = false;
  QString message_;
  std::optional<Json> answer_;
};

}  // namespace orvane

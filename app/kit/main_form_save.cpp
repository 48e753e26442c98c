/*
 * Carries the busy flag and message of one form through a save. begin() opens it, send() or run()
 * awaits the work, and fail() or finish() turns busy off. A true result leaves busy on, so a
 * further step can follow before finish().
 */
#include "main_form_save.h"

#include <QWidget>

#include "main_accessibility.h"

namespace orvane {

FormSave::FormSave(QWidget* form, std::function<void()> render, std::function<bool()> shown)
    : QObject(form), form_(form), render_(std::move(render)), shown_(std::move(shown)) {}

// Without shown_, the form's existence alone decides.
bool FormSave::takesResults() const { return form_ && (!shown_ || shown_()); }

void FormSave::setMessage(const QString& message) {
  message_ = message;
  if (render_) render_();
  sayChangedAlerts(form_);
}

bool FormSave::begin() {
  if (busy_) return false;
  busy_ = true;
  message_.clear();
  if (render_) render_();
  return true;
}

QCoro::Task<bool> FormSave::send(Api& api, SavePath path, std::optional<Json> body, SaveFailure failure,
                                 QPointer<QWidget> focus) {
  // The form can be deleted during the await, so self is tested before a member is touched.
  QPointer<FormSave> self(this);
  std::exception_ptr failed;
  try {
    // Made inside the try, so a path that throws ends the save like a failed request.
    const QString target = path();
    std::optional<Json> answer = co_await api.request(target, body);
    if (!self || !self->takesResults()) co_return false;
    answer_ = std::move(answer);
    co_return true;
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self || !self->takesResults()) co_return false;
  fail(failure(failed), focus.data());
  co_return false;
}

QCoro::Task<bool> FormSave::run(QCoro::Task<> work, SaveFailure failure, QPointer<QWidget> focus) {
  QPointer<FormSave> self(this);
  std::exception_ptr failed;
  try {
    co_await std::move(work);
    if (!self || !self->takesResults()) co_return false;
    co_return true;
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self || !self->takesResults()) co_return false;
  fail(failure(failed), focus.data());
  co_return false;
}

void FormSave::fail(const QString& sentence, QWidget* focus) {
  busy_ = false;
  message_ = sentence;
  // Rendered before the focus moves: Qt gives no focus to a button that is still disabled.
  if (render_) render_();
  // A line shown anew is said as it appears; one that stayed is said here.
  sayChangedAlerts(form_);
  if (focus && focus->isVisible()) focus->setFocus(Qt::OtherFocusReason);
}

void FormSave::finish() {
  busy_ = false;
  if (render_) render_();
}

}  // namespace orvane

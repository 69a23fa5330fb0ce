// A key bound for the whole application: it works in every window of it, also while a
// modal window is open, where Qt's own application shortcuts stay silent (their owner
// is then blocked). The command runs once the key event is over.
#pragma once

#include <QKeyCombination>
#include <QObject>
#include <functional>

namespace vellumo {

class ApplicationKey : public QObject {
 public:
  // Lives as long as `owner`. Not while a pop-up menu or a file dialog is open, nor again
  // while its own command still runs (a command that opens a modal dialog).
  ApplicationKey(QObject* owner, QKeyCombination key, std::function<void()> command);
  ~ApplicationKey() override;
  ApplicationKey(const ApplicationKey&) = delete;
  ApplicationKey& operator=(const ApplicationKey&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QKeyCombination key_;
  std::function<void()> command_;
  bool busy_ = false;
};

}  // namespace vellumo
